// One place installs the data request handlers; the value readers they share.

#include "engine/core/remote_frame.h"
#include "engine/index/shared_index_file.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/engine_error.h"
#include "engine/runtime/path_names.h"
#include "engine/server/admin_requests.h"
#include "engine/server/cursor_reply_block.h"
#include "engine/server/data_server.h"
#include "engine/server/server_connection.h"
#include "engine/server/server_requests.h"
#include "engine/server/server_session.h"
#include "engine/tables/data_cursor.h"

#include <mutex>

namespace qorvan {

// Installs the handlers of the data requests once per process, and holds the checks that those
// handlers share for sizes, counts, names and cursors. Later or concurrent calls return after the
// one installation is complete; if it throws, the next call tries again. The index file layer is
// installed before the handlers. The checks raise instead of returning a failure, so a handler
// goes on only with values that passed.
void RegisterDataRequestHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Tables served to clients have index files of the index layer.
    InstallSharedIndexFile();
    data_requests::RegisterDatabaseRequests();
    data_requests::RegisterBackupRequests();
    data_requests::RegisterCursorRequests();
    data_requests::RegisterRecordRequests();
    data_requests::RegisterRecordBlockRequests();
    data_requests::RegisterBlobRequests();
    data_requests::RegisterFilterRequests();
    data_requests::RegisterStatementRequests();
    data_requests::RegisterTableDefinitionRequests();
    data_requests::RegisterProcedureRequests();
    data_requests::RegisterTableFileRequests();
    RegisterUserPasswordRequest();
  });
}

namespace data_requests {

void RaiseInvalidRequest() {
  RaiseError(QORVAN_REMOTEINVREQUEST);
}

// The view does not own its bytes, so a handler that changes or keeps them makes a copy.
std::string_view NextExact(TFrameReader& request, size_t size) {
  std::string_view value = request.Next();
  if (value.size() != size)
    RaiseError(QORVAN_UNCOMPRESS);
  return value;
}

// The limit itself is accepted: with a limit of 512, counts 0 to 512 pass.
int32_t NextCount(TFrameReader& request, int32_t limit) {
  const int32_t count = request.Int32();
  if (count < 0 || count > limit)
    RaiseInvalidRequest();
  return count;
}

// Stops at the first name refused and puts it in the error; a count of 0 gives an empty list.
std::vector<std::string> NextTableNames(TFrameReader& request, int32_t count) {
  std::vector<std::string> names;
  for (int32_t index = 0; index < count; ++index) {
    names.push_back(request.String());
    if (!IsPlainTableName(names.back())) {
      TErrorContext context;
      context.TableName = names.back();
      RaiseError(QORVAN_REMOTEINVREQUEST, context);
    }
  }
  return names;
}

// Keeps 4096 bytes of the frame for the rest of the reply: a cap of 69632 gives 65536. Caps up to
// 8192 give 4096.
size_t MaxReplyBytes(TServerSession& session) {
  constexpr size_t kRoom = 4096;
  const size_t cap = session.Server().Limits().MaxFrameSize;
  return cap > 2 * kRoom ? cap - kRoom : kRoom;
}

TDataCursor& GetDataCursor(TServerSession& session, int32_t handle) {
  TDataCursor* cursor = session.FindDataCursor(handle);
  if (cursor == nullptr)
    RaiseInvalidRequest();
  return *cursor;
}

// Takes only the handle from the request; the caller reads on from there.
TDataCursor& CursorWithRight(TServerThread& connection, TServerSession& session, int32_t right) {
  TDataCursor& cursor = GetDataCursor(session, connection.Request().Int32());
  session.CheckRight(cursor.DataDirectory(), right);
  return cursor;
}

// A statement's cursor is refused before anything is set, so it keeps its table and modes.
void UseWholeTable(TServerSession& session, TDataCursor& cursor, const std::string& name) {
  if (session.IsStatementCursor(cursor))
    RaiseInvalidRequest();
  cursor.SetTableName(name);
  cursor.SetExclusive(true);
  cursor.SetReadOnly(false);
}

void ReplyCursorState(TServerThread& connection, TDataCursor& cursor) {
  connection.BeginReply(0);
  PackCursorState(connection.Reply(), cursor);
}

} // namespace data_requests
} // namespace qorvan
