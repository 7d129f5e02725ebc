/*
 * Runs the server's two listeners, their connections and worker threads, and its log. An accept
 * thread takes a socket, makes room under the caps, lists the connection and hands it to a waiting
 * or a new worker, which runs it to its end; later turns of the accept loop drop finished
 * connections and join finished workers. The connection list and the worker pool of a listener
 * have a lock each, and the code here does not hold both at once. Starting and stopping are
 * serialized by the control lock, which stays held while threads are joined.
 */
#include "engine/server/data_server.h"

#include "engine/core/data_engine.h"
#include "engine/core/remote_frame.h"
#include "engine/os/os_descriptors.h"
#include "engine/runtime/best_effort.h"
#include "engine/runtime/clock.h"
#include "engine/runtime/large_regions.h"
#include "engine/runtime/request_names.h"
#include "engine/runtime/text_routines.h"
#include "engine/server/server_config_store.h"
#include "engine/server/server_connection.h"
#include "engine/server/server_log_text.h"
#include "engine/server/server_session.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <strings.h>

namespace qorvan {

// Negative cache sizes become 0. With 0, a worker ends after its first connection, because
// WorkerLoop then finds the 0 waiting workers already at the limit.
TDataServer::TDataServer(const TServerSettings& settings)
    : FName(settings.Name), FDescription(settings.Description), FMainAddress(settings.MainAddress),
      FAdminAddress(settings.AdminAddress), FMainPortSetting(settings.MainPort),
      FAdminPortSetting(settings.AdminPort), FMainThreadCacheSize(std::max(0, settings.MainThreadCacheSize)),
      FAdminThreadCacheSize(std::max(0, settings.AdminThreadCacheSize)),
      FEncryptedOnly(settings.EncryptedOnly) {
  FConfigFileName = ConfigurationFileName(settings.ConfigFileName);
  const TSecretText& password =
      settings.EncryptionPassword.IsEmpty() ? DataEngine().BuiltInPassword : settings.EncryptionPassword;
  // Compares the passwords themselves, not whether the setting was empty, so a host that passes
  // the built-in password explicitly is warned as well.
  FBuiltInKey = password.Reveal() == DataEngine().BuiltInPassword.Reveal();
  FEncryptionDigest = MD5String(password.Reveal());
  FMain.Admin = false;
  FAdmin.Admin = true;
  FConfiguration.SetDefaultAdministrator(settings.AdminUser, settings.AdminPassword);
  // Tests the name as given, because FConfigFileName is never empty: an empty name has already
  // become "dbsrvr.scf". Without a given name no store is set and the configuration starts from
  // its defaults.
  if (settings.ConfigFileName.empty()) {
    FConfiguration.SetDefault();
  } else {
    const TSecretText& configPassword =
        settings.ConfigPassword.IsEmpty() ? DataEngine().BuiltInPassword : settings.ConfigPassword;
    FConfiguration.SetStore(std::make_shared<TConfigurationStore>(
        FConfigFileName, configPassword,
        [this](uint8_t category, const std::string& text) { LogEvent(category, leConfiguration, text); }));
    FConfiguration.ReadFromFile();
  }
  FConfiguration.CheckTemporaryDirectory();
  FScheduler = std::make_unique<TEventScheduler>(
      FConfiguration,
      [this](uint8_t category, const std::string& text) { LogEvent(category, leScheduledEvent, text); },
      [](const std::string& name, bool& completed) {
        DataEngine().ServerHooks().ServerScheduledEvent(name, completed);
      });
  // Set before Start, so that the scheduler goes by the server's clock from its first check on.
  FScheduler->SetClock([this] { return Now(); });
  FScheduler->Start();
  FDeadSessionTimer.SetOnTimer([this](TThreadTimer*) { RemoveDeadSessions(); });
  FDeadSessionTimer.SetInterval(uint32_t{FConfiguration.GetServer().DeadSessionInterval} * 1000);
  FDeadSessionTimer.SetEnabled(true);
}

// The scheduler and the sweep stop first, then the listeners, and the sessions go last, because a
// connection still running on a worker may use its session until that worker is joined.
TDataServer::~TDataServer() {
  FScheduler->Stop(); // every run joined before anything it uses goes
  FDeadSessionTimer.SetEnabled(false);
  BestEffortCleanup([&] {
    FConfiguration.WriteToFile(); // a change whose write failed is tried once more
  });
  // Both stop methods log a failure and throw it on, and an exception that leaves a destructor
  // ends the process, so each runs inside its own cleanup wrapper.
  BestEffortCleanup([&] { StopMainServer(); });
  BestEffortCleanup([&] { StopAdminServer(); });
  FreeSessions();
}

std::unique_ptr<TCryptoData> TDataServer::NewConnectionCipher() const {
  return DataEngine().Hooks().CryptoInit(FEncryptionDigest.data(), kMD5DigestSize);
}

// Reads the limit and the configuration anew on each call, so a changed value counts from the next
// call. The configured value is in seconds: 180 gives 180000.
int32_t TDataServer::IdleWaitMs() {
  if (FLimits.IdleTimeoutMs > 0)
    return FLimits.IdleTimeoutMs;
  return int32_t{FConfiguration.GetServer().Timeout} * 1000;
}

void TDataServer::SetClock(std::function<TDateTime()> clock) {
  std::lock_guard guard(FClockLock);
  FClock = std::move(clock);
}

// The replaced clock runs with FClockLock held, and that mutex is not recursive, so a clock
// function must not call Now or SetClock itself.
TDateTime TDataServer::Now() const {
  std::lock_guard guard(FClockLock);
  return FClock ? FClock() : CurrentLocalDateTime();
}

TDateTime TDataServer::GetUTCDateTime() const {
  return CurrentUTCDateTime();
}

int64_t TDataServer::GetUpTime() const {
  // FStopped follows the main listener alone; a running administration listener does not give the
  // server an uptime.
  if (FStopped)
    return -1;
  // The difference is in days, so 86400 turns it into seconds. The small addend keeps floor from
  // losing a second to rounding: ten seconds may come out as 9.9999999, which would otherwise give
  // 9.
  return static_cast<int64_t>(std::floor((CurrentLocalDateTime() - FStartTime) * 86400.0 + 1e-6));
}

// ---- Listeners ----

namespace {

// A client sends its login as soon as it has connected; a connection quiet for longer than this has
// had its chance, whatever the load.
constexpr std::chrono::seconds kLoginSettleTime{1};

constexpr const char* kBuiltInKeyWarning =
    "Connections are enciphered with the built-in key, which every copy of the program knows: "
    "give the server an encryption password of its own";

// With "Starting", "server", an empty address and port 5000 this gives "Starting server on all
// addresses and port 5000".
std::string StartStopText(const char* verb, const char* what, const std::string& address, int32_t port) {
  std::string text = std::string(verb) + " " + what;
  if (address.empty())
    return text + " on all addresses and port " + std::to_string(port);
  return text + " on address " + address + " and port " + std::to_string(port);
}

} // namespace

// Does nothing when the main listener already runs. If listening fails, FStopped is still true, so
// the caller, who gets the exception after it is logged, can try again.
void TDataServer::StartMainServer() {
  std::lock_guard guard(FControlLock);
  if (!FStopped)
    return;
  LogEvent(lcInformation, leServerStart, StartStopText("Starting", "server", FMainAddress, FMainPortSetting));
  if (FBuiltInKey)
    LogEvent(lcWarning, leServerStart, kBuiltInKeyWarning);
  try {
    FMain.Address = FMainAddress;
    FMain.Port = FMainPortSetting;
    FMain.ThreadCacheSize = FMainThreadCacheSize;
    // Every session holds a socket and its tables' files: the usual soft limit of 1,024 would run out
    // near a hundred sessions, while the hard limit is the system's to set.
    FDescriptorLimit = RaiseOpenDescriptorLimit();
    // Counted before the listener opens its socket; a negative count is stored as 0.
    FDescriptorBaseline = std::max(0, OpenDescriptorCount());
    StartListener(FMain);
    // Written before FStopped is cleared, because GetUpTime reads both without the control lock
    // and must not find the server running with an old start time.
    FStartTime = CurrentLocalDateTime();
    FStopped = false;
    DataEngine().ServerHooks().ServerStart();
  } catch (const std::exception& error) {
    LogEvent(lcError, leServerStart, std::string("Internal error starting server [") + error.what() + "]");
    throw;
  }
}

// Joins the listener's threads while holding the control lock, so a thread of the main listener
// must neither call this nor wait for that lock: the join would wait for a thread that cannot end.
void TDataServer::StopMainServer() {
  std::lock_guard guard(FControlLock);
  if (FStopped)
    return;
  LogEvent(lcInformation, leServerStop, StartStopText("Stopping", "server", FMainAddress, FMainPortSetting));
  try {
    // Set before the listener goes down, so GetUpTime answers -1 while connections are still being
    // ended.
    FStopped = true;
    StopListener(FMain);
    DataEngine().ServerHooks().ServerStop();
  } catch (const std::exception& error) {
    LogEvent(lcError, leServerStop, std::string("Internal error stopping server [") + error.what() + "]");
    throw;
  }
}

void TDataServer::StartAdminServer() {
  std::lock_guard guard(FControlLock);
  LogEvent(lcInformation, leServerStart,
           StartStopText("Starting", "admin server", FAdminAddress, FAdminPortSetting));
  try {
    // There is no stopped flag for this listener, so a start is also a restart. The old accept
    // thread has to be joined first: assigning a new std::thread over a joinable one terminates
    // the process.
    StopListener(FAdmin);
    FAdmin.Address = FAdminAddress;
    FAdmin.Port = FAdminPortSetting;
    FAdmin.ThreadCacheSize = FAdminThreadCacheSize;
    StartListener(FAdmin);
  } catch (const std::exception& error) {
    LogEvent(lcError, leServerStart,
             std::string("Internal error starting admin server [") + error.what() + "]");
    throw;
  }
}

// Logs and runs even when the listener is not started; StopListener then finds no accept thread to
// join and empty lists.
void TDataServer::StopAdminServer() {
  std::lock_guard guard(FControlLock);
  LogEvent(lcInformation, leServerStop,
           StartStopText("Stopping", "admin server", FAdminAddress, FAdminPortSetting));
  try {
    StopListener(FAdmin);
  } catch (const std::exception& error) {
    LogEvent(lcError, leServerStop,
             std::string("Internal error stopping admin server [") + error.what() + "]");
    throw;
  }
}

int32_t TDataServer::MainPort() const {
  return FMain.Socket.LocalPort();
}
int32_t TDataServer::AdminPort() const {
  return FAdmin.Socket.LocalPort();
}

void TDataServer::StartListener(TListener& listener) {
  // Listens on the caller's thread, so a failure reaches the caller as an exception before any
  // thread exists. Stop is cleared before the thread starts, or AcceptLoop would return at once.
  listener.Socket.Listen(listener.Address, listener.Port);
  listener.Stop = false;
  listener.AcceptThread = std::thread([this, &listener] { AcceptLoop(listener); });
}

// The accept thread is joined first, so that no connection or worker can be added behind the steps
// that follow, and the socket is closed only once that thread no longer uses it.
void TDataServer::StopListener(TListener& listener) {
  listener.Stop = true;
  listener.Socket.Shutdown();
  if (listener.AcceptThread.joinable())
    listener.AcceptThread.join();
  listener.Socket.Close();
  // Connections are told to end before the workers are joined, since a worker leaves Run only when
  // its connection ends. The other order would wait for the clients.
  ReapConnections(listener, true);
  ReapWorkers(listener, true);
}

void TDataServer::AcceptLoop(TListener& listener) {
  while (!listener.Stop) {
    // A wait that brings no socket still lets the loop go round, so finished connections and
    // workers are cleared away on a quiet listener and Stop is noticed.
    TSocket socket = listener.Socket.Accept(200);
    ReapConnections(listener, false);
    ReapWorkers(listener, false);
    // The memory kept after a large request goes back once no request has used any for a while.
    GiveBackKeptLargeRegions(kLargeRegionsIdleAfter);
    if (!socket.Valid())
      continue;
    if (!AdmitConnection(listener, socket.PeerAddress()))
      continue; // the socket closes as it goes
    std::shared_ptr<TBaseThread> connection;
    if (listener.Admin)
      connection = std::make_shared<TAdminThread>(*this, std::move(socket));
    else
      connection = std::make_shared<TServerThread>(*this, std::move(socket));
    {
      // Listed before it is dispatched, so it is counted from the start. The lock is released
      // before Dispatch takes the pool lock.
      std::lock_guard guard(listener.ConnectionsLock);
      listener.Connections.push_back(connection);
    }
    try {
      Dispatch(listener, connection);
    } catch (const std::exception& error) {
      // No thread could be made: the connection is dropped and the listener goes on.
      std::lock_guard guard(listener.ConnectionsLock);
      // Dispatch was given a copy of the pointer, so this one still finds the entry to remove.
      listener.Connections.remove(connection);
    }
  }
}

// Erasing drops only the list's reference. A worker still inside Run holds its own, so the
// connection lives until that worker lets go of it.
void TDataServer::ReapConnections(TListener& listener, bool all) {
  std::lock_guard guard(listener.ConnectionsLock);
  for (auto it = listener.Connections.begin(); it != listener.Connections.end();) {
    if (all)
      (*it)->Terminate();
    if (all || (*it)->Finished())
      it = listener.Connections.erase(it);
    else
      ++it;
  }
}

void TDataServer::Dispatch(TListener& listener, std::shared_ptr<TBaseThread> connection) {
  std::lock_guard guard(listener.PoolLock);
  // A worker that was notified but has not woken yet still counts as idle, so idle workers are
  // compared with the connections already promised to them. With 3 idle and 2 pending this
  // connection is queued; with 3 and 3 a new worker is made. Pending thus never outnumbers the
  // waiting workers, and no connection is stranded.
  if (listener.IdleWorkers > static_cast<int32_t>(listener.Pending.size())) {
    listener.Pending.push_back(std::move(connection));
    listener.PoolWake.notify_one();
    return;
  }
  // Kept by pointer, so the reference the thread gets stays valid while the list changes. The pool
  // lock is held until worker.Thread is assigned, and a worker needs it to set Done, so
  // ReapWorkers cannot meet a finished worker whose thread is not stored yet.
  listener.Workers.push_back(std::make_unique<TWorker>());
  TWorker& worker = *listener.Workers.back();
  try {
    worker.Thread = std::thread([this, &listener, &worker, connection = std::move(connection)]() mutable {
      WorkerLoop(listener, worker, std::move(connection));
    });
  } catch (...) {
    // The lock has been held since the entry was added, so the last one is still the worker whose
    // thread could not be made.
    listener.Workers.pop_back();
    throw;
  }
}

void TDataServer::WorkerLoop(TListener& listener, TWorker& worker, std::shared_ptr<TBaseThread> connection) {
  for (;;) {
    connection->Run();
    // Released before the lock is taken, so a waiting worker keeps no ended connection alive and
    // the connection's destructor does not run under the pool lock.
    connection.reset();
    std::unique_lock lock(listener.PoolLock);
    // With a cache size of 2 and two workers already waiting, a third ends here.
    if (listener.Stop || listener.IdleWorkers >= listener.ThreadCacheSize) {
      worker.Done = true;
      return;
    }
    ++listener.IdleWorkers;
    listener.PoolWake.wait(lock, [&] { return listener.Stop || !listener.Pending.empty(); });
    --listener.IdleWorkers;
    // Woken by a stop with nothing queued. A connection queued before the stop is still taken and
    // run, so it is released like the others.
    if (listener.Pending.empty()) {
      worker.Done = true;
      return;
    }
    connection = std::move(listener.Pending.front());
    listener.Pending.pop_front();
  }
}

// With `all`, listener.Stop must already be set: otherwise the woken workers would go back to
// waiting and the joins would not return.
void TDataServer::ReapWorkers(TListener& listener, bool all) {
  std::list<std::unique_ptr<TWorker>> ended;
  {
    std::lock_guard guard(listener.PoolLock);
    // Stop is set without the pool lock, but this wake-up is sent under it, so a worker either
    // sees Stop before it waits or is already waiting and gets woken.
    if (all)
      listener.PoolWake.notify_all();
    for (auto it = listener.Workers.begin(); it != listener.Workers.end();) {
      if (all || (*it)->Done) {
        // Only moved aside here and joined after the lock is released, because a worker needs that
        // lock to finish and joining under it would deadlock.
        ended.push_back(std::move(*it));
        it = listener.Workers.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& worker : ended)
    if (worker->Thread.joinable())
      worker->Thread.join();
}

// Counts the open connections and those without a login, then closes candidates one at a time
// until there is room or none is left. The new connection is not in the list yet, so it is counted
// only through its address.
bool TDataServer::AdmitConnection(TListener& listener, const std::string& newAddress) {
  std::lock_guard guard(listener.ConnectionsLock);
  // Those that may be closed for room: not logged in and not in a password check. Each connection's
  // last activity is read once: its thread moves it on while we choose.
  struct TCandidate {
    std::chrono::steady_clock::time_point LastActivity;
    std::shared_ptr<TBaseThread> Connection;
    // Connected long enough to have sent its login: a client of a burst whose login the server has
    // not read yet is closed only after every such connection.
    bool Settled = false;
    bool Closed = false;
  };
  const auto settledBefore = std::chrono::steady_clock::now() - kLoginSettleTime;
  std::vector<TCandidate> candidates;
  // Connections that have not logged in and are not in a password check, per address: a flood from
  // one address makes room from its own connections, not from the clients of others that are about to
  // log in. Those whose logins wait for their checks have shown they log in, so they do not make
  // their address the one to close from.
  std::map<std::string, size_t> pendingByAddress;
  ++pendingByAddress[newAddress];
  size_t open = 0, pending = 0;
  for (const auto& connection : listener.Connections) {
    // Connections on their way out stay listed until they are reaped, but no longer take up room.
    if (connection->Finished() || connection->Closing())
      continue;
    ++open;
    if (!connection->PendingLogin())
      continue;
    ++pending;
    // Counted as pending above, yet not offered for closing and not held against its address.
    if (connection->CheckingPassword())
      continue;
    ++pendingByAddress[connection->ClientAddress()];
    candidates.push_back({connection->LastActivity(), connection, connection->AcceptedAt() <= settledBefore});
  }
  // A limit of 0 or less counts as 1, so a listener cannot be set to admit nobody.
  const size_t maxPending = static_cast<size_t>(std::max(1, FLimits.MaxPendingLogins));
  const size_t maxOpen =
      listener.Admin ? static_cast<size_t>(std::max(1, FLimits.MaxAdminConnections)) : SIZE_MAX;
  size_t closed = 0;
  // Both tests leave room for the newcomer: with a cap of 128 and 128 pending, one is closed, and
  // the new connection makes 128 again.
  while (closed < candidates.size() && (pending - closed >= maxPending || open - closed >= maxOpen)) {
    TCandidate* chosen = nullptr;
    for (TCandidate& candidate : candidates) {
      if (candidate.Closed)
        continue;
      if (chosen == nullptr)
        chosen = &candidate;
      // A settled candidate beats an unsettled one whatever their addresses hold; the address
      // counts decide only between two of the same kind.
      if (candidate.Settled != chosen->Settled) {
        if (candidate.Settled)
          chosen = &candidate;
        continue;
      }
      // If the newcomer's address has three candidates and another address has one, the counts are
      // 4 and 1, so the quietest of the three is chosen.
      const size_t count = pendingByAddress[candidate.Connection->ClientAddress()];
      const size_t chosenCount = pendingByAddress[chosen->Connection->ClientAddress()];
      if (count > chosenCount || (count == chosenCount && candidate.LastActivity < chosen->LastActivity))
        chosen = &candidate;
    }
    chosen->Closed = true;
    // The count drops with each closing, so the next round may turn to another address.
    --pendingByAddress[chosen->Connection->ClientAddress()];
    chosen->Connection->CloseConnection();
    ++closed;
  }
  // Only the cap on open connections can refuse the newcomer. On the main listener that cap is
  // SIZE_MAX, so the answer there is always true.
  return open - closed < maxOpen;
}

// Locks one listener after the other, so the sum is not a snapshot of both at one moment.
int32_t TDataServer::PendingLoginCount() {
  int32_t count = 0;
  for (TListener* listener : {&FMain, &FAdmin}) {
    std::lock_guard guard(listener->ConnectionsLock);
    for (const auto& connection : listener->Connections)
      if (connection->PendingLogin() && !connection->Finished() && !connection->Closing())
        ++count;
  }
  return count;
}

// ---- Logins ----

TLoginThrottleLimits TDataServer::LoginThrottleLimits() const {
  // Built afresh on each call, so limits changed through Limits() apply from the next login on.
  TLoginThrottleLimits limits;
  limits.BaseDelayMs = FLimits.LoginRefusalDelayMs;
  limits.MaxDelayMs = FLimits.MaxLoginRefusalDelayMs;
  limits.MemoryMs = FLimits.LoginRefusalMemoryMs;
  limits.MaxEntries = FLimits.MaxRememberedLogins;
  return limits;
}

bool TDataServer::OpensConnectionBurst(const std::string& address) {
  return FConnectionBursts.Opens(address, FLimits.ConnectionBurstGapMs, FLimits.MaxRememberedLogins);
}

bool TDataServer::CheckPassword(const std::string& address, const std::string& userName,
                                const TSecretText& password, std::chrono::steady_clock::time_point deadline,
                                const std::atomic<bool>* stop, bool& valid) {
  // Set first, so a check that never ran leaves false here. The caller must look at the return
  // value before `valid`, or an unchecked password would pass for a wrong one.
  valid = false;
  TPasswordCheckLimits limits;
  limits.MaxRunning = FLimits.MaxPasswordChecks;
  limits.MaxWaiting = FLimits.MaxWaitingPasswordChecks;
  int32_t priority = FLoginThrottle.Priority(address, userName, LoginThrottleLimits());
  return FPasswordChecks.Run(
      address, priority, deadline, limits, [&] { valid = FConfiguration.LoginUser(userName, password); },
      stop);
}

// ---- Log ----

void TDataServer::LogEvent(uint8_t category, uint8_t eventType, const std::string& text,
                           int64_t clientVersion, const std::string& clientAddress, bool clientEncrypted,
                           const std::string& clientUser, uint16_t clientRequest, int32_t clientThread,
                           int32_t clientSession) {
  TDataLogRecord record;
  // Takes the system's time, not Now(), so a replaced clock does not shift the log.
  record.DateTime = CurrentLocalDateTime();
  record.Category = category;
  record.EventType = eventType;
  // Texts may quote what a peer sent: no line of the log may be forged through them.
  record.Text = EscapeLogText(text);
  record.ServerVersion = kEngineVersion;
  record.ClientVersion = clientVersion;
  record.ClientAddress = EscapeLogText(clientAddress);
  record.ClientEncrypted = clientEncrypted;
  record.ClientUser = EscapeLogText(clientUser);
  record.ClientRequest = clientRequest;
  record.ClientRequestName = TranslateRequestConstant(clientRequest);
  record.ClientThread = clientThread;
  record.ClientSession = clientSession;
  // Taken only once the record is complete, so the lock covers just the hook call. It is
  // recursive: a hook may read the log or log again on the same thread without blocking itself.
  std::lock_guard guard(FLogSection);
  try {
    // The hook gets a record rebuilt from its byte form, so it sees what that form carries.
    DataEngine().ServerHooks().LogServerEvent(TDataLogRecord::FromBytes(record.ToBytes()));
  } catch (...) {
    // A failing log hook never takes the server's work down with it.
  }
}

// Shares the lock with LogEvent, so the hook is not asked for a count in the middle of writing a
// record. The count may have changed by the time GetLogRecord is called.
int32_t TDataServer::GetLogCount() {
  std::lock_guard guard(FLogSection);
  return DataEngine().ServerHooks().GetServerLogCount();
}

TDataLogRecord TDataServer::GetLogRecord(int32_t number) {
  std::lock_guard guard(FLogSection);
  return DataEngine().ServerHooks().GetServerLogRecord(number);
}

std::string ConfigurationFileName(const std::string& given) {
  std::string name(TrimBlanks(given));
  if (name.empty())
    return "dbsrvr.scf";
  size_t dot = name.find_last_of('.');
  size_t separator = name.find_last_of("/\\");
  // A dot counts only after the last separator: in "/srv/my.db/conf" the dot is at 7 and the
  // separator at 10, so there is no extension and ".scf" is appended.
  bool hasExtension = dot != std::string::npos && (separator == std::string::npos || dot > separator);
  // "main.SCF" becomes "main.scf", while "main.cfg" falls through and becomes "main.cfg.scf". The
  // flag is tested first because `dot` is no valid offset without an extension.
  if (hasExtension && strcasecmp(name.c_str() + dot, ".scf") == 0)
    return name.substr(0, dot) + ".scf";
  return name + ".scf";
}

// ---- Registration ----

void RegisterQorvanServer() {
  // Creates no server yet: one is made each time the factory is called with settings.
  RegisterDataServerFactory([](const TServerSettings& settings) -> std::unique_ptr<TDataServerBase> {
    return std::make_unique<TDataServer>(settings);
  });
}

} // namespace qorvan
