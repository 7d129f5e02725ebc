// A cursor's filters: the public operations of the cursor on its filter list, each in the cursor's
// read bracket, ending with the combined set rebuilt and the cursor repositioned.

#include "engine/core/data_engine.h"
#include "engine/core/data_table.h"
#include "engine/tables/cursor_filter_set.h"
#include "engine/tables/data_cursor.h"
#include "engine/tables/data_cursor_bracket.h"

#include <chrono>

namespace qorvan {

TCursorFilterSet& TDataCursor::FilterSet() {
  if (auto* set = dynamic_cast<TCursorFilterSet*>(FFilters.get()))
    return *set;
  FFilters = std::make_unique<TCursorFilterSet>(*this);
  return static_cast<TCursorFilterSet&>(*FFilters);
}

std::unique_ptr<TFilterIndexView> TDataCursor::MakeFilterIndexView(uint8_t indexPos) const {
  TDataFile& dataFile = FDataTable->DataFile();
  return std::make_unique<TFilterIndexView>(
      IndexFile(), indexPos, [&dataFile](uint16_t n) { return dataFile.GetFieldDefinitionByNumber(n); },
      LocaleID(), DataEngine().GetLocaleCharMap(static_cast<int32_t>(LocaleID())),
      [&dataFile] { return dataFile.LastUpdateStamp(); });
}

uint8_t TDataCursor::FilterIndexThreshold() const {
  return DataEngine().FilterIndexThreshhold;
}

int32_t TDataCursor::AddFilter(TClientData* clientData, const std::string& filterExpr, TExpToken* nextToken,
                               bool freeTokens, pFilterFunction callback, bool useExisting,
                               bool calculateCosts, bool caseInsensitive, bool noPartialMatch) {
  CheckLocal();
  TCursorReadBracket bracket(*this);
  std::unique_ptr<TExpToken> owned;
  if (freeTokens && nextToken)
    owned.reset(nextToken);
  TFilterOptions options{useExisting, calculateCosts, caseInsensitive, noPartialMatch};
  return FilterSet().AddFilter(clientData, filterExpr, std::move(owned), freeTokens ? nullptr : nextToken,
                               std::move(callback), options);
}

int32_t TDataCursor::AddFilter(TClientData* clientData, std::unique_ptr<TExpToken> tokens, bool useExisting,
                               bool calculateCosts, bool caseInsensitive, bool noPartialMatch) {
  CheckLocal();
  TCursorReadBracket bracket(*this);
  TFilterOptions options{useExisting, calculateCosts, caseInsensitive, noPartialMatch};
  return FilterSet().AddFilter(clientData, "", std::move(tokens), nullptr, {}, options);
}

TFilter& TDataCursor::FindFilter(int32_t filterHandle) {
  return FilterSet().FindFilter(filterHandle);
}

TOptimizeLevel TDataCursor::FilterOptimizeLevel() const {
  if (auto* set = dynamic_cast<TCursorFilterSet*>(FFilters.get()))
    return set->FilterOptimizeLevel();
  return olNone;
}

void TDataCursor::DropFilter(int32_t filterHandle, bool noRemoteCall) {
  (void)noRemoteCall;
  CheckLocal();
  TCursorReadBracket bracket(*this);
  FilterSet().DropFilter(filterHandle);
  UpdateFiltersInEffect();
  RefreshRangeAndFilters();
  RepositionCurrentRecord();
}

void TDataCursor::ActivateFilter(int32_t filterHandle) {
  CheckLocal();
  TCursorReadBracket bracket(*this);
  TCursorFilterSet& set = FilterSet();
  const auto started = std::chrono::steady_clock::now();
  if (filterHandle == 0) {
    set.SetActive(0, true);
    UpdateFiltersInEffect();
    RefreshRangeAndFilters();
  } else {
    TFilter& filter = set.FindFilter(filterHandle);
    filter.IsActive = true;
    UpdateFiltersInEffect();
    set.BuildFilterBitmap(filter);
    CombineFilters();
  }
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
          .count();
  FFilterExecutionTime = static_cast<double>(elapsed) / 1000.0;
  RepositionCurrentRecord();
}

void TDataCursor::DeactivateFilter(int32_t filterHandle) {
  CheckLocal();
  TCursorReadBracket bracket(*this);
  FilterSet().SetActive(filterHandle, false);
  UpdateFiltersInEffect();
  RefreshRangeAndFilters();
  RepositionCurrentRecord();
}

void TDataCursor::ResetFilter(int32_t filterHandle, const uint8_t* recordBuffer, TExpObject* clientData,
                              const pEvaluateFieldCallback& fieldCallback, uint32_t localeID) {
  (void)recordBuffer;
  CheckLocal();
  TCursorReadBracket bracket(*this);
  TCursorFilterSet& set = FilterSet();
  TFilter& filter = set.FindFilter(filterHandle);
  set.ResetFilterExpression(filter, clientData, fieldCallback, localeID);
  set.BuildFilterBitmap(filter);
  CombineFilters();
  RepositionCurrentRecord();
}

void TDataCursor::FreeAllFilters() {
  if (FFilters)
    FFilters->FreeAllFilters();
  if (FIsOpen) {
    UpdateFiltersInEffect();
    RefreshRangeAndFilters();
  }
}

} // namespace qorvan
