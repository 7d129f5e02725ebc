// Remote cursor records, locks, flushes and the table size.

#include "engine/tables/remote_cursor.h"
#include "engine/tables/remote_cursor_request.h"

#include "engine/runtime/char_set.h"
#include "engine/tables/data_cursor.h"

#include <algorithm>

namespace qorvan {

// Reads, writes and locks records through the server while keeping a local account of what this
// cursor holds there. Methods that work on the current record send the position first, then the
// record and flags, and take the new position from the reply. FLockedRecords lists the record
// locks known here, FTableLocked mirrors the table lock, and FBlobs holds the blobs that travel
// with an append or a modify. These are updated after the server's reply, so a request that throws
// leaves them unchanged.
uint16_t TRemoteCursor::GetCurrentRecord(uint8_t* recordBuffer, bool lockIt) {
  TCursorRequest request(*this, cursor_request::kGetCurrentRecord);
  PackPosition(request.Body());
  // The record goes with its hash: the server tells by it whether the record changed meanwhile.
  PackRecord(request.Body(), recordBuffer ? recordBuffer : FCurrentRecord.data());
  request.Body().PackBool(lockIt);
  // A plain read runs as read-only; one that takes a lock does not.
  TFrameReader& reply = request.Run(!lockIt);
  const uint16_t result = reply.Word();
  ReadCursorInfo(reply);
  ReadRecord(reply, recordBuffer);
  // The lock is noted under the record number the reply has just brought, and only once, so a
  // single erase is enough to forget it.
  if (result == 0 && lockIt && FCursor.DataSession().LockProtocol() == 0 && !RecordIsLocked(FRecordNumber))
    FLockedRecords.push_back(FRecordNumber);
  return result;
}

// Sends no record, unlike GetCurrentRecord, and reads one from the reply whatever the result code
// is.
uint16_t TRemoteCursor::CloneCurrentRecord(uint8_t* recordBuffer) {
  TCursorRequest request(*this, cursor_request::kCloneCurrentRecord);
  PackPosition(request.Body());
  TFrameReader& reply = request.Run(true);
  const uint16_t result = reply.Word();
  ReadCursorInfo(reply);
  ReadRecord(reply, recordBuffer);
  return result;
}

void TRemoteCursor::AppendRecord(const uint8_t* recordBuffer, bool refreshFilter) {
  TCursorRequest request(*this, cursor_request::kAppendRecord);
  PackPosition(request.Body());
  PackRecord(request.Body(), recordBuffer);
  request.Body().PackBool(refreshFilter);
  PackBlobs(request.Body());
  ReadCursorInfo(request.Run(false));
  FBlobs.clear(); // the server wrote and freed them with the record
}

void TRemoteCursor::ModifyRecord(const uint8_t* recordBuffer, bool unlockIt, bool refreshFilter) {
  TCursorRequest request(*this, cursor_request::kModifyRecord);
  // Kept before Run because the cursor information in the reply can bring another record number,
  // while the lock to forget is the one on the record being modified.
  const int32_t recordNumber = FRecordNumber;
  PackPosition(request.Body());
  PackRecord(request.Body(), recordBuffer);
  request.Body().PackBool(unlockIt);
  request.Body().PackBool(refreshFilter);
  PackBlobs(request.Body());
  ReadCursorInfo(request.Run(false));
  // Cleared only after the reply, so blobs are still held if the request throws.
  FBlobs.clear();
  if (unlockIt)
    std::erase(FLockedRecords, recordNumber);
}

void TRemoteCursor::DeleteRecord(const uint8_t* recordBuffer, bool refreshFilter) {
  TCursorRequest request(*this, cursor_request::kDeleteRecord);
  PackPosition(request.Body());
  PackRecord(request.Body(), recordBuffer);
  request.Body().PackBool(refreshFilter);
  ReadCursorInfo(request.Run(false));
}

void TRemoteCursor::CancelRecord() {
  TCursorRequest request(*this, cursor_request::kCancelRecord);
  request.Run(false);
  // Under any other lock protocol the entry stays in FLockedRecords after a cancel.
  if (FCursor.DataSession().LockProtocol() == 0)
    std::erase(FLockedRecords, FRecordNumber);
}

void TRemoteCursor::LockTable() {
  TCursorRequest request(*this, cursor_request::kLockTable);
  ReadCursorInfo(request.Run(false));
  FTableLocked = true;
}

void TRemoteCursor::UnlockTable() {
  TCursorRequest request(*this, cursor_request::kUnlockTable);
  request.Run(false);
  FTableLocked = false;
}

// Zero stands for all records: with locks on 5 and 9, passing 5 leaves 9 listed and passing 0
// empties the list.
void TRemoteCursor::UnlockRecord(int32_t recordNumber) {
  TCursorRequest request(*this, cursor_request::kUnlockRecord);
  PackPosition(request.Body());
  request.Body().PackInt32(recordNumber);
  request.Run(false);
  if (recordNumber == 0)
    FLockedRecords.clear();
  else
    std::erase(FLockedRecords, recordNumber);
}

// Answers from the local list without asking the server, so it knows just the locks noted by this
// cursor.
bool TRemoteCursor::RecordIsLocked(int32_t recordNumber) const {
  return std::find(FLockedRecords.begin(), FLockedRecords.end(), recordNumber) != FLockedRecords.end();
}

// The server's answer is handed straight to the caller; no semaphore state is kept here.
bool TRemoteCursor::LockSemaphore(int32_t semaphore) {
  TCursorRequest request(*this, cursor_request::kLockSemaphore);
  request.Body().PackInt32(semaphore);
  return request.Run(false).Bool();
}

bool TRemoteCursor::UnlockSemaphore(int32_t semaphore) {
  TCursorRequest request(*this, cursor_request::kUnlockSemaphore);
  request.Body().PackInt32(semaphore);
  return request.Run(false).Bool();
}

void TRemoteCursor::FlushBuffers(const TCursorFlushOptions& options) {
  TCursorRequest request(*this, cursor_request::kFlushBuffers);
  // Five flags in a fixed order; the server has nothing but their position to tell them apart.
  request.Body().PackBool(options.ForceFlush);
  request.Body().PackBool(options.AdjustBuffers);
  request.Body().PackBool(options.ForceHeaders.Data);
  request.Body().PackBool(options.ForceHeaders.Index);
  request.Body().PackBool(options.ForceHeaders.Blob);
  request.Run(true);
}

void TRemoteCursor::FlushOSBuffers() {
  TCursorRequest request(*this, cursor_request::kFlushOSBuffers);
  request.Run(true);
}

TTextIndexParams TRemoteCursor::TextIndexParams() {
  TCursorRequest request(*this, cursor_request::kTextIndexParams);
  TFrameReader& reply = request.Run(true);
  TTextIndexParams params;
  const int32_t count = reply.Int32();
  // Each word is at least its 4-byte length.
  if (count < 0 || count > reply.Remaining() / 4)
    RaiseShortReply();
  // Memory is reserved after the count has been checked against the bytes left: with 40 bytes
  // remaining, a count of 11 is refused because 40 / 4 allows 10.
  params.StopWords.reserve(static_cast<size_t>(count));
  for (int32_t word = 0; word < count; ++word)
    params.StopWords.push_back(reply.String());
  // The two character sets follow the words, space characters first; swapping the reads would
  // exchange them unnoticed.
  params.SpaceChars = StrToCharSet(reply.Next());
  params.IncludeChars = StrToCharSet(reply.Next());
  return params;
}

// The size travels as 64 bits, so tables beyond 2 GB are reported in full.
int64_t TRemoteCursor::TableSize() {
  TCursorRequest request(*this, cursor_request::kTableSize);
  return request.Run(true).Int64();
}

} // namespace qorvan
