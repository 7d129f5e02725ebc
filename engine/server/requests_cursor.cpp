// Cursors of a session: made, opened, closed and freed, moved to the ends, a record number, a
// bookmark, another cursor's record, a key, field values or a key range, and read record by record.
// Each reply carries the cursor's state, so the client's copy of its position stays current.

#include "engine/core/data_directory.h"
#include "engine/core/data_table.h"
#include "engine/core/remote_frame.h"
#include "engine/index/index_file_format.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/char_set.h"
#include "engine/runtime/engine_error.h"
#include "engine/runtime/path_names.h"
#include "engine/server/cursor_reply_block.h"
#include "engine/server/server_connection.h"
#include "engine/server/server_requests.h"
#include "engine/server/server_session.h"
#include "engine/sql/query_types.h"
#include "engine/tables/data_cursor.h"
#include "engine/tables/record_buffer.h"

#include <cstring>
#include <memory>
#include <vector>

namespace qorvan::data_requests {

namespace requests_cursor {

// Serves a client's cursors by handle: CursorAt resolves the handle at the head of a request, and
// PositionedCursor also applies the client position that follows it. Handlers that depend on where
// the client stands start with PositionedCursor; moves to an absolute place, such as an end or a
// bookmark, need only CursorAt. Each handler then reads its remaining arguments in wire order,
// calls the cursor and packs the reply. A cursor is created closed, gets its table in OpenCursor,
// and keeps its handle through a close until FreeCursor deletes it.
TDataCursor& CursorAt(TServerThread& connection, TServerSession& session) {
  return GetDataCursor(session, connection.Request().Int32());
}

// The cursor named first, moved to the client's position.
TDataCursor& PositionedCursor(TServerThread& connection, TServerSession& session) {
  // Handle and position come from the same reader, so the handle must be taken first and a
  // handler's own arguments only after this function returns.
  TDataCursor& cursor = CursorAt(connection, session);
  ApplyClientPosition(connection.Request(), cursor);
  return cursor;
}

// A key buffer of the cursor's key size at most, padded with zeros to the largest key.
std::vector<uint8_t> NextKey(TFrameReader& request) {
  const std::string_view key = request.Next();
  // The length is held to kMaxKeyFieldBytes, the size of the buffer below; a longer key would make
  // the memcpy write past its end.
  if (key.size() > kMaxKeyFieldBytes)
    RaiseError(QORVAN_UNCOMPRESS);
  // The buffer has its full length however short the client's key is, so the cursor is handed
  // kMaxKeyFieldBytes readable bytes in every case. An empty key becomes all zeros.
  std::vector<uint8_t> buffer(kMaxKeyFieldBytes, 0);
  std::memcpy(buffer.data(), key.data(), key.size());
  return buffer;
}

uint16_t NextKeyFieldCount(TFrameReader& request, const TDataCursor& cursor) {
  // The limit is the key field count of the cursor as it stands now, so a change of index between
  // requests also changes which counts are accepted.
  return static_cast<uint16_t>(NextCount(request, cursor.KeyFieldCount()));
}

void CreateCursor(TServerThread& connection, TServerSession& session) {
  TDataDirectory& directory = TServerThread::GetDataDirectory(session, connection.Request().Int32());
  // The unique_ptr owns the cursor until AddDataCursor has returned. If registering throws, the
  // cursor is deleted here instead of leaking.
  auto cursor = std::make_unique<TDataCursor>(directory);
  const int32_t handle = session.AddDataCursor(*cursor);
  // Registered: the database owns it from here and frees it with itself.
  cursor.release();
  connection.BeginReply(0);
  connection.Reply().PackInt32(handle);
}

void OpenCursor(TServerThread& connection, TServerSession& session) {
  TFrameReader& request = connection.Request();
  TDataCursor& cursor = CursorAt(connection, session);
  // The read right is checked before the table name is even read, so a refused client changes
  // nothing on the cursor.
  session.CheckRight(cursor.DataDirectory(), drRead);
  const std::string tableName = request.String();
  const bool exclusive = request.Bool();
  const bool readOnly = request.Bool();
  // Refused before the setters below run, so the cursor keeps its earlier table name and modes.
  // The name travels in the error context.
  if (!IsPlainTableName(tableName)) {
    TErrorContext context;
    context.TableName = tableName;
    RaiseError(QORVAN_REMOTEINVREQUEST, context);
  }
  // Name and modes are set before the open, which takes none of them as arguments and has to find
  // them on the cursor.
  cursor.SetTableName(tableName);
  cursor.SetExclusive(exclusive);
  cursor.SetReadOnly(readOnly);
  cursor.OpenCursor(false, false);
  connection.BeginReply(0);
  // The definition goes out only when the table's client use count is 1. With a second use the
  // count is 2 and the reply starts directly with the cursor state, so whoever reads the reply
  // must know which form to expect.
  if (cursor.DataTable() != nullptr && cursor.DataTable()->ClientUseCount() == 1)
    PackTableDefinition(connection.Reply(), cursor, connection.ClientVersion());
  PackCursorState(connection.Reply(), cursor);
  connection.Reply().PackByte(cursor.IndexPos());
}

void FreeCursor(TServerThread& connection, TServerSession& session) {
  TDataCursor& cursor = CursorAt(connection, session);
  // A statement's result cursor belongs to the statement: it goes with request 820.
  if (session.IsStatementCursor(cursor))
    RaiseInvalidRequest();
  // The session must forget the cursor before the delete, while the reference is still valid;
  // otherwise its handle would lead to freed memory. After the delete nothing may touch the
  // cursor, which is why this reply carries no state.
  session.RemoveDataCursor(cursor);
  delete &cursor; // the database's cursor, unregistered from it by its destructor
  connection.BeginReply(0);
}

void SetToDataCursor(TServerThread& connection, TServerSession& session) {
  TFrameReader& request = connection.Request();
  TDataCursor& cursor = PositionedCursor(connection, session);
  TDataCursor& source = GetDataCursor(session, request.Int32());
  // The source always goes to where its client believes it stands.
  source.SetServerSynched(false);
  ApplyClientPosition(request, source);
  // Both cursors stand at their clients' positions by now. The request holds the target's handle
  // and position first, then the source's, and only the target's state is returned.
  cursor.SetToDataCursor(source);
  ReplyCursorState(connection, cursor);
}

void GetCurrentRecord(TServerThread& connection, TServerSession& session) {
  TFrameReader& request = connection.Request();
  TDataCursor& cursor = PositionedCursor(connection, session);
  const std::string_view peer = NextExact(request, cursor.RecordSize());
  const bool lockIt = request.Bool();
  // Only the client's hash counts (it tells whether the record changed since the client read it).
  std::vector<uint8_t> record(cursor.RecordSize(), 0);
  // The buffer works both ways: it carries the client's hash into GetCurrentRecord and the record
  // out of it. The peer bytes were taken at full record size, so the hash is read from within
  // them.
  PutRecordHash(record.data(), GetRecordHash(reinterpret_cast<const uint8_t*>(peer.data())));
  // The outcome is sent as a word ahead of the state and the record, so a nonzero result reaches
  // the client as data and not as a raised error.
  const uint16_t result = cursor.GetCurrentRecord(record.data(), lockIt);
  connection.BeginReply(0);
  connection.Reply().PackWord(result);
  PackCursorState(connection.Reply(), cursor);
  connection.Reply().Pack(record.data(), record.size());
}

void CloneCurrentRecord(TServerThread& connection, TServerSession& session) {
  TDataCursor& cursor = PositionedCursor(connection, session);
  std::vector<uint8_t> record(cursor.RecordSize(), 0);
  const uint16_t result = cursor.CloneCurrentRecord(record.data());
  connection.BeginReply(0);
  connection.Reply().PackWord(result);
  PackCursorState(connection.Reply(), cursor);
  connection.Reply().Pack(record.data(), record.size());
  // Goes last, because it works from the record that CloneCurrentRecord has just filled.
  PackBlobBuffers(connection.Reply(), cursor, record.data());
}

void ReadRecords(TServerThread& connection, TServerSession& session, bool forward) {
  TFrameReader& request = connection.Request();
  TDataCursor& cursor = PositionedCursor(connection, session);
  // Each entry carries a record and the state: the count is held to what one reply can carry.
  const size_t entryBytes = size_t{cursor.RecordSize()} + cursor.BookmarkSize() + 64;
  const int32_t count = NextCount(request, static_cast<int32_t>(MaxReplyBytes(session) / entryBytes));
  // After a batch the server stands on the last record read, while the client may still be at an
  // earlier one. Clearing the flag makes the next request go by the client's position. This comes
  // after PositionedCursor, so the position for this batch is already applied.
  if (count > 1)
    cursor.SetServerSynched(false);
  std::vector<uint8_t> record(cursor.RecordSize(), 0);
  connection.BeginReply(0);
  // The reply has no entry count. An entry with a nonzero result is still packed whole and then
  // ends the loop: if 10 are asked for and the fourth read fails, the client gets 4 entries and
  // sees the end in the last result word.
  for (int32_t read = 0; read < count; ++read) {
    const uint16_t result =
        forward ? cursor.GetNextRecord(record.data()) : cursor.GetPriorRecord(record.data());
    connection.Reply().PackWord(result);
    PackCursorState(connection.Reply(), cursor);
    connection.Reply().Pack(record.data(), record.size());
    if (result != 0)
      break;
  }
}

void SetToBookmark(TServerThread& connection, TServerSession& session) {
  TFrameReader& request = connection.Request();
  TDataCursor& cursor = CursorAt(connection, session);
  // The bookmark length is dictated by the cursor, so SetToBookmark gets a pointer to as many
  // bytes as it expects. A bookmark that is not found is no error: the reply says false and still
  // gives the state.
  const std::string_view bookmark = NextExact(request, cursor.BookmarkSize());
  const bool nearSet = request.Bool();
  const bool suppressChangeDetection = request.Bool();
  const bool found = cursor.SetToBookmark(reinterpret_cast<const uint8_t*>(bookmark.data()), nearSet,
                                          suppressChangeDetection);
  connection.BeginReply(0);
  connection.Reply().PackBool(found);
  PackCursorState(connection.Reply(), cursor);
}

// Found, the state and, when one was asked for (not empty), the record found.
void ReplyFound(TServerThread& connection, TDataCursor& cursor, bool found,
                const std::vector<uint8_t>& record) {
  connection.BeginReply(0);
  connection.Reply().PackBool(found);
  PackCursorState(connection.Reply(), cursor);
  // An empty vector stands for "no record asked for". A requested record is sent even when nothing
  // was found, so the reply's length depends on the request and not on the result.
  if (!record.empty())
    connection.Reply().Pack(record.data(), record.size());
}

void Find(TServerThread& connection, TServerSession& session) {
  TFrameReader& request = connection.Request();
  TDataCursor& cursor = PositionedCursor(connection, session);
  const std::vector<uint8_t> key = NextKey(request);
  const uint16_t fieldCount = NextKeyFieldCount(request, cursor);
  const bool softSeek = request.Bool();
  const uint16_t partialLength = request.Word();
  const bool returnRecord = request.Bool();
  // Left at length zero when no record is wanted; the cursor then gets null, and ReplyFound sends
  // no record.
  std::vector<uint8_t> record(returnRecord ? cursor.RecordSize() : 0, 0);
  const bool found = cursor.Find(true, key.data(), fieldCount, softSeek, partialLength,
                                 returnRecord ? record.data() : nullptr);
  ReplyFound(connection, cursor, found, record);
}

void Locate(TServerThread& connection, TServerSession& session) {
  TFrameReader& request = connection.Request();
  TDataCursor& cursor = PositionedCursor(connection, session);
  const uint16_t numberOfFields = request.Word();
  // The list always fills kMaxKeyFields slots of two bytes, whatever numberOfFields says, so the
  // whole block must be consumed to reach the values behind it.
  const std::string_view list = NextExact(request, kMaxKeyFields * 2);
  if (numberOfFields == 0 || numberOfFields > kMaxKeyFields)
    RaiseInvalidRequest();
  std::vector<uint16_t> fields(kMaxKeyFields, 0);
  for (int index = 0; index < kMaxKeyFields; ++index) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(list.data()) + index * 2;
    // Low byte first: the bytes 0x2C and 0x01 give 0x012C, which is 300. Slots past numberOfFields
    // are decoded but not checked, since the cursor is told how many count.
    fields[index] = static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
    if (index < numberOfFields && (fields[index] < 1 || fields[index] > cursor.FieldCount()))
      RaiseInvalidRequest();
  }
  std::vector<uint8_t> values(cursor.RecordSize(), 0);
  // The values are search values and not a version of an existing record, so no base record is
  // given.
  TakePeerRecord(cursor, NextExact(request, cursor.RecordSize()), values.data(), nullptr, false);
  const bool caseInsensitive = request.Bool();
  const uint16_t lastPartialLength = request.Word();
  const bool returnRecord = request.Bool();
  std::vector<uint8_t> record(returnRecord ? cursor.RecordSize() : 0, 0);
  const bool found = cursor.Locate(numberOfFields, fields, values.data(), caseInsensitive, lastPartialLength,
                                   returnRecord ? record.data() : nullptr);
  ReplyFound(connection, cursor, found, record);
}

void SetRange(TServerThread& connection, TServerSession& session) {
  TFrameReader& request = connection.Request();
  TDataCursor& cursor = PositionedCursor(connection, session);
  // Each key is followed by its own field count, so the two ends of the range may use different
  // numbers of fields. The four reads must stay separate statements, because argument evaluation
  // order is unspecified in C++.
  const std::vector<uint8_t> begin = NextKey(request);
  const uint16_t beginCount = NextKeyFieldCount(request, cursor);
  const std::vector<uint8_t> end = NextKey(request);
  const uint16_t endCount = NextKeyFieldCount(request, cursor);
  cursor.SetRange(true, begin.data(), beginCount, end.data(), endCount);
  ReplyCursorState(connection, cursor);
}

void TextIndexParams(TServerThread& connection, TServerSession& session) {
  TDataCursor& cursor = CursorAt(connection, session);
  connection.BeginReply(0);
  const std::vector<std::string>& words = cursor.TextStopWords();
  // The word count goes first, so the reader can tell where the stop words end and the two
  // character sets begin.
  connection.Reply().PackInt32(static_cast<int32_t>(words.size()));
  for (const std::string& word : words)
    connection.Reply().PackString(word);
  connection.Reply().PackString(CharSetToStr(cursor.TextSpaceChars()));
  connection.Reply().PackString(CharSetToStr(cursor.TextIncludeChars()));
}

} // namespace requests_cursor

void RegisterCursorRequests() {
  using namespace requests_cursor;
  RegisterMainRequestHandler(140, CreateCursor);
  RegisterMainRequestHandler(150, OpenCursor);
  RegisterMainRequestHandler(160, [](TServerThread& connection, TServerSession& session) {
    TDataCursor& cursor = CursorAt(connection, session);
    // Closing a statement's result cursor is refused for the same reason as freeing it. For other
    // cursors the handle stays registered, so the cursor can be opened again.
    if (session.IsStatementCursor(cursor))
      RaiseInvalidRequest();
    cursor.CloseCursor(true);
    connection.BeginReply(0);
  });
  RegisterMainRequestHandler(170, FreeCursor);
  RegisterMainRequestHandler(180, [](TServerThread& connection, TServerSession& session) {
    // The client's position is applied before the index changes, so the switch starts from the
    // record the client is on.
    TDataCursor& cursor = PositionedCursor(connection, session);
    cursor.SetIndexName(connection.Request().String());
    ReplyCursorState(connection, cursor);
  });
  RegisterMainRequestHandler(190, [](TServerThread& connection, TServerSession& session) {
    // The client's position is not in this request: the move does not depend on where the cursor
    // stood.
    TDataCursor& cursor = CursorAt(connection, session);
    cursor.SetToBegin();
    ReplyCursorState(connection, cursor);
  });
  RegisterMainRequestHandler(200, [](TServerThread& connection, TServerSession& session) {
    TDataCursor& cursor = CursorAt(connection, session);
    cursor.SetToEnd();
    ReplyCursorState(connection, cursor);
  });
  RegisterMainRequestHandler(210, [](TServerThread& connection, TServerSession& session) {
    TDataCursor& cursor = CursorAt(connection, session);
    cursor.SetToRecordNumber(connection.Request().Int32());
    ReplyCursorState(connection, cursor);
  });
  RegisterMainRequestHandler(220, SetToDataCursor);
  RegisterMainRequestHandler(230, GetCurrentRecord);
  RegisterMainRequestHandler(240, CloneCurrentRecord);
  // ReadRecords takes a direction besides the usual two parameters, so requests 250 and 260 wrap
  // it with true and false.
  RegisterMainRequestHandler(250, [](TServerThread& connection, TServerSession& session) {
    ReadRecords(connection, session, true);
  });
  RegisterMainRequestHandler(260, [](TServerThread& connection, TServerSession& session) {
    ReadRecords(connection, session, false);
  });
  RegisterMainRequestHandler(330, [](TServerThread& connection, TServerSession& session) {
    TDataCursor& cursor = PositionedCursor(connection, session);
    cursor.Refresh();
    ReplyCursorState(connection, cursor);
  });
  RegisterMainRequestHandler(340, SetToBookmark);
  RegisterMainRequestHandler(350, Find);
  RegisterMainRequestHandler(360, Locate);
  RegisterMainRequestHandler(370, SetRange);
  RegisterMainRequestHandler(380, [](TServerThread& connection, TServerSession& session) {
    TDataCursor& cursor = PositionedCursor(connection, session);
    cursor.ResetRange();
    ReplyCursorState(connection, cursor);
  });
  RegisterMainRequestHandler(710, TextIndexParams);
}

} // namespace qorvan::data_requests
