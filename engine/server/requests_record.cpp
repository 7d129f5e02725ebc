// Record changes, locks, flushes, the data header and the table size through a session's cursor.
// A record the client sends is taken field by field (cursor_reply_block.h): its header and any BLOB
// chain it names are never the peer's.

#include "engine/core/remote_frame.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/engine_error.h"
#include "engine/runtime/path_names.h"
#include "engine/server/cursor_reply_block.h"
#include "engine/server/server_connection.h"
#include "engine/server/server_requests.h"
#include "engine/server/server_session.h"
#include "engine/sql/query_types.h"
#include "engine/storage/data_file_format.h"
#include "engine/tables/data_cursor.h"

#include <vector>

namespace qorvan::data_requests {

namespace requests_record {

// Serves the requests that change, lock, flush or describe the table behind a session's cursor. A
// handler reads the cursor's handle first and then the request's other values in the order the
// client packed them, since a read moves the request on to its next value. The cursor does its
// work before BeginReply, so an exception leaves the handler before a success reply is begun.
// Record changes and the table lock answer with the cursor's state, the other requests with an
// empty reply or their own result.
constexpr int32_t kWriteRights = (1 << drInsert) | (1 << drUpdate) | (1 << drDelete);

// Takes the next value of the request as the handle, so a handler calls it once and before its
// other reads; a second call would take the value after it for a handle. A handle that names no
// cursor raises an invalid request.
TDataCursor& CursorAt(TServerThread& connection, TServerSession& session) {
  return GetDataCursor(session, connection.Request().Int32());
}

void ReplyState(TServerThread& connection, TDataCursor& cursor) {
  connection.BeginReply(0);
  PackCursorState(connection.Reply(), cursor);
}

// 270 and 280: the right first, then position, record, flags and the BLOB changes.
void ChangeRecord(TServerThread& connection, TServerSession& session, bool append) {
  TFrameReader& request = connection.Request();
  TDataCursor& cursor = CursorAt(connection, session);
  // Checked before the client's position is applied, so a refused change leaves the cursor where
  // it was.
  session.CheckRight(cursor.DataDirectory(), append ? drInsert : drUpdate);
  ApplyClientPosition(request, cursor);
  const std::string_view peer = NextExact(request, cursor.RecordSize());
  // The cursor gets this buffer, not the client's bytes. TakePeerRecord fills it and is also given
  // the current record for an update, but null for an append, which has no stored record behind
  // it.
  std::vector<uint8_t> record(cursor.RecordSize(), 0);
  TakePeerRecord(cursor, peer, record.data(), append ? nullptr : cursor.CurrentRecord(), false);
  // An append request carries no unlock flag. Reading one anyway would take the refresh flag in
  // its place and shift the values after it by one.
  const bool unlockIt = append ? false : request.Bool();
  const bool refreshFilter = request.Bool();
  // The BLOB changes come last in the request and need the record buffer already filled, so this
  // stands after TakePeerRecord and before the cursor stores the record.
  UnpackBlobBuffers(request, cursor, record.data());
  if (append)
    cursor.AppendRecord(record.data(), {.RefreshFilter = refreshFilter});
  else
    cursor.ModifyRecord(record.data(), {.UnlockIt = unlockIt, .RefreshFilter = refreshFilter});
  ReplyState(connection, cursor);
}

void DeleteRecord(TServerThread& connection, TServerSession& session) {
  TFrameReader& request = connection.Request();
  TDataCursor& cursor = CursorAt(connection, session);
  session.CheckRight(cursor.DataDirectory(), drDelete);
  // Must come before CurrentRecord is used below, so that the stored record is the one at the
  // client's position.
  ApplyClientPosition(request, cursor);
  const std::string_view peer = NextExact(request, cursor.RecordSize());
  const bool refreshFilter = request.Bool();
  // The stored record with the client's hash, which says whether it changed since the client read it.
  std::vector<uint8_t> record(cursor.RecordSize(), 0);
  TakePeerRecord(cursor, peer, record.data(), cursor.CurrentRecord(), true);
  cursor.DeleteRecord(record.data(), refreshFilter);
  ReplyState(connection, cursor);
}

// The dr constants are bit positions: the mask shifts by them, while CheckRight takes the position
// itself. With only the drDelete bit set in ServerRights the mask test is already nonzero and no
// further check is made; with none of the three bits set, CheckRight decides on drUpdate.
void LockTable(TServerThread& connection, TServerSession& session) {
  TDataCursor& cursor = CursorAt(connection, session);
  // Locking a table is a step towards changing it.
  if ((cursor.DataDirectory().ServerRights & kWriteRights) == 0)
    session.CheckRight(cursor.DataDirectory(), drUpdate);
  cursor.LockTable();
  ReplyState(connection, cursor);
}

void GetDataHeader(TServerThread& connection, TServerSession& session) {
  TFrameReader& request = connection.Request();
  TDataCursor& cursor = CursorAt(connection, session);
  const std::string tableName = request.String();
  // The name is checked even when the cursor is open and will not use it; a refused name goes back
  // in the error's context.
  if (!IsPlainTableName(tableName)) {
    TErrorContext context;
    context.TableName = tableName;
    RaiseError(QORVAN_REMOTEINVREQUEST, context);
  }
  // An open cursor keeps its own table; the name sent is used only for a closed one.
  if (!cursor.IsOpen())
    cursor.SetTableName(tableName);
  std::string password;
  const TDataHeader header = cursor.GetDataHeader(password);
  // The whole 512-byte block is sent, so it starts zeroed and bytes the encoder leaves alone go
  // out as 0.
  std::vector<uint8_t> bytes(512, 0);
  EncodeDataHeader(header, bytes.data());
  connection.BeginReply(0);
  connection.Reply().Pack(bytes.data(), bytes.size());
  connection.Reply().PackString(password);
}

} // namespace requests_record

void RegisterRecordRequests() {
  using namespace requests_record;
  RegisterMainRequestHandler(270, [](TServerThread& connection, TServerSession& session) {
    ChangeRecord(connection, session, true);
  });
  RegisterMainRequestHandler(280, [](TServerThread& connection, TServerSession& session) {
    ChangeRecord(connection, session, false);
  });
  RegisterMainRequestHandler(290, DeleteRecord);
  RegisterMainRequestHandler(300, [](TServerThread& connection, TServerSession& session) {
    CursorAt(connection, session).CancelRecord();
    connection.BeginReply(0);
  });
  // The five flags are read in separate statements because their order in the request is fixed; as
  // arguments of one call their order of evaluation would be unspecified.
  RegisterMainRequestHandler(310, [](TServerThread& connection, TServerSession& session) {
    TFrameReader& request = connection.Request();
    TDataCursor& cursor = CursorAt(connection, session);
    TCursorFlushOptions options;
    options.ForceFlush = request.Bool();
    options.AdjustBuffers = request.Bool();
    options.ForceHeaders.Data = request.Bool();
    options.ForceHeaders.Index = request.Bool();
    options.ForceHeaders.Blob = request.Bool();
    cursor.FlushBuffers(options);
    connection.BeginReply(0);
  });
  RegisterMainRequestHandler(320, [](TServerThread& connection, TServerSession& session) {
    CursorAt(connection, session).FlushOSBuffers();
    connection.BeginReply(0);
  });
  RegisterMainRequestHandler(390, LockTable);
  RegisterMainRequestHandler(400, [](TServerThread& connection, TServerSession& session) {
    CursorAt(connection, session).UnlockTable();
    connection.BeginReply(0);
  });
  // The position precedes the record number in the request, so it has to be applied, and thereby
  // read, first.
  RegisterMainRequestHandler(410, [](TServerThread& connection, TServerSession& session) {
    TDataCursor& cursor = CursorAt(connection, session);
    ApplyClientPosition(connection.Request(), cursor);
    cursor.UnlockRecord(connection.Request().Int32(), false);
    connection.BeginReply(0);
  });
  // A semaphore that could not be locked is an ordinary reply holding false, not an error; 430
  // answers in the same way.
  RegisterMainRequestHandler(420, [](TServerThread& connection, TServerSession& session) {
    TDataCursor& cursor = CursorAt(connection, session);
    const bool locked = cursor.LockSemaphore(connection.Request().Int32());
    connection.BeginReply(0);
    connection.Reply().PackBool(locked);
  });
  RegisterMainRequestHandler(430, [](TServerThread& connection, TServerSession& session) {
    TDataCursor& cursor = CursorAt(connection, session);
    const bool unlocked = cursor.UnlockSemaphore(connection.Request().Int32());
    connection.BeginReply(0);
    connection.Reply().PackBool(unlocked);
  });
  RegisterMainRequestHandler(440, GetDataHeader);
  RegisterMainRequestHandler(451, [](TServerThread& connection, TServerSession& session) {
    TDataCursor& cursor = CursorAt(connection, session);
    connection.BeginReply(0);
    connection.Reply().PackInt64(cursor.TableSize());
  });
}

} // namespace qorvan::data_requests
