/*
 * Carries out the dataset's operations on one engine cursor: opening, fetching, field access,
 * editing and searching. Opening obtains the cursor and builds the fields from its definitions;
 * after that GetRecord() fills record buffers, the field methods read and write values in them,
 * and posting hands the buffer back to the cursor. The cursor has a single position, shared by
 * browsing, editing and searching. Methods that depend on the active record therefore call
 * UpdateCursorPos() first, and those that move the cursor follow with CursorPosChanged() or
 * Resync().
 */
#include "engine/components/cursor_dataset.h"

#include "engine/components/blob_stream.h"
#include "engine/components/engine_instance.h"
#include "engine/components/engine_mappings.h"
#include "engine/runtime/best_effort.h"
#include "engine/runtime/coding.h"
#include "engine/tables/data_cursor.h"
#include "engine/tables/table_definition.h"
#include "platform/data/db_error.h"
#include "platform/data/field_codec.h"

#include <algorithm>
#include <cstring>

namespace qorvan {

using namespace platform;

namespace {

// Behind the record and the calculated fields: the bookmark flag, the bookmark's length (2 bytes)
// and the bookmark (at most one key).
constexpr int kMaxBookmark = 4112;
constexpr int kInfoSize = 1 + 2 + kMaxBookmark;

} // namespace

// Builds the dataset's field definition from a decoded engine one. fieldNo must be the field's
// position in the cursor, because the field methods pass it straight back to the cursor.
TFieldDef DataSetFieldDef(const TDecodedFieldDefinition& decoded, int fieldNo) {
  TFieldDef def;
  def.Name = decoded.Name;
  def.DataType = decoded.DataType;
  def.Size = decoded.Size;
  def.Precision = decoded.DataType == ftBCD ? 32 : 0;
  def.FieldNo = fieldNo;
  def.SetRequired(decoded.Required);
  return def;
}

void TQORVANCursorDataSet::CheckCursor() const {
  if (!FCursor)
    DatabaseError(msg::DataSetClosed, this);
}

// Brings the dataset back in line with the cursor when a bulk operation's scope ends, also when it
// ends by an exception. A destructor that lets an exception out ends the program, hence the
// wrapper. FResync chooses between reading the window again and only putting the cursor back on
// the active record.
TQORVANCursorDataSet::TBulkSync::~TBulkSync() {
  if (!FDataSet.Active())
    return;
  // The operation's own outcome is what the caller sees; the next move resynchronises anyway.
  BestEffortCleanup([&] {
    FDataSet.CursorPosChanged();
    if (FResync)
      FDataSet.Resync({});
    else
      FDataSet.UpdateCursorPos();
  });
}

// ---- Opening and closing ----

void TQORVANCursorDataSet::InternalOpen() {
  // The order matters: the record size and field definitions come from the cursor, the fields are
  // created from the definitions and then bound, and the filters are built after that.
  // SetToBegin() comes last, so that the first fetch forward starts at the first record.
  SetDBFlag(dbfOpened, true);
  try {
    FCursor = CreateHandle();
    if (FCursor == nullptr)
      DatabaseError("Error creating table handle", this);
    FRecordSize = FCursor->RecordSize();
    InternalInitFieldDefs();
    if (DefaultFields())
      CreateFields();
    BindFields(true);
    ApplyReadSizes();
    InitCursorState();
    if (Filtered()) {
      BuildExpressionFilter(true);
      BuildCallbackFilter();
    }
    FCursor->SetToBegin();
  } catch (...) {
    // The error that stopped the opening is the one the caller hears.
    BestEffortCleanup([&] { InternalClose(); });
    throw;
  }
}

void TQORVANCursorDataSet::InternalClose() {
  // The destructor does the final release even if a step below throws. FCursor is cleared before
  // DestroyHandle(), so code reached from there finds no cursor to use, and it can be null already
  // when opening failed before a handle was made.
  struct TRelease {
    TQORVANCursorDataSet& DataSet;
    ~TRelease() {
      // A query's result cursor outlives the dataset (its statement owns it): the filters leave it.
      DataSet.FExprFilter = DataSet.FFuncFilter = 0;
      if (DataSet.FCursor != nullptr) {
        DataSet.FCursor = nullptr;
        DataSet.DestroyHandle();
      }
      DataSet.SetDBFlag(dbfOpened, false);
    }
  } release{*this};
  if (FCachedHandle)
    EndCaching(); // closing drops the cached changes unapplied
  DropExpressionFilter();
  DropCallbackFilter();
  BindFields(false);
  if (DefaultFields())
    DestroyFields();
  ResetCursorState();
}

void TQORVANCursorDataSet::InternalInitFieldDefs() {
  CheckCursor();
  FieldDefs().Clear();
  for (int i = 1; i <= FCursor->FieldCount(); ++i) {
    TFieldDefinition& definition = FCursor->GetFieldDefinitionByPos(i);
    // Hidden fields are left out but the count runs on: if field 2 of 3 is hidden, the definitions
    // carry the numbers 1 and 3, still right for the cursor.
    if (definition.Hidden)
      continue;
    FieldDefs().AddDef(DataSetFieldDef(DecodeFieldDefinition(definition), i));
  }
}

// ---- Record buffers ----

int TQORVANCursorDataSet::InfoOffset() const {
  // The calculated fields follow the record directly, and this block follows them. With a record
  // of 120 bytes and 30 of calculated fields, the flag is at 150, the length at 151 and the
  // bookmark from 153; the buffer takes 150 + 4115 = 4265 bytes.
  return FRecordSize + CalcFieldsSize();
}
int TQORVANCursorDataSet::BufferSize() const {
  return InfoOffset() + kInfoSize;
}

TRecordBuffer TQORVANCursorDataSet::AllocRecordBuffer() {
  // The empty parentheses zero the buffer, so a new one has a bookmark of length 0 rather than
  // stray bytes.
  return new uint8_t[static_cast<size_t>(BufferSize())]();
}

void TQORVANCursorDataSet::FreeRecordBuffer(TRecordBuffer& buffer) {
  delete[] buffer;
  buffer = nullptr;
}

void TQORVANCursorDataSet::InternalInitRecord(TRecordBuffer buffer) {
  FCursor->InitRecord(buffer);
  // A buffer used before would otherwise keep the flag and bookmark of its former record.
  std::memset(buffer + InfoOffset(), 0, kInfoSize);
}

TBookmarkFlag TQORVANCursorDataSet::GetBookmarkFlag(TRecordBuffer buffer) {
  return static_cast<TBookmarkFlag>(buffer[InfoOffset()]);
}

void TQORVANCursorDataSet::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) {
  buffer[InfoOffset()] = static_cast<uint8_t>(flag);
}

TBookmark TQORVANCursorDataSet::GetBookmarkData(TRecordBuffer buffer) {
  const uint8_t* info = buffer + InfoOffset() + 1;
  uint16_t size = GetFixed16(info);
  // The stored length is capped at the room there is, so the copy cannot run past the buffer.
  return TBookmark(info + 2, info + 2 + std::min<int>(size, kMaxBookmark));
}

void TQORVANCursorDataSet::SetBookmarkData(TRecordBuffer buffer, const TBookmark& bookmark) {
  uint8_t* info = buffer + InfoOffset() + 1;
  // A longer bookmark is cut to 4112 bytes. InternalGotoBookmark() then rejects it, since its
  // length no longer equals the cursor's.
  uint16_t size = static_cast<uint16_t>(std::min<size_t>(bookmark.size(), kMaxBookmark));
  PutFixed16(info, size);
  std::memcpy(info + 2, bookmark.data(), size);
}

// Moves the cursor as the mode asks and fills the buffer. Codes 8706 and 8705 become end and
// beginning of file, and other codes except 0 become grError. The bookmark is taken while the
// cursor still stands on the record just read, before GetCalcFields() runs.
TGetResult TQORVANCursorDataSet::GetRecord(TRecordBuffer buffer, TGetMode mode, bool) {
  uint16_t code;
  switch (mode) {
  case TGetMode::gmNext:
    code = FCursor->GetNextRecord(buffer);
    break;
  case TGetMode::gmPrior:
    code = FCursor->GetPriorRecord(buffer);
    break;
  default:
    code = FCursor->GetCurrentRecord(buffer, false);
    break;
  }
  if (code == 8706)
    return TGetResult::grEOF;
  if (code == 8705)
    return TGetResult::grBOF;
  if (code != 0)
    return TGetResult::grError;
  const uint16_t size = FCursor->BookmarkSize();
  if (size <= kMaxBookmark) {
    // Straight into the buffer's bookmark room: a walk over many records allocates nothing per record.
    uint8_t* info = buffer + InfoOffset() + 1;
    PutFixed16(info, size);
    FCursor->GetBookmark(info + 2);
  } else {
    // GetBookmark() gets no length, so a bookmark too big for the buffer's room is first read into
    // a temporary of its full size.
    TBookmark bookmark(size);
    FCursor->GetBookmark(bookmark.data());
    SetBookmarkData(buffer, bookmark);
  }
  SetBookmarkFlag(buffer, TBookmarkFlag::bfCurrent);
  GetCalcFields(buffer);
  return TGetResult::grOK;
}

void TQORVANCursorDataSet::InternalFirst() {
  FCursor->SetToBegin();
}
void TQORVANCursorDataSet::InternalLast() {
  FCursor->SetToEnd();
}

void TQORVANCursorDataSet::InternalGotoBookmark(const TBookmark& bookmark) {
  // The length is compared first because SetToBookmark() receives only a pointer and cannot tell
  // how many bytes stand behind it.
  if (bookmark.size() != FCursor->BookmarkSize() || !FCursor->SetToBookmark(bookmark.data(), false))
    DatabaseError(msg::BookmarkNotFound, this);
}

void TQORVANCursorDataSet::InternalSetToRecord(TRecordBuffer buffer) {
  InternalGotoBookmark(GetBookmarkData(buffer));
}

bool TQORVANCursorDataSet::BookmarkValid(const TBookmark& bookmark) {
  if (!FCursor || bookmark.size() != FCursor->BookmarkSize())
    return false;
  // The test really moves the cursor. CursorPosChanged() afterwards marks its position as out of
  // step with the active record, so that a later UpdateCursorPos() puts it back.
  UpdateCursorPos();
  bool valid = FCursor->SetToBookmark(bookmark.data(), false);
  CursorPosChanged();
  return valid;
}

int TQORVANCursorDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) {
  // An empty bookmark or a closed dataset is left to the base class. Otherwise only pointers are
  // passed on, so both bookmarks must have the cursor's present length.
  if (a.empty() || b.empty() || !FCursor)
    return TDataSet::CompareBookmarks(a, b);
  return FCursor->CompareBookmarks(a.data(), b.data());
}

// ---- Counting ----

int TQORVANCursorDataSet::RecordCount() {
  CheckActive();
  // Another cursor, session or process may have written since (a commit, a rollback): the count
  // follows the table's header stamps.
  FCursor->DetectChanges();
  // Without filtered counts the engine does not count what filters or a live result leave out.
  if (!EngineInstance().FilterRecordCounts && (FCursor->FiltersInEffect() || IsLiveResult()))
    return FCursor->TotalRecordCount();
  return FCursor->RecordCount();
}

bool TQORVANCursorDataSet::IsSequenced() {
  // Without filtered counts an open dataset counts as sequenced even under a filter; with them, a
  // filter or a live result makes it unsequenced.
  if (!EngineInstance().FilterRecordCounts)
    return FCursor != nullptr;
  return FCursor != nullptr && !FCursor->FiltersInEffect() && !IsLiveResult();
}

int TQORVANCursorDataSet::RecNo() {
  CheckActive();
  // Outside browsing, or with no records, there is no number to give and the result is -1.
  if (State() != TDataSetState::dsBrowse || IsEmpty())
    return -1;
  UpdateCursorPos();
  return FCursor->RecordNumber();
}

void TQORVANCursorDataSet::SetRecNo(int value) {
  CheckBrowseMode();
  DoBeforeScroll();
  UpdateCursorPos();
  // A number the cursor does not accept leaves the window as it is and brings no after-scroll
  // event.
  if (FCursor->SetToRecordNumber(value)) {
    Resync({TResyncMode::rmCenter});
    DoAfterScroll();
  }
}

// ---- Field data ----

TRecordBuffer TQORVANCursorDataSet::BufferForState() {
  // Picks the buffer that field access means in the present state. Null stands for no record,
  // either closed or browsing an empty set: GetFieldData() then reports no value and
  // CreateBlobStream() gives an empty stream.
  switch (State()) {
  case TDataSetState::dsCalcFields:
    return CalcBuffer();
  case TDataSetState::dsFilter:
    return FilterBuffer();
  case TDataSetState::dsEdit:
  case TDataSetState::dsInsert:
    return ActiveBuffer();
  case TDataSetState::dsSetKey:
    return KeyRecordBuffer();
  case TDataSetState::dsInactive:
    return nullptr;
  default:
    return IsEmpty() ? nullptr : ActiveBuffer();
  }
}

// Returns false for a null value. A null buffer only asks whether there is a value, without
// copying it.
bool TQORVANCursorDataSet::GetFieldData(TField& field, void* buffer) {
  TRecordBuffer record = BufferForState();
  if (record == nullptr)
    return false;
  if (field.IsCalculated())
    return GetCalcFieldData(record + FRecordSize, field, buffer);
  std::vector<uint8_t>& value = FFieldValue;
  // The scratch vector is a member, so its memory is reused from field to field. It is zeroed each
  // time because the copy below takes the native size, which can be more than the bytes stored.
  value.assign(FCursor->GetFieldDefinitionByPos(field.FieldNo()).DataSize + 2u, 0);
  bool blank = false;
  FCursor->GetField(field.FieldNo(), record, value.data(), blank);
  if (blank)
    return false;
  if (buffer != nullptr)
    std::memcpy(buffer, value.data(), static_cast<size_t>(NativeDataSize(field.DataType(), field.Size())));
  return true;
}

// Tells where a field's bytes lie in the record, for reading without GetFieldData(). Calculated
// and BLOB fields have no such place and give false. The slot says nothing about null, which has
// to be found out separately.
bool TQORVANCursorDataSet::RecordSlot(const TField& field, TRecordSlot& slot) const {
  if (FCursor == nullptr || field.IsCalculated() || field.IsBlob() || field.FieldNo() < 1 ||
      field.FieldNo() > FCursor->FieldCount())
    return false;
  const TFieldDefinition& definition = FCursor->GetFieldDefinitionByPos(field.FieldNo());
  if (definition.DataType == dtBlob)
    return false;
  // GetFieldData gives the native size out of a zeroed copy of the value bytes.
  slot.Offset = definition.Offset;
  // The smaller size keeps a reader inside the field: with 4 bytes stored and a native size of 8
  // the slot is 4, and GetFieldData() would show zeros in the rest.
  slot.Size = std::min<int>(definition.DataSize, NativeDataSize(field.DataType(), field.Size()));
  return true;
}

void TQORVANCursorDataSet::SetKeyFieldData(TField& field, const void*) {
  DatabaseErrorFmt("Field '%s' is not indexed and cannot be modified", field.FieldName(), this);
}

// Key entry is sent off first, since it is not an edit and would fail the state check. Calculated
// fields can be set while calculating or editing, stored ones only in edit or insert. Validate()
// runs before PutField(), so a value it rejects by raising does not reach the record. Setting
// values during calculation sends no change event.
void TQORVANCursorDataSet::SetFieldData(TField& field, const void* buffer) {
  TDataSetState state = State();
  bool calc = state == TDataSetState::dsCalcFields;
  if (state == TDataSetState::dsSetKey) {
    SetKeyFieldData(field, buffer);
    return;
  }
  if (state != TDataSetState::dsEdit && state != TDataSetState::dsInsert && !calc)
    DatabaseError(msg::NotEditing, this);
  TRecordBuffer record = BufferForState();
  if (field.IsCalculated()) {
    SetCalcFieldData(record + FRecordSize, field, buffer);
  } else {
    if (calc)
      DatabaseError(msg::NotEditing, this);
    if (field.ReadOnly())
      DatabaseErrorFmt(msg::FieldReadOnly, field.FieldName(), this);
    field.Validate();
    FCursor->PutField(field.FieldNo(), record, static_cast<const uint8_t*>(buffer));
  }
  if (!calc)
    DataEvent(TDataEvent::deFieldChange, reinterpret_cast<intptr_t>(&field));
}

std::unique_ptr<TStream> TQORVANCursorDataSet::CreateBlobStream(TField& field, TBlobStreamMode mode) {
  if (!field.IsBlob())
    DatabaseErrorFmt(msg::NotABlobField, field.FieldName(), this);
  // Reading is allowed in other states too, while writing needs an edit or insert. The stream
  // returned keeps a reference to the cursor and this record pointer, so it must not outlive
  // either.
  TRecordBuffer record = BufferForState();
  if (mode != TBlobStreamMode::bmRead) {
    if (State() != TDataSetState::dsEdit && State() != TDataSetState::dsInsert)
      DatabaseError(msg::NotEditing, this);
    if (field.ReadOnly())
      DatabaseErrorFmt(msg::FieldReadOnly, field.FieldName(), this);
  }
  if (record == nullptr)
    return std::make_unique<TMemoryStream>();
  return std::make_unique<TQORVANBlobStream>(*FCursor, field, record, mode);
}

// ---- Editing ----

bool TQORVANCursorDataSet::GetCanModify() const {
  return FCursor != nullptr && !FCursor->ReadOnly();
}

void TQORVANCursorDataSet::InternalEdit() {
  // Takes the record lock (pessimistic sessions) and reads the record as it now stands.
  UpdateCursorPos();
  uint16_t code = FCursor->GetCurrentRecord(ActiveBuffer(), true);
  FCursor->CheckError(code);
}

void TQORVANCursorDataSet::InternalCancel() {
  // Write streams open their BLOB handles on this buffer, so they are cancelled through it before
  // the record's edit itself is given up.
  FCursor->CancelAllBlobs(ActiveBuffer());
  FCursor->CancelRecord();
}

void TQORVANCursorDataSet::InternalPost() {
  // The inherited step comes first, so an error raised there stops the post before the cursor
  // writes.
  TDataSet::InternalPost();
  if (State() == TDataSetState::dsEdit) {
    FCursor->ModifyRecord(ActiveBuffer());
  } else {
    FCursor->AppendRecord(ActiveBuffer());
  }
}

void TQORVANCursorDataSet::InternalAddRecord(TRecordBuffer buffer, bool) {
  FCursor->AppendRecord(buffer);
}

void TQORVANCursorDataSet::InternalDelete() {
  UpdateCursorPos();
  // Works on a copy, so DeleteRecord() is not handed the cursor's own current-record memory, which
  // may change during the deletion.
  std::vector<uint8_t> record(FCursor->CurrentRecord(), FCursor->CurrentRecord() + FRecordSize);
  FCursor->DeleteRecord(record.data());
}

void TQORVANCursorDataSet::PSReset() {
  TQORVANDataSet::PSReset();
  if (FCursor != nullptr)
    FCursor->Refresh();
}

void TQORVANCursorDataSet::InternalRefresh() {
  if (FCachedHandle) {
    FCachedHandle->Refresh();
    FCachedHandle->PopulateCachedUpdates();
    return;
  }
  FCursor->Refresh();
}

// Builds a record buffer in which only the key fields are set, for the cursor to search by. There
// may be fewer values than positions: positions {2, 3} with one value fill field 2 alone. More
// values than positions raise an error, and a null value is put as a null pointer.
std::vector<uint8_t> TQORVANCursorDataSet::KeyRecord(const std::vector<uint16_t>& positions,
                                                     const std::vector<TVariant>& values) {
  if (values.size() > positions.size())
    DatabaseError("Too many key fields", this);
  std::vector<uint8_t> record(FRecordSize, 0);
  FCursor->ClearRecord(record.data());
  for (size_t i = 0; i < values.size(); ++i) {
    uint16_t pos = positions[i];
    if (pos < 1 || pos > FCursor->FieldCount())
      DatabaseError("Too many key fields", this);
    TFieldDefinition& definition = FCursor->GetFieldDefinitionByPos(pos);
    if (values[i].IsNull()) {
      FCursor->PutField(pos, record.data(), nullptr);
      continue;
    }
    TDecodedFieldDefinition decoded = DecodeFieldDefinition(definition);
    std::vector<uint8_t> bytes(definition.DataSize + 2u, 0);
    EncodeNative(decoded.DataType, decoded.Size, values[i], bytes.data(), FormatSettings(), decoded.Name);
    FCursor->PutField(pos, record.data(), bytes.data());
  }
  return record;
}

void TQORVANCursorDataSet::AfterMove(bool found) {
  if (found) {
    Resync({TResyncMode::rmExact, TResyncMode::rmCenter});
    DoAfterScroll();
  } else {
    // The cursor may have moved: the window is read again around the old record.
    CursorPosChanged();
  }
}

bool TQORVANCursorDataSet::Locate(const std::string& keyFields, const TVariant& keyValues,
                                  const TLocateOptions& options) {
  CheckBrowseMode();
  std::vector<TField*> fields = LocateFields(keyFields);
  std::vector<TVariant> values;
  // One field may take a bare value; several fields need an array with exactly one value for each.
  if (fields.size() == 1 && !keyValues.IsArray())
    values.push_back(keyValues);
  else
    values = keyValues.Items();
  if (values.size() != fields.size())
    DatabaseError(msg::TooManyLocateFields, this);
  std::vector<uint16_t> positions;
  for (TField* field : fields) {
    if (field->IsCalculated())
      DatabaseErrorFmt(msg::FieldNotFound, field->FieldName(), this);
    positions.push_back(static_cast<uint16_t>(field->FieldNo()));
  }
  std::vector<uint8_t> record = KeyRecord(positions, values);
  uint16_t partialLength = 0;
  // Partial matching concerns the last field only. Its length is counted after ToCore(), in the
  // bytes of the engine's text, which can differ in number from the caller's.
  if (options.count(TLocateOption::loPartialKey) && IsStringFieldType(fields.back()->DataType()))
    partialLength = static_cast<uint16_t>(ToCore(values.back().AsString()).size());
  std::vector<uint8_t> found(FRecordSize, 0);
  UpdateCursorPos();
  DoBeforeScroll();
  bool ok =
      FCursor->Locate(static_cast<uint16_t>(positions.size()), positions, record.data(),
                      options.count(TLocateOption::loCaseInsensitive) != 0, partialLength, found.data());
  AfterMove(ok);
  // AfterMove() only marks the position as changed when nothing was found; this reads the window
  // again.
  if (!ok)
    Resync({});
  return ok;
}

// Does a real Locate(), reads the result fields from the record found and then returns to the
// bookmark taken at the start. Controls are disabled meanwhile, and the guard enables them again
// even if the search raises. Not found gives Null.
TVariant TQORVANCursorDataSet::Lookup(const std::string& keyFields, const TVariant& keyValues,
                                      const std::string& resultFields) {
  CheckBrowseMode();
  TBookmark mark = GetBookmark();
  DisableControls();
  struct TEnable {
    TQORVANCursorDataSet& DataSet;
    ~TEnable() { DataSet.EnableControls(); }
  } enable{*this};
  TVariant result = TVariant::Null();
  if (Locate(keyFields, keyValues, {}))
    result = FieldValues(resultFields);
  if (!mark.empty())
    GotoBookmark(mark);
  return result;
}

} // namespace qorvan
