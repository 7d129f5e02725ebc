// Administration requests on the server itself: 1070 and 1080 read the host's log back, 1090 and 1100
// its name and description, 1110 and 1120 start and stop the main listener (the administration
// listener stays), 1130 the main listener's up time, 1140 the memory figure, 1150 to 1180 the
// listeners' ports and addresses, 1240 and 1250 the server's clocks.

#include "engine/core/server_event_hooks.h"
#include "engine/runtime/clock.h"
#include "engine/server/admin_requests.h"
#include "engine/server/data_server.h"
#include "engine/server/server_connection.h"
#include "engine/server/server_session.h"

namespace qorvan {
namespace admin_request {

namespace {

void GetLogCount(TAdminThread& connection, TAdminSession&) {
  int32_t count = connection.Server().GetLogCount();
  connection.BeginReply(0);
  connection.Reply().PackInt32(count);
}

// The record number is handed on as it came; this handler does no range check of its own.
void GetLogRecord(TAdminThread& connection, TAdminSession&) {
  int32_t number = connection.Request().Int32();
  // ToBytes gives an array by value, so the bytes stay valid after the temporary record is gone.
  // The reply always carries exactly log_record::kSize bytes.
  std::array<uint8_t, log_record::kSize> bytes = connection.Server().GetLogRecord(number).ToBytes();
  connection.BeginReply(0);
  connection.Reply().Pack(bytes.data(), bytes.size());
}

void GetServerName(TAdminThread& connection, TAdminSession&) {
  connection.BeginReply(0);
  connection.Reply().PackString(connection.Server().Name());
}

void GetServerDescription(TAdminThread& connection, TAdminSession&) {
  connection.BeginReply(0);
  connection.Reply().PackString(connection.Server().Description());
}

// The reply begins after StartMainServer returns, so an error raised while starting reaches the
// client instead of result 0.
void StartServer(TAdminThread& connection, TAdminSession&) {
  connection.Server().StartMainServer();
  connection.BeginReply(0);
}

// The answer can still be sent after the stop because this connection belongs to the
// administration listener.
void StopServer(TAdminThread& connection, TAdminSession&) {
  connection.Server().StopMainServer();
  connection.BeginReply(0);
}

// The up time travels as a 64-bit count of seconds, unlike the log count and the ports, which are
// 32-bit.
void GetUpTime(TAdminThread& connection, TAdminSession&) {
  int64_t seconds = connection.Server().GetUpTime();
  connection.BeginReply(0);
  connection.Reply().PackInt64(seconds);
}

// The figure is packed as a double, so a client must not read it as an integer.
void GetMemoryUsage(TAdminThread& connection, TAdminSession&) {
  connection.BeginReply(0);
  connection.Reply().PackDouble(connection.Server().GetMemoryUsage());
}

void GetMainPort(TAdminThread& connection, TAdminSession&) {
  connection.BeginReply(0);
  connection.Reply().PackInt32(connection.Server().MainPort());
}

void GetAdminPort(TAdminThread& connection, TAdminSession&) {
  connection.BeginReply(0);
  connection.Reply().PackInt32(connection.Server().AdminPort());
}

void GetMainAddress(TAdminThread& connection, TAdminSession&) {
  connection.BeginReply(0);
  connection.Reply().PackString(connection.Server().MainAddress());
}

void GetAdminAddress(TAdminThread& connection, TAdminSession&) {
  connection.BeginReply(0);
  connection.Reply().PackString(connection.Server().AdminAddress());
}

// Local time comes from the runtime clock directly, while the UTC request below asks the server
// object. Both travel as doubles.
void GetDateTime(TAdminThread& connection, TAdminSession&) {
  connection.BeginReply(0);
  connection.Reply().PackDouble(CurrentLocalDateTime());
}

void GetUTCDateTime(TAdminThread& connection, TAdminSession&) {
  connection.BeginReply(0);
  connection.Reply().PackDouble(connection.Server().GetUTCDateTime());
}

} // namespace

// The codes run in steps of ten, but 1190 to 1230 are missing here because AddSessionRequests
// fills them in the same table. A code used twice would keep only the handler assigned last.
void AddStateRequests(TAdminRequestTable& table) {
  table[1070] = GetLogCount;
  table[1080] = GetLogRecord;
  table[1090] = GetServerName;
  table[1100] = GetServerDescription;
  table[1110] = StartServer;
  table[1120] = StopServer;
  table[1130] = GetUpTime;
  table[1140] = GetMemoryUsage;
  table[1150] = GetMainPort;
  table[1160] = GetAdminPort;
  table[1170] = GetMainAddress;
  table[1180] = GetAdminAddress;
  table[1240] = GetDateTime;
  table[1250] = GetUTCDateTime;
}

} // namespace admin_request
} // namespace qorvan
