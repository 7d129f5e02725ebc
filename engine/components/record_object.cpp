/*
 * Gives access to one record of a cursor by field name, over buffers it borrows. Two paths lead to
 * the same bytes: Value, OldValue and SetValue resolve the name to a cursor position and convert
 * between Variants and native bytes, while FieldByName and FindField go through the attached
 * one-record dataset. Edit and FinishEdit drive that dataset's state, and SetValue checks it, so
 * Edit must come first.
 */
#include "engine/components/record_object.h"

#include "engine/components/engine_mappings.h"
#include "engine/tables/data_cursor.h"
#include "platform/data/db_error.h"
#include "platform/data/field_codec.h"

#include <vector>

namespace qorvan {

TQORVANRecord::TQORVANRecord(TDataCursor& cursor, int32_t recordNumber, uint8_t* buffer,
                             const uint8_t* oldBuffer)
    : FCursor(cursor), FTableName(FromCore(cursor.TableName())), FRecordNumber(recordNumber), FBuffer(buffer),
      FOldBuffer(oldBuffer), FRecordDataSet(std::make_unique<TQORVANRecordDataSet>()) {
  // The dataset is attached with physical field numbers, while Read and SetValue use cursor
  // positions, so a number from one must not be passed to the other.
  FRecordDataSet->Attach(cursor, recordNumber, buffer, oldBuffer, true);
}

platform::TField& TQORVANRecord::FieldByName(const std::string& fieldName) const {
  return FRecordDataSet->FieldByName(fieldName);
}

platform::TField* TQORVANRecord::FindField(const std::string& fieldName) const {
  return FRecordDataSet->FindField(fieldName);
}

// Lists the dataset's fields, which follow the physical numbering and leave out hidden ones, so
// the list can differ from FieldCount and FieldName, which ask the cursor.
std::vector<std::string> TQORVANRecord::GetFieldNames() const {
  std::vector<std::string> names;
  for (int i = 0; i < FRecordDataSet->Fields().Count(); ++i)
    names.push_back(FRecordDataSet->Fields()[i].FieldName());
  return names;
}

bool TQORVANRecord::Modified() const {
  return FRecordDataSet->Modified();
}

bool TQORVANRecord::Editing() const {
  return FRecordDataSet->State() == platform::TDataSetState::dsEdit;
}

void TQORVANRecord::Edit() {
  FRecordDataSet->Edit();
}

void TQORVANRecord::FinishEdit() {
  if (!Editing())
    return;
  if (FRecordDataSet->Modified())
    FRecordDataSet->Post();
  else
    FRecordDataSet->Cancel();
}

int TQORVANRecord::FieldCount() const {
  return FCursor.FieldCount();
}

std::string TQORVANRecord::FieldName(int index) const {
  return FromCore(FCursor.GetFieldDefinitionByPos(index).FieldName);
}

platform::TVariant TQORVANRecord::Read(int fieldNum, const uint8_t* buffer) const {
  TFieldDefinition& definition = FCursor.GetFieldDefinitionByPos(fieldNum);
  TDecodedFieldDefinition decoded = DecodeFieldDefinition(definition);
  // A BLOB field gives Null here whatever it holds; its content is read through the dataset's BLOB
  // stream.
  if (platform::IsBlobFieldType(decoded.DataType))
    return platform::TVariant::Null();
  std::vector<uint8_t> value(definition.DataSize + 2u, 0);
  bool blank = false;
  FCursor.GetField(fieldNum, buffer, value.data(), blank);
  return blank ? platform::TVariant::Null()
               : platform::DecodeNative(decoded.DataType, decoded.Size, value.data());
}

namespace {

// The cursor position of a field given by name (9985 for an unknown name).
int FieldPosition(TDataCursor& cursor, const std::string& fieldName) {
  // An unknown name raises here. The loop then finds the position by comparing addresses, so both
  // getters must return the same definition object.
  TFieldDefinition& definition = cursor.GetFieldDefinitionByName(ToCore(fieldName));
  for (int i = 1; i <= cursor.FieldCount(); ++i)
    if (&cursor.GetFieldDefinitionByPos(i) == &definition)
      return i;
  return 0;
}

} // namespace

platform::TVariant TQORVANRecord::Value(const std::string& fieldName) const {
  return Read(FieldPosition(FCursor, fieldName), FBuffer);
}

platform::TVariant TQORVANRecord::OldValue(const std::string& fieldName) const {
  // Resolved before the buffer is tested, so an unknown name raises even when there is no old
  // record.
  int pos = FieldPosition(FCursor, fieldName);
  return FOldBuffer == nullptr ? platform::TVariant::Null() : Read(pos, FOldBuffer);
}

void TQORVANRecord::SetValue(const std::string& fieldName, const platform::TVariant& value) {
  if (!Editing())
    platform::DatabaseError(platform::msg::NotEditing);
  int pos = FieldPosition(FCursor, fieldName);
  TFieldDefinition& definition = FCursor.GetFieldDefinitionByPos(pos);
  if (value.IsNull()) {
    FCursor.PutField(pos, FBuffer, nullptr);
    return;
  }
  TDecodedFieldDefinition decoded = DecodeFieldDefinition(definition);
  // The value is encoded into a scratch buffer first, so a conversion that throws leaves the
  // record as it was.
  std::vector<uint8_t> bytes(definition.DataSize + 2u, 0);
  platform::EncodeNative(decoded.DataType, decoded.Size, value, bytes.data(),
                         platform::DefaultFormatSettings(), decoded.Name);
  FCursor.PutField(pos, FBuffer, bytes.data());
}

} // namespace qorvan
