#pragma once

// TQORVANRecordDataSet: a one-record dataset whose record is a buffer inside an engine cursor (the
// record a trigger or error event is handed). Reading a field reads that buffer; writing a field
// writes straight into it, so the engine stores what the handler wrote. Posting only leaves edit
// state: every value already stands in the engine's buffer. No bookmarks, no navigation beyond the
// one record. The old-value state reads the buffer from before the change.

#include "platform/data/dataset.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace qorvan {

class TDataCursor;

class TQORVANRecordDataSet : public platform::TDataSet {
public:
  TQORVANRecordDataSet() : TDataSet(nullptr) {}
  ~TQORVANRecordDataSet() override;

  // Points the dataset at a cursor's buffers (oldBuffer may be null); refreshes it when open, opens
  // it otherwise. Field numbers address the table's physical fields when `physicalFields` is set.
  void Attach(TDataCursor& cursor, int32_t recordNumber, uint8_t* recordBuffer,
              const uint8_t* oldRecordBuffer, bool physicalFields);

  int RecordCount() override { return 1; }
  int RecNo() override { return FRecordNumber; }
  void SetRecNo(int) override {}
  uint16_t RecordSize() const;
  int32_t RecordID() const;
  // The record's MD5 hash as 32 upper-case hexadecimal digits.
  std::string RecordHash() const;

  bool GetFieldData(platform::TField& field, void* buffer) override;
  void SetFieldData(platform::TField& field, const void* buffer) override;
  // Reads the BLOB of the active buffer; writing (edit state only) changes the record's BLOB, which
  // the engine stores with the record.
  std::unique_ptr<platform::TStream> CreateBlobStream(platform::TField& field,
                                                      platform::TBlobStreamMode mode) override;

protected:
  platform::TRecordBuffer AllocRecordBuffer() override { return FRecordBuffer; }
  void FreeRecordBuffer(platform::TRecordBuffer& buffer) override { buffer = nullptr; }
  void InternalInitRecord(platform::TRecordBuffer) override {}
  platform::TGetResult GetRecord(platform::TRecordBuffer buffer, platform::TGetMode mode,
                                 bool doCheck) override;
  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() const override { return FHandle != nullptr && FOpen; }
  void InternalFirst() override {}
  void InternalLast() override {}
  void InternalInitFieldDefs() override;
  void InternalAddRecord(platform::TRecordBuffer, bool) override {}
  void InternalDelete() override {}
  void InternalPost() override {}
  void InternalGotoBookmark(const platform::TBookmark&) override {}
  void InternalSetToRecord(platform::TRecordBuffer) override {}
  platform::TBookmarkFlag GetBookmarkFlag(platform::TRecordBuffer) override {
    return platform::TBookmarkFlag::bfCurrent;
  }
  void SetBookmarkFlag(platform::TRecordBuffer, platform::TBookmarkFlag) override {}
  platform::TBookmark GetBookmarkData(platform::TRecordBuffer) override { return {}; }
  void SetBookmarkData(platform::TRecordBuffer, const platform::TBookmark&) override {}
  bool IsIndexField(const platform::TField& field) const override;

private:
  // The buffer field access uses: the old record in the old-value state, the record otherwise.
  const uint8_t* ActiveRecordBuffer() const;
  // The cursor's position of a field of this dataset.
  int CursorFieldNo(const platform::TField& field) const;
  void GetIndexInfo();

  TDataCursor* FHandle = nullptr;
  bool FOpen = false;
  bool FPhysicalFields = true;
  int32_t FPosition = 0;
  std::array<uint16_t, 128> FIndexFieldMap{};
  bool FCaseInsIndex = false;
  uint16_t FKeySize = 0;
  int32_t FRecordNumber = 0;
  uint8_t* FRecordBuffer = nullptr;
  const uint8_t* FOldRecordBuffer = nullptr;
  int32_t FIndexFieldCount = 0;
};

} // namespace qorvan
