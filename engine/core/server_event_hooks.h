#pragma once

// The server's reports to its host: start and stop of the main listener, log records, and the life of
// server sessions (connect, reconnect, login, logout, disconnect) and scheduled events. The host installs
// a hook with its Set...Callback; each call does nothing when the engine is not a server or no hook is
// installed. Hooks run on the server thread that raised the event; exceptions pass to that caller.
//
// TDataLogRecord is the server's 416-byte log record:
//   date-time (8) | category (1) | event type (1) | text (256) | server version (8) | client version (8)
//   | client address (61) | encrypted (1) | user (31) | request (2) | request name (31) | thread (4)
//   | session (4)
// Texts are a length byte and up to size - 1 characters.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace qorvan {

class TDataSession;
struct TParameterBlock;

namespace log_record {
inline constexpr size_t kSize = 416;
inline constexpr size_t kDateTime = 0, kCategory = 8, kEventType = 9, kText = 10, kServerVersion = 266,
                        kClientVersion = 274, kClientAddress = 282, kClientEncrypted = 343, kClientUser = 344,
                        kClientRequest = 375, kClientRequestName = 377, kClientThread = 408,
                        kClientSession = 412;
inline constexpr size_t kTextSize = 256, kAddressSize = 61, kUserSize = 31, kRequestNameSize = 31;
} // namespace log_record

enum TLogCategory : uint8_t { lcInformation = 0, lcWarning = 1, lcError = 2 };
enum TLogEventType : uint8_t {
  leNone = 0,
  leServerStart,
  leServerStop,
  leConnect,
  leReconnect,
  leDisconnect,
  leLogin,
  leLogout,
  leDeadSession,
  leNoSession,
  leAddressBlock,
  leMaxConnect,
  leInvalidLogin,
  leLoginDenied,
  leConfiguration,
  leScheduledEvent,
  leEncryptionMismatch,
  leVersionMismatch
};

struct TDataLogRecord {
  double DateTime = 0;
  uint8_t Category = 0;
  uint8_t EventType = 0;
  std::string Text;
  int64_t ServerVersion = 0;
  int64_t ClientVersion = 0;
  std::string ClientAddress;
  bool ClientEncrypted = false;
  std::string ClientUser;
  uint16_t ClientRequest = 0;
  std::string ClientRequestName;
  int32_t ClientThread = 0;
  int32_t ClientSession = 0;

  // The 416 bytes; texts are cut to their field.
  std::array<uint8_t, log_record::kSize> ToBytes() const;
  static TDataLogRecord FromBytes(const std::array<uint8_t, log_record::kSize>& bytes);
};

// The host's object for one server session, handed back on every later hook of that session.
using TServerUserData = std::shared_ptr<void>;

using pServerNotifyCallback = std::function<void()>;
using pServerLogEventCallback = std::function<void(const TDataLogRecord& record)>;
using pServerLogCountCallback = std::function<void(int32_t& count)>;
using pServerLogRecordCallback = std::function<void(int32_t number, TDataLogRecord& record)>;
using pServerConnectCallback =
    std::function<void(bool isEncrypted, const std::string& connectAddress, TServerUserData& userData)>;
using pServerReconnectCallback =
    std::function<void(bool isEncrypted, const std::string& connectAddress, const TServerUserData& userData)>;
using pServerLoginCallback =
    std::function<void(const std::string& userName, const TServerUserData& userData)>;
using pServerLogoutCallback = std::function<void(TServerUserData& userData)>;
using pServerDisconnectCallback =
    std::function<void(const TServerUserData& userData, const std::string& lastConnectAddress)>;
using pServerScheduledEventCallback = std::function<void(const std::string& eventName, bool& completed)>;
// A server procedure a client called: the session it runs for (whose DoProcedureProgress reaches the
// client), its name and in-parameters; the hook fills `out`, which starts empty.
using pServerProcedureCallback = std::function<void(TDataSession& session, const std::string& procedureName,
                                                    const TParameterBlock& in, TParameterBlock& out)>;

class TServerEventHooks {
public:
  void SetServerStartCallback(pServerNotifyCallback callback) { Set(FStart, std::move(callback)); }
  void SetServerStopCallback(pServerNotifyCallback callback) { Set(FStop, std::move(callback)); }
  void SetServerLogEventCallback(pServerLogEventCallback callback) { Set(FLogEvent, std::move(callback)); }
  void SetServerLogCountCallback(pServerLogCountCallback callback) { Set(FLogCount, std::move(callback)); }
  void SetServerLogRecordCallback(pServerLogRecordCallback callback) { Set(FLogRecord, std::move(callback)); }
  void SetServerConnectCallback(pServerConnectCallback callback) { Set(FConnect, std::move(callback)); }
  void SetServerReconnectCallback(pServerReconnectCallback callback) { Set(FReconnect, std::move(callback)); }
  void SetServerLoginCallback(pServerLoginCallback callback) { Set(FLogin, std::move(callback)); }
  void SetServerLogoutCallback(pServerLogoutCallback callback) { Set(FLogout, std::move(callback)); }
  void SetServerDisconnectCallback(pServerDisconnectCallback callback) {
    Set(FDisconnect, std::move(callback));
  }
  void SetServerScheduledEventCallback(pServerScheduledEventCallback callback) {
    Set(FScheduledEvent, std::move(callback));
  }
  void SetServerProcedureCallback(pServerProcedureCallback callback) { Set(FProcedure, std::move(callback)); }

  void ServerStart() const;
  void ServerStop() const;
  void LogServerEvent(const TDataLogRecord& record) const;
  int32_t GetServerLogCount() const;
  // A zeroed record without a hook.
  TDataLogRecord GetServerLogRecord(int32_t number) const;
  TServerUserData ServerConnect(bool isEncrypted, const std::string& connectAddress) const;
  void ServerReconnect(bool isEncrypted, const std::string& connectAddress,
                       const TServerUserData& userData) const;
  void ServerLogin(const std::string& userName, const TServerUserData& userData) const;
  void ServerLogout(TServerUserData& userData) const;
  void ServerDisconnect(const TServerUserData& userData, const std::string& lastConnectAddress) const;
  void ServerScheduledEvent(const std::string& eventName, bool& completed) const;
  // `out` stays as it is without a hook.
  void ServerProcedure(TDataSession& session, const std::string& procedureName, const TParameterBlock& in,
                       TParameterBlock& out) const;

private:
  template <typename T> void Set(T& slot, T value) {
    std::lock_guard guard(FMutex);
    slot = std::move(value);
  }
  template <typename T> T Get(const T& slot) const {
    std::lock_guard guard(FMutex);
    return slot;
  }
  bool Active() const;

  mutable std::mutex FMutex;
  pServerNotifyCallback FStart, FStop;
  pServerLogEventCallback FLogEvent;
  pServerLogCountCallback FLogCount;
  pServerLogRecordCallback FLogRecord;
  pServerConnectCallback FConnect;
  pServerReconnectCallback FReconnect;
  pServerLoginCallback FLogin;
  pServerLogoutCallback FLogout;
  pServerDisconnectCallback FDisconnect;
  pServerScheduledEventCallback FScheduledEvent;
  pServerProcedureCallback FProcedure;
};

} // namespace qorvan
