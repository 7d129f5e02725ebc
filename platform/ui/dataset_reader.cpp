#include "platform/ui/dataset_reader.h"

#include "engine/runtime/best_effort.h"
#include "platform/data/mem_dataset.h"

#include <map>

namespace platform {

bool CanWalk(const TDataSet* dataSet) {
  return dataSet != nullptr && dataSet->Active() && dataSet->State() == TDataSetState::dsBrowse;
}

namespace {

// Datasets being walked, with their depth. UI thread only, as every widget.
std::map<const TDataSet*, int>& Walking() {
  static std::map<const TDataSet*, int> walking;
  return walking;
}

// Disables the dataset's controls and remembers the current record for the life of a walk.
class TWalkGuard {
public:
  explicit TWalkGuard(TDataSet& dataSet) : FDataSet(dataSet) {
    ++Walking()[&FDataSet];
    FDataSet.DisableControls();
    if (!FDataSet.IsEmpty())
      FMark = FDataSet.GetBookmark();
  }
  ~TWalkGuard() {
    // The record is gone; the dataset stays where the walk left it.
    qorvan::BestEffortCleanup([&] {
      if (!FMark.empty() && FDataSet.BookmarkValid(FMark))
        FDataSet.GotoBookmark(FMark);
    });
    // a link failing on the refresh must not take the walk's caller down with it
    qorvan::BestEffortCleanup([&] { FDataSet.EnableControls(); });
    if (--Walking()[&FDataSet] == 0)
      Walking().erase(&FDataSet);
  }
  TWalkGuard(const TWalkGuard&) = delete;
  TWalkGuard& operator=(const TWalkGuard&) = delete;

private:
  TDataSet& FDataSet;
  TBookmark FMark;
};

} // namespace

bool IsWalking(const TDataSet* dataSet) {
  return Walking().count(dataSet) != 0;
}

std::string TRowAccess::DisplayText(TField& field) const {
  if (FInPlace)
    return static_cast<TCustomMemDataSet&>(FDataSet).DisplayTextAt(FRecNo, field);
  return field.DisplayText();
}

TVariant TRowAccess::Value(TField& field) const {
  if (FInPlace)
    return static_cast<TCustomMemDataSet&>(FDataSet).ValueAt(FRecNo, field);
  return field.Value();
}

void VisitRecords(TDataSet& dataSet, int first, const std::function<bool(const TRowAccess&)>& visit) {
  if (!CanWalk(&dataSet) || dataSet.IsEmpty())
    return;
  first = first < 1 ? 1 : first;
  if (dynamic_cast<TCustomMemDataSet*>(&dataSet) != nullptr) {
    const int count = dataSet.RecordCount();
    for (int recNo = first; recNo <= count; ++recNo)
      if (!visit(TRowAccess(dataSet, recNo, true)))
        return;
    return;
  }
  TWalkGuard guard(dataSet);
  if (first == 1)
    dataSet.First();
  else
    dataSet.SetRecNo(first);
  if (dataSet.RecNo() != first && first != 1)
    return; // no such record
  for (int recNo = first; !dataSet.Eof(); ++recNo) {
    if (!visit(TRowAccess(dataSet, recNo, false)))
      return;
    dataSet.Next();
  }
}

double SumField(TDataSet& dataSet, const std::string& fieldName) {
  TField* field = dataSet.Active() ? dataSet.FindField(fieldName) : nullptr;
  if (field == nullptr)
    return 0;
  double sum = 0;
  VisitRecords(dataSet, 1, [&](const TRowAccess& row) {
    const TVariant value = row.Value(*field);
    if (!value.IsClear())
      sum += value.AsFloat();
    return true;
  });
  return sum;
}

} // namespace platform
