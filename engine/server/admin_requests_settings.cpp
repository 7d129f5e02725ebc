// Administration requests on the server settings: 1050 replaces them, 1060 reads them. Both carry,
// in order: deny logins, maximum connections, time-out, dead-session interval, dead-session expiry,
// maximum dead sessions, temporary folder, admitted and blocked address patterns.

#include "engine/core/remote_admin_values.h"
#include "engine/server/admin_requests.h"
#include "engine/server/data_server.h"
#include "engine/server/server_administration.h"
#include "engine/server/server_connection.h"
#include "engine/server/server_session.h"

#include <utility>

namespace qorvan {
namespace admin_request {

namespace {

void ModifyConfig(TAdminThread& connection, TAdminSession&) {
  TServerConfigValues values;
  ReadConfigValues(connection.Request(), values);
  TServerAdministration(connection.Server()).ModifyServerConfig(std::move(values));
  connection.BeginReply(0);
}

void GetConfig(TAdminThread& connection, TAdminSession&) {
  TServerConfigValues values = connection.Server().Configuration().GetServer();
  connection.BeginReply(0);
  PackConfigValues(connection.Reply(), values);
}

} // namespace

void AddSettingRequests(TAdminRequestTable& table) {
  table[1050] = ModifyConfig;
  table[1060] = GetConfig;
}

} // namespace admin_request
} // namespace qorvan
