#include "engine/components/session.h"

#include "engine/components/database.h"
#include "engine/components/engine_instance.h"
#include "engine/components/engine_mappings.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/os/os_system.h"
#include "engine/runtime/engine_error.h"
#include "platform/data/db_error.h"
#include "platform/data/field_defs.h"

#include <algorithm>

namespace qorvan {

namespace {

constexpr const char* kSessionActive = "Cannot perform this operation on an active session";
constexpr const char* kSessionInactive = "Cannot perform this operation on an inactive session";
constexpr uint16_t kRemoteSessionsNotBuilt = 11280;

bool IsPathName(const std::string& name) {
  return name.find_first_of(":\\/") != std::string::npos;
}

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
  if (owner != nullptr)
    for (int i = 0; i < owner->ComponentCount(); ++i)
      if (auto* other = dynamic_cast<TQORVANSession*>(owner->Components(i)); other && other->FAutoSessionName)
        platform::DatabaseError("This auto-session already exists");
  FPrivateDir = GetTempDirectoryStr();
  EngineInstance().AddSession(this);
}

TQORVANSession::~TQORVANSession() {
  FDestroying = true;
  // A session that outlives the engine (a module freed after Finalize) was closed by the engine's
  // shutdown; its number and its place in the registry went with the engine.
  const bool engineAlive = EngineInitialized();
  if (engineAlive) {
    try {
      SetActive(false);
    } catch (...) {
      // Destruction goes on; the core session is closed by the engine's reset at the latest.
    }
    if (FAutoSessionName)
      EngineInstance().ReleaseSessionNumber(FSessionNumber);
  }
  FHandle = nullptr;
  FTemporaryDatabases.clear();
  for (TQORVANDatabase* database : FDatabases)
    database->SessionGone();
  if (engineAlive)
    EngineInstance().RemoveSession(this);
}

std::string TQORVANSession::EngineVersion() const {
  return kEngineVersion;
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
    FHandle->Name = ToCore(FSessionName) + "_" + std::to_string(FSessionNumber);
    FHandle->SetPrivateDirectory(ToCore(FPrivateDir));
    FHandle->SetStrictChangeDetection(FStrictChangeDetection);
    FHandle->SetForceBufferFlush(FForceBufferFlush);
    FHandle->SetLockRetries(FLockRetryCount);
    FHandle->SetLockWait(FLockWaitTime);
    FHandle->SetLockProtocol(static_cast<uint8_t>(FLockProtocol));
    FHandle->SetProgress(FProgressSteps);
    FHandle->SetPasswordCallback(nullptr, [this](TClientData*) { return GetPassword(); });
    if (FSessionType == TSessionType::stRemote)
      RaiseError(kRemoteSessionsNotBuilt);
    FHandle->SetIsRemote(false);
  } catch (...) {
    engine.CloseDataSession(FHandle);
    FHandle = nullptr;
    throw;
  }
}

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
  if (FAcquiredHandle) {
    // The core session belongs to someone else: only the reference goes.
    FHandle = nullptr;
    FAcquiredHandle = false;
    return;
  }
  for (size_t i = FDatabases.size(); i-- > 0;) {
    TQORVANDatabase* database = FDatabases[i];
    if (database->AcquiredHandle())
      continue;
    if (database->Temporary())
      FreeDatabase(database);
    else
      database->Close();
  }
  EngineInstance().Handle().CloseDataSession(FHandle);
  FHandle = nullptr;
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
  TComponent::SetName(name);
  if (FAutoSessionName)
    NameFromNumber();
}

void TQORVANSession::NameFromNumber() {
  FUpdatingAutoSessionName = true;
  try {
    SetSessionName(Name() + "_" + std::to_string(FSessionNumber + 1));
  } catch (...) {
    FUpdatingAutoSessionName = false;
    throw;
  }
  FUpdatingAutoSessionName = false;
  if (Owner() != nullptr)
    for (int i = 0; i < Owner()->ComponentCount(); ++i)
      if (auto* database = dynamic_cast<TQORVANDatabase*>(Owner()->Components(i));
          database && !platform::SameName(database->SessionName(), FSessionName))
        database->SetSessionName(FSessionName);
}

void TQORVANSession::SetPrivateDir(const std::string& value) {
  FPrivateDir = value;
  if (FHandle)
    FHandle->SetPrivateDirectory(ToCore(value));
}

void TQORVANSession::SetProgressSteps(uint16_t value) {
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

void TQORVANSession::SetSessionType(TSessionType value) {
  if (value == FSessionType)
    return;
  CheckInactive();
  FSessionType = value;
}

void TQORVANSession::SetRemoteTimeout(uint16_t value) {
  FRemoteTimeout = std::max<uint16_t>(value, 60);
  if (FHandle)
    FHandle->TimeOut = FRemoteTimeout;
}

void TQORVANSession::SetRemotePingInterval(uint16_t value) {
  FRemotePingInterval = std::max<uint16_t>(value, 30);
  if (FHandle)
    FHandle->PingInterval = FRemotePingInterval;
}

bool TQORVANSession::GetPassword() {
  if (OnPassword) {
    bool continueWork = false;
    OnPassword(*this, continueWork);
    return continueWork;
  }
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

void TQORVANSession::RemoveDatabase(TQORVANDatabase* database) {
  FDatabases.erase(std::remove(FDatabases.begin(), FDatabases.end(), database), FDatabases.end());
}

TQORVANDatabase* TQORVANSession::FindDatabase(const std::string& name) const {
  for (TQORVANDatabase* database : FDatabases)
    if ((!database->DatabaseName().empty() || database->Temporary()) &&
        platform::SameName(database->DatabaseName(), name))
      return database;
  return nullptr;
}

TQORVANDatabase* TQORVANSession::DatabaseForHandle(const void* directory) const {
  for (TQORVANDatabase* database : FDatabases)
    if (database->Connected() && &database->Handle() == directory)
      return database;
  return nullptr;
}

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
    auto owned = std::make_unique<TQORVANDatabase>(this);
    database = owned.get();
    database->SetTemporary(true);
    database->SetDatabaseName(name);
    if (IsPathName(name) && !IsMemoryName(name))
      database->SetDirectory(name);
    database->SetKeepConnection(KeepConnections);
    FTemporaryDatabases.push_back(std::move(owned));
    created = true;
  }
  try {
    database->Open();
  } catch (...) {
    if (created)
      FreeDatabase(database);
    throw;
  }
  database->SetRefCount(database->RefCount() + 1);
  return *database;
}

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
  for (size_t i = FDatabases.size(); i-- > 0;)
    if (FDatabases[i]->Temporary() && FDatabases[i]->RefCount() == 0)
      FreeDatabase(FDatabases[i]);
}

std::vector<std::string> TQORVANSession::GetDatabaseNames() const {
  std::vector<std::string> names;
  for (TQORVANDatabase* database : FDatabases)
    if (!database->Temporary())
      names.push_back(database->DatabaseName());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> TQORVANSession::GetTableNames(const std::string& databaseName) {
  TQORVANDatabase& database = OpenDatabase(databaseName);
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
