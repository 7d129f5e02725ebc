#pragma once

// TRemoteClient: the client end of the remote protocol for one remote TDataSession. It connects to a
// database server, logs in, keeps the connection alive with pings, sends requests and reads their
// replies (answering server callbacks 0 and 7 itself), reconnects to the same server session after a
// lost connection, and logs out.
//
// Every remote operation follows one order: StartRemoteRequest; CheckForConnection(true); BeginPack;
// the values; SendReceive (or Send and Receive for operations that answer callbacks themselves);
// CheckForException; the reply values; EndRemoteRequest (in a finally step).
//
// Threads: the request lock (re-entrant) makes one request at a time per session; the keep-alive thread
// takes it for each ping. Everything else belongs to the thread holding the lock. Passwords are secrets:
// the login password is dropped once the login succeeded and never reaches a trace or an error text.

#include "engine/core/remote_frame.h"
#include "engine/core/remote_trace.h"
#include "engine/os/os_socket.h"
#include "engine/runtime/date_time.h"
#include "engine/runtime/engine_error.h"
#include "engine/runtime/secret_text.h"

#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace qorvan {

class TDataSession;

class TRemoteClient {
public:
  explicit TRemoteClient(TDataSession& session);
  ~TRemoteClient();
  TRemoteClient(const TRemoteClient&) = delete;
  TRemoteClient& operator=(const TRemoteClient&) = delete;

  void SetLoginCallback(pRemoteLoginCallback callback) { FLoginCallback = std::move(callback); }
  void SetTimeoutCallback(pRemoteTimeoutCallback callback) { FTimeoutCallback = std::move(callback); }
  void SetSendProgressCallback(pRemoteProgressCallback callback) { FSendProgress = std::move(callback); }
  void SetReceiveProgressCallback(pRemoteProgressCallback callback) {
    FReceiveProgress = std::move(callback);
  }
  void SetTraceCallback(pRemoteTraceCallback callback) { FTraceCallback = std::move(callback); }
  void SetReconnectCallback(pRemoteReconnectCallback callback) { FReconnectCallback = std::move(callback); }
  bool Tracing = false;

  // ---- Connection life ----
  // Opens the connection and runs the connect exchange. 11280 when the server cannot be reached; the
  // server's code when it refuses.
  void Connect();
  // A new connection to the same server session (request 10); the key and the session's IDs stay.
  void Reconnect();
  // Asks the reconnect callback (a "no" aborts silently), then Reconnect.
  void HandleReconnect();
  void Disconnect();
  // Logs in with the session's user name and password, else asks the login callback; three refusals
  // give 11287.
  void Login();
  // Ends the server session (request 30, no reply); every error is swallowed.
  void Logout();
  void CheckForConnection(bool interactive);
  bool Connected() const { return FConnected; }
  bool LoggedIn() const { return FLoggedIn; }

  // ---- Requests ----
  void StartRemoteRequest() { FSessionLock.lock(); }
  // Shrinks the buffers and leaves the request lock.
  void EndRemoteRequest();
  TFrameBuilder& BeginPack(uint16_t requestCode);
  void EndPack();
  // Sends the packed frame; a failure disconnects and raises 11276.
  void Send();
  // Reads replies until one the caller must see; returns its callback type when it is a callback
  // (result 11284) the caller answers itself, else 0xFFFF.
  uint16_t Receive();
  // Send and Receive; on a lost connection reconnects once and sends again, but only a request that
  // never left or one that changes nothing (`readOnly`): a change whose reply was lost raises 11276.
  // Returns what Receive returns.
  uint16_t SendReceive(bool readOnly = false);
  uint16_t ResultCode() const { return FReply.Header().Code; }
  TFrameReader& Reply() { return FReply; }
  void CheckForException();
  // Fills `context` with the names, message and position of an error as the server packs them (an
  // error reply's body, a callback's error), read from `reader` in order, and this server's location as
  // the remote name. Raises 15002 when they are cut short, the fields read so far filled.
  void UnpackErrorContext(TFrameReader& reader, TErrorContext& context) const;
  const TFrameHeader& LastRequestHeader() const { return FLastRequestHeader; }

  // Request 40 with the session's lock and flush settings.
  void SetSessionParams();

  // ---- What the server told ----
  int32_t RemoteID = 0;
  int64_t RemoteEngineVersion = 0;
  int32_t RemoteEngineBuildNumber = 0;
  std::string RemoteUniqueID;
  // Host when set, else Address.
  std::string RemoteLocation() const;
  // "4.43 Build 1".
  std::string GetRemoteEngineVersion() const;

  // ---- Keep-alive ----
  void StartPing();
  void StopPing();

private:
  [[noreturn]] void RaiseRemote(uint16_t code, const std::string& userName = {});
  [[noreturn]] void UnpackException();
  void OpenSocket(TTraceEventType event);
  void SendConnectParams();
  void SendReconnectParams();
  bool TrySend();
  // Sends a request that has no body and gets no reply (logout, ping); when the frame cannot leave,
  // reconnects once (asking the reconnect callback when `interactive`) and sends it again, which may
  // fail quietly; a refused or aborted reconnection raises.
  void SendWithoutReply(uint16_t requestCode, bool interactive);
  // 0 nothing in time, 1 complete, 2 broken.
  int ReceiveReply();
  void Trace(TTraceEventType event, uint32_t elapsed);
  void PingLoop();
  bool CheckLogin(std::string& user, std::string& password);

  TDataSession& FSession;
  std::recursive_mutex FSessionLock;
  TSocket FSocket;
  bool FConnected = false;
  bool FLoggedIn = false;
  bool FInitializingConnection = false;
  bool FReconnectStopAsking = false;
  std::unique_ptr<TCryptoData> FCipher;
  TFrameBuilder FRequest;
  TFrameReader FReply;
  TFrameHeader FLastRequestHeader;
  size_t FLastBytesSent = 0;

  pRemoteLoginCallback FLoginCallback;
  pRemoteTimeoutCallback FTimeoutCallback;
  pRemoteProgressCallback FSendProgress, FReceiveProgress;
  pRemoteTraceCallback FTraceCallback;
  pRemoteReconnectCallback FReconnectCallback;

  std::thread FPingThread;
  std::mutex FPingMutex;
  std::condition_variable FPingWake;
  bool FPingStop = false;
  std::atomic<bool> FPinging{false};
};

} // namespace qorvan
