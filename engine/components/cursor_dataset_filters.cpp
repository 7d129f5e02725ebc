// The dataset's Filter expression as a filter of its cursor: shown records, counts and searches.

#include "engine/components/cursor_dataset.h"
#include "engine/components/engine_mappings.h"
#include "engine/tables/data_cursor.h"

#include <algorithm>

namespace qorvan {

using platform::TFilterOption;

void TQORVANCursorDataSet::DropExpressionFilter() {
  if (FExprFilter == 0 || FCursor == nullptr)
    return;
  const int32_t handle = FExprFilter;
  FExprFilter = 0;
  FCursor->DropFilter(handle);
}

void TQORVANCursorDataSet::BuildExpressionFilter(bool active) {
  DropExpressionFilter();
  if (FCursor == nullptr || Filter().empty())
    return;
  const bool caseInsensitive = FilterOptions().count(TFilterOption::foCaseInsensitive) != 0;
  const bool noPartialMatch = FilterOptions().count(TFilterOption::foNoPartialCompare) != 0;
  FExprFilter = FCursor->AddFilter(
      nullptr, ToCore(Filter()), nullptr, true, {},
      {.CalculateCosts = true, .CaseInsensitive = caseInsensitive, .NoPartialMatch = noPartialMatch});
  if (active)
    FCursor->ActivateFilter(FExprFilter);
}

void TQORVANCursorDataSet::DropCallbackFilter() {
  if (FFuncFilter == 0 || FCursor == nullptr)
    return;
  const int32_t handle = FFuncFilter;
  FFuncFilter = 0;
  FCursor->DropFilter(handle);
}

void TQORVANCursorDataSet::BuildCallbackFilter() {
  DropCallbackFilter();
  if (FCursor == nullptr || !OnFilterRecord())
    return;
  FFuncFilter = FCursor->AddFilter(
      nullptr, "", nullptr, false,
      [this](TClientData*, TDataCursor&, uint16_t recordSize, const uint8_t* record, int32_t) {
        FFilterRecord.assign(static_cast<size_t>(BufferSize()), 0);
        std::copy(record, record + std::min<size_t>(recordSize, FFilterRecord.size()), FFilterRecord.begin());
        return RecordAccepted(FFilterRecord.data());
      },
      {.UseExisting = true, .CalculateCosts = true});
  FCursor->ActivateFilter(FFuncFilter);
}

void TQORVANCursorDataSet::FilterChanged() {
  if (FSwappingFilters)
    return;
  if (Active()) {
    CursorPosChanged();
    if (Filtered()) {
      BuildExpressionFilter(true);
      BuildCallbackFilter();
    } else {
      DropExpressionFilter();
      DropCallbackFilter();
    }
  }
  TQORVANDataSet::FilterChanged();
}

bool TQORVANCursorDataSet::FindRecord(bool restart, bool goForward) {
  if (Filtered() || Filter().empty() || !Active())
    return TQORVANDataSet::FindRecord(restart, goForward);
  // The search alone sees the filter; the dataset keeps showing every record.
  CheckBrowseMode();
  BuildExpressionFilter(true);
  bool found = false;
  try {
    found = TQORVANDataSet::FindRecord(restart, goForward);
  } catch (...) {
    DropExpressionFilter();
    CursorPosChanged();
    Resync({platform::TResyncMode::rmExact, platform::TResyncMode::rmCenter});
    throw;
  }
  DropExpressionFilter();
  UpdateCursorPos();
  Resync({platform::TResyncMode::rmExact, platform::TResyncMode::rmCenter});
  return found;
}

TQORVANCursorDataSet::TFilterOptimizeLevel TQORVANCursorDataSet::FilterOptimizeLevel() {
  CheckActive();
  switch (FCursor->FilterOptimizeLevel()) {
  case olPartial:
    return TFilterOptimizeLevel::foPartial;
  case olFull:
    return TFilterOptimizeLevel::foFull;
  default:
    return TFilterOptimizeLevel::foNone;
  }
}

int TQORVANCursorDataSet::FilterRecordCount() {
  CheckActive();
  FCursor->DetectChanges();
  return FCursor->FiltersInEffect() ? FCursor->FilterRecordCount() : FCursor->RecordCount();
}

} // namespace qorvan
