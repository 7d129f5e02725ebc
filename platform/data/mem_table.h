#pragma once

// TMemTable: an in-memory table whose fields are set in code (FieldDefs or persistent fields), or
// taken from another dataset when it is loaded from one. Rows are appended, edited, deleted and
// located like any dataset's; SortOnFields orders them. Closing empties it.

#include "platform/data/mem_dataset.h"

#include <string>

namespace platform {

class TMemTable : public TCustomMemDataSet {
public:
  explicit TMemTable(TComponent* owner = nullptr) : TCustomMemDataSet(owner) {}

  // Removes every row; the table stays open.
  void EmptyTable() { EmptyDataSet(); }
  // Sorts on the ';'-separated fields, all ascending or all descending, and goes to the first row.
  // Texts compare by the locale's collation, case counting unless `caseInsensitive`.
  void SortOnFields(const std::string& fields, bool caseInsensitive, bool descending);
};

} // namespace platform
