#pragma once

// TQORVANRecord: one record of a table as trigger and error events see it: the record buffer the
// engine is about to write (or has written), read and changed by field name. Values are UTF-8
// Variants; the record keeps CP1252 bytes in the engine's value formats. The record belongs to the
// engine call that made it and lives only for that call; one thread.

#include "platform/data/variant.h"

#include <cstdint>
#include <string>

namespace qorvan {

class TDataCursor;

class TQORVANRecord {
public:
  // A record over `buffer` (the cursor's record size), with `oldBuffer` as it was before (may be null).
  TQORVANRecord(TDataCursor& cursor, int32_t recordNumber, uint8_t* buffer, const uint8_t* oldBuffer);

  const std::string& TableName() const { return FTableName; }
  int32_t RecordNumber() const { return FRecordNumber; }
  int FieldCount() const;
  std::string FieldName(int index) const; // 1-based
  // The value of a field (Null for a null value); 9985 for an unknown name.
  platform::TVariant Value(const std::string& fieldName) const;
  // The value before the operation (Null without an old record).
  platform::TVariant OldValue(const std::string& fieldName) const;
  // Writes a value into the record; only while in edit state ("Dataset is not in edit or insert
  // mode" otherwise). Null clears the field.
  void SetValue(const std::string& fieldName, const platform::TVariant& value);

  bool Editing() const { return FEditing; }
  void Edit() { FEditing = true; }
  void FinishEdit() { FEditing = false; }

private:
  platform::TVariant Read(int fieldNum, const uint8_t* buffer) const;

  TDataCursor& FCursor;
  std::string FTableName;
  int32_t FRecordNumber;
  uint8_t* FBuffer;
  const uint8_t* FOldBuffer;
  bool FEditing = false;
};

} // namespace qorvan
