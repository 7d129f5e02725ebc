#pragma once

// TDataServer: the database server of a process in server mode. Owns the main and the administration
// listener (each accepts on a thread of its own and serves every connection on a thread of its own),
// the session table of both listeners (4,096 handles, one entry lock per session, a reader-writer lock
// over the table), the configuration, the server log's lock and the dead-session sweep.
//
// Lock order: session table lock, then one session's entry lock, then the configuration's and the log's
// locks. Each listener serves its connections on worker threads and keeps up to its thread cache size
// of workers whose connection ended for later connections. Stopping a listener shuts every connection
// of it down and joins all its threads; destroying the server stops both listeners and the sweep
// first, so nothing runs after the server is gone.
//
// Peers without a password get little (see TServerLimits): connections that have not logged in have a
// cap per listener, a login deadline and small frames, and never count towards MaxConnections; the
// administration listener has a cap of its own; password checks run a few at a time in a bounded
// queue, and refused logins slow down per address and user name (TLoginThrottle). Every log text is
// escaped before it reaches the log hook, so no peer can forge a line.

#include "engine/core/data_server.h"
#include "engine/core/server_event_hooks.h"
#include "engine/core/server_session_info.h"
#include "engine/os/os_socket.h"
#include "engine/runtime/date_time.h"
#include "engine/runtime/handle_objects.h"
#include "engine/runtime/md5.h"
#include "engine/runtime/read_write_section.h"
#include "engine/runtime/thread_timer.h"
#include "engine/server/connection_bursts.h"
#include "engine/server/event_scheduler.h"
#include "engine/server/login_throttle.h"
#include "engine/server/password_checks.h"
#include "engine/server/server_configuration.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qorvan {

class TBaseSession;
class TServerSession;
class TAdminSession;
class TBaseThread;
class TCryptoData;

// Guards against hostile or broken peers; every value may be lowered by tests and set by the host.
struct TServerLimits {
  // The largest frame accepted, before and after inflating.
  size_t MaxFrameSize = size_t{64} << 20;
  // The largest frame accepted, before and after inflating, from a connection that has not logged in:
  // connect, reconnect and login need a few hundred bytes.
  size_t MaxLoginFrameSize = 4096;
  // A frame that has begun must be whole within this time.
  int32_t FrameDeadlineMs = 30000;
  // A new connection must have logged in (or reconnected to a logged-in session) within this time of
  // its acceptance; pings do not extend it.
  int32_t LoginDeadlineMs = 30000;
  // Connections of one listener that have not logged in. At the cap the one of them that sent its last
  // request (pings aside) longest ago is closed for a new one; those whose login waits for its password
  // check stay, and when only they are left the new one comes in above the cap (the checks' queue
  // bounds them). Dead and logged-in sessions are not counted.
  int32_t MaxPendingLogins = 128;
  // Connections of the administration listener, logged in or not. At the cap a connection that has not
  // logged in is closed for a new one as above; when none can be, the new one is closed.
  int32_t MaxAdminConnections = 16;
  // A refused login is answered after a delay that starts here and doubles with the refusals of its
  // address or user name, up to the cap; refusals are forgotten after the memory time. The last
  // refusal allowed on one connection closes it.
  int32_t LoginRefusalDelayMs = 1000;
  int32_t MaxLoginRefusalDelayMs = 10000;
  int32_t LoginRefusalMemoryMs = 60000;
  int32_t MaxLoginRefusals = 3;
  // Addresses and user names whose refusals are remembered, each.
  int32_t MaxRememberedLogins = 4096;
  // Connections that never log in are logged once per burst of their address: a burst ends when no
  // connection came from there for this long.
  int32_t ConnectionBurstGapMs = 10000;
  // Descriptors kept free beside the sessions' shares: a login is refused with the connection limit's
  // error when, every session (the new one too) counted at what a session holds on average, fewer than
  // this many (or an eighth of the process's limit, when more) would be left.
  int32_t DescriptorReserve = 32;
  // Password checks that run at once, and logins that may wait for one.
  int32_t MaxPasswordChecks = 4;
  int32_t MaxWaitingPasswordChecks = 256;
  // Tries 10 ms apart to lock a busy session.
  uint32_t SessionLockTries = 3000;
  // Overrides the configuration's Timeout (seconds) when above 0; for tests.
  int32_t IdleTimeoutMs = 0;
};

class TDataServer final : public TDataServerBase {
public:
  explicit TDataServer(const TServerSettings& settings);
  ~TDataServer() override;

  const std::string& Name() const override { return FName; }
  const std::string& Description() const { return FDescription; }
  // The configuration file's name (see ConfigurationFileName).
  const std::string& ConfigFileName() const { return FConfigFileName; }
  TConfiguration& Configuration() { return FConfiguration; }
  // The scheduled events: checked once a minute from the server's creation to its destruction, each
  // run handed to the host's scheduled-event hook; its clock is the server's (SetClock).
  TEventScheduler& Scheduler() { return *FScheduler; }
  TServerLimits& Limits() { return FLimits; }
  bool EncryptedOnly() const { return FEncryptedOnly; }
  // True when connections are enciphered with the engine's built-in key, which every copy of the
  // program knows: the server then warns at start.
  bool UsesBuiltInKey() const { return FBuiltInKey; }

  void StartMainServer() override;
  void StopMainServer() override;
  void StartAdminServer() override;
  void StopAdminServer() override;
  // Bound ports (the configured ones, or what the system chose for port 0); 0 while stopped.
  int32_t MainPort() const;
  int32_t AdminPort() const;
  // The open descriptor limit the process runs with: raised to its hard limit when the main listener
  // starts (0 before).
  int64_t DescriptorLimit() const { return FDescriptorLimit.load(); }
  // The configured listener addresses (empty: every address).
  const std::string& MainAddress() const { return FMainAddress; }
  const std::string& AdminAddress() const { return FAdminAddress; }
  // The sweep of dead sessions runs every `seconds` from now on (0 stops it); any thread may call.
  void SetDeadSessionInterval(uint16_t seconds) {
    static std::mutex timerLock; // not the control lock: a stopping listener joins its connections
    std::lock_guard guard(timerLock);
    FDeadSessionTimer.SetInterval(uint32_t{seconds} * 1000);
  }

  // Requests of logged-in main-listener sessions handed to a request handler since the server was
  // made: what a client's reads cost in round trips, as the server saw them.
  int64_t MainRequestsServed() const { return FMainRequestsServed.load(); }
  void CountMainRequest() { FMainRequestsServed.fetch_add(1); }

  TDateTime GetUTCDateTime() const;
  int64_t GetUpTime() const;
  double GetMemoryUsage() const { return 0; }

  // ---- Log ----
  void LogEvent(uint8_t category, uint8_t eventType, const std::string& text, int64_t clientVersion = 0,
                const std::string& clientAddress = {}, bool clientEncrypted = false,
                const std::string& clientUser = {}, uint16_t clientRequest = 0, int32_t clientThread = 0,
                int32_t clientSession = 0);
  int32_t GetLogCount();
  TDataLogRecord GetLogRecord(int32_t number);

  // ---- Sessions ----
  // A new session, registered, locked and attached to the connection; the host is told.
  TServerSession& ConnectServerSession(const std::shared_ptr<TBaseThread>& connection);
  TAdminSession& ConnectAdminSession(const std::shared_ptr<TBaseThread>& connection);
  // Reattaches the session with that handle when the connection presents its unique ID: NotFound when
  // there is no such session, the ID differs or the session is of the other kind; CipherRequired, the
  // session left as it was, when its user logged in over an enciphered connection and this one is not.
  // Returns the session locked when reattached (the caller unlocks).
  enum class TReconnectOutcome : uint8_t { Reattached, NotFound, CipherRequired };
  TReconnectOutcome ReconnectSession(const std::shared_ptr<TBaseThread>& connection, int32_t handle,
                                     bool admin, TBaseSession*& session);
  // Finds a session by handle and locks it unless `lock` is false; null when none of that kind. Without
  // the lock the session may go at any time: only a thread that already holds it may ask so.
  TBaseSession* AcquireSession(int32_t handle, bool admin, bool lock);
  void UnlockSession(TBaseSession& session);
  bool TryLockSession(TBaseSession& session);
  // Drops the session's connection (freeing a session without a user); false when not found.
  bool DisconnectSession(int32_t handle, bool admin);
  // The same, only when the session is still attached to `connection`.
  void ReleaseConnection(int32_t handle, bool admin, const TBaseThread* connection);
  // Logs the session out and frees it.
  bool RemoveSession(int32_t handle, bool admin);
  // The sweep of sessions without a connection.
  void RemoveDeadSessions();
  int32_t GetServerSessionCount();
  int32_t GetConnectedServerSessionCount();
  // The details of the sessionNum-th main-listener session in handle order, from 1; false when there is
  // no such session. The address is empty while the session is dead.
  bool GetServerSessionInfo(int32_t sessionNum, TServerSessionInfo& info);
  // Deletes the in-memory files matching the mask ("*" any run, case ignored) and lists them; files in
  // use are skipped.
  void DeleteMemoryFiles(const std::string& mask, std::vector<std::string>& deleted);
  // True while fewer main-listener sessions with a connection have a logged-in user than the
  // configuration's MaxConnections; sessions still waiting for their login do not count.
  bool CheckMaxConnections();
  // Marks the session's user as logged in when the main listener's connection limit allows one more
  // (always for an administration session); checked and marked in one step, so logins at once cannot
  // pass the limit together.
  // Refused too (false) when the login would leave too few descriptors for the sessions already in
  // (TServerLimits::DescriptorReserve); `descriptorsShort` then tells the caller why.
  bool AdmitLogin(TBaseSession& session, bool* descriptorsShort = nullptr);
  // Every session, registered or not, goes.
  void FreeSessions();
  // The clock the sweep ages sessions by; tests may replace it.
  void SetClock(std::function<TDateTime()> clock);
  TDateTime Now() const;

  // A fresh copy of the connection cipher's key data.
  std::unique_ptr<TCryptoData> NewConnectionCipher() const;
  // Effective idle wait of a connection in milliseconds.
  int32_t IdleWaitMs();

  // Connections of both listeners that have not logged in (and are not closing).
  int32_t PendingLoginCount();

  // ---- Logins ----
  // Checks the password of `userName` among the running password checks (see TPasswordChecks), with the
  // order the throttle gives the address and user. False when the check could not run before `deadline`
  // or `stop`; otherwise `valid` tells.
  bool CheckPassword(const std::string& address, const std::string& userName, const TSecretText& password,
                     std::chrono::steady_clock::time_point deadline, const std::atomic<bool>* stop,
                     bool& valid);
  TLoginThrottle& LoginThrottle() { return FLoginThrottle; }
  // Whether a connection from `address` that has not logged in opens its address's burst (and is logged).
  bool OpensConnectionBurst(const std::string& address);
  TLoginThrottleLimits LoginThrottleLimits() const;

private:
  std::atomic<int64_t> FMainRequestsServed{0};
  // A thread that serves connections of one listener, one after another.
  struct TWorker {
    std::thread Thread;
    bool Done = false; // under the listener's pool lock
  };
  struct TListener {
    bool Admin = false;
    std::string Address;
    int32_t Port = 0;
    // How many workers whose connection ended wait for another one.
    int32_t ThreadCacheSize = 0;
    TListenSocket Socket;
    std::thread AcceptThread;
    std::atomic<bool> Stop{false};
    std::mutex ConnectionsLock;
    std::list<std::shared_ptr<TBaseThread>> Connections;
    // The workers, those waiting for a connection and the connections handed to them.
    std::mutex PoolLock;
    std::condition_variable PoolWake;
    std::list<std::unique_ptr<TWorker>> Workers;
    int32_t IdleWorkers = 0;
    std::deque<std::shared_ptr<TBaseThread>> Pending;
  };

  void StartListener(TListener& listener);
  void StopListener(TListener& listener);
  void AcceptLoop(TListener& listener);
  void ReapConnections(TListener& listener, bool all);
  // Hands the connection to a waiting worker, or to a new one.
  void Dispatch(TListener& listener, std::shared_ptr<TBaseThread> connection);
  void WorkerLoop(TListener& listener, TWorker& worker, std::shared_ptr<TBaseThread> connection);
  // Joins the workers that ended; with `all`, wakes and joins every worker.
  void ReapWorkers(TListener& listener, bool all);
  // Main-listener sessions with a connection; with `loggedInOnly`, only those whose user has logged in.
  int32_t CountConnectedServerSessions(bool loggedInOnly);
  // Whether one more session leaves the reserve of descriptors free (see TServerLimits::DescriptorReserve).
  bool DescriptorsLeftForLogin();
  // Makes room for a new connection under the listener's caps by closing the oldest connections that
  // have not logged in; false when the new connection must be closed instead.
  // The connection to close is one of the address holding the most connections that have not logged in
  // (the new one's counted), the quietest of them.
  bool AdmitConnection(TListener& listener, const std::string& newAddress);
  // Finds and locks (one try per round) with an optional identity check; see ReconnectSession.
  bool FindSession(int32_t handle, TBaseSession*& session, const std::string* uniqueID, bool cancelBusy,
                   bool acquireLock, bool* isAdmin = nullptr);
  // True when a session with that handle exists and is of that kind (looked at without its lock).
  bool IsSessionOfKind(int32_t handle, bool admin);
  std::unique_ptr<THandleObject> Unregister(TBaseSession& session, bool releaseLock);
  void FreeSession(TBaseSession& session, uint8_t failureEvent, const std::string& failureText);
  void LogSession(uint8_t category, uint8_t eventType, const std::string& text, const TBaseSession& session,
                  bool withConnection);

  std::string FName, FDescription;
  std::string FConfigFileName;
  std::string FMainAddress, FAdminAddress;
  int32_t FMainPortSetting, FAdminPortSetting;
  int32_t FMainThreadCacheSize, FAdminThreadCacheSize;
  bool FEncryptedOnly;
  bool FBuiltInKey;
  TMD5Digest FEncryptionDigest;
  TConfiguration FConfiguration;
  std::unique_ptr<TEventScheduler> FScheduler;
  TServerLimits FLimits;

  TListener FMain, FAdmin;
  std::recursive_mutex FControlLock;
  std::atomic<bool> FStopped{true};
  TDateTime FStartTime = 0;

  THandleObjects FSessions{4096, true};
  TReadWriteSection FSessionsSection;
  std::recursive_mutex FLogSection;
  mutable std::mutex FClockLock;
  std::function<TDateTime()> FClock;
  TThreadTimer FDeadSessionTimer;
  std::mutex FAdmissionLock;
  // The descriptor limit the server raised itself to at its start, and what the process held then.
  std::atomic<int64_t> FDescriptorLimit{0};
  std::atomic<int32_t> FDescriptorBaseline{0};
  TConnectionBursts FConnectionBursts;
  TLoginThrottle FLoginThrottle;
  TPasswordChecks FPasswordChecks;
};

// The configuration file's name for a given one: trimmed, ending in ".scf" (an extension ".scf" in any
// letter case is written in lower case, any other extension keeps it and gets ".scf" after it);
// "dbsrvr.scf" for an empty name. A name without a folder lies in the current folder.
std::string ConfigurationFileName(const std::string& given);

// Registers the server with the engine object, so that server mode can create it.
void RegisterQorvanServer();

} // namespace qorvan
