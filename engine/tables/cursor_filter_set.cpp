// The filter list of a cursor: adding, finding, dropping, activating, rating and keeping the sets
// current record by record.

#include "engine/tables/cursor_filter_set.h"

#include "engine/core/data_table.h"
#include "engine/expr/constant_folding.h"
#include "engine/expr/expression_parser.h"
#include "engine/expr/expression_verifier.h"
#include "engine/expr/filter_tree_tools.h"
#include "engine/expr/kernel_parts.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/best_effort.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/data_types.h"
#include "engine/runtime/engine_error.h"
#include "engine/tables/cursor_blobs.h"
#include "engine/tables/data_cursor.h"
#include "engine/tables/record_buffer.h"

#include <algorithm>
#include <cstring>

namespace qorvan {

// Keeps a cursor's filters and decides, record by record, which records pass them. AddFilter turns
// expression text into a tree that reads its fields from a record buffer, or takes a ready tree or
// a callback. The handle table owns the filters, while FList holds plain pointers to the same
// objects in evaluation order. RecordPassesFilters evaluates the active filters and keeps their
// bitmaps and the range bitmap current. For selective filters BuildFilterKeys only marks a sorted
// key list as wanted; the first FilterKeys or SparseKeys call reads it, and RecordWritten and
// RecordDeleted then maintain it.
bool TCursorFilterSet::TRecordSource::TextSearch(uint16_t fieldNumber, const std::string& fieldName,
                                                 std::string_view words, std::string_view fieldValue) {
  return FCursor.TextSearch(fieldNumber, fieldName, std::string(words), std::string(fieldValue));
}

int32_t TCursorFilterSet::TRecordSource::TextOccurs(uint16_t fieldNumber, const std::string& fieldName,
                                                    std::string_view words, std::string_view fieldValue) {
  return FCursor.TextOccurs(fieldNumber, fieldName, std::string(words), std::string(fieldValue));
}

int32_t TCursorFilterSet::TRecordSource::LastAutoIncID() {
  return FCursor.LastAutoIncID();
}

std::string TCursorFilterSet::TRecordSource::SourceTableName() const {
  return FCursor.ProperTableName();
}

TCursorFilterSet::TCursorFilterSet(TDataCursor& cursor)
    : FCursor(cursor), FHandles(kMaxFilters, false), FOptimiser(cursor),
      FRecordSource(std::make_unique<TRecordSource>(cursor)) {
}

TCursorFilterSet::~TCursorFilterSet() {
  FreeAllFilters();
}

void TCursorFilterSet::CheckTableName(uint16_t code) const {
  FCursor.CheckError(code);
}

// Goes from text to filter tree in four steps: parse, bind and check the fields, normalise the
// root comparison, and build. Bad input at any of them is reported as QORVAN_INVALIDFILTER with
// the database and table names.
std::unique_ptr<TExpToken> TCursorFilterSet::ParseFilterExpression(const std::string& text,
                                                                   TFilterOptions options) {
  TExpressionParser parser;
  parser.ErrorCode = QORVAN_INVALIDFILTER;
  parser.ErrorDBName = FCursor.ProperDataDirectoryName();
  parser.ErrorTableName = FCursor.ProperTableName();
  parser.ErrorContext = "filter expression";
  parser.ObjectContext = FRecordSource.get();
  parser.SetExpression(text, 1, 1);
  parser.NextToken();
  std::unique_ptr<TExpToken> parsed = parser.ParseExpression1(TParseOptions{pmAllowExtPredicates});
  // A complete expression followed by further tokens is rejected here rather than silently cut
  // short.
  if (!parser.CheckToken(TExpressionParser::tkEnd))
    parser.InvalidExpressionError();
  TExpressionVerifier verifier;
  verifier.ErrorCode = QORVAN_INVALIDFILTER;
  verifier.ErrorDBName = parser.ErrorDBName;
  verifier.ErrorTableName = parser.ErrorTableName;
  verifier.ErrorContext = "filter expression";
  // Binds each field name to the physical field of this cursor's table: number, type, size and
  // decimals are copied into the token. Returning false tells the verifier that the name is
  // unknown.
  verifier.SetFieldCallback([this](TExpToken& token) {
    TFieldDefinition* field = FCursor.GetPhysicalFieldDefinitionByName(token.FieldName);
    if (field == nullptr || field->FieldNum == 0)
      return false;
    token.FieldNumber = field->FieldNum;
    // The filter reads a single table, so the field number alone identifies the field from here
    // on.
    token.SourceAlias.clear();
    token.DataType = field->DataType;
    token.SubType = field->SubType;
    token.SetDataSize(static_cast<int32_t>(field->DataSize));
    token.DataDecimals = static_cast<uint8_t>(field->Decimals);
    token.DataSource = FRecordSource.get();
    return true;
  });
  verifier.VerifyExpression(*parsed, true, true);
  // An expression such as Qty + 1 is well formed but has no truth value, so it is refused with the
  // position where it starts.
  if (parsed->DataType != dtBoolean) {
    TErrorContext context;
    context.DatabaseName = parser.ErrorDBName;
    context.TableName = parser.ErrorTableName;
    context.Message = "filter expression must be a boolean expression";
    context.Line = parsed->Line;
    context.Column = parsed->Column;
    RaiseError(QORVAN_INVALIDFILTER, context);
  }
  // The field stands left of a comparison at the root (through NOTs).
  TExpToken* root = parsed.get();
  // Walks down through leading NOTs, so that NOT (10 <= Qty) is normalised just like 10 <= Qty.
  while (root->TokenType == etUNARY && root->TokenOperator == eoNOT && root->LeftExpToken())
    root = root->LeftExpToken();
  // Turns 5 < Price into Price > 5. It applies only if the right side has a field and the left
  // side has none, so a comparison of two fields stays as written. The range test relies on the
  // comparison operators lying together from eoEQ to eoLE in the enumeration.
  if (root->TokenType == etBINARY && root->TokenOperator >= eoEQ && root->TokenOperator <= eoLE &&
      root->RightExpToken() && root->LeftExpToken() && ExpTokensContainField(root->RightExpToken()) &&
      !ExpTokensContainField(root->LeftExpToken()))
    ReverseCompareExpToken(*root);
  TFilterBuildOptions build;
  build.CaseInsensitive = options.CaseInsensitive;
  build.NoPartialCompare = options.NoPartialMatch;
  // The callback hands field reads back to GetFilterFieldValue, so this object must outlive the
  // tree it builds.
  std::unique_ptr<TExpToken> tree = BuildFilterExpTokens(
      *parsed, FRecordSource.get(),
      [this](TExpObject*, const uint8_t* record, TExpToken& token) { GetFilterFieldValue(record, token); },
      FCursor.LocaleID(), build);
  if (!tree) {
    TErrorContext context;
    context.DatabaseName = parser.ErrorDBName;
    context.TableName = parser.ErrorTableName;
    context.Message = "invalid filter specified";
    RaiseError(QORVAN_INVALIDFILTER, context);
  }
  return tree;
}

// Uses the first source that is given: expression text, then an owned or borrowed tree, then a
// callback. The handle returned is above zero, because zero means all filters in DropFilter and
// SetActive.
int32_t TCursorFilterSet::AddFilter(TClientData* clientData, const std::string& filterExpr,
                                    std::unique_ptr<TExpToken> ownedTokens, TExpToken* borrowedTokens,
                                    pFilterFunction callback, TFilterOptions options) {
  if (FList.size() >= static_cast<size_t>(kMaxFilters))
    CheckTableName(QORVAN_INTERNALLIMIT);
  if (!filterExpr.empty()) {
    // Text replaces any tree the caller passed along, owned or borrowed.
    ownedTokens = ParseFilterExpression(filterExpr, options);
    borrowedTokens = nullptr;
  }
  std::unique_ptr<TFilter> filter;
  if (ownedTokens || borrowedTokens) {
    filter =
        std::make_unique<TFilter>(filterExpr, std::move(ownedTokens), borrowedTokens, options.UseExisting);
    // Only expression filters are rated; a callback has no tree to examine.
    RateFilter(*filter, options.CalculateCosts, options.LevelsRated);
  } else if (callback) {
    filter = std::make_unique<TFilter>(clientData, std::move(callback), options.UseExisting);
  } else {
    TErrorContext context;
    context.DatabaseName = FCursor.ProperDataDirectoryName();
    context.TableName = FCursor.ProperTableName();
    context.Message = "invalid filter specified";
    RaiseError(QORVAN_INVALIDFILTER, context);
  }
  // One bit per physical record slot. A callback filter gets its bitmap size later, in
  // VerifyRecord.
  if (filter->FilterTokens())
    filter->FilterBitmap().SetBitCount(FCursor.PhysicalRecordsUsed());
  // The plain pointer is taken before ownership moves to the handle table; FList needs it
  // afterwards.
  TFilter* added = filter.get();
  const int32_t handle = FHandles.AddObject(std::move(filter), false);
  if (handle <= 0)
    CheckTableName(QORVAN_INTERNALLIMIT);
  // Filters that use existing bitmaps stay behind all others. With A, B and X in the list, where X
  // uses existing bitmaps, a new ordinary filter C gives A, B, C, X, while another one like X goes
  // to the end.
  auto place = FList.end();
  if (!options.UseExisting)
    place =
        std::find_if(FList.begin(), FList.end(), [](const TFilter* f) { return f->UseExistingBitmaps(); });
  FList.insert(place, added);
  return handle;
}

// Sets the filter's optimize level, rewriting the tree where the optimiser can. The filter must
// have a tree, as the pointer is dereferenced unchecked.
void TCursorFilterSet::RateFilter(TFilter& filter, bool calculateCosts, bool levelsRated) {
  TExpToken& tree = *filter.FilterTokens();
  // A cost-free rating decides the levels only, and the same tree on the same cursor gets the same.
  filter.OptimizeLevel = levelsRated && !calculateCosts
                             ? tree.OptimizeLevel
                             : FOptimiser.GetExpressionOptimizeLevel(tree, calculateCosts);
  filter.Rewritten = FOptimiser.RewriteExpression(tree, calculateCosts);
  // The rewritten tree is no longer the one that was rated, so its level is worked out again.
  if (filter.Rewritten)
    filter.OptimizeLevel = FOptimiser.GetExpressionOptimizeLevel(tree, calculateCosts);
}

// For callers that need the filter to exist: an unknown handle, or one of an object that is not a
// TFilter, ends in QORVAN_NOSUCHFILTER. FilterOrNull is the variant that reports the same cases as
// null.
TFilter& TCursorFilterSet::FindFilter(int32_t filterHandle) const {
  auto* filter = dynamic_cast<TFilter*>(FHandles.FindObject(filterHandle));
  if (filter == nullptr)
    FCursor.CheckError(QORVAN_NOSUCHFILTER);
  return *filter;
}

TFilter* TCursorFilterSet::FilterOrNull(int32_t filterHandle) const {
  return filterHandle == 0 ? nullptr : dynamic_cast<TFilter*>(FHandles.FindObject(filterHandle));
}

// Handle zero drops all filters; any other handle must exist.
void TCursorFilterSet::DropFilter(int32_t filterHandle) {
  if (filterHandle == 0) {
    FreeAllFilters();
    return;
  }
  TFilter& filter = FindFilter(filterHandle);
  // The pointer leaves FList before the handle table lets go of the object, so the list never
  // holds a pointer to a removed filter.
  FList.erase(std::find(FList.begin(), FList.end(), &filter));
  FHandles.RemoveObject(&filter, false);
  // The key list describes what the active filters let through, so it goes when none is active,
  // along with any pending request to read it.
  if (!AnyActive()) {
    FFilterKeys.clear();
    FFilterKeysPending = false;
  }
}

// Handle zero switches all filters at once. The stamp is reset on switching on as well as off, so
// a key-only result from before the change is not taken as current.
void TCursorFilterSet::SetActive(int32_t filterHandle, bool active) {
  if (filterHandle == 0) {
    for (TFilter* filter : FList) {
      filter->IsActive = active;
      filter->KeysOnlySetStamp.reset();
    }
    return;
  }
  TFilter& filter = FindFilter(filterHandle);
  filter.IsActive = active;
  filter.KeysOnlySetStamp.reset();
}

// Clears the borrowed pointers first, then the objects they point to, then the key list derived
// from them.
void TCursorFilterSet::FreeAllFilters() {
  FList.clear();
  FHandles.FreeObjects();
  FFilterKeys.clear();
  FFilterKeysPending = false;
}

// Folds the levels pairwise as if the filters were joined by AND, because a record must pass all
// of them. Inactive filters count too, and an empty list gives olNone.
TOptimizeLevel TCursorFilterSet::FilterOptimizeLevel() const {
  if (FList.empty())
    return olNone;
  TOptimizeLevel level = FList.front()->OptimizeLevel;
  for (size_t i = 1; i < FList.size(); ++i)
    level = TFilterOptimiser::EvaluateAndOptimizeLevels(level, FList[i]->OptimizeLevel);
  return level;
}

bool TCursorFilterSet::AnyActive() const {
  return std::any_of(FList.begin(), FList.end(), [](const TFilter* f) { return f->IsActive; });
}

bool TCursorFilterSet::HasActiveCallbackFilter() const {
  return std::any_of(FList.begin(), FList.end(),
                     [](const TFilter* f) { return f->IsActive && f->IsCallbackFilter(); });
}

// Loads one field of a record into a token. Missing fields and missing records come out as null,
// and text values get a terminating zero that is counted in the data size.
void TCursorFilterSet::GetFilterFieldValue(const uint8_t* recordData, TExpToken& token) {
  if (token.DataSource == nullptr)
    token.DataSource = FRecordSource.get();
  const TFieldDefinition* field =
      FCursor.DataTable()->DataFile().GetFieldDefinitionByNumber(token.FieldNumber);
  if (field == nullptr || recordData == nullptr) {
    token.IsNull = true;
    return;
  }
  // For types other than BLOB the bytes are copied below even when the field is null, so readers
  // must check IsNull before the value.
  token.IsNull = FieldIsNull(*field, recordData);
  const bool memo = field->SubType == stMemo;
  if (field->DataType == dtBlob) {
    int32_t size = 0;
    // Opening a BLOB puts a handle into the record's field, and recordData is read-only and
    // belongs to the caller; hence the copy in FBlobRecord.
    if (!token.IsNull) {
      // Read the whole value through a BLOB handle on a copy of the record, then let it go.
      FBlobRecord.assign(recordData, recordData + FCursor.RecordSize());
      // The BLOB routines take the field's position among the table's fields.
      int position = 1;
      // Field number and position can differ, so the position is found by searching the physical
      // fields.
      while (position <= FCursor.PhysicalFieldCount() &&
             FCursor.GetPhysicalFieldDefinition(position).FieldNum != field->FieldNum)
        ++position;
      FCursor.OpenBlob(position, FBlobRecord.data(), kBlobReadMode, size,
                       {.UsePhysicalFields = true, .SystemBlob = true});
      // Releases the handle on every way out, including an exception from SetDataSize or GetBlob.
      // It is declared after OpenBlob, so a failed open releases nothing. The release is best
      // effort because a destructor must not throw.
      struct TFree {
        TDataCursor& Cursor;
        int Position;
        std::vector<uint8_t>& Record;
        ~TFree() {
          BestEffortCleanup([&] { Cursor.FreeBlob(Position, Record.data(), true, true); });
        }
      } release{FCursor, position, FBlobRecord};
      // A memo of 10 bytes gets a token of 11, the last one for the terminator written below;
      // other BLOBs keep their exact size.
      token.SetDataSize(size + (memo ? 1 : 0));
      int32_t read = 0;
      if (size > 0)
        FCursor.GetBlob(position, FBlobRecord.data(), 0, token.Value(), size, read, true);
      if (memo)
        token.Value()[size] = 0;
      return;
    }
    // A null memo still gets an empty terminated string, so text code has something valid to read.
    token.SetDataSize(memo ? 1 : 0);
    if (memo)
      token.Value()[0] = 0;
    return;
  }
  const uint8_t* value = FieldData(*field, recordData);
  if (field->DataType == dtString) {
    // A string that fills its field has no terminator, so the search stops at DataSize. In a field
    // of 5 bytes, "ab" gives length 2 and size 3, and "abcde" gives length 5 and size 6.
    const size_t length = strnlen(reinterpret_cast<const char*>(value), field->DataSize);
    token.SetDataSize(static_cast<int32_t>(length) + 1);
    std::memcpy(token.Value(), value, length);
    token.Value()[length] = 0;
    return;
  }
  token.SetDataSize(static_cast<int32_t>(field->DataSize));
  std::memcpy(token.Value(), value, field->DataSize);
}

// Answers for one filter and one record without touching any bitmap; VerifyRecord does the
// recording.
bool TCursorFilterSet::Evaluate(TFilter& filter, const uint8_t* record, int32_t recordNumber) {
  if (filter.IsCallbackFilter())
    return filter.CallbackFunction()(filter.ClientData(), FCursor, FCursor.RecordSize(), record,
                                     recordNumber);
  TExpToken& tree = *filter.FilterTokens();
  try {
    EvaluateExpTokens(
        tree, record, FRecordSource.get(),
        [this](TExpObject*, const uint8_t* data, TExpToken& token) { GetFilterFieldValue(data, token); },
        FCursor.LocaleID());
  } catch (const EQORVANEngineError& error) {
    // A record another user changed or deleted meanwhile simply fails the filter.
    if (error.ErrorCode() == QORVAN_KEYORRECDELETED)
      return false;
    throw;
  }
  // A null result, as from comparing a null field, counts as not passing. The boolean is stored as
  // a 16-bit value.
  return !tree.IsNull && tree.Value() != nullptr && GetFixed16(tree.Value()) != 0;
}

// The table may have gained record slots since the bitmap was last sized.
void TCursorFilterSet::SizeBitmap(TDataBitmap& bitmap) const {
  const int32_t used = FCursor.PhysicalRecordsUsed();
  if (bitmap.GetBitCount() != used)
    bitmap.SetBitCount(used);
}

// Evaluates the record and stores the answer as its bit. A number outside 1 to the bit count, such
// as that of a record without a slot, is evaluated but not recorded.
bool TCursorFilterSet::VerifyRecord(TFilter& filter, int32_t recordNumber, const uint8_t* record) {
  SizeBitmap(filter.FilterBitmap());
  if (recordNumber < 1 || recordNumber > filter.FilterBitmap().GetBitCount())
    return Evaluate(filter, record, recordNumber);
  filter.FilterBitmap().SetBit(recordNumber);
  const bool passes = Evaluate(filter, record, recordNumber);
  if (!passes)
    filter.FilterBitmap().ClearBit(recordNumber);
  return passes;
}

// True if no range applies. Otherwise the record's key is built in the active index and must lie
// between the begin and end keys, both included. A text index is not checked here.
bool TCursorFilterSet::InRange(const uint8_t* record) const {
  const TIndexNavigator* navigator = FCursor.Navigator();
  const TIndexKeyDescription* keys = FCursor.Keys();
  if (!navigator || !navigator->RangeInEffect() || !keys || keys->IsTextIndex())
    return true;
  std::vector<uint8_t> key(keys->KeySize());
  keys->GetKeyValues(record, key.data());
  return keys->CompareKeys(key.data(), navigator->BeginKey()) >= 0 &&
         keys->CompareKeys(key.data(), navigator->EndKey()) <= 0;
}

// Has side effects beyond the answer: it updates the range bitmap and the bit of each active
// filter. A record that is not live is passed to RecordDeleted, which clears its traces.
bool TCursorFilterSet::RecordPassesFilters(const uint8_t* record, int32_t recordNumber) {
  if (!RecordIsLive(record)) {
    RecordDeleted(recordNumber, record);
    return false;
  }
  bool passes = InRange(record);
  if (FRangeBitmap.GetBitCount() >= recordNumber && recordNumber >= 1) {
    if (passes)
      FRangeBitmap.SetBit(recordNumber);
    else
      FRangeBitmap.ClearBit(recordNumber);
  }
  // Every active filter looks at the record, so that each keeps its own bit right.
  for (TFilter* filter : FList)
    if (filter->IsActive && !VerifyRecord(*filter, recordNumber, record))
      passes = false;
  return passes;
}

// Clears the record's bits and takes its key out of the kept list. The record may be null, in
// which case only the bits are cleared.
void TCursorFilterSet::RecordDeleted(int32_t recordNumber, const uint8_t* record) {
  auto clear = [recordNumber](TDataBitmap& bitmap) {
    if (recordNumber >= 1 && recordNumber <= bitmap.GetBitCount())
      bitmap.ClearBit(recordNumber);
  };
  clear(FRangeBitmap);
  for (TFilter* filter : FList)
    if (filter->IsActive)
      clear(filter->FilterBitmap());
  // An empty list needs no removal: if it is still pending, it will be read later from the bitmap
  // as it stands then.
  if (FFilterKeys.empty() || record == nullptr)
    return;
  const TIndexKeyDescription* keys = FCursor.Keys();
  // The kept keys are ordered by the index they were built for and cannot be searched with the
  // keys of another.
  if (!keys || keys->IndexPos() != FFilterKeyIndexPos)
    return;
  std::vector<uint8_t> key(keys->KeySize());
  keys->GetKeyValues(record, key.data());
  auto at = std::lower_bound(FFilterKeys.begin(), FFilterKeys.end(), key,
                             [keys](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
                               return keys->CompareKeys(a.data(), b.data()) < 0;
                             });
  // lower_bound gives the first key not less than the one sought, which may be a different key, so
  // equality is checked before erasing.
  if (at != FFilterKeys.end() && keys->CompareKeys(at->data(), key.data()) == 0)
    FFilterKeys.erase(at);
}

// Moves a changed record to its new place in the kept keys. With keys 10, 20, 30 and a change from
// 20 to 35, the old key is erased and the new one inserted, giving 10, 30, 35. A null oldRecord
// means there is no former key to remove.
void TCursorFilterSet::RecordWritten(int32_t recordNumber, const uint8_t* record, const uint8_t* oldRecord) {
  if (FFilterKeys.empty())
    return;
  const TIndexKeyDescription* keys = FCursor.Keys();
  if (!keys || keys->IndexPos() != FFilterKeyIndexPos)
    return;
  auto less = [keys](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    return keys->CompareKeys(a.data(), b.data()) < 0;
  };
  std::vector<uint8_t> key(keys->KeySize());
  if (oldRecord) {
    keys->GetKeyValues(oldRecord, key.data());
    auto at = std::lower_bound(FFilterKeys.begin(), FFilterKeys.end(), key, less);
    if (at != FFilterKeys.end() && keys->CompareKeys(at->data(), key.data()) == 0)
      FFilterKeys.erase(at);
  }
  // The combined bitmap decides whether the new key belongs in the list, so it must already
  // reflect the written record when this is called.
  if (FCursor.FilterRecordCount() <= 0 || !FCursor.FilterBitmapForFilters().BitSet(recordNumber))
    return;
  keys->GetKeyValues(record, key.data());
  FFilterKeys.insert(std::lower_bound(FFilterKeys.begin(), FFilterKeys.end(), key, less), key);
}

// Gives null both for another index and for an empty list. The pointer refers to the member
// itself, so later writes, deletes and rebuilds change what it shows.
const std::vector<std::vector<uint8_t>>* TCursorFilterSet::FilterKeys(uint8_t indexPos) const {
  if (indexPos != FFilterKeyIndexPos)
    return nullptr;
  MaterialiseFilterKeys();
  return FFilterKeys.empty() ? nullptr : &FFilterKeys;
}

// Lets a caller learn that the keys are wanted but not yet read, without causing the read that
// FilterKeys would.
bool TCursorFilterSet::FilterKeysUnread(uint8_t indexPos) const {
  return FFilterKeysPending && indexPos == FFilterKeyIndexPos;
}

// Unlike FilterKeys it does not compare the index and may return an empty list.
const std::vector<std::vector<uint8_t>>& TCursorFilterSet::SparseKeys() const {
  MaterialiseFilterKeys();
  return FFilterKeys;
}

bool TCursorFilterSet::ReadFilterRecord(int32_t recordNumber, std::vector<uint8_t>& record) const {
  record.resize(FCursor.RecordSize());
  return FCursor.ReadRecordForFilters(recordNumber, record.data());
}

// Drops the old list and decides whether a new one is worthwhile. It needs an active filter, a
// non-text index, no range and no physical navigation.
void TCursorFilterSet::BuildFilterKeys(const TDataBitmap& combined, int32_t count) {
  (void)combined;
  FFilterKeys.clear();
  FFilterKeysPending = false;
  const int32_t used = FCursor.PhysicalRecordsUsed();
  const TIndexKeyDescription* keys = FCursor.Keys();
  if (!AnyActive() || used <= 0 || count <= 0 || FCursor.IsPhysicalNavigation() || FCursor.RangeInEffect() ||
      !keys || keys->IsTextIndex())
    return;
  // Only for filters that let at most the threshold's share of the record slots through.
  if (static_cast<int64_t>(count) * 100 > static_cast<int64_t>(FCursor.FilterIndexThreshold()) * used)
    return;
  // The keys are read when navigation first asks for them: a count alone never reads a record.
  FFilterKeyIndexPos = keys->IndexPos();
  FFilterKeysPending = true;
}

// Reads the records set in the combined bitmap once and sorts their keys. It is const because it
// only fills in a cached list for the const readers.
void TCursorFilterSet::MaterialiseFilterKeys() const {
  if (!FFilterKeysPending)
    return;
  // Cleared before the work starts, so later calls do not read again, even if the index has
  // changed and the list stays empty.
  FFilterKeysPending = false;
  const TIndexKeyDescription* keys = FCursor.Keys();
  if (!keys || keys->IndexPos() != FFilterKeyIndexPos)
    return;
  const TDataBitmap& combined = FCursor.FilterBitmapForFilters();
  // A negative count would become a huge size_t, so it is raised to zero.
  FFilterKeys.reserve(static_cast<size_t>(std::max(FCursor.FilterRecordCount(), 0)));
  const TDataCursor::TRecordScan scan(FCursor, &combined);
  std::vector<uint8_t> record;
  // NextBitSet moves n on to the next set bit, which is why the loop has no step of its own.
  // Starting from zero suits record numbers that begin at 1.
  for (int32_t n = 0; combined.NextBitSet(n);) {
    // A set bit does not guarantee a live record: one that cannot be read or is deleted is left
    // out.
    if (!ReadFilterRecord(n, record) || !RecordIsLive(record.data()))
      continue;
    std::vector<uint8_t> key(keys->KeySize());
    keys->GetKeyValues(record.data(), key.data());
    FFilterKeys.push_back(std::move(key));
  }
  // Sorting once at the end is cheaper than inserting each key in order, and gives the order that
  // the lower_bound searches elsewhere depend on.
  std::sort(FFilterKeys.begin(), FFilterKeys.end(),
            [keys](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
              return keys->CompareKeys(a.data(), b.data()) < 0;
            });
}

// Recomputes the constants that come from parameter expressions, so a filter can be used again
// with new values without being parsed again. The tree is walked with an explicit stack of tokens,
// each paired with the operand it is compared with, or null.
void TCursorFilterSet::ResetFilterExpression(TFilter& filter, TExpObject* clientData,
                                             const pEvaluateFieldCallback& fieldCallback, uint32_t localeID) {
  filter.KeysOnlySetStamp.reset();
  // The stack is a member, so its memory is reused between calls; a nested call on the same object
  // would overwrite it.
  auto& pending = FResetPending;
  pending.clear();
  if (filter.FilterTokens())
    pending.emplace_back(filter.FilterTokens(), nullptr);
  while (!pending.empty()) {
    const auto [token, partner] = pending.back();
    pending.pop_back();
    switch (token->TokenType) {
    case etUNARY:
    case etBINARY:
      if (token->LeftExpToken())
        pending.emplace_back(token->LeftExpToken(), nullptr);
      // A comparison's right operand is compared with its left one.
      if (token->RightExpToken())
        pending.emplace_back(token->RightExpToken(),
                             token->TokenType == etBINARY && IsComparisonOperator(token->TokenOperator)
                                 ? token->LeftExpToken()
                                 : nullptr);
      break;
    case etEXTBINARY:
    case etFUNC:
      // IN, BETWEEN and LIKE compare every further argument with the first.
      for (int i = 0; i < token->ArgumentCount(); ++i)
        if (TExpToken* argument = token->GetArgumentExpToken(i))
          pending.emplace_back(
              argument, i > 0 && token->TokenType == etEXTBINARY ? token->GetArgumentExpToken(0) : nullptr);
      break;
    case etCONST:
      // Constants without a parameter expression are literals of the filter and keep their value.
      if (token->ParamExpToken) {
        // In the type of what it is compared with where that keeps the value exactly, else in its
        // own, marked: as the filter was built.
        TExpToken& expression = *token->ParamExpToken;
        EvaluateExactConstantValue(partner != nullptr ? *partner : expression, expression, nullptr,
                                   clientData, fieldCallback, localeID, FResetConstant);
        token->CopyValue(FResetConstant);
      }
      break;
    default:
      break;
    }
  }
}

} // namespace qorvan
