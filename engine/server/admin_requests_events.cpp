// Administration requests on scheduled events: 1000 list, 1010 add, 1020 modify, 1030 delete, 1040
// get. An event's settings travel in one fixed order: description, run type, start and end date,
// start and end time, interval, the seven weekday flags, day of month, day of week, the twelve month
// flags; 1040 adds the last run.

#include "engine/core/remote_admin_values.h"
#include "engine/server/admin_requests.h"
#include "engine/server/data_server.h"
#include "engine/server/server_administration.h"
#include "engine/server/server_connection.h"
#include "engine/server/server_session.h"

namespace qorvan {
namespace admin_request {

namespace {

TConfigEventValues ReadEvent(TFrameReader& request) {
  TConfigEventValues values;
  ReadEventValues(request, values);
  return values;
}

void GetEventNames(TAdminThread& connection, TAdminSession&) {
  std::vector<std::string> events = connection.Server().Configuration().GetEventList();
  connection.BeginReply(0);
  PackTextList(connection.Reply(), events);
}

void AddEvent(TAdminThread& connection, TAdminSession&) {
  TServerAdministration administration(connection.Server());
  std::string event = connection.Request().String();
  administration.CheckEventName(event);
  administration.AddEvent(event, ReadEvent(connection.Request()));
  connection.BeginReply(0);
}

void ModifyEvent(TAdminThread& connection, TAdminSession&) {
  std::string event = connection.Request().String();
  TServerAdministration(connection.Server()).ModifyEvent(event, ReadEvent(connection.Request()));
  connection.BeginReply(0);
}

void DeleteEvent(TAdminThread& connection, TAdminSession&) {
  std::string event = connection.Request().String();
  TServerAdministration(connection.Server()).DeleteEvent(event);
  connection.BeginReply(0);
}

void GetEvent(TAdminThread& connection, TAdminSession&) {
  std::string event = connection.Request().String();
  TConfigEventState state;
  TServerAdministration(connection.Server()).GetEvent(event, state);
  connection.BeginReply(0);
  TFrameBuilder& reply = connection.Reply();
  PackEventValues(reply, state.Values);
  reply.PackDouble(state.LastRun);
}

} // namespace

void AddEventRequests(TAdminRequestTable& table) {
  table[1000] = GetEventNames;
  table[1010] = AddEvent;
  table[1020] = ModifyEvent;
  table[1030] = DeleteEvent;
  table[1040] = GetEvent;
}

} // namespace admin_request
} // namespace qorvan
