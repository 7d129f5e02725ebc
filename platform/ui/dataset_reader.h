#pragma once

// Reading other records of a dataset without disturbing its users. An in-memory dataset (client
// dataset, in-memory table) is read row by row in place: no cursor move, no event. Any other dataset is
// walked with its cursor: the current record is kept by a bookmark and restored, and its links hear one
// refresh at the end. A walk needs the dataset open and browsing (walking an editing dataset would post
// its pending record), so nothing is read otherwise. UI thread only.

#include "platform/data/dataset.h"

#include <functional>
#include <string>

namespace platform {

bool CanWalk(const TDataSet* dataSet);

// True while a cursor walk of `dataSet` runs, up to and including the refresh its links hear at the end.
// The kit's links ignore that refresh: the walk changed nothing, and two widgets on one dataset would
// otherwise answer each other's refresh with a walk of their own, for ever.
bool IsWalking(const TDataSet* dataSet);

// One record being visited.
class TRowAccess {
public:
  TRowAccess(TDataSet& dataSet, int recNo, bool inPlace)
      : FDataSet(dataSet), FRecNo(recNo), FInPlace(inPlace) {}
  std::string DisplayText(TField& field) const;
  TVariant Value(TField& field) const;

private:
  TDataSet& FDataSet;
  int FRecNo;
  bool FInPlace;
};

// Calls `visit` for each record from record number `first` (1-based) on, while it returns true and
// records remain. The current record is the same afterwards, also when `visit` raises.
void VisitRecords(TDataSet& dataSet, int first, const std::function<bool(const TRowAccess&)>& visit);

// The sum of a field over every record; null values count as 0. 0 when the dataset cannot be read or
// has no such field.
double SumField(TDataSet& dataSet, const std::string& fieldName);

} // namespace platform
