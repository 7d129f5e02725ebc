// Filters of a session's cursor: an expression filter arrives as a packed tree (720), a callback filter
// (730) asks the client about each record it tests (callback 1); drop, activate and deactivate (740 to
// 760) work at the client's position and reply the cursor's state.

#include "engine/core/remote_frame.h"
#include "engine/expr/packed_exp_tokens.h"
#include "engine/server/cursor_reply_block.h"
#include "engine/server/received_filter_tree.h"
#include "engine/server/server_connection.h"
#include "engine/server/server_requests.h"
#include "engine/server/server_session.h"
#include "engine/tables/data_cursor.h"
#include "engine/tables/filter.h"

#include <memory>
#include <span>

namespace qorvan::data_requests {

namespace requests_filter {

// Clients before 4.11 send one more value before CalculateCosts; 4.06 added the activation's time.
constexpr int64_t kVersionNoSpareFilterValue = 41100;
constexpr int64_t kVersionFilterExecutionTime = 40600;

void SkipOldSpareValue(TServerThread& connection) {
  if (connection.ClientVersion() < kVersionNoSpareFilterValue)
    connection.Request().Skip();
}

void AddExpressionFilter(TServerThread& connection, TServerSession& session) {
  TFrameReader& request = connection.Request();
  TDataCursor& cursor = GetDataCursor(session, request.Int32());
  const int32_t treeSize = request.Int32();
  if (treeSize < 0)
    RaiseInvalidRequest();
  const std::string_view packed = NextExact(request, static_cast<size_t>(treeSize));
  std::unique_ptr<TExpToken> tree =
      ReadReceivedFilterTree(std::span(reinterpret_cast<const uint8_t*>(packed.data()), packed.size()),
                             connection.ClientVersion(), cursor);
  // The filter always owns the tree it was sent: nothing else on the server could free it.
  request.Bool(); // FreeTokens
  const bool useExisting = request.Bool();
  SkipOldSpareValue(connection);
  const bool calculateCosts = request.Bool();
  const int32_t handle = cursor.AddFilter(nullptr, std::move(tree),
                                          {.UseExisting = useExisting, .CalculateCosts = calculateCosts});
  const TFilter* filter = handle != 0 ? cursor.FilterOrNull(handle) : nullptr;
  connection.BeginReply(0);
  connection.Reply().PackInt32(handle);
  connection.Reply().PackByte(filter ? static_cast<uint8_t>(filter->OptimizeLevel) : 0);
}

void AddCallbackFilter(TServerThread& connection, TServerSession& session) {
  TFrameReader& request = connection.Request();
  const int32_t cursorHandle = request.Int32();
  TDataCursor& cursor = GetDataCursor(session, cursorHandle);
  const bool useExisting = request.Bool();
  SkipOldSpareValue(connection);
  const bool calculateCosts = request.Bool();
  // The question goes to whichever connection serves the session when a record is tested (a
  // reconnect brings a new one); with none, the record is rejected.
  TServerSession* owner = &session;
  pFilterFunction ask = [owner, cursorHandle](TClientData*, TDataCursor&, uint16_t recordSize,
                                              const uint8_t* record, int32_t recordNumber) {
    std::shared_ptr<TBaseThread> serving = owner->Connection();
    return serving && serving->AskClientFilter(cursorHandle, record, recordSize, recordNumber);
  };
  const int32_t handle = cursor.AddFilter(nullptr, "", nullptr, false, std::move(ask),
                                          {.UseExisting = useExisting, .CalculateCosts = calculateCosts});
  connection.BeginReply(0);
  connection.Reply().PackInt32(handle);
}

// The cursor at the client's position and the filter handle that follows it.
TDataCursor& PositionedFilterCursor(TServerThread& connection, TServerSession& session, int32_t& handle) {
  TFrameReader& request = connection.Request();
  TDataCursor& cursor = GetDataCursor(session, request.Int32());
  ApplyClientPosition(request, cursor);
  handle = request.Int32();
  return cursor;
}

} // namespace requests_filter

void RegisterFilterRequests() {
  using namespace requests_filter;
  RegisterMainRequestHandler(720, AddExpressionFilter);
  RegisterMainRequestHandler(730, AddCallbackFilter);
  RegisterMainRequestHandler(740, [](TServerThread& connection, TServerSession& session) {
    int32_t handle = 0;
    TDataCursor& cursor = PositionedFilterCursor(connection, session, handle);
    cursor.DropFilter(handle, false);
    ReplyCursorState(connection, cursor);
  });
  RegisterMainRequestHandler(750, [](TServerThread& connection, TServerSession& session) {
    int32_t handle = 0;
    TDataCursor& cursor = PositionedFilterCursor(connection, session, handle);
    cursor.ActivateFilter(handle);
    connection.BeginReply(0);
    if (connection.ClientVersion() >= kVersionFilterExecutionTime)
      connection.Reply().PackDouble(cursor.FilterExecutionTime());
    PackCursorState(connection.Reply(), cursor);
  });
  RegisterMainRequestHandler(760, [](TServerThread& connection, TServerSession& session) {
    int32_t handle = 0;
    TDataCursor& cursor = PositionedFilterCursor(connection, session, handle);
    cursor.DeactivateFilter(handle);
    ReplyCursorState(connection, cursor);
  });
}

} // namespace qorvan::data_requests
