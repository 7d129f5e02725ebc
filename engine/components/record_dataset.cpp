/*
 * Presents one record buffer of an engine cursor as a dataset with a single row. Attach must come
 * first: it stores the cursor and the borrowed buffers, then opens or refreshes the dataset, and
 * opening builds the field definitions and binds the fields. Reads and writes then go through the
 * cursor to those buffers, with FieldNo linking a dataset field to its place in the table.
 * FPhysicalFields decides which of the cursor's two numberings FieldNo follows, so definition
 * building and field access have to agree on it.
 */
#include "engine/components/record_dataset.h"

#include "engine/components/blob_stream.h"
#include "engine/components/engine_mappings.h"
#include "engine/runtime/best_effort.h"
#include "engine/runtime/md5.h"
#include "engine/tables/data_cursor.h"
#include "engine/tables/record_buffer.h"
#include "platform/data/db_error.h"
#include "platform/data/field.h"
#include "platform/data/field_codec.h"
#include "platform/data/streams.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace qorvan {

using namespace platform;

TQORVANRecordDataSet::~TQORVANRecordDataSet() {
  // Closing only unbinds fields; nothing of the engine's buffers is touched.
  BestEffortCleanup([&] { Close(); });
}

void TQORVANRecordDataSet::Attach(TDataCursor& cursor, int32_t recordNumber, uint8_t* recordBuffer,
                                  const uint8_t* oldRecordBuffer, bool physicalFields) {
  // Compared before the members change: the same cursor with the same numbering keeps its fields
  // and only refreshes, while any other combination needs them rebuilt.
  const bool sameCursor = FHandle == &cursor && FPhysicalFields == physicalFields;
  if (Active() && !sameCursor)
    Close(); // another table's record: other fields
  FHandle = &cursor;
  FRecordNumber = recordNumber;
  FRecordBuffer = recordBuffer;
  FOldRecordBuffer = oldRecordBuffer;
  FPhysicalFields = physicalFields;
  if (Active()) {
    FPosition = 0;
    Refresh();
  } else {
    Open();
  }
}

uint16_t TQORVANRecordDataSet::RecordSize() const {
  return FHandle != nullptr ? FHandle->RecordSize() : 0;
}

int32_t TQORVANRecordDataSet::RecordID() const {
  return FRecordBuffer != nullptr ? GetRecordID(FRecordBuffer) : 0;
}

std::string TQORVANRecordDataSet::RecordHash() const {
  if (FHandle == nullptr || FRecordBuffer == nullptr)
    return {};
  return MD5DigestToHex(FHandle->CalcRecordHash(FRecordBuffer));
}

const uint8_t* TQORVANRecordDataSet::ActiveRecordBuffer() const {
  if (State() == TDataSetState::dsOldValue)
    return FOldRecordBuffer;
  return FRecordBuffer;
}

void TQORVANRecordDataSet::InternalInitFieldDefs() {
  FieldDefs().Clear();
  if (FHandle == nullptr)
    return;
  const int count = FPhysicalFields ? FHandle->PhysicalFieldCount() : FHandle->FieldCount();
  for (int i = 1; i <= count; ++i) {
    TFieldDefinition& definition =
        FPhysicalFields ? FHandle->GetPhysicalFieldDefinition(i) : FHandle->GetFieldDefinitionByPos(i);
    if (definition.Hidden)
      continue;
    TDecodedFieldDefinition decoded = DecodeFieldDefinition(definition);
    if (decoded.DataType == ftUnknown)
      continue;
    TFieldDef def;
    def.Name = decoded.Name;
    def.DataType = decoded.DataType;
    def.Size = decoded.Size;
    def.Precision = decoded.DataType == ftBCD ? 32 : 0;
    // The source position is kept even when fields are skipped: with the second of three hidden,
    // the two definitions carry 1 and 3, which later cursor calls take as they are.
    def.FieldNo = i;
    def.SetRequired(decoded.DataType != ftAutoInc && decoded.Required);
    FieldDefs().AddDef(def);
  }
}

void TQORVANRecordDataSet::InternalOpen() {
  if (FHandle == nullptr)
    DatabaseError("Table is not attached to a record", this);
  // Set before the fields are built, so IsCursorOpen already answers true during binding; a
  // failure takes it back and passes on to the caller.
  FOpen = true;
  try {
    InternalInitFieldDefs();
    GetIndexInfo();
    if (DefaultFields())
      CreateFields();
    BindFields(true);
  } catch (...) {
    FOpen = false;
    throw;
  }
  FPosition = 0;
}

void TQORVANRecordDataSet::InternalClose() {
  BindFields(false);
  if (DefaultFields())
    DestroyFields();
  FIndexFieldCount = 0;
  FKeySize = 0;
  FCaseInsIndex = false;
  FOpen = false;
}

void TQORVANRecordDataSet::GetIndexInfo() {
  FIndexFieldCount = 0;
  FKeySize = 0;
  FCaseInsIndex = false;
  if (FHandle == nullptr)
    return;
  // Position 255 is read as index 0. The count is capped at the map's 128 entries, and the map is
  // zeroed first so that no field number of an earlier index stays behind.
  const uint8_t pos = FHandle->IndexPos() == 255 ? 0 : FHandle->IndexPos();
  const TIndexDefinition& definition = FHandle->GetIndexDefinition(pos);
  FCaseInsIndex = definition.KeyCaseInsensitive;
  FIndexFieldCount = std::min<int32_t>(definition.KeyFieldCount, static_cast<int32_t>(FIndexFieldMap.size()));
  FIndexFieldMap.fill(0);
  std::copy_n(definition.KeyFields.begin(), std::min(definition.KeyFields.size(), FIndexFieldMap.size()),
              FIndexFieldMap.begin());
  FKeySize = definition.KeySize;
}

bool TQORVANRecordDataSet::IsIndexField(const TField& field) const {
  if (field.FieldNo() <= 0)
    return false;
  const auto end = FIndexFieldMap.begin() + FIndexFieldCount;
  return std::find(FIndexFieldMap.begin(), end, static_cast<uint16_t>(field.FieldNo())) != end;
}

// Moves a position, not data: 0 is before the record, 1 on it, 2 behind it. After opening, gmNext
// goes from 0 to 1 and gives grOK; the next one goes to 2 and gives grEOF. The buffer argument is
// unused because fields read the attached record.
TGetResult TQORVANRecordDataSet::GetRecord(TRecordBuffer, TGetMode mode, bool) {
  if (FHandle == nullptr)
    return TGetResult::grError;
  switch (mode) {
  case TGetMode::gmNext:
    ++FPosition;
    return FPosition <= 1 ? TGetResult::grOK : TGetResult::grEOF;
  case TGetMode::gmPrior:
    --FPosition;
    return FPosition >= 1 ? TGetResult::grOK : TGetResult::grBOF;
  default:
    if (FPosition == 1)
      return TGetResult::grOK;
    return FPosition > 1 ? TGetResult::grEOF : TGetResult::grBOF;
  }
}

// False means null or nothing to read, as for an old value without an old record. The cursor fills
// a scratch buffer, and the smaller of its size and the native size is copied: with DataSize 4 and
// native size 4, 4 of the 6 scratch bytes. A null buffer only asks whether there is a value.
bool TQORVANRecordDataSet::GetFieldData(TField& field, void* buffer) {
  const uint8_t* record = ActiveRecordBuffer();
  if (record == nullptr || FHandle == nullptr || field.FieldNo() <= 0)
    return false;
  TFieldDefinition& definition = FPhysicalFields ? FHandle->GetPhysicalFieldDefinition(field.FieldNo())
                                                 : FHandle->GetFieldDefinitionByPos(field.FieldNo());
  std::vector<uint8_t> value(definition.DataSize + 2u, 0);
  bool blank = false;
  if (FPhysicalFields)
    FHandle->GetPhysicalField(field.FieldNo(), record, value.data(), blank);
  else
    FHandle->GetField(field.FieldNo(), record, value.data(), blank);
  if (blank)
    return false;
  if (buffer != nullptr)
    std::memcpy(
        buffer, value.data(),
        std::min<size_t>(value.size(), static_cast<size_t>(NativeDataSize(field.DataType(), field.Size()))));
  return true;
}

void TQORVANRecordDataSet::SetFieldData(TField& field, const void* buffer) {
  const TDataSetState state = State();
  if (state != TDataSetState::dsEdit && state != TDataSetState::dsInsert && state != TDataSetState::dsSetKey)
    DatabaseError(msg::NotEditing, this);
  // A field without a positive FieldNo has no place in the record, so nothing is stored for it,
  // but the change event below still goes out.
  if (field.FieldNo() > 0 && FRecordBuffer != nullptr) {
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    if (FPhysicalFields)
      FHandle->PutPhysicalField(field.FieldNo(), FRecordBuffer, bytes);
    else
      FHandle->PutField(field.FieldNo(), FRecordBuffer, bytes);
  }
  DataEvent(TDataEvent::deFieldChange, reinterpret_cast<intptr_t>(&field));
}

// BLOB streams take the cursor's own field position, which can differ from the physical number.
// The two are matched by name: a physical field 2 whose name stands at position 5 gives 5, and a
// name not found raises an error.
int TQORVANRecordDataSet::CursorFieldNo(const TField& field) const {
  if (!FPhysicalFields)
    return field.FieldNo();
  const TFieldDefinition& physical = FHandle->GetPhysicalFieldDefinition(field.FieldNo());
  for (int i = 1; i <= FHandle->FieldCount(); ++i)
    if (SameName(FHandle->GetFieldDefinitionByPos(i).FieldName, physical.FieldName))
      return i;
  DatabaseErrorFmt(msg::FieldNotFound, field.FieldName(), this);
}

std::unique_ptr<TStream> TQORVANRecordDataSet::CreateBlobStream(TField& field, TBlobStreamMode mode) {
  if (!field.IsBlob() || field.FieldNo() <= 0)
    DatabaseErrorFmt(msg::NotABlobField, field.FieldName(), this);
  // Stricter than SetFieldData: writing a BLOB needs dsEdit, and dsInsert or dsSetKey isn't
  // enough.
  if (mode != TBlobStreamMode::bmRead && State() != TDataSetState::dsEdit)
    DatabaseError(msg::NotEditing, this);
  const uint8_t* record = ActiveRecordBuffer();
  // In the old-value state without an old record, the caller gets an empty stream rather than an
  // error.
  if (record == nullptr || FHandle == nullptr)
    return std::make_unique<TMemoryStream>();
  // A read stream only reads the buffer (it opens its handle on a copy).
  return std::make_unique<TQORVANBlobStream>(*FHandle, field, const_cast<uint8_t*>(record), mode,
                                             CursorFieldNo(field));
}

} // namespace qorvan
