// Remote administration of scheduled events, server settings, the log, the listeners, server sessions
// and clocks (1000 to 1250).

#include "engine/core/remote_administration.h"

#include "engine/core/remote_admin_values.h"
#include "engine/core/remote_administration_call.h"
#include "engine/core/remote_text_lists.h"

#include <cstring>

namespace qorvan {

namespace {

using namespace admin_request_code;

// Adding and modifying send the same body, the name first and then the settings, and differ only
// in the request code. The request is sent with readOnly false because it changes the server.
void SendEvent(TDataSession& session, uint16_t code, const std::string& name,
               const TRemoteEventValues& values) {
  CallRemoteAdministration(
      session, code, false,
      [&](TFrameBuilder& body) {
        body.PackString(name);
        PackEventValues(body, values);
      },
      NoReply);
}

// A request without values whose reply is one value read by `read`.
template <typename T, typename Read>
T Ask(TDataSession& session, uint16_t code, Read read, bool readOnly = true) {
  // Value-initialised because the read lambda does not run on a local session: Ask<int32_t> then
  // returns 0 and Ask<std::string> an empty text.
  T result{};
  CallRemoteAdministration(session, code, readOnly, NoValues,
                           [&](TFrameReader& reply) { result = read(reply); });
  return result;
}

int32_t AskInt32(TDataSession& session, uint16_t code) {
  return Ask<int32_t>(session, code, [](TFrameReader& reply) { return reply.Int32(); });
}

std::string AskText(TDataSession& session, uint16_t code) {
  return Ask<std::string>(session, code, [](TFrameReader& reply) { return reply.String(); });
}

// The reply carries a plain double, which is passed on without any shift to the client's clock or
// time zone.
TDateTime AskDateTime(TDataSession& session, uint16_t code) {
  return Ask<TDateTime>(session, code, [](TFrameReader& reply) { return reply.Double(); });
}

// Returns the server's yes or no for one session ID. A local session also gives false, as done
// keeps its first value, so the caller cannot tell the two apart by the result.
bool SessionRequest(TDataSession& session, uint16_t code, int32_t sessionID) {
  bool done = false;
  CallRemoteAdministration(
      session, code, false, [&](TFrameBuilder& body) { body.PackInt32(sessionID); },
      [&](TFrameReader& reply) { done = reply.Bool(); });
  return done;
}

} // namespace

void GetRemoteEventNames(TDataSession& session, std::vector<std::string>& list) {
  // Cleared before the call, because CallRemoteAdministration returns at once on a local session
  // and the caller's old names would otherwise stay in the list.
  list.clear();
  CallRemoteAdministration(session, kGetEventNames, true, NoValues,
                           [&](TFrameReader& reply) { ReadTextList(reply, list); });
}

void AddRemoteEvent(TDataSession& session, const std::string& name, const TRemoteEventValues& values) {
  SendEvent(session, kAddEvent, name, values);
}

void ModifyRemoteEvent(TDataSession& session, const std::string& name, const TRemoteEventValues& values) {
  SendEvent(session, kModifyEvent, name, values);
}

void DeleteRemoteEvent(TDataSession& session, const std::string& name) {
  CallRemoteAdministration(
      session, kDeleteEvent, false, [&](TFrameBuilder& body) { body.PackString(name); }, NoReply);
}

void GetRemoteEvent(TDataSession& session, const std::string& name, TRemoteEventValues& values,
                    TDateTime& lastRun) {
  // On a local session neither lambda runs, so values and lastRun keep whatever the caller had in
  // them.
  CallRemoteAdministration(
      session, kGetEvent, true, [&](TFrameBuilder& body) { body.PackString(name); },
      [&](TFrameReader& reply) {
        ReadEventValues(reply, values);
        // The last run follows the settings in the reply, so it can be read only after
        // ReadEventValues has consumed them. It stays outside TRemoteEventValues because SendEvent
        // does not send it.
        lastRun = reply.Double();
      });
}

void ModifyRemoteConfig(TDataSession& session, const TRemoteConfigValues& values) {
  // The settings go as one whole. To change a single field, a caller fills the others too, for
  // example from GetRemoteConfig.
  CallRemoteAdministration(
      session, kModifyConfig, false, [&](TFrameBuilder& body) { PackConfigValues(body, values); }, NoReply);
}

void GetRemoteConfig(TDataSession& session, TRemoteConfigValues& values) {
  // Nothing is cleared here, unlike in GetRemoteEventNames, so a struct used for two calls ends up
  // with the addresses of both.
  CallRemoteAdministration(session, kGetConfig, true, NoValues,
                           [&](TFrameReader& reply) { ReadConfigValues(reply, values); });
}

int32_t GetRemoteLogCount(TDataSession& session) {
  return AskInt32(session, kGetLogCount);
}

TDataLogRecord GetRemoteLogRecord(TDataSession& session, int32_t number) {
  // Starts as zeros, so a local session, or a record shorter than log_record::kSize, still gives
  // FromBytes a full and defined buffer.
  std::array<uint8_t, log_record::kSize> bytes{};
  CallRemoteAdministration(
      session, kGetLogRecord, true, [&](TFrameBuilder& body) { body.PackInt32(number); },
      [&](TFrameReader& reply) {
        std::string_view record = reply.Next();
        // The smaller of the two sizes is copied: a longer record is cut at the end of the buffer,
        // and a shorter one leaves zeros behind it.
        std::memcpy(bytes.data(), record.data(), std::min(record.size(), bytes.size()));
      });
  return TDataLogRecord::FromBytes(bytes);
}

std::string GetRemoteServerName(TDataSession& session) {
  return AskText(session, kGetServerName);
}

std::string GetRemoteServerDescription(TDataSession& session) {
  return AskText(session, kGetServerDescription);
}

void StartRemoteServer(TDataSession& session) {
  // Neither side carries values, so a return without an exception is the only sign of success.
  CallRemoteAdministration(session, kStartServer, false, NoValues, NoReply);
}

void StopRemoteServer(TDataSession& session) {
  CallRemoteAdministration(session, kStopServer, false, NoValues, NoReply);
}

int64_t GetRemoteUpTime(TDataSession& session) {
  return Ask<int64_t>(session, kGetUpTime, [](TFrameReader& reply) { return reply.Int64(); });
}

double GetRemoteMemoryUsage(TDataSession& session) {
  return Ask<double>(session, kGetMemoryUsage, [](TFrameReader& reply) { return reply.Double(); });
}

int32_t GetRemoteMainPort(TDataSession& session) {
  return AskInt32(session, kGetMainPort);
}

int32_t GetRemoteAdminPort(TDataSession& session) {
  return AskInt32(session, kGetAdminPort);
}

std::string GetRemoteMainAddress(TDataSession& session) {
  return AskText(session, kGetMainAddress);
}

std::string GetRemoteAdminAddress(TDataSession& session) {
  return AskText(session, kGetAdminAddress);
}

int32_t GetRemoteMainThreadCacheSize(TDataSession& session) {
  return AskInt32(session, kGetMainThreadCacheSize);
}

int32_t GetRemoteAdminThreadCacheSize(TDataSession& session) {
  return AskInt32(session, kGetAdminThreadCacheSize);
}

int32_t GetRemoteSessionCount(TDataSession& session) {
  return AskInt32(session, kGetSessionCount);
}

int32_t GetRemoteConnectedSessionCount(TDataSession& session) {
  return AskInt32(session, kGetConnectedSessionCount);
}

bool GetRemoteSessionInfo(TDataSession& session, int32_t sessionNum, TServerSessionInfo& info) {
  bool found = false;
  CallRemoteAdministration(
      session, kGetSessionInfo, true, [&](TFrameBuilder& body) { body.PackInt32(sessionNum); },
      [&](TFrameReader& reply) {
        // The reply opens with a flag, and the fields are read only when it is true. Reading on
        // after false would ask for values that are not expected there.
        found = reply.Bool();
        if (!found)
          return;
        // The fields go into a local record first. If a read throws halfway, info still holds its
        // old content and not a mixture of two sessions.
        TServerSessionInfo read;
        read.SessionID = reply.Int32();
        read.CreatedOn = reply.Double();
        read.LastConnectedOn = reply.Double();
        read.UserName = reply.String();
        read.UserAddress = reply.String();
        read.IsEncryptedSession = reply.Bool();
        read.LastUserAddress = reply.String();
        info = std::move(read);
      });
  return found;
}

// Takes a session's ID, as found in TServerSessionInfo::SessionID, and not the position that
// GetRemoteSessionInfo counts by.
bool DisconnectRemoteSession(TDataSession& session, int32_t sessionID) {
  return SessionRequest(session, kDisconnectSession, sessionID);
}

bool RemoveRemoteSession(TDataSession& session, int32_t sessionID) {
  return SessionRequest(session, kRemoveSession, sessionID);
}

TDateTime GetRemoteDateTime(TDataSession& session) {
  return AskDateTime(session, kGetDateTime);
}

TDateTime GetRemoteUTCDateTime(TDataSession& session) {
  return AskDateTime(session, kGetUTCDateTime);
}

} // namespace qorvan
