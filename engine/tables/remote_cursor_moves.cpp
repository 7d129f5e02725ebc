// Remote cursor moves, searches and ranges: each a request carrying the client's position, answered
// with the cursor information block (and a result or a record where the operation gives one).

#include "engine/tables/remote_cursor.h"
#include "engine/tables/remote_cursor_request.h"

#include "engine/os/error_codes.h"
#include "engine/tables/data_cursor.h"

#include <cstring>

namespace qorvan {

namespace remote_cursor_moves {
// Navigation works as request-and-reply pairs whose packing order must match what the server
// reads: TCursorRequest opens the body with the remote ID, the method adds its arguments, Run
// sends them and ReadCursorInfo takes over the position in the reply. Find and Locate share
// RunSearch for the end of that exchange. Steps to the next or prior record are served from
// FLocal, a kept reply that can hold several entries, until it runs out, the direction changes or
// another request moves the server cursor. Index and range state change after the server has
// answered, so a request that throws leaves them as they were.
constexpr size_t kLocateFieldListSize = 256;
} // namespace remote_cursor_moves

void TRemoteCursor::SetIndex(uint8_t indexPos, const std::string& indexName) {
  TCursorRequest request(*this, cursor_request::kSetIndexName);
  // Packed while FIndexPos still names the old index, since the position sent belongs to that
  // index.
  PackPosition(request.Body());
  request.Body().PackString(indexName);
  TFrameReader& reply = request.Run(true);
  // The range goes with the old index; the reply's bookmark has the new index's size.
  FCursor.FIndexPos = indexPos;
  FCursor.LoadIndexDescription();
  ReadCursorInfo(reply);
}

void TRemoteCursor::SetToBegin() {
  TCursorRequest request(*this, cursor_request::kSetToBegin);
  ReadCursorInfo(request.Run(true));
}

void TRemoteCursor::SetToEnd() {
  TCursorRequest request(*this, cursor_request::kSetToEnd);
  ReadCursorInfo(request.Run(true));
}

void TRemoteCursor::SetToRecordNumber(int32_t value) {
  TCursorRequest request(*this, cursor_request::kSetToRecordNumber);
  request.Body().PackInt32(value);
  ReadCursorInfo(request.Run(true));
}

// One request fetches a batch and later calls in the same direction consume it. With
// RecordsToRead() at 50 and 50 entries returned, the first call sends a request and the next 49
// send none; a value of 0 still asks for one record.
uint16_t TRemoteCursor::GetRecordInDirection(bool forward, uint8_t* recordBuffer) {
  const uint16_t code = forward ? cursor_request::kGetNextRecord : cursor_request::kGetPriorRecord;
  if (!FLocalValid || FLastCode != code || FLocal.Remaining() == 0) {
    TCursorRequest request(*this, code);
    PackPosition(request.Body());
    request.Body().PackInt32(std::max(FCursor.RecordsToRead(), 1));
    FLocal = request.Run(true);
    // Set after Run, which clears the flag for a request that moves the cursor.
    FLocalValid = true;
  }
  // One entry of the copy: result, cursor information, record.
  const uint16_t result = FLocal.Word();
  ReadCursorInfo(FLocal);
  if (result != 0) {
    // The entry still has a record value when the result is not zero; it is skipped and the
    // caller's buffer zeroed.
    FLocal.Next();
    if (recordBuffer)
      std::memset(recordBuffer, 0, FCursor.RecordSize());
    // Nothing follows an edge in the reply.
    FLocalValid = false;
    return result;
  }
  ReadRecord(FLocal, recordBuffer);
  return result;
}

bool TRemoteCursor::SetToBookmark(const uint8_t* bookmark, bool nearSet, bool suppressChangeDetection) {
  TCursorRequest request(*this, cursor_request::kSetToBookmark);
  // The bookmark must hold BookmarkSize() bytes, a size that depends on the current index.
  request.Body().Pack(bookmark, FCursor.BookmarkSize());
  request.Body().PackBool(nearSet);
  request.Body().PackBool(suppressChangeDetection);
  TFrameReader& reply = request.Run(true);
  const bool found = reply.Bool();
  ReadCursorInfo(reply);
  return found;
}

void TRemoteCursor::SetToCursor(TRemoteCursor& source) {
  TCursorRequest request(*this, cursor_request::kSetToCursor);
  PackPosition(request.Body());
  request.Body().PackInt32(source.FCursor.RemoteID());
  source.PackPosition(request.Body());
  ReadCursorInfo(request.Run(true));
}

bool TRemoteCursor::RunSearch(TCursorRequest& request, uint8_t* newRecordBuffer) {
  // Tells the server whether to add a record to the reply, so this flag must be packed last and
  // the record read under the same condition.
  request.Body().PackBool(newRecordBuffer != nullptr);
  TFrameReader& reply = request.Run(true);
  const bool found = reply.Bool();
  ReadCursorInfo(reply);
  if (newRecordBuffer)
    ReadRecord(reply, newRecordBuffer);
  return found;
}

bool TRemoteCursor::Find(const uint8_t* key, uint16_t searchFieldCount, bool isSoftSeek,
                         uint16_t partialLength, uint8_t* newRecordBuffer) {
  TCursorRequest request(*this, cursor_request::kFind);
  PackPosition(request.Body());
  // The whole key buffer is sent, KeySize() bytes, even when searchFieldCount covers fewer fields.
  request.Body().Pack(key, FCursor.KeySize());
  request.Body().PackInt32(searchFieldCount);
  request.Body().PackBool(isSoftSeek);
  request.Body().PackWord(partialLength);
  return RunSearch(request, newRecordBuffer);
}

bool TRemoteCursor::Locate(uint16_t numberOfFields, const std::vector<uint16_t>& fields,
                           const uint8_t* recordBuffer, bool isCaseInsensitive, uint16_t lastPartialLength,
                           uint8_t* newRecordBuffer) {
  TCursorRequest request(*this, cursor_request::kLocate);
  PackPosition(request.Body());
  request.Body().PackWord(numberOfFields);
  uint8_t list[remote_cursor_moves::kLocateFieldListSize] = {};
  for (size_t index = 0; index < fields.size() && index < sizeof list / 2; ++index) {
    // Low byte first: field 258 (0x0102) is stored as 2, 1. The 256 bytes hold 128 field numbers
    // and go out in full, with zeros after the last one.
    list[index * 2] = static_cast<uint8_t>(fields[index] & 0xFF);
    list[index * 2 + 1] = static_cast<uint8_t>(fields[index] >> 8);
  }
  request.Body().Pack(list, sizeof list);
  PackRecord(request.Body(), recordBuffer);
  request.Body().PackBool(isCaseInsensitive);
  request.Body().PackWord(lastPartialLength);
  return RunSearch(request, newRecordBuffer);
}

void TRemoteCursor::SetRange(const uint8_t* beginKey, uint16_t beginFieldCount, const uint8_t* endKey,
                             uint16_t endFieldCount) {
  TCursorRequest request(*this, cursor_request::kSetRange);
  PackPosition(request.Body());
  request.Body().Pack(beginKey, FCursor.KeySize());
  request.Body().PackInt32(beginFieldCount);
  request.Body().Pack(endKey, FCursor.KeySize());
  request.Body().PackInt32(endFieldCount);
  ReadCursorInfo(request.Run(true));
  // Reached only once the reply has been read, so a refused range leaves the flag unchanged.
  FRangeInEffect = true;
}

void TRemoteCursor::ResetRange() {
  TCursorRequest request(*this, cursor_request::kResetRange);
  PackPosition(request.Body());
  ReadCursorInfo(request.Run(true));
  FRangeInEffect = false;
}

void TRemoteCursor::Refresh() {
  TCursorRequest request(*this, cursor_request::kRefresh);
  PackPosition(request.Body());
  ReadCursorInfo(request.Run(true));
}

} // namespace qorvan
