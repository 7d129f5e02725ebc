// Administration requests on the main listener's sessions: 1190 and 1200 count them (all, and those
// with a connection), 1210 describes the n-th one (from 1), 1220 drops a session's connection and
// 1230 ends a session. An unknown number or handle is a false flag, not an error; administration
// sessions are never reached through these.

#include "engine/server/admin_requests.h"
#include "engine/server/data_server.h"
#include "engine/server/server_connection.h"
#include "engine/server/server_session.h"

namespace qorvan {
namespace admin_request {

namespace {

void GetSessionCount(TAdminThread& connection, TAdminSession&) {
  int32_t count = connection.Server().GetServerSessionCount();
  connection.BeginReply(0);
  connection.Reply().PackInt32(count);
}

void GetConnectedSessionCount(TAdminThread& connection, TAdminSession&) {
  int32_t count = connection.Server().GetConnectedServerSessionCount();
  connection.BeginReply(0);
  connection.Reply().PackInt32(count);
}

void GetSessionInfo(TAdminThread& connection, TAdminSession&) {
  int32_t number = connection.Request().Int32();
  TServerSessionInfo info;
  bool found = connection.Server().GetServerSessionInfo(number, info);
  connection.BeginReply(0);
  TFrameBuilder& reply = connection.Reply();
  reply.PackBool(found);
  if (!found)
    return;
  reply.PackInt32(info.SessionID);
  reply.PackDouble(info.CreatedOn);
  reply.PackDouble(info.LastConnectedOn);
  reply.PackString(info.UserName);
  reply.PackString(info.UserAddress);
  reply.PackBool(info.IsEncryptedSession);
  reply.PackString(info.LastUserAddress);
}

void DisconnectSession(TAdminThread& connection, TAdminSession&) {
  int32_t handle = connection.Request().Int32();
  bool done = connection.Server().DisconnectSession(handle, false);
  connection.BeginReply(0);
  connection.Reply().PackBool(done);
}

void RemoveSession(TAdminThread& connection, TAdminSession&) {
  int32_t handle = connection.Request().Int32();
  bool done = connection.Server().RemoveSession(handle, false);
  connection.BeginReply(0);
  connection.Reply().PackBool(done);
}

} // namespace

void AddSessionRequests(TAdminRequestTable& table) {
  table[1190] = GetSessionCount;
  table[1200] = GetConnectedSessionCount;
  table[1210] = GetSessionInfo;
  table[1220] = DisconnectSession;
  table[1230] = RemoveSession;
}

} // namespace admin_request
} // namespace qorvan
