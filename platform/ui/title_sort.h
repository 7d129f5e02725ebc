#pragma once

// Sorting a grid's rows by a click on a column title.
//
// On a client dataset the sort goes through the dataset's own indexes, one per clicked field and named
// after it: the first click on a column sorts ascending, further clicks on the same column toggle the
// direction, and a click on a column sorted before returns to that column's last direction. The
// current record stays current. A calculated column does not sort.
//
// On an in-memory table (the look-up dialogs) the direction alternates on every click, whatever the
// column, starting ascending; texts compare with case counting, and the first row becomes current.
//
// Failures while sorting are swallowed: the rows keep their last order. UI thread only.

#include "platform/data/client_dataset.h"
#include "platform/data/mem_table.h"

#include <string>

namespace platform {

void SortByTitle(TClientDataSet& dataSet, const std::string& fieldName);

class TAlternatingSort {
public:
  // Does nothing while the table is closed.
  void Click(TMemTable& table, const std::string& fieldName);
  // "" before the first sort, then "ASC" or "DES": the direction of the last sort.
  const std::string& Direction() const { return FDirection; }

private:
  std::string FDirection;
};

} // namespace platform
