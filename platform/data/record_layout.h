#pragma once

// The layout of a record image for datasets that keep their rows themselves: per field definition a
// null byte (1 = value present) followed by its native value (field_codec.h). A BLOB field keeps a
// 32-bit BLOB number in its slot; the value lives in the dataset's BLOB store.

#include "platform/data/db_types.h"
#include "platform/data/field_defs.h"

#include <cstdint>
#include <vector>

namespace platform {

class TRecordLayout {
public:
  void Build(const TFieldDefs& defs);
  int RecordSize() const { return FRecordSize; }
  int FieldCount() const { return static_cast<int>(FSlots.size()); }
  // Slot of a 1-based field number; a number outside the layout raises "Field index out of range".
  int Offset(int fieldNo) const { return Slot(fieldNo).Offset; }
  int DataSize(int fieldNo) const { return Slot(fieldNo).Size; }
  TFieldType DataType(int fieldNo) const { return Slot(fieldNo).Type; }
  int FieldSize(int fieldNo) const { return Slot(fieldNo).FieldSize; }
  bool IsNull(const uint8_t* record, int fieldNo) const { return record[Slot(fieldNo).Offset] == 0; }
  // Copies the value out; false (and nothing copied) when it is null. `out` may be nullptr.
  bool GetField(const uint8_t* record, int fieldNo, void* out) const;
  // Writes the value; nullptr makes it null (and zeroes the value bytes).
  void SetField(uint8_t* record, int fieldNo, const void* value) const;
  // The BLOB number of a BLOB field's slot (0: none) and its replacement.
  int32_t BlobId(const uint8_t* record, int fieldNo) const;
  void SetBlobId(uint8_t* record, int fieldNo, int32_t id) const;

private:
  struct TSlot {
    int Offset = 0;
    int Size = 0;
    int FieldSize = 0;
    TFieldType Type = ftUnknown;
  };
  const TSlot& Slot(int fieldNo) const;
  std::vector<TSlot> FSlots;
  int FRecordSize = 0;
};

} // namespace platform
