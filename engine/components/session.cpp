/*
 * Runs one core session behind a component and hands out the databases opened through it. Settings
 * stay in the component's own fields: Activate copies them into a fresh core session, and the
 * setters either write through to a live one or refuse while it is active. A non-null FHandle is
 * what makes the session active. FDatabases lists the registered databases without owning them,
 * while FTemporaryDatabases owns those OpenDatabase creates. Callers pair OpenDatabase with
 * CloseDatabase, which works on a use count, and Deactivate deals with the databases before it
 * closes the core session.
 */
#include "engine/components/session.h"

#include "engine/components/database.h"
#include "engine/components/engine_instance.h"
#include "engine/components/engine_mappings.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/core/remote_session.h"
#include "engine/os/os_system.h"
#include "engine/runtime/best_effort.h"
#include "engine/runtime/engine_error.h"
#include "platform/data/db_error.h"
#include "platform/data/field_defs.h"

#include <algorithm>

namespace qorvan {

namespace {

constexpr const char* kSessionActive = "Cannot perform this operation on an active session";
constexpr const char* kSessionInactive = "Cannot perform this operation on an inactive session";

bool IsPathName(const std::string& name) {
  return name.find_first_of(":\\/") != std::string::npos;
}

// Strips backslashes from both ends before comparing, so the in-memory name is recognised with or
// without them. Forward slashes are not stripped.
bool IsMemoryName(const std::string& name) {
  std::string trimmed = name;
  while (!trimmed.empty() && trimmed.front() == '\\')
    trimmed.erase(trimmed.begin());
  while (!trimmed.empty() && trimmed.back() == '\\')
    trimmed.pop_back();
  return platform::SameName(trimmed, kMemoryDataDirectoryName);
}

} // namespace

TQORVANSession::TQORVANSession(platform::TComponent* owner) : TComponent(owner) {
  // The new session may already be among the owner's components here, but its own FAutoSessionName
  // is still false, so it cannot trip the check.
  if (owner != nullptr)
    for (int i = 0; i < owner->ComponentCount(); ++i)
      if (auto* other = dynamic_cast<TQORVANSession*>(owner->Components(i)); other && other->FAutoSessionName)
        platform::DatabaseError("This auto-session already exists");
  FPrivateDir = GetTempDirectoryStr();
  FRemoteEncryptionPassword = DataEngine().BuiltInPassword;
  // Registration comes last: if the check above throws, no destructor runs to take the session out
  // of the engine again.
  EngineInstance().AddSession(this);
}

TQORVANSession::~TQORVANSession() {
  FDestroying = true;
  // A session that outlives the engine (a module freed after Finalize) was closed by the engine's
  // shutdown; its number and its place in the registry went with the engine.
  const bool engineAlive = EngineInitialized();
  if (engineAlive) {
    // Destruction goes on; the core session is closed by the engine's reset at the latest.
    BestEffortCleanup([&] { SetActive(false); });
    if (FAutoSessionName)
      EngineInstance().ReleaseSessionNumber(FSessionNumber);
  }
  // From here on the session counts as inactive, even if closing it failed or the engine took the
  // core session with it.
  FHandle = nullptr;
  // The temporaries go while FDatabases is still intact, because each one takes itself off that
  // list as it is destroyed. The loop below then meets only databases that somebody else owns.
  FTemporaryDatabases.clear();
  // These databases outlive the session and have to forget it. SessionGone must leave FDatabases
  // alone while this loop runs over it.
  for (TQORVANDatabase* database : FDatabases)
    database->SessionGone();
  if (engineAlive)
    EngineInstance().RemoveSession(this);
}

std::string TQORVANSession::EngineVersion() const {
  return kEngineVersionText;
}

TDataSession& TQORVANSession::Handle() {
  SetActive(true);
  return *FHandle;
}

void TQORVANSession::SetActive(bool value) {
  if (value == Active())
    return;
  if (value)
    Activate();
  else
    Deactivate();
}

// Order matters here. OnStartup runs while FHandle is still null, so a handler can still change
// inactive-only settings, including the name that is checked right after it. The default session
// skips activating itself, which would otherwise recurse. If a later step fails, the engine and
// the default session stay active.
void TQORVANSession::Activate() {
  EngineInstance().SetActive(true);
  if (OnStartup)
    OnStartup(*this);
  if (FSessionName.empty())
    platform::DatabaseError("Session name is missing");
  if (!FDefault)
    DefaultSession().SetActive(true);
  TDataEngine& engine = EngineInstance().Handle();
  FHandle = &engine.StartDataSession();
  try {
    // An automatic session with component name "Main" and number 0 has the session name "Main_1"
    // and the core name "Main_1_0". A session that never took a number still has -1, giving
    // "Main_-1" for the name "Main".
    FHandle->Name = ToCore(FSessionName) + "_" + std::to_string(FSessionNumber);
    FHandle->SetPrivateDirectory(ToCore(FPrivateDir));
    FHandle->SetStrictChangeDetection(FStrictChangeDetection);
    FHandle->SetForceBufferFlush(FForceBufferFlush);
    FHandle->SetLockRetries(FLockRetryCount);
    FHandle->SetLockWait(FLockWaitTime);
    FHandle->SetLockProtocol(static_cast<uint8_t>(FLockProtocol));
    FHandle->SetProgress(FProgressSteps);
    // The callback captures this, so the component has to outlive the core session's use of it.
    FHandle->SetPasswordCallback(nullptr, [this](TClientData*) { return GetPassword(); });
    // A session of the host's own, not one the engine serves for a remote client: in a server engine
    // it still opens folders by path and creates its tables there.
    FHandle->SetInsideEngine(true);
    if (FSessionType == TSessionType::stRemote)
      ConnectRemote();
    else
      FHandle->SetIsRemote(false);
  } catch (...) {
    // FHandle is needed by both calls and is cleared only after them. Clearing it makes Active()
    // false again, so a later SetActive(true) starts from the beginning.
    EndRemoteSession(*FHandle);
    engine.CloseDataSession(FHandle);
    FHandle = nullptr;
    throw;
  }
}

// The reverse of Activate: the core session's values overwrite the component's fields. They are
// assigned directly because SetSessionName would refuse on an active session and the live setters
// would write the values straight back. The remote settings are not read.
void TQORVANSession::AcquireHandle(TDataSession& handle) {
  FHandle = &handle;
  FAcquiredHandle = true;
  FSessionName = FromCore(handle.Name);
  FPrivateDir = FromCore(handle.PrivateDirectory());
  FStrictChangeDetection = handle.StrictChangeDetection();
  FForceBufferFlush = handle.ForceBufferFlush();
  FLockRetryCount = handle.LockRetries();
  FLockWaitTime = handle.LockWait();
  FLockProtocol = static_cast<TLockProtocol>(handle.LockProtocol());
  FProgressSteps = handle.Progress();
}

void TQORVANSession::Deactivate() {
  // An adopted session leaves early: its databases are not closed here and OnShutdown is not
  // raised.
  if (FAcquiredHandle) {
    // The core session belongs to someone else: only the reference goes.
    FHandle = nullptr;
    FAcquiredHandle = false;
    return;
  }
  // Runs backwards because FreeDatabase can shrink FDatabases. Temporary databases are freed
  // whatever their use count, so references obtained from OpenDatabase do not survive
  // deactivation.
  for (size_t i = FDatabases.size(); i-- > 0;) {
    TQORVANDatabase* database = FDatabases[i];
    if (database->AcquiredHandle())
      continue;
    if (database->Temporary())
      FreeDatabase(database);
    else
      database->Close();
  }
  EndRemoteSession(*FHandle);
  EngineInstance().Handle().CloseDataSession(FHandle);
  FHandle = nullptr;
  // Raised after FHandle is cleared, so the handler sees an inactive session. Calling Handle()
  // from it would activate the session again.
  if (OnShutdown)
    OnShutdown(*this);
}

void TQORVANSession::CheckInactive() const {
  if (Active())
    platform::DatabaseError(kSessionActive);
}

void TQORVANSession::CheckActiveSession() const {
  if (!Active())
    platform::DatabaseError(kSessionInactive);
}

// An empty name is accepted here and refused only by Activate. While the name is automatic, only
// NameFromNumber gets past the check, by raising FUpdatingAutoSessionName.
void TQORVANSession::SetSessionName(const std::string& value) {
  if (value == FSessionName)
    return;
  if (FAutoSessionName && !FUpdatingAutoSessionName)
    platform::DatabaseError("Cannot perform this operation on the active auto-session");
  CheckInactive();
  if (!value.empty()) {
    TQORVANSession* other = EngineInstance().FindSession(value);
    if (other != nullptr && other != this)
      platform::DatabaseErrorFmt("Session name '%s' already exists", value);
  }
  FSessionName = value;
}

// Switching on needs an inactive session and an owner without any other session component, active
// or not. Switching off returns the number but keeps the last generated name, which can then be
// edited freely.
void TQORVANSession::SetAutoSessionName(bool value) {
  if (value == FAutoSessionName)
    return;
  if (value) {
    CheckInactive();
    if (Owner() != nullptr)
      for (int i = 0; i < Owner()->ComponentCount(); ++i)
        if (auto* other = dynamic_cast<TQORVANSession*>(Owner()->Components(i)); other && other != this)
          platform::DatabaseError("The active auto-session can be the only active session");
    FSessionNumber = EngineInstance().AcquireSessionNumber();
    FAutoSessionName = true;
    NameFromNumber();
  } else {
    EngineInstance().ReleaseSessionNumber(FSessionNumber);
    FAutoSessionName = false;
  }
}

void TQORVANSession::SetName(const std::string& name) {
  // The base call goes first because NameFromNumber builds on Name().
  TComponent::SetName(name);
  if (FAutoSessionName)
    NameFromNumber();
}

// The suffix is the number plus one: number 0 on a component called "Main" gives "Main_1". The
// flag is lowered on failure too, or later manual renames would slip past the check in
// SetSessionName.
void TQORVANSession::NameFromNumber() {
  FUpdatingAutoSessionName = true;
  try {
    SetSessionName(Name() + "_" + std::to_string(FSessionNumber + 1));
  } catch (...) {
    FUpdatingAutoSessionName = false;
    throw;
  }
  FUpdatingAutoSessionName = false;
  // Databases of the same owner follow the new name, including any that named a different session
  // before.
  if (Owner() != nullptr)
    for (int i = 0; i < Owner()->ComponentCount(); ++i)
      if (auto* database = dynamic_cast<TQORVANDatabase*>(Owner()->Components(i));
          database && !platform::SameName(database->SessionName(), FSessionName))
        database->SetSessionName(FSessionName);
}

// The pattern of the live setters: the field keeps the value for the next activation, and a
// running core session gets it at once.
void TQORVANSession::SetPrivateDir(const std::string& value) {
  FPrivateDir = value;
  if (FHandle)
    FHandle->SetPrivateDirectory(ToCore(value));
}

void TQORVANSession::SetProgressSteps(uint16_t value) {
  // 100 itself is accepted; 101 leaves both the field and the core session as they were.
  if (value > 100)
    return;
  FProgressSteps = value;
  if (FHandle)
    FHandle->SetProgress(value);
}

void TQORVANSession::SetForceBufferFlush(bool value) {
  FForceBufferFlush = value;
  if (FHandle)
    FHandle->SetForceBufferFlush(value);
}

void TQORVANSession::SetStrictChangeDetection(bool value) {
  FStrictChangeDetection = value;
  if (FHandle)
    FHandle->SetStrictChangeDetection(value);
}

void TQORVANSession::SetLockRetryCount(uint8_t value) {
  FLockRetryCount = value;
  if (FHandle)
    FHandle->SetLockRetries(value);
}

void TQORVANSession::SetLockWaitTime(uint16_t value) {
  FLockWaitTime = value;
  if (FHandle)
    FHandle->SetLockWait(value);
}

void TQORVANSession::SetLockProtocol(TLockProtocol value) {
  FLockProtocol = value;
  if (FHandle)
    FHandle->SetLockProtocol(static_cast<uint8_t>(value));
}

// Setting the current type again is allowed even while active; only a real change needs an
// inactive session.
void TQORVANSession::SetSessionType(TSessionType value) {
  if (value == FSessionType)
    return;
  CheckInactive();
  FSessionType = value;
}

void TQORVANSession::SetRemoteTimeout(uint16_t value) {
  // Raised rather than refused: 10 is stored as 60, and the core session gets the stored value.
  FRemoteTimeout = std::max<uint16_t>(value, 60);
  if (FHandle)
    FHandle->TimeOut = FRemoteTimeout;
}

void TQORVANSession::SetRemotePingInterval(uint16_t value) {
  FRemotePingInterval = std::max<uint16_t>(value, 30);
  if (FHandle)
    FHandle->PingInterval = FRemotePingInterval;
}

// ---- Remote sessions ----

void TQORVANSession::ConnectRemote() {
  TDataSession& core = *FHandle;
  core.SetIsEncrypted(FRemoteEncryption);
  core.SetEncryptPassword(FRemoteEncryptionPassword.Reveal());
  core.Compression = FRemoteCompression;
  core.Host = ToCore(FRemoteHost);
  core.Address = ToCore(FRemoteAddress);
  core.Port = FRemotePort;
  core.Service = ToCore(FRemoteService);
  core.UserName = ToCore(FRemoteUser);
  core.Password = TSecretText(ToCore(FRemotePassword.Reveal()));
  core.TimeOut = FRemoteTimeout;
  core.Ping = FRemotePing;
  core.PingInterval = FRemotePingInterval;
  core.SetIsRemote(true);
  // Each hook looks up its event when it is called, so handlers may be assigned or removed while
  // the session is connected. Without a handler the reference flags keep the values the core
  // passed in.
  TRemoteSessionHooks hooks;
  hooks.SendProgress = [this](int64_t numBytes, int32_t percent) {
    if (OnRemoteSendProgress)
      OnRemoteSendProgress(*this, static_cast<int32_t>(numBytes), static_cast<uint16_t>(percent));
  };
  hooks.ReceiveProgress = [this](int64_t numBytes, int32_t percent) {
    if (OnRemoteReceiveProgress)
      OnRemoteReceiveProgress(*this, static_cast<int32_t>(numBytes), static_cast<uint16_t>(percent));
  };
  hooks.Trace = [this](const TDataTraceRecord& record) {
    if (OnRemoteTrace)
      OnRemoteTrace(*this, record);
  };
  hooks.Timeout = [this](bool& stayConnected) {
    if (OnRemoteTimeout)
      OnRemoteTimeout(*this, stayConnected);
  };
  hooks.Reconnect = [this](bool& continueWork, bool& stopAsking) {
    if (OnRemoteReconnect)
      OnRemoteReconnect(*this, continueWork, stopAsking);
  };
  core.SetProcedureProgressCallback(
      nullptr, [this](TClientData*, const std::string& status, uint16_t percent, bool& abort) {
        if (OnRemoteProcedureProgress)
          OnRemoteProcedureProgress(*this, FromCore(status), percent, abort);
      });
  // A failed start throws before the reset below, so FRemotePassword is still there for the next
  // attempt. After a successful one, the next activation starts with an empty password unless it
  // is set again.
  StartRemoteSession(core, FRemoteTrace, hooks, [this](std::string& userName, std::string& password) {
    return RemoteLogin(userName, password);
  });
  // The password is not kept once it served.
  FRemotePassword = TSecretText();
}

// The core's user name and password are converted for the handler or dialog and converted back
// afterwards, even when the log-in is declined. The flag starts true, so a handler that leaves it
// alone continues the log-in, the opposite of OnPassword.
bool TQORVANSession::RemoteLogin(std::string& userName, std::string& password) {
  std::string user = FromCore(userName), secret = FromCore(password);
  bool continueWork = true;
  if (OnRemoteLogin)
    OnRemoteLogin(*this, user, secret, continueWork);
  else
    continueWork = platform::LoginDialog(user, secret);
  userName = ToCore(user);
  password = ToCore(secret);
  // Overwrites only this local copy; the converted password stays in the caller's string.
  std::fill(secret.begin(), secret.end(), '\0');
  return continueWork;
}

std::string TQORVANSession::CurrentRemoteUser() const {
  return FHandle ? FromCore(FHandle->UserName) : std::string();
}

int32_t TQORVANSession::CurrentRemoteID() const {
  return FHandle ? FHandle->RemoteID : 0;
}

std::string TQORVANSession::CurrentServerUser() const {
  return FHandle && FHandle->InsideEngine() ? FromCore(FHandle->UserName) : std::string();
}

std::string TQORVANSession::CurrentServerUserAddress() const {
  return FHandle && FHandle->InsideEngine() ? FromCore(FHandle->Address) : std::string();
}

void TQORVANSession::RemoveAllRemoteMemoryTables() {
  CheckActiveSession();
  FHandle->RemoveAllRemoteMemoryTables();
}

void TQORVANSession::SetRemoteEncryption(bool value) {
  if (value == FRemoteEncryption)
    return;
  CheckInactive();
  FRemoteEncryption = value;
}

// There is no comparison with the stored value, so even an unchanged password is refused while the
// session is active. SetRemotePassword behaves the same way.
void TQORVANSession::SetRemoteEncryptionPassword(const std::string& value) {
  CheckInactive();
  FRemoteEncryptionPassword = TSecretText(value);
}

void TQORVANSession::SetRemoteHost(const std::string& value) {
  if (value == FRemoteHost)
    return;
  CheckInactive();
  FRemoteHost = value;
}

void TQORVANSession::SetRemoteAddress(const std::string& value) {
  if (value == FRemoteAddress)
    return;
  CheckInactive();
  FRemoteAddress = value;
}

void TQORVANSession::SetRemotePort(int32_t value) {
  if (value == FRemotePort)
    return;
  CheckInactive();
  FRemotePort = value;
}

void TQORVANSession::SetRemoteService(const std::string& value) {
  if (value == FRemoteService)
    return;
  CheckInactive();
  FRemoteService = value;
}

void TQORVANSession::SetRemoteUser(const std::string& value) {
  if (value == FRemoteUser)
    return;
  CheckInactive();
  FRemoteUser = value;
}

void TQORVANSession::SetRemotePassword(const std::string& value) {
  CheckInactive();
  FRemotePassword = TSecretText(value);
}

void TQORVANSession::SetRemoteCompression(uint8_t value) {
  // Capped rather than refused: 12 is stored as 9.
  FRemoteCompression = std::min<uint8_t>(value, 9);
  if (FHandle)
    FHandle->Compression = FRemoteCompression;
}

void TQORVANSession::SetRemoteTrace(bool value) {
  FRemoteTrace = value;
  if (FHandle)
    SetRemoteTracing(*FHandle, value);
}

void TQORVANSession::SetRemotePing(bool value) {
  FRemotePing = value;
  if (FHandle)
    FHandle->Ping = value;
}

bool TQORVANSession::GetPassword() {
  if (OnPassword) {
    bool continueWork = false;
    OnPassword(*this, continueWork);
    return continueWork;
  }
  // Without a handler, a server engine answers no at once instead of opening a dialog.
  if (EngineInstance().EngineType() == TEngineType::etServer)
    return false;
  return platform::PasswordDialog(*this);
}

void TQORVANSession::AddPassword(const std::string& password) {
  CheckActiveSession();
  FHandle->AddPassword(ToCore(password));
}

void TQORVANSession::RemovePassword(const std::string& password) {
  CheckActiveSession();
  FHandle->DeletePassword(ToCore(password));
}

void TQORVANSession::RemoveAllPasswords() {
  CheckActiveSession();
  FHandle->DeleteAllPasswords();
}

// ---- Databases ----

void TQORVANSession::AddDatabase(TQORVANDatabase* database) {
  FDatabases.push_back(database);
}

// AddDatabase does not look for duplicates, but this removes every entry for the pointer. Nothing
// is closed or freed.
void TQORVANSession::RemoveDatabase(TQORVANDatabase* database) {
  FDatabases.erase(std::remove(FDatabases.begin(), FDatabases.end(), database), FDatabases.end());
}

// The first match in registration order wins. An unnamed database is passed over unless it is
// temporary.
TQORVANDatabase* TQORVANSession::FindDatabase(const std::string& name) const {
  for (TQORVANDatabase* database : FDatabases)
    if ((!database->DatabaseName().empty() || database->Temporary()) &&
        platform::SameName(database->DatabaseName(), name))
      return database;
  return nullptr;
}

TQORVANDatabase* TQORVANSession::DatabaseForHandle(const void* directory) const {
  // Connected() is tested first, so a closed database is not asked for its core directory.
  for (TQORVANDatabase* database : FDatabases)
    if (database->Connected() && &database->Handle() == directory)
      return database;
  return nullptr;
}

// Slashes become backslashes for the search only, so "c:/data" finds a database named "c:\data"; a
// new database is given the name as the caller wrote it. The search takes the last match, where
// FindDatabase returns the first.
TQORVANDatabase& TQORVANSession::OpenDatabase(const std::string& name) {
  SetActive(true);
  TQORVANDatabase* database = nullptr;
  std::string storedName = name;
  std::replace(storedName.begin(), storedName.end(), '/', '\\');
  for (TQORVANDatabase* candidate : FDatabases)
    if (platform::SameName(candidate->DatabaseName(), storedName))
      database = candidate;
  bool created = false;
  if (database == nullptr) {
    // Until push_back takes it over, the local pointer frees the new database if one of the
    // setters throws.
    auto owned = std::make_unique<TQORVANDatabase>(this);
    database = owned.get();
    database->SetTemporary(true);
    database->SetDatabaseName(name);
    // On a remote session the name is the server's database. Locally, "c:\data" also becomes the
    // folder, while a plain "sales" gets no folder here. The in-memory name written with
    // backslashes looks like a path too, hence the second test.
    if (FSessionType == TSessionType::stRemote)
      database->SetRemoteDatabase(name);
    else if (IsPathName(name) && !IsMemoryName(name))
      database->SetDirectory(name);
    // Copied once at creation; changing KeepConnections later does not affect databases that
    // already exist.
    database->SetKeepConnection(KeepConnections);
    FTemporaryDatabases.push_back(std::move(owned));
    created = true;
  }
  try {
    database->Open();
  } catch (...) {
    // Only a database made by this call is freed. One found in the list stays, and its use count
    // has not been raised yet.
    if (created)
      FreeDatabase(database);
    throw;
  }
  database->SetRefCount(database->RefCount() + 1);
  return *database;
}

// Two opens give a count of 2; the first close leaves 1 and changes nothing else, the second
// reaches 0. A database with KeepConnection then stays open, a temporary one until DropConnections
// or deactivation. Otherwise a temporary one is destroyed, and the caller's reference must not be
// used again. Surplus calls are ignored.
void TQORVANSession::CloseDatabase(TQORVANDatabase& database) {
  if (database.RefCount() <= 0)
    return;
  database.SetRefCount(database.RefCount() - 1);
  if (database.RefCount() == 0 && !database.KeepConnection()) {
    if (database.Temporary())
      FreeDatabase(&database);
    else
      database.Close();
  }
}

void TQORVANSession::FreeDatabase(TQORVANDatabase* database) {
  auto it = std::find_if(FTemporaryDatabases.begin(), FTemporaryDatabases.end(),
                         [database](const auto& owned) { return owned.get() == database; });
  if (it != FTemporaryDatabases.end())
    FTemporaryDatabases.erase(it); // the destructor closes it and leaves the list
  else
    database->Close();
}

void TQORVANSession::DropConnections() {
  // Backwards for the same reason as in Deactivate: freeing an entry shortens the list being
  // walked.
  for (size_t i = FDatabases.size(); i-- > 0;)
    if (FDatabases[i]->Temporary() && FDatabases[i]->RefCount() == 0)
      FreeDatabase(FDatabases[i]);
}

std::vector<std::string> TQORVANSession::GetDatabaseNames() const {
  std::vector<std::string> names;
  for (TQORVANDatabase* database : FDatabases)
    if (!database->Temporary())
      names.push_back(database->DatabaseName());
  // Plain string order, which is case-sensitive: "Zeta" comes before "alpha".
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> TQORVANSession::GetTableNames(const std::string& databaseName) {
  TQORVANDatabase& database = OpenDatabase(databaseName);
  // The destructor gives the use back on every way out, including an exception while listing. The
  // database stays open if others use it or it keeps its connection, which is the default for a
  // temporary one.
  struct TCloseAgain {
    TQORVANSession& Session;
    TQORVANDatabase& Database;
    ~TCloseAgain() { Session.CloseDatabase(Database); }
  } closeAgain{*this, database};
  std::vector<std::string> names;
  database.Handle().ListTableNames(names);
  for (std::string& name : names)
    name = FromCore(name);
  return names;
}

} // namespace qorvan
