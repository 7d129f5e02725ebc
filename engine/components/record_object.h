#pragma once

// TQORVANRecord: one record of a table as trigger and error events see it: the record buffer the
// engine is about to write (or has written), read and changed by field name, directly or through the
// fields of its one-record dataset. Values are UTF-8 Variants; the record keeps CP1252 bytes in the
// engine's value formats. The record belongs to the engine call that made it and lives only for that
// call; one thread.

#include "engine/components/record_dataset.h"
#include "platform/data/variant.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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

  // The record as a dataset: its fields read and write the engine's buffer (old values in the
  // old-value state); it holds exactly one record and no bookmarks.
  TQORVANRecordDataSet& DataSet() const { return *FRecordDataSet; }
  platform::TField& FieldByName(const std::string& fieldName) const;
  platform::TField* FindField(const std::string& fieldName) const;
  platform::TVariant GetFieldValue(const std::string& fieldName) const {
    return FieldByName(fieldName).Value();
  }
  void SetFieldValue(const std::string& fieldName, const platform::TVariant& value) {
    FieldByName(fieldName).SetValue(value);
  }
  std::vector<std::string> GetFieldNames() const;
  bool Modified() const;
  int RecNo() const { return FRecordDataSet->RecNo(); }
  int32_t RecordID() const { return FRecordDataSet->RecordID(); }
  std::string RecordHash() const { return FRecordDataSet->RecordHash(); }
  uint16_t RecordSize() const { return FRecordDataSet->RecordSize(); }

  bool Editing() const;
  // Puts the record dataset in edit state.
  void Edit();
  // Leaves edit state: posts a modified record (the values already stand in the buffer), else cancels.
  void FinishEdit();

private:
  platform::TVariant Read(int fieldNum, const uint8_t* buffer) const;

  TDataCursor& FCursor;
  std::string FTableName;
  int32_t FRecordNumber;
  uint8_t* FBuffer;
  const uint8_t* FOldBuffer;
  std::unique_ptr<TQORVANRecordDataSet> FRecordDataSet;
};

} // namespace qorvan
