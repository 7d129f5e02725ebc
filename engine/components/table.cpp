/*
 * Presents one database table as a dataset that can be ordered by an index, searched by key,
 * limited to a key range and tied to a master dataset. CreateHandle opens the cursor, and
 * InitCursorState then selects the index before applying the master's range, since key records are
 * built from the active index's fields. Lookup, range and applied-range keys live in the
 * FKeyBuffers array; key editing fills one of them, and searches and ranges hand them to the
 * cursor. Table properties and definitions are read through short-lived cursors, so they do not
 * depend on the dataset's own cursor.
 */
#include "engine/components/table.h"

#include "engine/components/blob_stream.h"
#include "engine/components/database.h"
#include "engine/components/engine_mappings.h"
#include "engine/components/session.h"
#include "engine/components/table_temp_cursor.h"
#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/runtime/best_effort.h"
#include "engine/runtime/char_set.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/table_name.h"
#include "engine/tables/data_cursor.h"
#include "engine/tables/table_creation.h"
#include "engine/tables/table_definition.h"
#include "platform/data/db_error.h"
#include "platform/data/field_codec.h"

#include <algorithm>
#include <cstring>

namespace qorvan {

using namespace platform;

TQORVANTable::TQORVANTable(TComponent* owner)
    : TQORVANCursorDataSet(owner), FTableFieldDefs(this), FIndexDefs(this), FMasterLink(this) {
  FMasterLink.OnMasterChange = [this] { MasterChanged(); };
  // Losing the master lifts the range so that the details are no longer limited to its last
  // record. It is skipped while filters are swapped or updates are cached, as MasterChanged is.
  FMasterLink.OnMasterDisable = [this] {
    if (Active() && !SwappingFilters() && !CachingUpdates())
      CancelRange();
  };
}

TQORVANTable::~TQORVANTable() {
  // The link is detached before closing, so the master can no longer call back into a table that
  // is being destroyed. Close() then runs inside the cleanup wrapper because an exception must not
  // leave the destructor.
  FMasterLink.SetDataSource(nullptr);
  // The cursor is freed with the table below in any case.
  BestEffortCleanup([&] { Close(); });
}

std::string TQORVANTable::EngineVersion() const {
  return "4.43 Build 1";
}

void TQORVANTable::SetTableName(const std::string& value) {
  // The table part holds no delimiter, so only a name without a folder can equal it.
  if (value == FTableName)
    return;
  CheckInactive();
  const TTableName name = SplitTableName(value);
  // A name with a folder also redirects the table to that folder's database; a bare name leaves
  // the database setting as it was.
  if (name.HasFolder())
    SetDatabaseName(name.Folder);
  FTableName = name.Name;
}

void TQORVANTable::SetExclusive(bool value) {
  CheckInactive();
  FExclusive = value;
}

void TQORVANTable::SetReadOnly(bool value) {
  CheckInactive();
  FReadOnly = value;
}

void TQORVANTable::SetIndexName(const std::string& value) {
  // FIndexName serves both this property and IndexFieldNames, with FFieldsIndex telling which one
  // it holds. Equal text alone is therefore not enough to return early: the same string may so far
  // have been a field list.
  if (!FFieldsIndex && value == FIndexName)
    return;
  if (Active())
    CheckBrowseMode();
  FIndexName = value;
  FFieldsIndex = false;
  if (Active())
    SwitchIndex();
}

void TQORVANTable::SetIndexFieldNames(const std::string& value) {
  if (FFieldsIndex && value == FIndexName)
    return;
  if (Active())
    CheckBrowseMode();
  FIndexName = value;
  // An empty field list switches back to index-name mode with an empty name, which stands for no
  // explicit choice of index instead of a search for an index on no fields.
  FFieldsIndex = !value.empty();
  if (Active())
    SwitchIndex();
}

std::string TQORVANTable::ResolvedIndexName() {
  if (!FFieldsIndex)
    return FIndexName;
  // Called for its side effect: it refills FIndexDefs from the table, so the search below works on
  // the current indexes. The returned names are not used.
  GetIndexNames();
  return FIndexDefs.FindIndexForFields(FIndexName).Name;
}

void TQORVANTable::SwitchIndex() {
  // Resolved before the cursor is touched, so a failed lookup leaves the present range and order
  // of the cursor in place.
  std::string name = ResolvedIndexName();
  // A range is expressed in the key fields of the old index and means nothing in the new one, so
  // both the cursor's range and the buffers describing it are dropped. The loop relies on the
  // range buffers being numbered without a gap from kRangeStart to kAppliedEnd.
  if (FRanged) {
    FCursor->ResetRange();
    FRanged = false;
    for (int i = kRangeStart; i <= kAppliedEnd; ++i)
      ClearKeyBuffer(FKeyBuffers[i]);
  }
  // Puts the cursor on the dataset's current record before the order changes, so that Resync
  // continues from that record. The master range is applied after the switch because its key
  // follows the new index.
  UpdateCursorPos();
  FCursor->SetIndexName(ToCore(name));
  ApplyMasterRange();
  Resync({});
}

// ---- Cursors ----

std::unique_ptr<TDataCursor> TQORVANTable::MakeCursor(bool exclusive, bool open) {
  if (FTableName.empty())
    DatabaseError("Missing table name", this);
  auto cursor = std::make_unique<TDataCursor>(BoundDatabase().Handle());
  cursor->SetTableName(ToCore(FTableName));
  cursor->SetExclusive(exclusive);
  cursor->SetReadOnly(FReadOnly);
  if (open)
    cursor->OpenCursor();
  return cursor;
}

// ---- Opening ----

TDataCursor* TQORVANTable::CreateHandle() {
  FOwnCursor = MakeCursor(FExclusive, true);
  // A cursor may turn out read-only although that was not asked for. The field is set directly
  // because SetReadOnly refuses changes on an active table; GetCanModify then reports false.
  if (FOwnCursor->ReadOnly())
    FReadOnly = true;
  return FOwnCursor.get();
}

void TQORVANTable::DestroyHandle() {
  FOwnCursor.reset();
}

void TQORVANTable::InitCursorState() {
  std::string index = ResolvedIndexName();
  if (!index.empty())
    FCursor->SetIndexName(ToCore(index));
  ApplyMasterRange();
}

// Leaves each buffer with an empty record. The methods that edit or look up a key notice the size
// mismatch with RecordSize() and rebuild the buffer, so no key outlives the cursor it was made
// for.
void TQORVANTable::ResetCursorState() {
  FRanged = false;
  for (TKeyBuffer& buffer : FKeyBuffers)
    buffer = TKeyBuffer{};
  FKeyBuffer = nullptr;
}

bool TQORVANTable::GetCanModify() const {
  return !FReadOnly;
}

void TQORVANTable::InternalInitFieldDefs() {
  TTempCursor cursor(*this, dbfFieldDefs, false, true);
  FieldDefs().Clear();
  FTableFieldDefs.Clear();
  for (int i = 1; i <= cursor->FieldCount(); ++i) {
    TFieldDefinition& definition = cursor->GetFieldDefinitionByPos(i);
    // Hidden fields are left out but still use up their number. If field 2 of three is hidden, the
    // definitions carry the numbers 1 and 3, which is what the cursor expects when a field is
    // addressed.
    if (definition.Hidden)
      continue;
    TDecodedFieldDefinition decoded = DecodeFieldDefinition(definition);
    FieldDefs().AddDef(DataSetFieldDef(decoded, i));
    TQORVANFieldDef tableDef;
    tableDef.FieldNo = i;
    tableDef.Name = decoded.Name;
    tableDef.DataType = decoded.DataType;
    tableDef.Size = decoded.Size;
    tableDef.SetRequired(decoded.Required);
    tableDef.DefaultValue = decoded.DefaultValue;
    tableDef.MinValue = decoded.MinValue;
    tableDef.MaxValue = decoded.MaxValue;
    tableDef.Description = decoded.Description;
    // Caps the stored byte before the cast so that the enumeration gets no value above 2: a stored
    // 7 becomes 2.
    tableDef.CharCase = static_cast<TFieldCharCase>(std::min<uint8_t>(decoded.CharCase, 2));
    tableDef.Compression = decoded.Compression;
    FTableFieldDefs.AddDef(tableDef);
  }
}

namespace {

// The key fields of an index definition as names joined by ';' (only the descending ones when asked);
// a number that names no field of the table is left out.
std::string KeyFieldNames(TDataCursor& cursor, const TIndexDefinition& definition, bool descendingOnly) {
  std::string names;
  // Bounded by the array as well as by the stored count, so a count larger than the array cannot
  // lead the loop past its end.
  for (int k = 0; k < definition.KeyFieldCount && k < static_cast<int>(definition.KeyFields.size()); ++k) {
    if (descendingOnly && !definition.KeyDescendingFields[static_cast<size_t>(k)])
      continue;
    uint16_t fieldNum = definition.KeyFields[static_cast<size_t>(k)];
    std::string name;
    // The two special numbers stand for system fields and are tested first, as they are not looked
    // up by position among the table's fields.
    if (fieldNum == kRecordIDField)
      name = "RecordID";
    else if (fieldNum == kRecordHashField)
      name = "RecordHash";
    else if (fieldNum >= 1 && fieldNum <= cursor.FieldCount())
      name = FromCore(cursor.GetFieldDefinitionByPos(fieldNum).FieldName);
    else
      continue;
    names += (names.empty() ? "" : ";") + name;
  }
  return names;
}

} // namespace

// Rebuilds FIndexDefs as it collects the names, which is why other methods call it just to refresh
// the definitions. Pointers or references into FIndexDefs must not be kept across a call.
std::vector<std::string> TQORVANTable::GetIndexNames() {
  TTempCursor cursor(*this, dbfIndexDefs, false, true);
  FIndexDefs.Clear();
  std::vector<std::string> names;
  // Runs up to and including IndexCount(), because position 0 is the primary index and is not part
  // of the count: with two further indexes the positions are 0, 1 and 2.
  for (int pos = 0; pos <= cursor->IndexCount(); ++pos) {
    const TIndexDefinition& definition = cursor->GetIndexDefinition(static_cast<uint8_t>(pos));
    std::string fields = KeyFieldNames(*cursor, definition, false);
    std::string descFields = KeyFieldNames(*cursor, definition, true);
    TIndexOptions options;
    if (pos == 0)
      options.insert(TIndexOption::ixPrimary);
    if (definition.KeyUnique)
      options.insert(TIndexOption::ixUnique);
    if (definition.KeyCaseInsensitive)
      options.insert(TIndexOption::ixCaseInsensitive);
    if (definition.KeyDescending)
      options.insert(TIndexOption::ixDescending);
    // A damaged file may hold any byte here; anything beyond full compression reads as full.
    auto compression = static_cast<TIndexCompression>(std::min<uint8_t>(definition.KeyCompressionType, 3));
    FIndexDefs.Add(FromCore(definition.IndexName), fields, options, descFields, compression,
                   definition.NoKeyStatistics);
    names.push_back(FromCore(definition.IndexName));
  }
  return names;
}

TRecordBuffer TQORVANTable::KeyRecordBuffer() {
  return FKeyBuffer != nullptr ? FKeyBuffer->Record.data() : nullptr;
}

void TQORVANTable::SetKeyFieldData(TField& field, const void* buffer) {
  // Only the fields of the active index take key values; each one counts the key fields up to it.
  std::vector<uint16_t> positions = KeyFieldPositions();
  auto it = std::find(positions.begin(), positions.end(), static_cast<uint16_t>(field.FieldNo()));
  if (field.IsCalculated() || it == positions.end())
    DatabaseErrorFmt("Field '%s' is not indexed and cannot be modified", field.FieldName(), this);
  FCursor->PutField(field.FieldNo(), FKeyBuffer->Record.data(), static_cast<const uint8_t*>(buffer));
  // FieldCount is the length of the key prefix in use, and it only grows here. With key fields 3,
  // 5 and 7, setting field 5 gives at least 2; setting 7 gives 3, and setting 3 afterwards leaves
  // it at 3.
  FKeyBuffer->FieldCount = std::max(FKeyBuffer->FieldCount, static_cast<int>(it - positions.begin()) + 1);
  SetModified(true);
  DataEvent(TDataEvent::deFieldChange, reinterpret_cast<intptr_t>(&field));
}

// Keeps a single saved copy, so a second call before RestoreRanges overwrites the first. Key
// editing also loses its current buffer, and RestoreRanges does not bring that pointer back.
void TQORVANTable::SaveAndClearRanges() {
  FSavedRanged = FRanged;
  FRanged = false;
  for (int i = 0; i < kKeyBufferCount; ++i) {
    FSavedKeyBuffers[i] = FKeyBuffers[i];
    ClearKeyBuffer(FKeyBuffers[i]);
  }
  FKeyBuffer = nullptr;
}

void TQORVANTable::RestoreRanges() {
  FRanged = FSavedRanged;
  FSavedRanged = false;
  for (int i = 0; i < kKeyBufferCount; ++i)
    FKeyBuffers[i] = FSavedKeyBuffers[i];
}

void TQORVANTable::DoOnNewRecord() {
  TakeCopiedRecord();
  // While caching the table does not follow its master, so a new record takes no master values.
  if (!CachingUpdates() && FMasterLink.Active() && !FMasterLink.Fields().empty()) {
    std::vector<uint16_t> positions = KeyFieldPositions();
    const auto& masterFields = FMasterLink.Fields();
    // Pairs master fields and key fields by position, the first with the first, and stops at the
    // shorter list. The inherited step runs afterwards and so finds these values already in the
    // record.
    for (size_t i = 0; i < masterFields.size() && i < positions.size(); ++i)
      Fields()[positions[i] - 1].SetValue(masterFields[i]->Value());
  }
  TDataSet::DoOnNewRecord();
}

// ---- Searching ----

std::vector<uint16_t> TQORVANTable::KeyFieldPositions() const {
  CheckCursor();
  const TIndexDefinition& definition = FCursor->GetIndexDefinition(FCursor->IndexPos());
  std::vector<uint16_t> positions;
  for (int k = 0; k < definition.KeyFieldCount; ++k)
    positions.push_back(definition.KeyFields[static_cast<size_t>(k)]);
  return positions;
}

int TQORVANTable::IndexFieldCount() {
  // Without a cursor the answer is 0; KeyFieldPositions would raise instead.
  return FCursor != nullptr ? static_cast<int>(KeyFieldPositions().size()) : 0;
}

TField& TQORVANTable::IndexFields(int index) {
  if (index < 0 || index >= IndexFieldCount())
    DatabaseError(msg::FieldIndexOutOfRange, this);
  const uint16_t position = KeyFieldPositions()[static_cast<size_t>(index)];
  // The system fields have no TField to return, so for them the search is skipped and the method
  // ends in the error. The name worked out below serves only that message.
  if (position != kRecordIDField && position != kRecordHashField)
    for (TField* field : Fields().Items())
      if (field->FieldNo() == position && !field->IsCalculated())
        return *field;
  const std::string name = position == kRecordIDField ? "RecordID"
                           : position == kRecordHashField
                               ? "RecordHash"
                               : FromCore(FCursor->GetFieldDefinitionByPos(position).FieldName);
  DatabaseErrorFmt("Cannot access index field '%s'", name, this);
}

void TQORVANTable::ClearKeyBuffer(TKeyBuffer& buffer) {
  buffer.Modified = false;
  buffer.FieldCount = 0;
  // Sizes and zeroes the record first, then lets the cursor put its own cleared state into it;
  // without a cursor the zeros stand.
  buffer.Record.assign(static_cast<size_t>(RecordSize()), 0);
  if (FCursor)
    FCursor->ClearRecord(buffer.Record.data());
}

void TQORVANTable::EditKeyBuffer(int index, bool clear) {
  CheckBrowseMode();
  CheckCursor();
  FKeyBuffer = &FKeyBuffers[index];
  // Catches a buffer that was never used or was reset with the cursor.
  if (FKeyBuffer->Record.size() != static_cast<size_t>(RecordSize()))
    ClearKeyBuffer(*FKeyBuffer);
  // The copy is taken before the optional clearing, so cancelling in EndKeyEdit brings back the
  // key as it was before this call, not an empty one.
  FKeyBuffers[kSavedKey] = *FKeyBuffer;
  if (clear)
    ClearKeyBuffer(*FKeyBuffer);
  SetState(TDataSetState::dsSetKey);
  SetModified(FKeyBuffer->Modified);
  DataEvent(TDataEvent::deDataSetChange, 0);
}

void TQORVANTable::EndKeyEdit(bool keep) {
  if (FKeyBuffer != nullptr) {
    if (keep)
      FKeyBuffer->Modified = Modified();
    else
      *FKeyBuffer = FKeyBuffers[kSavedKey];
  }
  SetState(TDataSetState::dsBrowse);
  DataEvent(TDataEvent::deDataSetChange, 0);
}

int TQORVANTable::KeyFieldCount() const {
  if (State() != TDataSetState::dsSetKey || FKeyBuffer == nullptr)
    DatabaseError(msg::NotEditing, this);
  return FKeyBuffer->FieldCount;
}

void TQORVANTable::SetKeyFieldCount(int value) {
  if (State() != TDataSetState::dsSetKey || FKeyBuffer == nullptr)
    DatabaseError(msg::NotEditing, this);
  FKeyBuffer->FieldCount = value;
}

void TQORVANTable::SetKeyValues(int index, const std::vector<TVariant>& values) {
  std::vector<uint16_t> positions = KeyFieldPositions();
  if (positions.empty())
    DatabaseError("No fields defined for the current index", this);
  TKeyBuffer& buffer = FKeyBuffers[index];
  buffer.Record = KeyRecord(positions, values);
  // Fewer values than key fields make a partial key: one value on a two-field index gives a count
  // of 1, and just the first key field takes part in the search or range.
  buffer.FieldCount = static_cast<int>(values.size());
  buffer.Modified = true;
}

bool TQORVANTable::GotoKey() {
  CheckBrowseMode();
  CheckCursor();
  TKeyBuffer& key = FKeyBuffers[kLookupKey];
  if (key.Record.size() != static_cast<size_t>(RecordSize()))
    ClearKeyBuffer(key);
  DoBeforeScroll();
  // Marks the cursor as moved away from the dataset's record, since Find shifts it whether or not
  // a match turns up. The dataset is read anew from the cursor only after a match.
  CursorPosChanged();
  std::vector<uint8_t> found(static_cast<size_t>(RecordSize()), 0);
  bool ok =
      FCursor->Find(false, key.Record.data(), static_cast<uint16_t>(key.FieldCount), false, 0, found.data());
  if (ok) {
    Resync({TResyncMode::rmExact, TResyncMode::rmCenter});
    DoAfterScroll();
  }
  return ok;
}

void TQORVANTable::GotoNearest() {
  CheckBrowseMode();
  CheckCursor();
  TKeyBuffer& key = FKeyBuffers[kLookupKey];
  if (key.Record.size() != static_cast<size_t>(RecordSize()))
    ClearKeyBuffer(key);
  CursorPosChanged();
  std::vector<uint8_t> found(static_cast<size_t>(RecordSize()), 0);
  // The fourth argument is what sets this apart from GotoKey: true accepts the nearest position
  // when no key matches. The result is ignored and the dataset is resynchronised either way,
  // without demanding an exact record.
  FCursor->Find(false, key.Record.data(), static_cast<uint16_t>(key.FieldCount), true, 0, found.data());
  Resync({TResyncMode::rmCenter});
  DoAfterScroll();
}

bool TQORVANTable::FindKey(const std::vector<TVariant>& values) {
  CheckBrowseMode();
  SetKeyValues(kLookupKey, values);
  return GotoKey();
}

void TQORVANTable::FindNearest(const std::vector<TVariant>& values) {
  CheckBrowseMode();
  SetKeyValues(kLookupKey, values);
  GotoNearest();
}

bool TQORVANTable::ApplyRangeToCursor() {
  if (!FCursor)
    return false;
  TKeyBuffer& start = FKeyBuffers[kRangeStart];
  TKeyBuffer& end = FKeyBuffers[kRangeEnd];
  // Compares the wanted range with the one last applied and reports false when nothing changed, so
  // ApplyRange does not jump to the first record. FRanged is part of the test because equal
  // buffers mean nothing once the range is off.
  if (start == FKeyBuffers[kAppliedStart] && end == FKeyBuffers[kAppliedEnd] && FRanged)
    return false;
  if (!start.Modified || !end.Modified)
    DatabaseError("A range needs both a start and an end key", this);
  FCursor->SetRange(false, start.Record.data(), static_cast<uint16_t>(start.FieldCount), end.Record.data(),
                    static_cast<uint16_t>(end.FieldCount));
  // Stored only after the cursor has accepted the range; if SetRange throws, the old applied pair
  // stays and the next attempt is not mistaken for a repeat.
  FKeyBuffers[kAppliedStart] = start;
  FKeyBuffers[kAppliedEnd] = end;
  FRanged = true;
  return true;
}

void TQORVANTable::ApplyRange() {
  CheckBrowseMode();
  if (ApplyRangeToCursor())
    First();
}

void TQORVANTable::SetRange(const std::vector<TVariant>& startValues,
                            const std::vector<TVariant>& endValues) {
  CheckBrowseMode();
  SetKeyValues(kRangeStart, startValues);
  SetKeyValues(kRangeEnd, endValues);
  ApplyRange();
}

void TQORVANTable::CancelRange() {
  CheckBrowseMode();
  UpdateCursorPos();
  // Without a range the method ends here and the dataset stays on its record; otherwise it
  // finishes on the first one.
  if (!FRanged)
    return;
  FCursor->ResetRange();
  FRanged = false;
  for (int i = kRangeStart; i <= kAppliedEnd; ++i)
    ClearKeyBuffer(FKeyBuffers[i]);
  Resync({});
  First();
}

// ---- Master and detail ----

void TQORVANTable::SetMasterSource(TDataSource* source) {
  // Catches only the direct case of a table that would be its own master.
  if (source != nullptr && source->DataSet() == this)
    DatabaseError("Circular data links are not allowed", this);
  FMasterLink.SetDataSource(source);
}

void TQORVANTable::ApplyMasterRange() {
  if (!FCursor || !FMasterLink.Active() || FMasterLink.Fields().empty())
    return;
  std::vector<TVariant> values;
  for (TField* field : FMasterLink.Fields())
    values.push_back(field->Value());
  // The same key serves as start and end, which keeps the records whose leading key fields equal
  // the master's values. With an index on CustNo;OrderNo and one master field holding 42, the
  // count is 1 and the range covers all orders of customer 42.
  std::vector<uint8_t> key = KeyRecord(KeyFieldPositions(), values);
  FCursor->SetRange(false, key.data(), static_cast<uint16_t>(values.size()), key.data(),
                    static_cast<uint16_t>(values.size()));
  FRanged = true;
  // The applied copies are emptied because this range did not come from the start and end buffers.
  // Otherwise ApplyRangeToCursor could take an earlier range for the one still in force and skip
  // it.
  FKeyBuffers[kAppliedStart] = TKeyBuffer{};
  FKeyBuffers[kAppliedEnd] = TKeyBuffer{};
}

void TQORVANTable::MasterChanged() {
  // While caching the copy holds the details of the master record it was made for.
  if (!Active() || SwappingFilters() || CachingUpdates())
    return;
  CheckBrowseMode();
  ApplyMasterRange();
  First();
}

// Returns the linking fields of both sides. The detail side lists all fields of the chosen index,
// so it can be longer than the master side; if no index is found it stays empty although the
// master side is filled.
void TQORVANTable::GetDetailLinkFields(std::vector<TField*>& masterFields,
                                       std::vector<TField*>& detailFields) {
  masterFields.clear();
  detailFields.clear();
  TDataSet* master = FMasterLink.DataSet();
  if (master == nullptr || MasterFields().empty())
    return;
  for (const std::string& name : SplitFieldNames(MasterFields()))
    masterFields.push_back(&master->FieldByName(name));
  GetIndexNames();
  const TQORVANIndexDef* index = nullptr;
  // The index is picked in the same way as for opening: by name, by field list, or the primary one
  // when neither is set.
  if (!FFieldsIndex && !FIndexName.empty())
    index = &FIndexDefs.Find(FIndexName);
  else if (FFieldsIndex)
    index = &FIndexDefs.FindIndexForFields(FIndexName);
  else
    for (int i = 0; i < FIndexDefs.Count() && index == nullptr; ++i)
      if (FIndexDefs[i].Has(TIndexOption::ixPrimary))
        index = &FIndexDefs[i];
  if (index == nullptr)
    return;
  for (const std::string& name : SplitFieldNames(index->Fields))
    detailFields.push_back(&FieldByName(name));
}

void TQORVANTable::GotoCurrent(TQORVANTable& other) {
  CheckBrowseMode();
  other.CheckBrowseMode();
  if (!FCursor || !other.FCursor)
    DatabaseError(msg::DataSetClosed, this);
  if (!SameName(DatabaseName(), other.DatabaseName()) || !SameName(FTableName, other.FTableName))
    DatabaseError("Source and destination tables are incompatible", this);
  // Brings the other cursor onto the record its dataset shows before the position is copied; it
  // could otherwise stand elsewhere.
  other.UpdateCursorPos();
  FCursor->SetToDataCursor(*other.FCursor);
  DoBeforeScroll();
  Resync({TResyncMode::rmExact, TResyncMode::rmCenter});
  DoAfterScroll();
}

// ---- Locks ----

void TQORVANTable::LockTable() {
  CheckCursor();
  FCursor->LockTable();
}

void TQORVANTable::UnlockTable() {
  CheckCursor();
  FCursor->UnlockTable();
}

bool TQORVANTable::RecordIsLocked() {
  if (!FCursor)
    return false;
  // The lock is asked for the cursor's record, so the cursor must first be moved to the dataset's
  // current one.
  UpdateCursorPos();
  return FCursor->RecordIsLocked();
}

bool TQORVANTable::TableIsLocked() {
  return FCursor && FCursor->TableIsLocked();
}
bool TQORVANTable::LockSemaphore(int32_t value) {
  // A closed table gives false without asking the engine, so the result alone does not tell a
  // refused request from a missing cursor.
  return FCursor && FCursor->LockSemaphore(value);
}
bool TQORVANTable::UnlockSemaphore(int32_t value) {
  return FCursor && FCursor->UnlockSemaphore(value);
}

// ---- Table properties ----

bool TQORVANTable::Exists() {
  // An open table must exist, which saves the look into the database. For a closed one the flag
  // object keeps the database in use until the method returns, and the file extension is added
  // because the check goes by the stored file's name.
  if (Active())
    return true;
  if (FTableName.empty())
    return false;
  TDBFlagUse use(*this, dbfProperty);
  return BoundDatabase().Handle().DataTableExists(
      MakeTableName(ToCore(FTableName), DataEngine().DataExtension), false, false);
}

std::string TQORVANTable::VersionNum() {
  TTempCursor cursor(*this, dbfProperty, false, false);
  return FromCore(cursor->VersionNum());
}

int32_t TQORVANTable::LocaleID() {
  TTempCursor cursor(*this, dbfProperty, false, false);
  return static_cast<int32_t>(cursor->LocaleID());
}

bool TQORVANTable::Encrypted() {
  TTempCursor cursor(*this, dbfProperty, false, false);
  return cursor->Encrypted();
}

std::string TQORVANTable::Description() {
  TTempCursor cursor(*this, dbfProperty, false, false);
  return FromCore(cursor->Description());
}

uint16_t TQORVANTable::UserMajorVersion() {
  TTempCursor cursor(*this, dbfProperty, false, false);
  return cursor->UserMajorVersion();
}

uint16_t TQORVANTable::UserMinorVersion() {
  TTempCursor cursor(*this, dbfProperty, false, false);
  return cursor->UserMinorVersion();
}

double TQORVANTable::LastUpdated() {
  TTempCursor cursor(*this, dbfProperty, false, false);
  return cursor->LastUpdated();
}

int32_t TQORVANTable::IndexPageSize() {
  TTempCursor cursor(*this, dbfProperty, false, true);
  return cursor->IndexPageSize();
}

int32_t TQORVANTable::BlobBlockSize() {
  TTempCursor cursor(*this, dbfProperty, false, true);
  return cursor->BlobBlockSize();
}

int32_t TQORVANTable::LastAutoIncValue() {
  TTempCursor cursor(*this, dbfProperty, false, true);
  return cursor->LastAutoIncID();
}

std::string TQORVANTable::TextIndexFields() {
  TTempCursor cursor(*this, dbfProperty, false, true);
  return KeyFieldNames(*cursor, cursor->GetIndexDefinition(kTextIndexPos), false);
}

const std::vector<std::string>& TQORVANTable::TextIndexStopWords() {
  TTempCursor cursor(*this, dbfProperty, false, true);
  std::vector<std::string> words;
  for (const std::string& word : cursor->TextStopWords())
    words.push_back(FromCore(word));
  // The words are gathered in a local and moved over at the end, so a failure leaves the previous
  // list intact. The returned reference is to this member, and the next call replaces its
  // contents; copy the list to keep it.
  FTempStopWords = std::move(words);
  return FTempStopWords;
}

std::string TQORVANTable::TextIndexSpaceChars() {
  TTempCursor cursor(*this, dbfProperty, false, true);
  return FromCore(CharSetToStr(cursor->TextSpaceChars()));
}

std::string TQORVANTable::TextIndexIncludeChars() {
  TTempCursor cursor(*this, dbfProperty, false, true);
  return FromCore(CharSetToStr(cursor->TextIncludeChars()));
}

// Unlike the properties above, this and TableSize ask the table's own cursor, so they raise when
// the table is not open.
int32_t TQORVANTable::PhysicalRecordCount() {
  CheckCursor();
  return FCursor->TotalRecordCount();
}

int64_t TQORVANTable::TableSize() {
  CheckCursor();
  return FCursor->TableSize();
}

std::string TQORVANTable::FullTableName() const {
  CheckActive();
  const bool remote = DBSession().SessionType() == TSessionType::stRemote;
  std::string name = remote ? Database()->RemoteDatabase() : Database()->Directory();
  // Database folders keep the component layer's backslashes.
  if (!name.empty() && name.back() != '\\')
    name += '\\';
  return name + FTableName;
}

} // namespace qorvan
