#pragma once

// Reading other records of a dataset without disturbing its users: the current record is kept by a
// bookmark and restored, and the dataset's links hear one refresh at the end. Only a dataset that is
// browsing can be walked (walking an editing dataset would post its pending record), so every routine
// here does nothing unless the dataset is open and in browse state. UI thread only.

#include "platform/data/dataset.h"

#include <functional>

namespace platform {

bool CanWalk(const TDataSet* dataSet);

// True while one of the routines below walks `dataSet`, up to and including the refresh its links hear
// at the end. The kit's links ignore that refresh: the walk changed nothing, and two widgets on one
// dataset would otherwise answer each other's refresh with a walk of their own, for ever.
bool IsWalking(const TDataSet* dataSet);

// Calls `visit` with the dataset positioned on each record from record number `first` (1-based) on,
// while `visit` returns true and records remain. Restores the current record afterwards, also when
// `visit` raises.
void WalkRecords(TDataSet& dataSet, int first, const std::function<bool()>& visit);

// The sum of a field over every record; null values count as 0. 0 when the dataset cannot be walked
// or has no such field.
double SumField(TDataSet& dataSet, const std::string& fieldName);

} // namespace platform
