// Remote cursor record blocks: many records and their bookmarks per request, read, refreshed, added,
// updated and deleted by the server's twin cursor. Every count and block size of a reply is checked
// against what was asked and the cursor's record and bookmark sizes (15002 otherwise).

#include "engine/tables/remote_cursor.h"
#include "engine/tables/remote_cursor_request.h"

#include "engine/runtime/coding.h"
#include "engine/runtime/data_types.h"
#include "engine/tables/data_cursor.h"
#include "engine/tables/record_buffer.h"

#include <algorithm>
#include <cstring>

namespace qorvan {

namespace remote_cursor_blocks {

constexpr size_t kBlobSlotSize = 9;

uint16_t ReadCode(TRemoteCursor::TBlockRead kind) {
  using TBlockRead = TRemoteCursor::TBlockRead;
  switch (kind) {
  case TBlockRead::First:
    return cursor_request::kReadFirstRecordBlock;
  case TBlockRead::Next:
    return cursor_request::kReadNextRecordBlock;
  case TBlockRead::Prior:
    return cursor_request::kReadPriorRecordBlock;
  case TBlockRead::Last:
    return cursor_request::kReadLastRecordBlock;
  case TBlockRead::Absolute:
    return cursor_request::kReadAbsoluteRecordBlock;
  case TBlockRead::Bookmark:
    break;
  }
  return cursor_request::kReadBookmarkRecordBlock;
}

} // namespace remote_cursor_blocks

uint16_t TRemoteCursor::ReadRecordBlock(TBlockRead kind, int32_t readOffset, const uint8_t* bookmark,
                                        bool resetPosition, int32_t& numRecords, uint8_t* records,
                                        uint8_t* bookmarks) {
  const size_t recordSize = FCursor.RecordSize(), bookmarkSize = FCursor.BookmarkSize();
  const int32_t asked = std::max(numRecords, 0);
  if (asked > 0) {
    std::memset(records, 0, size_t(asked) * recordSize);
    std::memset(bookmarks, 0, size_t(asked) * bookmarkSize);
  }
  // Next and prior blocks carry no position: the server cursor goes on from where it stands.
  const bool unusedReadAhead = (kind == TBlockRead::Next || kind == TBlockRead::Prior) && FLocalValid &&
                               FLocal.Remaining() > 0 && FBookmark.size() == bookmarkSize;
  int32_t taken = 0;
  if (unusedReadAhead && kind == TBlockRead::Next && FLastCode == cursor_request::kGetNextRecord) {
    // The records read ahead and not used yet are this block's first ones, with their bookmarks; the
    // server cursor stands after the last of them, so a next block goes on from there for the rest.
    while (taken < asked && FLocal.Remaining() > 0) {
      const uint16_t result = FLocal.Word();
      ReadCursorInfo(FLocal);
      if (result != 0) {
        // An edge ends the copy, as it ends a block.
        FLocal.Next();
        FLocalValid = false;
        numRecords = taken;
        return result;
      }
      ReadRecord(FLocal, records + size_t(taken) * recordSize);
      std::memcpy(bookmarks + size_t(taken) * bookmarkSize, FBookmark.data(), bookmarkSize);
      ++taken;
    }
    if (taken == asked) {
      numRecords = taken;
      return 0;
    }
  } else if (unusedReadAhead) {
    // A block the other way from the reads ahead: the server is put back on this cursor's record.
    SetToBookmark(std::vector<uint8_t>(FBookmark).data(), true, false);
  }
  const int32_t rest = asked - taken;
  TCursorRequest request(*this, remote_cursor_blocks::ReadCode(kind));
  if (kind == TBlockRead::Absolute || kind == TBlockRead::Bookmark)
    request.Body().PackInt32(readOffset);
  if (kind == TBlockRead::Bookmark) {
    request.Body().Pack(bookmark, bookmarkSize);
    request.Body().PackBool(resetPosition);
  }
  request.Body().PackInt32(rest);
  TFrameReader& reply = request.Run(true);
  const uint16_t result = reply.Word();
  ReadCursorInfo(reply);
  const int32_t count = reply.Int32();
  if (count < 0 || count > rest)
    RaiseShortReply();
  const std::string_view gotRecords = reply.Next(), gotBookmarks = reply.Next();
  if (gotRecords.size() != size_t(count) * recordSize || gotBookmarks.size() != size_t(count) * bookmarkSize)
    RaiseShortReply();
  if (count > 0) {
    std::memcpy(records + size_t(taken) * recordSize, gotRecords.data(), gotRecords.size());
    std::memcpy(bookmarks + size_t(taken) * bookmarkSize, gotBookmarks.data(), gotBookmarks.size());
    // The cursor stands on the last record it read: the front one of a backward block.
    const bool backward = kind == TBlockRead::Prior || kind == TBlockRead::Last;
    const uint8_t* current = records + (backward ? 0 : size_t(taken + count - 1) * recordSize);
    FCurrentRecord.assign(current, current + recordSize);
  }
  numRecords = taken + count;
  return result;
}

void TRemoteCursor::RefreshRecordBlock(int32_t numRecords, uint8_t* records, uint8_t* bookmarks) {
  const size_t recordSize = FCursor.RecordSize(), bookmarkSize = FCursor.BookmarkSize();
  const size_t count = size_t(std::max(numRecords, 0));
  TCursorRequest request(*this, cursor_request::kRefreshRecordBlock);
  request.Body().PackInt32(static_cast<int32_t>(count));
  request.Body().Pack(records, count * recordSize);
  request.Body().Pack(bookmarks, count * bookmarkSize);
  TFrameReader& reply = request.Run(true);
  ReadCursorInfo(reply);
  const std::string_view gotRecords = reply.Next(), gotBookmarks = reply.Next();
  if (gotRecords.size() != count * recordSize || gotBookmarks.size() != count * bookmarkSize)
    RaiseShortReply();
  if (count > 0) {
    std::memcpy(records, gotRecords.data(), gotRecords.size());
    std::memcpy(bookmarks, gotBookmarks.data(), gotBookmarks.size());
  }
}

void TRemoteCursor::WriteRecordBlock(bool add, int32_t& written,
                                     const std::vector<TDataCursor::TBlockFieldValue>& values,
                                     uint8_t* recordBuffer, uint8_t* bookmarkBuffer) {
  written = 0;
  const size_t recordSize = FCursor.RecordSize(), bookmarkSize = FCursor.BookmarkSize();
  TCursorRequest request(*this, add ? cursor_request::kAddRecordBlock : cursor_request::kUpdateRecordBlock);
  TFrameBuilder& body = request.Body();
  PackRecord(body, recordBuffer);
  body.Pack(bookmarkBuffer, bookmarkSize);
  const int fieldCount = FCursor.FieldCount();
  for (int index = 0; index < fieldCount; ++index) {
    const TFieldDefinition& field = FCursor.GetFieldDefinition(index + 1);
    const bool given = index < static_cast<int>(values.size());
    if (field.DataType == dtBlob) {
      // The slot: the null byte, the size and a reference that travels as 0; the bytes follow.
      const std::string empty;
      const std::string& bytes = given ? values[index].Bytes : empty;
      uint8_t slot[remote_cursor_blocks::kBlobSlotSize] = {};
      slot[0] = given && values[index].HasValue ? 1 : 0;
      PutInt32(slot + 1, static_cast<int32_t>(bytes.size()));
      body.Pack(slot, sizeof slot);
      body.Pack(bytes.data(), bytes.size());
      continue;
    }
    std::vector<uint8_t> slot(size_t{field.DataSize} + 1, 0);
    if (given) {
      slot[0] = values[index].HasValue ? 1 : 0;
      std::memcpy(slot.data() + 1, values[index].Bytes.data(),
                  std::min(values[index].Bytes.size(), slot.size() - 1));
    } else {
      bool isBlank = false;
      FCursor.GetField(index + 1, recordBuffer, slot.data() + 1, isBlank);
      slot[0] = isBlank ? 0 : 1;
    }
    body.Pack(slot.data(), slot.size());
  }
  TFrameReader& reply = request.Run(false);
  ReadCursorInfo(reply);
  const int32_t count = reply.Int32();
  const std::string_view record = reply.Next(), bookmark = reply.Next();
  if (count < 0 || count > 1 || record.size() != recordSize || bookmark.size() != bookmarkSize)
    RaiseShortReply();
  std::memcpy(recordBuffer, record.data(), recordSize);
  std::memcpy(bookmarkBuffer, bookmark.data(), bookmarkSize);
  if (count == 1)
    FCurrentRecord.assign(record.begin(), record.end());
  written = count;
}

void TRemoteCursor::DeleteRecordBlock(int32_t numRecords, int32_t& recordsDeleted, uint8_t* records,
                                      uint8_t* bookmarks) {
  recordsDeleted = 0;
  const size_t recordSize = FCursor.RecordSize(), bookmarkSize = FCursor.BookmarkSize();
  const int32_t count = std::max(numRecords, 0);
  TCursorRequest request(*this, cursor_request::kDeleteRecordBlock);
  request.Body().PackInt32(count);
  request.Body().Pack(records, size_t(count) * recordSize);
  request.Body().Pack(bookmarks, size_t(count) * bookmarkSize);
  TFrameReader& reply = request.Run(false);
  ReadCursorInfo(reply);
  const int32_t deleted = reply.Int32();
  const std::string_view gotRecords = reply.Next();
  if (deleted < 0 || deleted > count || gotRecords.size() != size_t(count) * recordSize)
    RaiseShortReply();
  if (count > 0)
    std::memcpy(records, gotRecords.data(), gotRecords.size());
  recordsDeleted = deleted;
}

} // namespace qorvan
