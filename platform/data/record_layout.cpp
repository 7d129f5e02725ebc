/*
 * Maps field numbers to byte positions inside a flat record buffer and copies values in and out.
 * Build must run first, and again when the definitions change; the accessors then go through Slot,
 * which rejects numbers outside the layout. The buffers belong to the caller and need RecordSize
 * bytes.
 */
#include "platform/data/record_layout.h"

#include "platform/data/db_error.h"
#include "platform/data/field_codec.h"

#include "engine/runtime/coding.h"

#include <cstring>

namespace platform {

void TRecordLayout::Build(const TFieldDefs& defs) {
  FSlots.clear();
  FRecordSize = 0;
  for (int i = 0; i < defs.Count(); ++i) {
    TSlot slot;
    slot.Type = defs[i].DataType;
    slot.FieldSize = defs[i].Size;
    slot.Size = IsBlobFieldType(slot.Type) ? 4 : NativeDataSize(slot.Type, defs[i].Size);
    slot.Offset = FRecordSize;
    // The extra byte is the null flag: two BLOB fields get offsets 0 and 5, and the record size is
    // 10.
    FRecordSize += 1 + slot.Size;
    FSlots.push_back(slot);
  }
}

const TRecordLayout::TSlot& TRecordLayout::Slot(int fieldNo) const {
  if (fieldNo < 1 || fieldNo > static_cast<int>(FSlots.size())) {
    DatabaseError(msg::FieldIndexOutOfRange);
  }
  return FSlots[static_cast<size_t>(fieldNo - 1)];
}

bool TRecordLayout::GetField(const uint8_t* record, int fieldNo, void* out) const {
  const TSlot& slot = Slot(fieldNo);
  if (record[slot.Offset] == 0) {
    return false;
  }
  if (out != nullptr) {
    // Copies the full slot width, so `out` needs DataSize bytes. The flag byte can leave values
    // unaligned, hence memcpy and not a cast.
    std::memcpy(out, record + slot.Offset + 1, static_cast<size_t>(slot.Size));
  }
  return true;
}

void TRecordLayout::SetField(uint8_t* record, int fieldNo, const void* value) const {
  const TSlot& slot = Slot(fieldNo);
  record[slot.Offset] = value != nullptr ? 1 : 0;
  if (value != nullptr) {
    std::memcpy(record + slot.Offset + 1, value, static_cast<size_t>(slot.Size));
  } else {
    std::memset(record + slot.Offset + 1, 0, static_cast<size_t>(slot.Size));
  }
}

int32_t TRecordLayout::BlobId(const uint8_t* record, int fieldNo) const {
  const TSlot& slot = Slot(fieldNo);
  return record[slot.Offset] == 0 ? 0 : qorvan::GetInt32(record + slot.Offset + 1);
}

void TRecordLayout::SetBlobId(uint8_t* record, int fieldNo, int32_t id) const {
  const TSlot& slot = Slot(fieldNo);
  // Number 0 doubles as null, in step with BlobId, which returns 0 for a null slot.
  record[slot.Offset] = id != 0 ? 1 : 0;
  qorvan::PutInt32(record + slot.Offset + 1, id);
}

} // namespace platform
