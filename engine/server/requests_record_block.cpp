// Record blocks: many records and their bookmarks per request, re-read, added, updated and deleted by
// bookmark. Counts are held to what one frame can carry; record and bookmark blocks must be exactly
// the size their count gives.

#include "engine/core/remote_frame.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/data_types.h"
#include "engine/runtime/engine_error.h"
#include "engine/server/cursor_reply_block.h"
#include "engine/server/server_connection.h"
#include "engine/server/server_requests.h"
#include "engine/server/server_session.h"
#include "engine/sql/query_types.h"
#include "engine/tables/data_cursor.h"
#include "engine/tables/record_buffer.h"

#include <cstring>
#include <vector>

namespace qorvan::data_requests {

namespace requests_record_block {

// Moves records between client and cursor in blocks, as flat buffers of count times the record
// size and count times the bookmark size. The count or the value sizes are checked first, then the
// buffers are allocated, the cursor works on them, and the same buffers become the reply. Requests
// that write or delete check the user's right straight after finding the cursor, before the rest
// of the request is read. The reply is begun only once the cursor has returned.
constexpr size_t kBlobSlotSize = 9;

enum class TBlockRead : uint8_t { First, Next, Prior, Last, Absolute, Bookmark };

// The limit is how many record and bookmark pairs fit in one reply. With 100-byte records, 28-byte
// bookmarks and 65536 reply bytes, a slot is 128 bytes and the limit 512, so a count of 513 is
// refused. If both sizes are 0 the division is by 1 instead of 0.
int32_t NextRecordCount(TFrameReader& request, const TDataCursor& cursor, TServerSession& session) {
  const size_t slot = size_t{cursor.RecordSize()} + cursor.BookmarkSize();
  return NextCount(request, static_cast<int32_t>(MaxReplyBytes(session) / (slot == 0 ? 1 : slot)));
}

// Request order: handle, offset (Absolute and Bookmark), bookmark and reset flag (Bookmark only),
// count. Reading a value the kind does not carry would take the count's place.
void ReadBlock(TServerThread& connection, TServerSession& session, TBlockRead kind) {
  TFrameReader& request = connection.Request();
  TDataCursor& cursor = GetDataCursor(session, request.Int32());
  int32_t readOffset = 0;
  std::vector<uint8_t> bookmark;
  bool resetPosition = false;
  if (kind == TBlockRead::Absolute || kind == TBlockRead::Bookmark)
    readOffset = request.Int32();
  if (kind == TBlockRead::Bookmark) {
    const std::string_view value = NextExact(request, cursor.BookmarkSize());
    bookmark.assign(value.begin(), value.end());
    resetPosition = request.Bool();
  }
  int32_t count = NextRecordCount(request, cursor, session);
  // The count is widened to size_t before multiplying, so the product is not computed in 32 bits.
  // Both buffers are sized for the count the client asked for, so a read must not raise it.
  std::vector<uint8_t> records(size_t(count) * cursor.RecordSize(), 0);
  std::vector<uint8_t> bookmarks(size_t(count) * cursor.BookmarkSize(), 0);
  uint16_t result = 0;
  switch (kind) {
  case TBlockRead::First:
    result = cursor.ReadFirstRecordBlock(count, records.data(), bookmarks.data());
    break;
  case TBlockRead::Next:
    result = cursor.ReadNextRecordBlock(count, records.data(), bookmarks.data());
    break;
  case TBlockRead::Prior:
    result = cursor.ReadPriorRecordBlock(count, records.data(), bookmarks.data());
    break;
  case TBlockRead::Last:
    result = cursor.ReadLastRecordBlock(count, records.data(), bookmarks.data());
    break;
  case TBlockRead::Absolute:
    result = cursor.ReadAbsoluteRecordBlock(readOffset, count, records.data(), bookmarks.data());
    break;
  case TBlockRead::Bookmark:
    result = cursor.ReadBookmarkRecordBlock(readOffset, bookmark.data(), resetPosition, count, records.data(),
                                            bookmarks.data());
    break;
  }
  // The count is packed after the read and sizes both blocks, so if the read lowered it, only that
  // many slots are sent, not the whole buffers.
  TFrameBuilder& reply = connection.Reply();
  connection.BeginReply(0);
  reply.PackWord(result);
  PackCursorState(reply, cursor);
  reply.PackInt32(count);
  reply.Pack(records.data(), size_t(count) * cursor.RecordSize());
  reply.Pack(bookmarks.data(), size_t(count) * cursor.BookmarkSize());
}

// n records and n bookmarks, each block exactly as long as n gives. Only the records' hashes are
// kept: the server reads or deletes by bookmark and tells changes by the hash.
int32_t NextRecordsAndBookmarks(TFrameReader& request, TDataCursor& cursor, TServerSession& session,
                                std::vector<uint8_t>& records, std::vector<uint8_t>& bookmarks) {
  const int32_t count = NextRecordCount(request, cursor, session);
  const size_t recordSize = cursor.RecordSize();
  // Both blocks are read and measured before anything is copied; a block one byte too long or
  // short raises an error.
  const std::string_view peer = NextExact(request, size_t(count) * recordSize);
  const std::string_view marks = NextExact(request, size_t(count) * cursor.BookmarkSize());
  // Zeroed first, so apart from the hash a slot holds none of the client's record bytes. Because
  // recordSize is a size_t, the slot offsets below are computed in that width too.
  records.assign(size_t(count) * recordSize, 0);
  for (int32_t slot = 0; slot < count; ++slot)
    PutRecordHash(records.data() + slot * recordSize,
                  GetRecordHash(reinterpret_cast<const uint8_t*>(peer.data()) + slot * recordSize));
  bookmarks.assign(marks.begin(), marks.end());
  return count;
}

// The buffers go both ways: hashes and bookmarks in, then whatever the cursor left in them out. No
// count is replied, as both blocks keep the length of the client's own count.
void RefreshBlock(TServerThread& connection, TServerSession& session) {
  TFrameReader& request = connection.Request();
  TDataCursor& cursor = GetDataCursor(session, request.Int32());
  std::vector<uint8_t> records, bookmarks;
  const int32_t count = NextRecordsAndBookmarks(request, cursor, session, records, bookmarks);
  cursor.RefreshRecordBlock(count, records.data(), bookmarks.data());
  connection.BeginReply(0);
  PackCursorState(connection.Reply(), cursor);
  connection.Reply().Pack(records.data(), records.size());
  connection.Reply().Pack(bookmarks.data(), bookmarks.size());
}

// The number deleted is replied apart from the records, whose block keeps the full length of the
// request's count. Bookmarks are not sent back.
void DeleteBlock(TServerThread& connection, TServerSession& session) {
  TFrameReader& request = connection.Request();
  TDataCursor& cursor = GetDataCursor(session, request.Int32());
  session.CheckRight(cursor.DataDirectory(), drDelete);
  std::vector<uint8_t> records, bookmarks;
  const int32_t count = NextRecordsAndBookmarks(request, cursor, session, records, bookmarks);
  int32_t deleted = 0;
  cursor.DeleteRecordBlock(count, deleted, records.data(), bookmarks.data());
  connection.BeginReply(0);
  PackCursorState(connection.Reply(), cursor);
  connection.Reply().PackInt32(deleted);
  connection.Reply().Pack(records.data(), records.size());
}

// 1340 and 1350: record, bookmark, then one value per logical field (a BLOB field's 9-byte slot and
// its contents as one more value; the slot's 4-byte reference is never read).
void WriteBlock(TServerThread& connection, TServerSession& session, bool add) {
  TFrameReader& request = connection.Request();
  TDataCursor& cursor = GetDataCursor(session, request.Int32());
  session.CheckRight(cursor.DataDirectory(), add ? drInsert : drUpdate);
  const std::string_view peer = NextExact(request, cursor.RecordSize());
  const std::string_view mark = NextExact(request, cursor.BookmarkSize());
  // An add takes nothing from the client's record, yet the value still had to be read above to
  // reach the bookmark behind it. An update takes only the hash; the field contents come from the
  // values that follow.
  std::vector<uint8_t> record(cursor.RecordSize(), 0);
  if (!add)
    PutRecordHash(record.data(), GetRecordHash(reinterpret_cast<const uint8_t*>(peer.data())));
  // A copy, since the cursor gets a writable pointer and the reply sends the bookmark back.
  std::vector<uint8_t> bookmark(mark.begin(), mark.end());
  std::vector<TDataCursor::TBlockFieldValue> values(cursor.FieldCount());
  for (int index = 0; index < cursor.FieldCount(); ++index) {
    // Field numbers start at 1 and the vector at 0: field 1 goes to values[0].
    const TFieldDefinition& field = cursor.GetFieldDefinition(index + 1);
    TDataCursor::TBlockFieldValue& value = values[index];
    if (field.DataType == dtBlob) {
      const std::string_view slot = NextExact(request, kBlobSlotSize);
      const auto* bytes = reinterpret_cast<const uint8_t*>(slot.data());
      // Bytes 1 to 4 are the size, lowest byte first: 2C 01 00 00 gives 300. The top byte is
      // shifted as unsigned, so 80 there sets the sign bit without overflowing an int, and the
      // resulting negative size is refused.
      const int32_t size =
          static_cast<int32_t>(bytes[1] | bytes[2] << 8 | bytes[3] << 16 | uint32_t{bytes[4]} << 24);
      if (size < 0)
        RaiseInvalidRequest();
      // The contents are read even when the flag says there is no value, which keeps the next
      // field's slot next in line.
      value.HasValue = bytes[0] != 0;
      value.Bytes = std::string(NextExact(request, static_cast<size_t>(size)));
      continue;
    }
    // One flag byte and then the field's bytes: a field with a DataSize of 4 needs a slot of
    // exactly 5.
    const std::string_view slot = NextExact(request, size_t{field.DataSize} + 1);
    value.HasValue = slot[0] != 0;
    value.Bytes = std::string(slot.substr(1));
  }
  int32_t written = 0;
  if (add)
    cursor.AddRecordBlock(written, values, record.data(), bookmark.data());
  else
    cursor.UpdateRecordBlock(written, values, record.data(), bookmark.data());
  connection.BeginReply(0);
  PackCursorState(connection.Reply(), cursor);
  connection.Reply().PackInt32(written);
  connection.Reply().Pack(record.data(), record.size());
  connection.Reply().Pack(bookmark.data(), bookmark.size());
}

} // namespace requests_record_block

void RegisterRecordBlockRequests() {
  using namespace requests_record_block;
  // The kind is captured by value because the handler outlives this call and its parameter.
  const auto reader = [](TBlockRead kind) {
    return
        [kind](TServerThread& connection, TServerSession& session) { ReadBlock(connection, session, kind); };
  };
  RegisterMainRequestHandler(1270, reader(TBlockRead::Next));
  RegisterMainRequestHandler(1280, reader(TBlockRead::Prior));
  RegisterMainRequestHandler(1290, reader(TBlockRead::First));
  RegisterMainRequestHandler(1300, reader(TBlockRead::Last));
  RegisterMainRequestHandler(1310, reader(TBlockRead::Absolute));
  RegisterMainRequestHandler(1320, reader(TBlockRead::Bookmark));
  RegisterMainRequestHandler(1330, RefreshBlock);
  RegisterMainRequestHandler(1340, [](TServerThread& connection, TServerSession& session) {
    WriteBlock(connection, session, true);
  });
  RegisterMainRequestHandler(1350, [](TServerThread& connection, TServerSession& session) {
    WriteBlock(connection, session, false);
  });
  RegisterMainRequestHandler(1360, DeleteBlock);
}

} // namespace qorvan::data_requests
