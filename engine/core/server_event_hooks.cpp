/*
 * Connects the server to its host through optional hooks, and converts log records to and from a
 * fixed-size byte form. Each TServerEventHooks method fetches its hook into a local variable and
 * calls it only if it is set and the engine runs as a server. Otherwise the call does nothing, and
 * methods with a result return its default value. ToBytes and FromBytes use the same offsets from
 * log_record, so a change to one must be made in the other.
 */
#include "engine/core/server_event_hooks.h"

#include "engine/core/data_engine.h"
#include "engine/runtime/coding.h"

#include <algorithm>
#include <cstring>

namespace qorvan {

namespace {

// One byte of the field holds the length, so a 256-byte field keeps 255 characters and a text of
// 300 is cut to 255. The field size must not exceed 256, or the length would not fit its byte.
void PutShortText(uint8_t* field, size_t fieldSize, const std::string& text) {
  size_t length = std::min(text.size(), fieldSize - 1);
  field[0] = static_cast<uint8_t>(length);
  std::memcpy(field + 1, text.data(), length);
}

// The stored length is capped by the field, so a length byte of 200 in a field of 51 bytes yields
// 50 characters and does not read into the next field.
std::string GetShortText(const uint8_t* field, size_t fieldSize) {
  size_t length = std::min<size_t>(field[0], fieldSize - 1);
  return std::string(reinterpret_cast<const char*>(field + 1), length);
}

} // namespace

std::array<uint8_t, log_record::kSize> TDataLogRecord::ToBytes() const {
  using namespace log_record;
  // Zeroed first, so the bytes after a short text are always 0 and equal records give equal bytes
  // there.
  std::array<uint8_t, kSize> bytes{};
  uint64_t bits;
  // The 8 bytes of the date value are carried over as a bit pattern, without rounding, and then
  // stored in a fixed byte order.
  std::memcpy(&bits, &DateTime, 8);
  PutFixed64(bytes.data() + kDateTime, bits);
  bytes[kCategory] = Category;
  bytes[kEventType] = EventType;
  PutShortText(bytes.data() + kText, kTextSize, Text);
  PutInt64(bytes.data() + kServerVersion, ServerVersion);
  PutInt64(bytes.data() + kClientVersion, ClientVersion);
  PutShortText(bytes.data() + kClientAddress, kAddressSize, ClientAddress);
  bytes[kClientEncrypted] = ClientEncrypted ? 1 : 0;
  PutShortText(bytes.data() + kClientUser, kUserSize, ClientUser);
  PutFixed16(bytes.data() + kClientRequest, ClientRequest);
  PutShortText(bytes.data() + kClientRequestName, kRequestNameSize, ClientRequestName);
  PutInt32(bytes.data() + kClientThread, ClientThread);
  PutInt32(bytes.data() + kClientSession, ClientSession);
  return bytes;
}

// Texts that ToBytes cut come back in their cut form; the other fields return unchanged.
TDataLogRecord TDataLogRecord::FromBytes(const std::array<uint8_t, log_record::kSize>& bytes) {
  using namespace log_record;
  TDataLogRecord record;
  uint64_t bits = GetFixed64(bytes.data() + kDateTime);
  std::memcpy(&record.DateTime, &bits, 8);
  record.Category = bytes[kCategory];
  record.EventType = bytes[kEventType];
  record.Text = GetShortText(bytes.data() + kText, kTextSize);
  record.ServerVersion = GetInt64(bytes.data() + kServerVersion);
  record.ClientVersion = GetInt64(bytes.data() + kClientVersion);
  record.ClientAddress = GetShortText(bytes.data() + kClientAddress, kAddressSize);
  record.ClientEncrypted = bytes[kClientEncrypted] != 0;
  record.ClientUser = GetShortText(bytes.data() + kClientUser, kUserSize);
  record.ClientRequest = GetFixed16(bytes.data() + kClientRequest);
  record.ClientRequestName = GetShortText(bytes.data() + kClientRequestName, kRequestNameSize);
  record.ClientThread = GetInt32(bytes.data() + kClientThread);
  record.ClientSession = GetInt32(bytes.data() + kClientSession);
  return record;
}

// Asked on every call, so hooks that are set have no effect while the engine is not a server.
bool TServerEventHooks::Active() const {
  return DataEngine().IsServer;
}

void TServerEventHooks::ServerStart() const {
  if (auto hook = Get(FStart); hook && Active())
    hook();
}
void TServerEventHooks::ServerStop() const {
  if (auto hook = Get(FStop); hook && Active())
    hook();
}
void TServerEventHooks::LogServerEvent(const TDataLogRecord& record) const {
  if (auto hook = Get(FLogEvent); hook && Active()) {
    // The hook works on a copy, so nothing it changes reaches the caller's record.
    TDataLogRecord copy = record;
    hook(copy);
  }
}
int32_t TServerEventHooks::GetServerLogCount() const {
  // Stays 0 when no hook answers, which reads as an empty log.
  int32_t count = 0;
  if (auto hook = Get(FLogCount); hook && Active())
    hook(count);
  return count;
}
TDataLogRecord TServerEventHooks::GetServerLogRecord(int32_t number) const {
  // Without a hook the caller gets a default record, with no sign that the number was not looked
  // up.
  TDataLogRecord record;
  if (auto hook = Get(FLogRecord); hook && Active())
    hook(number, record);
  return record;
}
TServerUserData TServerEventHooks::ServerConnect(bool isEncrypted, const std::string& connectAddress) const {
  // Starts out fresh for each connection; whatever the hook stores in it is returned for the
  // caller to keep and pass to the later events.
  TServerUserData userData;
  if (auto hook = Get(FConnect); hook && Active())
    hook(isEncrypted, connectAddress, userData);
  return userData;
}
void TServerEventHooks::ServerReconnect(bool isEncrypted, const std::string& connectAddress,
                                        const TServerUserData& userData) const {
  if (auto hook = Get(FReconnect); hook && Active())
    hook(isEncrypted, connectAddress, userData);
}
void TServerEventHooks::ServerLogin(const std::string& userName, const TServerUserData& userData) const {
  if (auto hook = Get(FLogin); hook && Active())
    hook(userName, userData);
}
// Takes the user data by non-const reference, unlike the log-in and disconnect events, so the hook
// may change or clear it.
void TServerEventHooks::ServerLogout(TServerUserData& userData) const {
  if (auto hook = Get(FLogout); hook && Active())
    hook(userData);
}
void TServerEventHooks::ServerDisconnect(const TServerUserData& userData,
                                         const std::string& lastConnectAddress) const {
  if (auto hook = Get(FDisconnect); hook && Active())
    hook(userData, lastConnectAddress);
}
// The completed flag is left as the caller set it when no hook runs, so the caller must give it a
// starting value.
void TServerEventHooks::ServerScheduledEvent(const std::string& eventName, bool& completed) const {
  if (auto hook = Get(FScheduledEvent); hook && Active())
    hook(eventName, completed);
}

// Without a hook, out is not touched; TDataSession::ServerProcedure empties it beforehand, so the
// reply then carries no parameters.
void TServerEventHooks::ServerProcedure(TDataSession& session, const std::string& procedureName,
                                        const TParameterBlock& in, TParameterBlock& out) const {
  if (auto hook = Get(FProcedure); hook && Active())
    hook(session, procedureName, in, out);
}

} // namespace qorvan
