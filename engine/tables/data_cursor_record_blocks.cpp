// Record blocks: many records and their bookmarks per call, refreshed, added, updated and deleted by
// bookmark, with each record's outcome reported in its own slot (a remote cursor asks its server, one
// request per block); and the server's check that its cursor stands where the client believes.

#include "engine/core/data_session.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/best_effort.h"
#include "engine/runtime/data_types.h"
#include "engine/runtime/engine_error.h"
#include "engine/tables/data_cursor.h"
#include "engine/tables/data_cursor_bracket.h"
#include "engine/tables/record_buffer.h"
#include "engine/tables/remote_cursor.h"

#include <cstring>
#include <vector>

namespace qorvan {

namespace record_blocks {

// Moves records in blocks through parallel arrays, where slot n of the records belongs to slot n
// of the bookmarks. Reads position the cursor, then fill slots with single-record moves; the count
// goes in as capacity and comes out as the number filled, and the result is 0 for a full block or
// the code that stopped it. Refreshes and changes find each record by its bookmark and turn a
// standard exception into a mark in the record's own header, so one bad slot does not stop the
// next. With FRemote set, block calls go to the remote cursor before any local work.
constexpr uint8_t kSlotDone = 0;
// Used for two outcomes that the code beside it tells apart: 0 after a delete that succeeded,
// QORVAN_KEYORRECDELETED when the record could not be found.
constexpr uint8_t kSlotGone = 1;
constexpr uint8_t kSlotFailed = 2;

// Only engine errors carry a code of their own; any other standard exception is reported as
// QORVAN_REMOTEUNKNOWN.
uint16_t CodeOf(const std::exception& error) {
  if (const auto* engine = dynamic_cast<const EQORVANEngineError*>(&error))
    return engine->ErrorCode();
  return QORVAN_REMOTEUNKNOWN;
}

} // namespace record_blocks

// Does its work once until FServerSynched is cleared elsewhere. The cursor moves only when its own
// bookmark differs from the client's, so a matching position costs no search.
void TDataCursor::VerifyBookmarkPosition(const uint8_t* bookmarkBuffer, bool wasBOF, bool wasEOF) {
  if (FServerSynched)
    return;
  std::vector<uint8_t> own(BookmarkSize());
  GetBookmark(own.data());
  if (CompareBookmarks(own.data(), bookmarkBuffer) != 0)
    SetToBookmark(bookmarkBuffer, true, false);
  // The edges go on after the move: a bookmark names the record the cursor stands by, the flags say
  // on which side of it the client is.
  if (wasBOF || wasEOF) {
    if (IsPhysicalNavigation()) {
      // The flags are only ever raised here: a false argument leaves an edge the cursor already
      // stands on as it is.
      FPhysicalBOF = FPhysicalBOF || wasBOF;
      FPhysicalEOF = FPhysicalEOF || wasEOF;
    } else if (FNavigator) {
      if (wasBOF)
        FNavigator->SetBOF(true);
      if (wasEOF)
        FNavigator->SetEOF(true);
    }
  }
  FServerSynched = true;
}

// ---- Reads ----

namespace record_blocks {

// Fills slots forward from the cursor's position; the number filled is returned through count.
uint16_t FillForward(TDataCursor& cursor, int32_t& count, uint8_t* records, uint8_t* bookmarks) {
  const size_t recordSize = cursor.RecordSize(), bookmarkSize = cursor.BookmarkSize();
  int32_t filled = 0;
  uint16_t result = 0;
  for (; filled < count; ++filled) {
    uint8_t* record = records + filled * recordSize;
    uint8_t* bookmark = bookmarks + filled * bookmarkSize;
    result = cursor.GetNextRecord(record);
    // The slot whose read failed is zeroed, and the slots after it are not touched. With count 10
    // and four records left, slots 0 to 3 are filled, slot 4 is cleared and count becomes 4.
    if (result != 0) {
      std::memset(record, 0, recordSize);
      std::memset(bookmark, 0, bookmarkSize);
      break;
    }
    cursor.GetBookmark(bookmark);
  }
  count = filled;
  return result;
}

// Fills slots from the last backward, then moves the filled ones to the front (ascending order).
uint16_t FillBackward(TDataCursor& cursor, int32_t& count, uint8_t* records, uint8_t* bookmarks) {
  const size_t recordSize = cursor.RecordSize(), bookmarkSize = cursor.BookmarkSize();
  int32_t slot = count;
  uint16_t result = 0;
  while (slot > 0) {
    uint8_t* record = records + (slot - 1) * recordSize;
    uint8_t* bookmark = bookmarks + (slot - 1) * bookmarkSize;
    result = cursor.GetPriorRecord(record);
    if (result != 0) {
      std::memset(record, 0, recordSize);
      std::memset(bookmark, 0, bookmarkSize);
      break;
    }
    cursor.GetBookmark(bookmark);
    --slot;
  }
  const int32_t filled = count - slot;
  // With count 5 and three records found, slots 4, 3 and 2 are filled and slot ends at 2. Slots 2
  // to 4 move to 0 to 2, and slots 3 and 4 are then zeroed. Source and target share slot 2, which
  // is why this is memmove and not memcpy.
  if (slot > 0 && filled > 0) {
    std::memmove(records, records + slot * recordSize, filled * recordSize);
    std::memmove(bookmarks, bookmarks + slot * bookmarkSize, filled * bookmarkSize);
    std::memset(records + filled * recordSize, 0, slot * recordSize);
    std::memset(bookmarks + filled * bookmarkSize, 0, slot * bookmarkSize);
  }
  count = filled;
  return result;
}

// The record number field doubles as the code field: it holds an error code for a failed or
// missing record, while callers pass the record's own number back in for one that is done.
void MarkSlot(uint8_t* record, uint8_t status, int32_t code) {
  PutRecordStatus(record, status);
  PutRecordNo(record, code);
}

// Clears the whole record first, since the status and code live inside it and would be wiped by a
// later clear.
void MarkMissing(uint8_t* record, uint16_t recordSize) {
  std::memset(record, 0, recordSize);
  MarkSlot(record, kSlotGone, QORVAN_KEYORRECDELETED);
}

} // namespace record_blocks

uint16_t TDataCursor::ReadFirstRecordBlock(int32_t& numRecords, uint8_t* records, uint8_t* bookmarks) {
  if (FRemote)
    return FRemote->ReadRecordBlock(TRemoteCursor::TBlockRead::First, 0, nullptr, false, numRecords, records,
                                    bookmarks);
  // The bracket spans the positioning and every read, so the block is filled under one bracket.
  TCursorReadBracket bracket(*this);
  SetToBegin();
  return record_blocks::FillForward(*this, numRecords, records, bookmarks);
}

uint16_t TDataCursor::ReadNextRecordBlock(int32_t& numRecords, uint8_t* records, uint8_t* bookmarks) {
  if (FRemote)
    return FRemote->ReadRecordBlock(TRemoteCursor::TBlockRead::Next, 0, nullptr, false, numRecords, records,
                                    bookmarks);
  TCursorReadBracket bracket(*this);
  // Continues from wherever the cursor stands, so the record it stands on is not returned again.
  return record_blocks::FillForward(*this, numRecords, records, bookmarks);
}

uint16_t TDataCursor::ReadPriorRecordBlock(int32_t& numRecords, uint8_t* records, uint8_t* bookmarks) {
  if (FRemote)
    return FRemote->ReadRecordBlock(TRemoteCursor::TBlockRead::Prior, 0, nullptr, false, numRecords, records,
                                    bookmarks);
  TCursorReadBracket bracket(*this);
  // Reads backward, yet the caller gets the block in ascending order, packed from slot 0.
  return record_blocks::FillBackward(*this, numRecords, records, bookmarks);
}

uint16_t TDataCursor::ReadLastRecordBlock(int32_t& numRecords, uint8_t* records, uint8_t* bookmarks) {
  if (FRemote)
    return FRemote->ReadRecordBlock(TRemoteCursor::TBlockRead::Last, 0, nullptr, false, numRecords, records,
                                    bookmarks);
  TCursorReadBracket bracket(*this);
  SetToEnd();
  return record_blocks::FillBackward(*this, numRecords, records, bookmarks);
}

uint16_t TDataCursor::ReadAbsoluteRecordBlock(int32_t readOffset, int32_t& numRecords, uint8_t* records,
                                              uint8_t* bookmarks) {
  if (FRemote)
    return FRemote->ReadRecordBlock(TRemoteCursor::TBlockRead::Absolute, readOffset, nullptr, false,
                                    numRecords, records, bookmarks);
  // For readOffset 5 the cursor is put on record 4 and the first forward read returns record 5. If
  // there is no record 4 to stand on, the cursor goes to the end instead.
  TCursorReadBracket bracket(*this);
  // The first record returned is record readOffset: the cursor stands on the one before it.
  if (readOffset <= 1)
    SetToBegin();
  else if (!SetToRecordNumber(readOffset - 1))
    SetToEnd();
  return record_blocks::FillForward(*this, numRecords, records, bookmarks);
}

uint16_t TDataCursor::ReadBookmarkRecordBlock(int32_t readOffset, const uint8_t* bookmarkBuffer,
                                              bool resetPosition, int32_t& numRecords, uint8_t* records,
                                              uint8_t* bookmarks) {
  if (FRemote)
    return FRemote->ReadRecordBlock(TRemoteCursor::TBlockRead::Bookmark, readOffset, bookmarkBuffer,
                                    resetPosition, numRecords, records, bookmarks);
  TCursorReadBracket bracket(*this);
  // A bookmark that no longer leads to a record ends the call with a count of 0, and neither
  // buffer is written.
  if (!SetToBookmark(bookmarkBuffer, false, true)) {
    numRecords = 0;
    return QORVAN_EOF;
  }
  // FillForward steps once before it reads, so the walk covers one step less than the offset.
  // Offset 3 walks two records forward and returns the third after the bookmark; offset 0 walks
  // one back and returns the bookmarked record itself; offset 1 does not walk. Both loops stop at
  // an edge.
  for (int32_t step = readOffset - 1; step > 0 && !IsEOF(); --step)
    GetNextRecord(nullptr);
  for (int32_t step = readOffset - 1; step < 0 && !IsBOF(); ++step)
    GetPriorRecord(nullptr);
  const uint16_t result = record_blocks::FillForward(*this, numRecords, records, bookmarks);
  // Without this the cursor stays where the last read of the block left it, and the next block
  // would go on from there.
  if (resetPosition)
    SetToBookmark(bookmarkBuffer, true, true);
  return result;
}

// ---- Changes by bookmark ----

void TDataCursor::RefreshRecordBlock(int32_t numRecords, uint8_t* records, uint8_t* bookmarks) {
  if (FRemote)
    return FRemote->RefreshRecordBlock(numRecords, records, bookmarks);
  // Done once for the whole block, before any bookmark is looked up.
  if (!DataSession().StrictChangeDetection())
    Refresh();
  const uint16_t recordSize = RecordSize(), bookmarkSize = BookmarkSize();
  for (int32_t slot = 0; slot < numRecords; ++slot) {
    // The size is widened before multiplying: both operands would otherwise be int, and slot 40000
    // with records of 60000 bytes gives 2.4 billion, past the int range.
    uint8_t* record = records + slot * size_t{recordSize};
    uint8_t* bookmark = bookmarks + slot * size_t{bookmarkSize};
    try {
      if (!SetToBookmark(bookmark, false, true)) {
        record_blocks::MarkMissing(record, recordSize);
        continue;
      }
      const uint16_t result = GetCurrentRecord(record, false);
      if (result != 0) {
        record_blocks::MarkMissing(record, recordSize);
        continue;
      }
      // The record just read carries its own number in the field MarkSlot writes, so it is passed
      // back in to survive the marking.
      record_blocks::MarkSlot(record, record_blocks::kSlotDone, GetRecordNo(record));
      // The slot's bookmark is replaced only after it has served to find the record, and only when
      // the read succeeded.
      GetBookmark(bookmark);
    } catch (const std::exception& error) {
      record_blocks::MarkSlot(record, record_blocks::kSlotFailed, record_blocks::CodeOf(error));
    }
  }
}

namespace record_blocks {

// Writes the field values into the record: a BLOB field through a BLOB opened for writing, any other
// field as PutField stores it.
void WriteBlockValues(TDataCursor& cursor, const std::vector<TDataCursor::TBlockFieldValue>& values,
                      uint8_t* record) {
  // Values match fields by position, value 0 to field 1. Surplus values are ignored, and fields
  // beyond the last value keep what the record already holds.
  const int count = std::min<int>(cursor.FieldCount(), static_cast<int>(values.size()));
  for (int index = 0; index < count; ++index) {
    const int fieldNum = index + 1;
    const TDataCursor::TBlockFieldValue& value = values[index];
    const TFieldDefinition& field = cursor.GetFieldDefinition(fieldNum);
    if (field.DataType == dtBlob) {
      int32_t size = 0;
      cursor.OpenBlob(fieldNum, record, 2, size);
      // Cut to nothing first, so a new value shorter than the old one leaves no old tail behind.
      cursor.TruncateBlob(fieldNum, record, 0, false);
      if (!value.Bytes.empty())
        cursor.PutBlob(fieldNum, record, 0, reinterpret_cast<const uint8_t*>(value.Bytes.data()),
                       static_cast<int32_t>(value.Bytes.size()), false);
      continue;
    }
    // The extra byte stays zero because at most DataSize bytes are copied. For a field of 10
    // bytes, a value of 14 is cut to 10 and one of 4 is followed by zeros.
    std::vector<uint8_t> bytes(static_cast<size_t>(field.DataSize) + 1, 0);
    std::memcpy(bytes.data(), value.Bytes.data(), std::min(value.Bytes.size(), bytes.size() - 1));
    // A missing value is passed as a null pointer, which keeps it distinct from a value made of
    // zero bytes.
    cursor.PutField(fieldNum, record, value.HasValue ? bytes.data() : nullptr);
  }
}

// Swallows standard exceptions because it also runs inside catch blocks, where a second error
// would replace the one being reported.
void DropBlobHandles(TDataCursor& cursor, uint8_t* record) {
  try {
    cursor.ReleaseBlobHandles(record, false);
  } catch (const std::exception&) {
    // The handles go with the cursor's BLOB table in any case.
  }
}

} // namespace record_blocks

// Adds a single record, despite the block in its name. The inner try gives back the BLOB handles
// and rethrows; the outer one turns the error into the slot's mark.
void TDataCursor::AddRecordBlock(int32_t& recordsAdded, const std::vector<TBlockFieldValue>& values,
                                 uint8_t* recordBuffer, uint8_t* bookmarkBuffer) {
  if (FRemote)
    return FRemote->WriteRecordBlock(true, recordsAdded, values, recordBuffer, bookmarkBuffer);
  recordsAdded = 0;
  try {
    try {
      record_blocks::WriteBlockValues(*this, values, recordBuffer);
      AppendRecord(recordBuffer);
    } catch (...) {
      record_blocks::DropBlobHandles(*this, recordBuffer);
      throw;
    }
    record_blocks::DropBlobHandles(*this, recordBuffer);
    // AppendRecord works on a copy and leaves the cursor on the new record, so the caller's buffer
    // is read again to pick up what the write filled in.
    GetCurrentRecord(recordBuffer, false);
    GetBookmark(bookmarkBuffer);
    record_blocks::MarkSlot(recordBuffer, record_blocks::kSlotDone, GetRecordNo(recordBuffer));
    recordsAdded = 1;
  } catch (const std::exception& error) {
    // The slot reports the first error; a record left half-added is cancelled again by the next edit.
    BestEffortCleanup([&] { CancelRecord(); });
    record_blocks::MarkSlot(recordBuffer, record_blocks::kSlotFailed, record_blocks::CodeOf(error));
  }
}

void TDataCursor::UpdateRecordBlock(int32_t& recordsUpdated, const std::vector<TBlockFieldValue>& values,
                                    uint8_t* recordBuffer, uint8_t* bookmarkBuffer) {
  if (FRemote)
    return FRemote->WriteRecordBlock(false, recordsUpdated, values, recordBuffer, bookmarkBuffer);
  recordsUpdated = 0;
  try {
    if (!SetToBookmark(bookmarkBuffer, false, true)) {
      record_blocks::MarkMissing(recordBuffer, RecordSize());
      return;
    }
    // The client's copy: a record changed since it was read fails with 8708.
    GetCurrentRecord(recordBuffer, true);
    // GetCurrentRecord compared the client's hash and then overwrote the buffer with the stored
    // record, so the values are laid over the stored bytes and unlisted fields keep their stored
    // contents.
    try {
      record_blocks::WriteBlockValues(*this, values, recordBuffer);
      ModifyRecord(recordBuffer);
    } catch (...) {
      record_blocks::DropBlobHandles(*this, recordBuffer);
      // Under the pessimistic protocol the lock taken by GetCurrentRecord may still be held;
      // CancelRecord releases it and clears the remembered record before the error is reported.
      CancelRecord();
      throw;
    }
    record_blocks::DropBlobHandles(*this, recordBuffer);
    GetCurrentRecord(recordBuffer, false);
    GetBookmark(bookmarkBuffer);
    record_blocks::MarkSlot(recordBuffer, record_blocks::kSlotDone, GetRecordNo(recordBuffer));
    recordsUpdated = 1;
  } catch (const std::exception& error) {
    record_blocks::MarkSlot(recordBuffer, record_blocks::kSlotFailed, record_blocks::CodeOf(error));
  }
}

void TDataCursor::DeleteRecordBlock(int32_t numRecords, int32_t& recordsDeleted, uint8_t* records,
                                    uint8_t* bookmarks) {
  if (FRemote)
    return FRemote->DeleteRecordBlock(numRecords, recordsDeleted, records, bookmarks);
  recordsDeleted = 0;
  const uint16_t recordSize = RecordSize(), bookmarkSize = BookmarkSize();
  // One buffer serves every slot, since each pass overwrites it in full before use.
  std::vector<uint8_t> stored(recordSize);
  for (int32_t slot = 0; slot < numRecords; ++slot) {
    uint8_t* record = records + slot * size_t{recordSize};
    const uint8_t* bookmark = bookmarks + slot * size_t{bookmarkSize};
    try {
      if (!SetToBookmark(bookmark, false, true)) {
        record_blocks::MarkMissing(record, recordSize);
        continue;
      }
      // The stored record with the client's hash: the client's copy decides whether the record
      // changed since it was read, its other bytes are not the cursor's to take.
      std::memcpy(stored.data(), CurrentRecord(), recordSize);
      // Unless the table is open exclusively, DeleteRecord compares this hash with that of the
      // record it reads afresh, so a stale client copy fails the slot instead of removing a newer
      // record.
      PutRecordHash(stored.data(), GetRecordHash(record));
      DeleteRecord(stored.data(), true);
      // The delete leaves the cursor on the record after the deleted one. Deleting B from A, B, C
      // leaves it on C; stepping back to A lets the next forward read return C instead of passing
      // over it.
      GetPriorRecord(nullptr);
      std::memset(record, 0, recordSize);
      record_blocks::MarkSlot(record, record_blocks::kSlotGone, 0);
      // Counts only records this call removed; slots found missing or failed are told apart by
      // their marks.
      ++recordsDeleted;
    } catch (const std::exception& error) {
      // Only the status and code change here, so the client's field bytes remain in the slot.
      record_blocks::MarkSlot(record, record_blocks::kSlotFailed, record_blocks::CodeOf(error));
    }
  }
}

} // namespace qorvan
