// A cursor's filters: the public operations of the cursor on its filter list, each in the cursor's
// read bracket, ending with the combined set rebuilt and the cursor repositioned.

#include "engine/core/data_engine.h"
#include "engine/core/data_table.h"
#include "engine/expr/filter_tree_tools.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/clock.h"
#include "engine/runtime/data_types.h"
#include "engine/runtime/engine_error.h"
#include "engine/tables/cursor_filter_set.h"
#include "engine/tables/data_cursor.h"
#include "engine/tables/data_cursor_bracket.h"
#include "engine/tables/record_buffer.h"
#include "engine/tables/remote_cursor.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace qorvan {

TCursorFilterSet& TDataCursor::FilterSet() {
  if (FFilterSet != nullptr)
    return *FFilterSet;
  auto set = std::make_unique<TCursorFilterSet>(*this);
  FFilterSet = set.get();
  FFilters = std::move(set);
  return *FFilterSet;
}

namespace data_cursor_filters {

// A remote cursor's filter goes to its server: a text as the filter tree it gives here, a tree as
// given (freed here when owned), a callback as a callback filter the server asks about.
int32_t RemoteAddFilter(TDataCursor& cursor, TClientData* clientData, const std::string& filterExpr,
                        TExpToken* nextToken, bool freeTokens, pFilterFunction callback,
                        const TFilterOptions& options) {
  std::unique_ptr<TExpToken> owned;
  if (freeTokens)
    owned.reset(nextToken);
  if (!filterExpr.empty()) {
    owned = cursor.FilterSet().ParseFilterExpression(filterExpr, options);
    nextToken = owned.get();
  }
  if (nextToken)
    return cursor.Remote()->AddExpressionFilter(*nextToken, options.UseExisting, options.CalculateCosts);
  if (!callback) {
    TErrorContext context;
    context.DatabaseName = cursor.ProperDataDirectoryName();
    context.TableName = cursor.ProperTableName();
    context.Message = "invalid filter specified";
    RaiseError(QORVAN_INVALIDFILTER, context);
  }
  return cursor.Remote()->AddCallbackFilter(clientData, std::move(callback), options.UseExisting,
                                            options.CalculateCosts);
}

} // namespace data_cursor_filters

using data_cursor_filters::RemoteAddFilter;

namespace {

// Whether two definitions of an index make the same key description.
bool SameKeys(const TIndexDefinition& a, const TIndexDefinition& b) {
  if (a.KeySize != b.KeySize || a.KeyFieldCount != b.KeyFieldCount || a.KeyDescending != b.KeyDescending ||
      a.KeyCaseInsensitive != b.KeyCaseInsensitive || a.KeyUnique != b.KeyUnique ||
      a.KeyCompressionType != b.KeyCompressionType || a.NoKeyStatistics != b.NoKeyStatistics)
    return false;
  const size_t count = std::min<size_t>(a.KeyFieldCount, a.KeyFields.size());
  return std::equal(a.KeyFields.begin(), a.KeyFields.begin() + count, b.KeyFields.begin()) &&
         std::equal(a.KeyDescendingFields.begin(), a.KeyDescendingFields.begin() + count,
                    b.KeyDescendingFields.begin());
}

} // namespace

void TDataCursor::KeepFilterIndexView(std::unique_ptr<TFilterIndexView> view) const {
  if (!view || !FDataTable || !IndexFile().IsOpen())
    return;
  const uint8_t pos = view->IndexPos();
  const auto kept = std::find_if(FKeptFilterViews.begin(), FKeptFilterViews.end(),
                                 [pos](const TKeptFilterView& entry) { return entry.Position == pos; });
  const bool known = kept != FKeptFilterViews.end();
  TKeptFilterView& entry = known ? *kept : FKeptFilterViews.emplace_back();
  const TIndexDefinition& definition = IndexFile().GetIndexDefinition(pos);
  // A view given back to the entry it came from finds the keys it was checked against: comparing
  // them is cheaper than copying the whole definition again on every run of a kept filter.
  if (!known || entry.File != &IndexFile() || !SameKeys(entry.Definition, definition))
    entry.Definition = definition;
  entry.Position = pos;
  entry.File = &IndexFile();
  entry.LocaleID = LocaleID();
  entry.View = std::move(view);
}

std::unique_ptr<TFilterIndexView> TDataCursor::MakeFilterIndexView(uint8_t indexPos) const {
  for (TKeptFilterView& entry : FKeptFilterViews)
    if (entry.Position == indexPos && entry.View && entry.File == &IndexFile() &&
        entry.LocaleID == LocaleID() && SameKeys(entry.Definition, IndexFile().GetIndexDefinition(indexPos)))
      return std::move(entry.View);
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
                               bool freeTokens, pFilterFunction callback, const TFilterOptions& options) {
  if (FRemote)
    return RemoteAddFilter(*this, clientData, filterExpr, nextToken, freeTokens, std::move(callback),
                           options);
  CheckLocal();
  TCursorReadBracket bracket(*this);
  std::unique_ptr<TExpToken> owned;
  if (freeTokens && nextToken)
    owned.reset(nextToken);
  return FilterSet().AddFilter(clientData, filterExpr, std::move(owned), freeTokens ? nullptr : nextToken,
                               std::move(callback), options);
}

int32_t TDataCursor::AddFilter(TClientData* clientData, std::unique_ptr<TExpToken> tokens,
                               const TFilterOptions& options) {
  if (FRemote)
    return RemoteAddFilter(*this, clientData, "", tokens.release(), true, {}, options);
  CheckLocal();
  TCursorReadBracket bracket(*this);
  const int32_t handle = FilterSet().AddFilter(clientData, "", std::move(tokens), nullptr, {}, options);
  ++FFiltersAdded;
  return handle;
}

TFilter& TDataCursor::FindFilter(int32_t filterHandle) {
  return FilterSet().FindFilter(filterHandle);
}

TFilter* TDataCursor::FilterOrNull(int32_t filterHandle) {
  if (!FIsOpen)
    return nullptr;
  return FFilterSet != nullptr ? FFilterSet->FilterOrNull(filterHandle) : nullptr;
}

bool TDataCursor::FiltersInEffect() const {
  if (FRemote)
    return IsPhysicalNavigation() || FRemote->AnyFilterActive();
  return FFiltersInEffect;
}

TOptimizeLevel TDataCursor::FilterOptimizeLevel() const {
  if (FRemote)
    return FRemote->FilterOptimizeLevel();
  if (FFilterSet != nullptr)
    return FFilterSet->FilterOptimizeLevel();
  return olNone;
}

void TDataCursor::DropFilter(int32_t filterHandle, bool noRemoteCall) {
  if (FRemote) {
    if (!noRemoteCall)
      FRemote->DropFilter(filterHandle);
    return;
  }
  CheckLocal();
  TCursorReadBracket bracket(*this);
  FilterSet().DropFilter(filterHandle);
  UpdateFiltersInEffect();
  RefreshRangeAndFilters();
  RepositionCurrentRecord();
}

void TDataCursor::ActivateFilter(int32_t filterHandle, bool reposition) {
  if (FRemote) {
    FRemote->ActivateFilter(filterHandle);
    return;
  }
  CheckLocal();
  TCursorReadBracket bracket(*this);
  TCursorFilterSet& set = FilterSet();
  const int64_t started = CoarseTicks();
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
  FFilterExecutionTime = static_cast<double>(std::max<int64_t>(CoarseTicks() - started, 0)) / 1000.0;
  if (reposition)
    RepositionCurrentRecord();
}

void TDataCursor::DeactivateFilter(int32_t filterHandle) {
  if (FRemote) {
    FRemote->DeactivateFilter(filterHandle);
    return;
  }
  CheckLocal();
  TCursorReadBracket bracket(*this);
  FilterSet().SetActive(filterHandle, false);
  UpdateFiltersInEffect();
  RefreshRangeAndFilters();
  RepositionCurrentRecord();
}

void TDataCursor::ResetFilter(int32_t filterHandle, const uint8_t* recordBuffer, TExpObject* clientData,
                              const pEvaluateFieldCallback& fieldCallback, uint32_t localeID,
                              bool reposition) {
  (void)recordBuffer;
  CheckLocal();
  TCursorReadBracket bracket(*this);
  TCursorFilterSet& set = FilterSet();
  TFilter& filter = set.FindFilter(filterHandle);
  ++FFilterResets;
  set.ResetFilterExpression(filter, clientData, fieldCallback, localeID);
  set.BuildFilterBitmap(filter);
  CombineFilters();
  if (reposition)
    RepositionCurrentRecord();
}

void TDataCursor::ResetFilterValues(int32_t filterHandle, TExpObject* clientData,
                                    const pEvaluateFieldCallback& fieldCallback, uint32_t localeID) {
  CheckLocal();
  TCursorFilterSet& set = FilterSet();
  ++FFilterResets;
  set.ResetFilterExpression(set.FindFilter(filterHandle), clientData, fieldCallback, localeID);
}

int64_t TDataCursor::FilterSetsBuilt() const {
  return FFilterSet != nullptr ? FFilterSet->SetsBuilt() : 0;
}

bool TDataCursor::ReadKeyedFilterRecords(TFilter& filter, size_t limit, std::vector<uint8_t>& records,
                                         size_t& count) {
  CheckLocal();
  count = 0;
  TCursorReadBracket bracket(*this);
  if (FCachedUpdates || RangeInEffect())
    return false;
  TCursorFilterSet& set = FilterSet();
  std::vector<int32_t>& numbers = FKeyedRecordNumbers;
  // A value found before on a unique key names its record: read as any other, live and passing the
  // filter, it is the one record the index would give, and the walk down the index is saved.
  if (const int32_t remembered = set.RememberedKeyedRecord(filter)) {
    if (records.size() < FRecordSize)
      records.resize(FRecordSize);
    uint8_t* into = records.data();
    const std::array<int32_t, 1> single{remembered};
    if (ReadListedRecord(single, into) && RecordIsLive(into)) {
      CalculateFields(into);
      if (set.RecordPasses(filter, into, remembered)) {
        numbers.assign(1, remembered);
        if (!set.KeepRecordsOfOtherSets(filter, numbers))
          return false;
        count = numbers.size();
        return true;
      }
    }
    set.ForgetKeyedRecord(filter);
  }
  // A read below that finds the table changed by another process refreshes it: the index walked
  // before then may have named records that no longer hold the value. The caller then builds the set
  // from the table as it is now.
  const TDataFile& file = FDataTable->DataFile();
  const TIndexFile& index = IndexFileForFilters();
  const int32_t dataStamp = file.LastUpdateStamp();
  const int32_t indexStamp = index.LastUpdateStamp();
  // Sorted by record number they come in the order of a physical scan; an index order is met only
  // by a single record. The other active filters keep the records their sets pass.
  if (!set.KeyedRecordNumbers(filter, IsPhysicalNavigation() ? limit : 1, numbers) ||
      !set.KeepRecordsOfOtherSets(filter, numbers))
    return false;
  if (records.size() < numbers.size() * FRecordSize)
    records.resize(numbers.size() * FRecordSize);
  const std::span<const int32_t> listed(numbers);
  for (size_t at = 0; at < listed.size(); ++at) {
    uint8_t* into = records.data() + count * FRecordSize;
    if (!ReadListedRecord(listed.subspan(at), into) || !RecordIsLive(into))
      continue;
    CalculateFields(into);
    ++count;
  }
  if (file.LastUpdateStamp() != dataStamp || index.LastUpdateStamp() != indexStamp) {
    set.ForgetKeyedRecord(filter);
    count = 0;
    return false;
  }
  return true;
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

namespace qorvan {

namespace {

// A comparison of one field with its value in `recordBuffer`: text compares as a filter comparison
// (case rule and leading part), other types as a plain equality.
std::unique_ptr<TExpToken> FieldEquality(const TFieldDefinition& field, const uint8_t* recordBuffer,
                                         bool caseInsensitive, uint16_t partialLength) {
  auto column = std::make_unique<TExpToken>();
  column->TokenType = etFIELD;
  column->TokenLiteral = field.FieldName;
  column->FieldName = field.FieldName;
  column->FieldNumber = field.FieldNum;
  column->DataType = field.DataType;
  column->SubType = field.SubType;
  column->SetDataSize(static_cast<int32_t>(field.DataSize));
  column->DataDecimals = static_cast<uint8_t>(field.Decimals);
  auto constant = std::make_unique<TExpToken>();
  constant->TokenType = etCONST;
  constant->TokenOperator = eoCONST;
  constant->DataType = field.DataType;
  constant->SubType = field.SubType;
  constant->DataDecimals = static_cast<uint8_t>(field.Decimals);
  constant->IsNull = FieldIsNull(field, recordBuffer);
  const uint8_t* value = FieldData(field, recordBuffer);
  const bool text = field.DataType == dtString;
  if (text) {
    const size_t length = strnlen(reinterpret_cast<const char*>(value), field.DataSize);
    constant->SetDataSize(static_cast<int32_t>(length) + 1);
    std::memcpy(constant->Value(), value, length);
    constant->Value()[length] = 0;
    // Appended piece by piece: gcc 12 takes `"'" + std::string(...)` for a copy that may overlap.
    std::string& literal = constant->TokenLiteral;
    literal.reserve(length + 2);
    literal.assign(1, '\'');
    literal.append(reinterpret_cast<const char*>(value), length);
    literal.push_back('\'');
  } else {
    constant->SetDataSize(static_cast<int32_t>(field.DataSize));
    std::memcpy(constant->Value(), value, field.DataSize);
  }
  if (constant->IsNull)
    constant->TokenLiteral = "NULL";
  auto comparison = std::make_unique<TExpToken>();
  comparison->TokenType = text ? etCOMPARE : etBINARY;
  comparison->TokenOperator = eoEQ;
  comparison->TokenLiteral.assign(1, '='); // as a character: gcc 12 takes the text's copy for an overlap
  comparison->DataType = dtBoolean;
  comparison->SetDataSize(2);
  comparison->CaseInsensitive = text && caseInsensitive;
  comparison->PartialLength = text ? partialLength : 0;
  comparison->SetLeftExpToken(std::move(column));
  comparison->SetRightExpToken(std::move(constant));
  return comparison;
}

} // namespace

bool TDataCursor::FilterLocate(uint16_t numberOfFields, const std::vector<uint16_t>& fields,
                               const uint8_t* recordBuffer, bool isCaseInsensitive,
                               uint16_t lastPartialLength) {
  std::vector<uint8_t> bookmark(std::max<size_t>(BookmarkSize(), 4), 0);
  GetBookmark(bookmark.data());
  std::unique_ptr<TExpToken> tree;
  for (uint16_t i = 0; i < numberOfFields; ++i) {
    const TFieldDefinition& field = GetFieldDefinitionByNumber(fields[i]);
    AndExpTokens(tree, FieldEquality(field, recordBuffer, isCaseInsensitive,
                                     i + 1 == numberOfFields ? lastPartialLength : 0));
  }
  TCursorFilterSet& set = FilterSet();
  const int32_t handle = set.AddFilter(
      nullptr, "", std::move(tree), nullptr, {},
      TFilterOptions{.UseExisting = true, .CalculateCosts = true, .CaseInsensitive = isCaseInsensitive});
  bool found = false;
  try {
    ActivateFilter(handle);
    if (RecordCount() > 0) {
      SetToBegin();
      GetNextRecord(nullptr);
      found = RecordCount() > 0 && !IsBOF() && !IsEOF();
    }
  } catch (...) {
    DropFilter(handle);
    throw;
  }
  // The cursor keeps the record it found once the temporary filter is gone.
  DropFilter(handle);
  if (!found)
    SetToBookmark(bookmark.data(), true, true);
  return found;
}

} // namespace qorvan
