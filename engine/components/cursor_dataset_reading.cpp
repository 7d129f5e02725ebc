// How a cursor dataset reads and starts records: the cursor's read sizes, block reads, display labels
// from the column descriptions, new records copied from the current one, the record's identifier and
// hash, and flushing the cursor's buffers.

#include "engine/components/cursor_dataset.h"

#include "engine/components/engine_mappings.h"
#include "engine/runtime/md5.h"
#include "engine/tables/data_cursor.h"
#include "engine/tables/record_buffer.h"
#include "platform/data/db_error.h"

#include <algorithm>
#include <cstring>

namespace qorvan {

using namespace platform;

void TQORVANCursorDataSet::SetRemoteReadSize(int32_t value) {
  if (value <= 0 || value == FRemoteReadSize)
    return;
  FRemoteReadSize = value;
  if (FCursor)
    FCursor->SetRecordsToRead(value);
}

void TQORVANCursorDataSet::SetLocalReadSize(int32_t value) {
  if (value <= 0 || value == FLocalReadSize)
    return;
  FLocalReadSize = value;
  if (FCursor)
    FCursor->SetReadAheadRecordsSetting(value);
}

void TQORVANCursorDataSet::ApplyReadSizes() {
  FCursor->SetRecordsToRead(FRemoteReadSize);
  FCursor->SetReadAheadRecordsSetting(FLocalReadSize);
}

void TQORVANCursorDataSet::SetFieldDisplayLabels() {
  if (!FAutoDisplayLabels || FCursor == nullptr)
    return;
  for (TField* field : Fields().Items()) {
    if (field->FieldKind() == TFieldKind::fkCalculated || field->FieldKind() == TFieldKind::fkLookup ||
        field->FieldNo() < 1 || field->FieldNo() > FCursor->FieldCount())
      continue;
    const std::string description =
        DecodeFieldDefinition(FCursor->GetFieldDefinitionByPos(field->FieldNo())).Description;
    if (!description.empty())
      field->SetDisplayLabel(description);
  }
}

namespace {

// Reads a block with the cursor bringing at least `count` records per request, its own setting
// restored afterwards.
template <typename Read> int ReadBlock(TDataCursor* cursor, int count, Read read) {
  if (cursor == nullptr)
    return read();
  const int32_t saved = cursor->RecordsToRead();
  cursor->SetRecordsToRead(std::max<int32_t>(saved, count));
  struct TRestore {
    TDataCursor* Cursor;
    int32_t Saved;
    ~TRestore() { Cursor->SetRecordsToRead(Saved); }
  } restore{cursor, saved};
  return read();
}

} // namespace

int TQORVANCursorDataSet::GetNextRecords() {
  return ReadBlock(FCursor, BufferCount(), [this] { return TDataSet::GetNextRecords(); });
}

int TQORVANCursorDataSet::GetPriorRecords() {
  return ReadBlock(FCursor, BufferCount(), [this] { return TDataSet::GetPriorRecords(); });
}

void TQORVANCursorDataSet::DoBeforeInsert() {
  TDataSet::DoBeforeInsert();
  FCopiedRecord.clear();
  if (!FCopyOnAppend || FCursor == nullptr || IsEmpty())
    return;
  // The cursor on the record the user is on, whatever the dataset read last.
  UpdateCursorPos();
  std::vector<uint8_t> copy(static_cast<size_t>(FRecordSize));
  if (FCursor->CloneCurrentRecord(copy.data()) == 0)
    FCopiedRecord = std::move(copy);
}

void TQORVANCursorDataSet::TakeCopiedRecord() {
  if (FCopiedRecord.empty())
    return;
  std::memcpy(ActiveBuffer(), FCopiedRecord.data(), FCopiedRecord.size());
  FCopiedRecord.clear();
  GetCalcFields(ActiveBuffer());
}

void TQORVANCursorDataSet::DoOnNewRecord() {
  TakeCopiedRecord();
  TDataSet::DoOnNewRecord();
}

void TQORVANCursorDataSet::FlushBuffers() {
  CheckActive();
  if (FCursor->Exclusive() && !FCursor->InTransaction())
    FCursor->FlushBuffers({.ForceFlush = true});
  FCursor->FlushOSBuffers();
}

int32_t TQORVANCursorDataSet::RecordID() {
  const TRecordBuffer record = BufferForState();
  return record != nullptr ? GetRecordID(record) : 0;
}

void TQORVANCursorDataSet::SetRecordID(int32_t value) {
  if (State() != TDataSetState::dsEdit && State() != TDataSetState::dsInsert &&
      State() != TDataSetState::dsCalcFields)
    DatabaseError(msg::NotEditing, this);
  PutRecordID(BufferForState(), value);
}

std::string TQORVANCursorDataSet::RecordHash() {
  const TRecordBuffer record = BufferForState();
  if (record == nullptr || FCursor == nullptr)
    return {};
  return MD5DigestToHex(FCursor->CalcRecordHash(record));
}

} // namespace qorvan
