/*
 * Runs the process-wide engine component: its settings, its start and stop, the registry of
 * sessions, and the bridge that turns core callbacks into component events. The setters keep a
 * value here and hand it to the core either at once or when SetActive starts the engine, and they
 * refuse a changed value while it runs. A core callback finds the session and database components
 * for its core objects, then calls the event with them. FSection guards the active state and
 * FSessionSection the session lists. Initialize has to come before the global accessors, and
 * Finalize takes the objects down again.
 */
#include "engine/components/engine_instance.h"

#include "engine/components/database.h"
#include "engine/components/engine_mappings.h"
#include "engine/components/event_wrappers.h"
#include "engine/components/session.h"
#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/index/shared_index_file.h"
#include "engine/runtime/best_effort.h"
#include "engine/runtime/engine_error.h"
#include "engine/tables/data_cursor.h"
#include "platform/data/db_error.h"
#include "platform/data/field_defs.h"

#include <algorithm>

namespace qorvan {

namespace {

constexpr const char* kEngineActive = "Cannot perform this operation when the engine is active";
constexpr const char* kEngineNotActive = "Cannot perform this operation when the engine is not active";
// Both buffer tables follow the index order of WriteBufferLimit: size then count, for data, index
// and blob buffers in turn.
constexpr int32_t kBufferMinimums[6] = {8192, 16, 32768, 8, 8192, 32};
constexpr int32_t kBufferDefaults[6] = {32768, 8192, 65536, 8192, 32768, 8192};
// Four groups of data, index and blob: the tables themselves, backup, upgrade and temporary. The
// order must match the pointer table in SetExtension.
constexpr const char* kExtensionDefaults[TQORVANEngineInstance::exCount] = {
    ".dat", ".idx", ".blb", ".dbk", ".ibk", ".bbk", ".dup", ".iup", ".bup", ".dat", ".idx", ".blb"};
// Pairs of wait time and retries for read, write and transaction locks, then the largest number of
// read locks, in the order WriteLockSetting uses.
constexpr uint16_t kLockDefaults[TQORVANEngineInstance::lsCount] = {3, 32768, 3, 32768, 3, 32768, 100};

// Members are destroyed in reverse order, so the session and the engine component go before the
// instance, just as in Finalize.
struct TProcessComponents {
  std::unique_ptr<TQORVANEngineInstance> Instance;
  std::unique_ptr<TQORVANEngine> Engine;
  std::unique_ptr<TQORVANSession> DefaultSession;
};

TProcessComponents& Components() {
  // The core engine object is made first, so it outlives the components at process exit.
  DataEngine();
  // Made empty on the first call and filled by Initialize, so EngineInitialized can be asked at
  // any time.
  static TProcessComponents components;
  return components;
}

// A host exception of a trigger becomes the engine error `code` with its message; the engine's own
// exceptions and anything that is not a standard exception pass on unchanged.
template <typename Call> void TranslateTriggerErrors(Call call, uint16_t code, TErrorContext context) {
  try {
    call();
  } catch (const EQORVANEngineError&) {
    // Caught ahead of std::exception, so an engine error raised inside a trigger keeps its own
    // code and is not wrapped in the trigger's.
    throw;
  } catch (const std::exception& e) {
    // The context is a copy of the caller's, so it keeps the table or database name set there and
    // gains the message.
    context.Message = ToCore(e.what());
    RaiseError(code, context);
  }
}

} // namespace

// FHandle has to be set before the body runs, because SetDefaults reaches the cipher setters,
// which ask the core whether it is active.
TQORVANEngineInstance::TQORVANEngineInstance() : FHandle(&DataEngine()) {
  SetDefaults();
  InstallHooks();
  InstallServerHooks();
}

TQORVANEngineInstance::~TQORVANEngineInstance() {
  // A reset that fails while the process ends leaves nothing to report to.
  BestEffortCleanup([&] { SetActive(false); });
  // The callbacks capture this instance while the core engine lives on after it, so each must be
  // emptied. That waits until the engine is stopped, since closing sessions may still call them.
  TEngineHooks& hooks = FHandle->Hooks();
  hooks.SetTriggerCallback({});
  hooks.SetErrorCallback({});
  hooks.SetRecordEventsWantedCallback({});
  hooks.SetTransactionTriggerCallback({});
  hooks.SetCryptoInitCallback({});
  hooks.SetEncryptBlockCallback({});
  hooks.SetDecryptBlockCallback({});
  hooks.SetCryptoResetCallback({});
  hooks.SetCompressCallback({});
  hooks.SetDecompressCallback({});
  hooks.SetTextIndexFilterCallback({});
  hooks.SetTextIndexTokenFilterCallback({});
  hooks.SetGetCustomFunctionsCallback({});
  hooks.SetCustomFunctionCallback({});
  hooks.SetSQLTriggerCallback({});
  RemoveServerHooks();
}

// Call this only on an inactive engine: the cipher setters near the end raise an error otherwise.
void TQORVANEngineInstance::SetDefaults() {
  FEngineType = TEngineType::etClient;
  FEngineSignature = "QORVAN_SIG";
  FLargeFileSupport = false;
  FilterRecordCounts = true;
  FLockFileName = "qorvan.lck";
  std::copy(std::begin(kBufferDefaults), std::end(kBufferDefaults), FMaxBuffer);
  for (int i = 0; i < exCount; ++i)
    FExtensions[i] = kExtensionDefaults[i];
  FCreateTempTablesInDatabase = false;
  FTableFilterIndexThreshhold = 1;
  std::copy(std::begin(kLockDefaults), std::end(kLockDefaults), FLockSettings);
  // Resets the whole structure first, so server settings not named below return to their initial
  // values too.
  FServer = TServerSettings{};
  FServer.Name = "DBSRVR";
  FServer.Description = "QORVAN Database Server";
  FServer.MainPort = 12005;
  FServer.MainThreadCacheSize = 10;
  FServer.AdminPort = 12006;
  FServer.AdminThreadCacheSize = 1;
  FServer.EncryptionPassword = TSecretText(kDefaultBuiltInPassword);
  FServer.ConfigFileName = "dbsrvr.scf";
  FServer.ConfigPassword = TSecretText(kDefaultBuiltInPassword);
  BeforeInsertTrigger = AfterInsertTrigger = BeforeUpdateTrigger = AfterUpdateTrigger = nullptr;
  BeforeDeleteTrigger = AfterDeleteTrigger = nullptr;
  OnInsertError = OnUpdateError = OnDeleteError = nullptr;
  OnServerStart = OnServerStop = nullptr;
  OnServerLogEvent = nullptr;
  OnServerLogCount = nullptr;
  OnServerLogRecord = nullptr;
  OnServerConnect = nullptr;
  OnServerReconnect = nullptr;
  OnServerLogin = nullptr;
  OnServerLogout = nullptr;
  OnServerDisconnect = nullptr;
  OnServerScheduledEvent = nullptr;
  OnServerProcedure = nullptr;
  // A cleared hook event also leaves the engine to its own cipher, compression and word handling.
  SetOnCryptoInit(nullptr);
  SetOnEncryptBlock(nullptr);
  SetOnDecryptBlock(nullptr);
  SetOnCryptoReset(nullptr);
  SetOnCompress(nullptr);
  SetOnDecompress(nullptr);
  SetOnTextIndexFilter(nullptr);
  SetOnTextIndexTokenFilter(nullptr);
}

bool TQORVANEngineInstance::Active() const {
  // The mutex is recursive because SetActive holds it while it calls OnStartup and OnShutdown,
  // whose handlers may ask for the state or use a setter that does.
  std::lock_guard<std::recursive_mutex> lock(FSection);
  return FHandle->Initialized();
}

// Asking for the state the engine is already in does nothing, and the events do not fire.
void TQORVANEngineInstance::SetActive(bool value) {
  std::lock_guard<std::recursive_mutex> lock(FSection);
  if (value == FHandle->Initialized())
    return;
  if (value) {
    // Fires while the engine is still inactive, so the handler can still change settings, and a
    // throw from it stops the start.
    if (OnStartup)
      OnStartup();
    // The lock file name and server settings reach the core here, which is why their setters only
    // store them.
    FHandle->Initialize(FLockFileName, FServer);
    try {
      // Without a server object there is nothing to start and the engine is simply active.
      if (TDataServerBase* server = FHandle->Server()) {
        server->StartAdminServer();
        server->StartMainServer();
      }
    } catch (...) {
      // A server that does not start leaves the engine inactive, not half running.
      FHandle->Reset();
      throw;
    }
  } else {
    // Sessions close before the reset, while the core engine they work on is still running.
    CloseSessions();
    FHandle->Reset();
    // Comes after the reset, so the handler already sees an inactive engine.
    if (OnShutdown)
      OnShutdown();
  }
}

void TQORVANEngineInstance::CheckActive() const {
  if (!Active())
    platform::DatabaseError(kEngineNotActive);
}

void TQORVANEngineInstance::CheckInactive() const {
  if (Active())
    platform::DatabaseError(kEngineActive);
}

void TQORVANEngineInstance::SetEngineType(TEngineType value) {
  // An unchanged value returns before the active check, here and in the setters below, so setting
  // the same value again on a running engine is no error.
  if (value == FEngineType)
    return;
  CheckInactive();
  FEngineType = value;
  FHandle->IsServer = value == TEngineType::etServer;
}

void TQORVANEngineInstance::SetEngineSignature(const std::string& value) {
  if (value == FEngineSignature)
    return;
  CheckInactive();
  FEngineSignature = value;
  // The component keeps the UTF-8 text, the core its 8-bit form.
  FHandle->SetSignature(ToCore(value));
}

void TQORVANEngineInstance::SetLargeFileSupport(bool value) {
  if (value == FLargeFileSupport)
    return;
  CheckInactive();
  FLargeFileSupport = value;
  FHandle->LargeFileSupport = value;
}

void TQORVANEngineInstance::SetLockFileName(const std::string& value) {
  if (value == FLockFileName)
    return;
  CheckInactive();
  // Only stored; SetActive passes it to the core at the next start.
  FLockFileName = value;
}

// The index must be 0 to 5 and is not checked. A value below the minimum is raised to it: 10 for
// index 1 becomes 16. The comparison uses the value as given, so 10 asked for again does not count
// as unchanged.
void TQORVANEngineInstance::SetBufferLimit(int which, int32_t value) {
  if (value == FMaxBuffer[which])
    return;
  CheckInactive();
  FMaxBuffer[which] = std::max(value, kBufferMinimums[which]);
  WriteBufferLimit(which);
}

void TQORVANEngineInstance::WriteBufferLimit(int which) {
  // Turns the index into the core's field; its order has to stay in step with the minimum and
  // default tables.
  int32_t* core[6] = {&FHandle->MaxDataBufferSize,  &FHandle->MaxDataBufferCount,
                      &FHandle->MaxIndexBufferSize, &FHandle->MaxIndexBufferCount,
                      &FHandle->MaxBlobBufferSize,  &FHandle->MaxBlobBufferCount};
  *core[which] = FMaxBuffer[which];
}

// A missing dot is added, so "abc" is stored as ".abc". The comparison comes before that, so "abc"
// counts as a change even when ".abc" is already set.
void TQORVANEngineInstance::SetExtension(TExtension which, const std::string& value) {
  if (value == FExtensions[which])
    return;
  CheckInactive();
  // An empty text stays empty: it names no extension the core could mistake for a file name.
  FExtensions[which] = !value.empty() && value[0] != '.' ? "." + value : value;
  // Must keep the order of kExtensionDefaults, or an extension would land in another file kind's
  // field.
  std::string* core[exCount] = {
      &FHandle->DataExtension,        &FHandle->IndexExtension,        &FHandle->BlobExtension,
      &FHandle->DataBackupExtension,  &FHandle->IndexBackupExtension,  &FHandle->BlobBackupExtension,
      &FHandle->DataUpgradeExtension, &FHandle->IndexUpgradeExtension, &FHandle->BlobUpgradeExtension,
      &FHandle->DataTempExtension,    &FHandle->IndexTempExtension,    &FHandle->BlobTempExtension};
  *core[which] = ToCore(FExtensions[which]);
}

void TQORVANEngineInstance::SetCreateTempTablesInDatabase(bool value) {
  if (value == FCreateTempTablesInDatabase)
    return;
  CheckInactive();
  FCreateTempTablesInDatabase = value;
  FHandle->TempTablesInDataDirectory = value;
}

void TQORVANEngineInstance::SetTableFilterIndexThreshhold(uint8_t value) {
  if (value == FTableFilterIndexThreshhold)
    return;
  CheckInactive();
  // A value above 100 is dropped without an error: 101 leaves the earlier threshold, which is then
  // written to the core again.
  if (value <= 100)
    FTableFilterIndexThreshhold = value;
  FHandle->FilterIndexThreshhold = FTableFilterIndexThreshhold;
}

void TQORVANEngineInstance::SetLockSetting(TLockSetting which, uint16_t value) {
  if (value == FLockSettings[which])
    return;
  CheckInactive();
  // Zero read locks is ignored and the earlier limit stays; a zero wait time or retry count is
  // accepted.
  if (which != lsMaxReadLocks || value != 0)
    FLockSettings[which] = value;
  WriteLockSetting(which);
}

void TQORVANEngineInstance::WriteLockSetting(TLockSetting which) {
  // Indexed by the setting itself, so the order here must follow the TLockSetting values.
  uint16_t* core[lsCount] = {&FHandle->ReadLockWaitTime,  &FHandle->ReadLockRetries,
                             &FHandle->WriteLockWaitTime, &FHandle->WriteLockRetries,
                             &FHandle->TransLockWaitTime, &FHandle->TransLockRetries,
                             &FHandle->MaxReadLockCount};
  *core[which] = FLockSettings[which];
}

void TQORVANEngineInstance::SetServerName(const std::string& value) {
  if (value == FServer.Name)
    return;
  CheckInactive();
  // Server settings are kept in FServer and reach the core only when SetActive passes it to
  // Initialize.
  FServer.Name = value;
}

void TQORVANEngineInstance::SetServerMainPort(int32_t value) {
  if (value == FServer.MainPort)
    return;
  CheckInactive();
  FServer.MainPort = value;
}

// No comparison with the stored password, so even setting the same one again needs an inactive
// engine.
void TQORVANEngineInstance::SetServerEncryptionPassword(const std::string& value) {
  CheckInactive();
  FServer.EncryptionPassword = TSecretText(ToCore(value));
}

void TQORVANEngineInstance::SetServerConfigPassword(const std::string& value) {
  CheckInactive();
  FServer.ConfigPassword = TSecretText(ToCore(value));
}

// ---- Session registry ----

void TQORVANEngineInstance::AddSession(TQORVANSession* session) {
  std::lock_guard<std::recursive_mutex> lock(FSessionSection);
  // The first session to enter an empty registry becomes the default one. The registry holds plain
  // pointers and owns none of the sessions.
  if (FSessions.empty())
    session->MarkDefault();
  FSessions.push_back(session);
}

void TQORVANEngineInstance::RemoveSession(TQORVANSession* session) {
  std::lock_guard<std::recursive_mutex> lock(FSessionSection);
  // Removing a session that is not registered changes nothing.
  FSessions.erase(std::remove(FSessions.begin(), FSessions.end(), session), FSessions.end());
}

int TQORVANEngineInstance::SessionCount() const {
  std::lock_guard<std::recursive_mutex> lock(FSessionSection);
  return static_cast<int>(FSessions.size());
}

TQORVANSession* TQORVANEngineInstance::Session(int index) const {
  std::lock_guard<std::recursive_mutex> lock(FSessionSection);
  // An index out of range throws std::out_of_range; a negative one turns into a huge unsigned
  // value and throws as well.
  return FSessions.at(static_cast<size_t>(index));
}

TQORVANSession* TQORVANEngineInstance::FindSession(const std::string& name) const {
  std::lock_guard<std::recursive_mutex> lock(FSessionSection);
  // An empty name means the default session, which is null until Initialize has made it. An
  // unknown name gives null, and GetSessionByName turns that into an error.
  if (name.empty())
    return Components().DefaultSession.get();
  for (TQORVANSession* session : FSessions)
    if (platform::SameName(session->SessionName(), name))
      return session;
  return nullptr;
}

TQORVANSession& TQORVANEngineInstance::GetSessionByName(const std::string& name) const {
  TQORVANSession* session = FindSession(name);
  if (session == nullptr)
    platform::DatabaseErrorFmt("Session name '%s' is not valid", name);
  return *session;
}

std::vector<std::string> TQORVANEngineInstance::GetSessionNames() const {
  std::lock_guard<std::recursive_mutex> lock(FSessionSection);
  // The names are copied under the lock, so the caller's list does not follow later changes to the
  // registry.
  std::vector<std::string> names;
  for (TQORVANSession* session : FSessions)
    names.push_back(session->SessionName());
  return names;
}

// Returns the session of that name, made here if there is none, and activates it in either case.
TQORVANSession& TQORVANEngineInstance::OpenSession(const std::string& name) {
  TQORVANSession* session = FindSession(name);
  if (session == nullptr) {
    auto made = std::make_unique<TQORVANSession>();
    made->SetSessionName(name);
    session = made.get();
    std::lock_guard<std::recursive_mutex> lock(FSessionSection);
    // The engine owns sessions it made itself until FreeOpenedSessions; the reference returned to
    // the caller is only borrowed.
    FOpenedSessions.push_back(std::move(made));
  }
  session->SetActive(true);
  return *session;
}

void TQORVANEngineInstance::FreeOpenedSessions() {
  std::vector<std::unique_ptr<TQORVANSession>> sessions;
  {
    std::lock_guard<std::recursive_mutex> lock(FSessionSection);
    // The list is emptied under the lock and the sessions are destroyed after it, so closing them
    // does not keep other threads from the registry.
    sessions.swap(FOpenedSessions);
  }
  // Destroys the newest session first.
  while (!sessions.empty())
    sessions.pop_back();
}

// Gives the lowest free number: with 0 and 2 taken it returns 1, and with 0 to 2 all taken the
// list grows and it returns 3.
int TQORVANEngineInstance::AcquireSessionNumber() {
  std::lock_guard<std::recursive_mutex> lock(FSessionSection);
  auto it = std::find(FSessionNumbers.begin(), FSessionNumbers.end(), false);
  // Worked out before push_back, which may invalidate the iterator.
  int number = static_cast<int>(it - FSessionNumbers.begin());
  if (it == FSessionNumbers.end())
    FSessionNumbers.push_back(true);
  else
    *it = true;
  return number;
}

void TQORVANEngineInstance::ReleaseSessionNumber(int number) {
  std::lock_guard<std::recursive_mutex> lock(FSessionSection);
  // A number that was never given out is ignored; a released one can be given out again at once.
  if (number >= 0 && static_cast<size_t>(number) < FSessionNumbers.size())
    FSessionNumbers[static_cast<size_t>(number)] = false;
}

// Goes from the newest session to the oldest. The lock is held throughout, and being recursive it
// lets a closing session call the registry from the same thread.
void TQORVANEngineInstance::CloseSessions() {
  std::lock_guard<std::recursive_mutex> lock(FSessionSection);
  // Wrappers of core sessions stay: their core sessions go with the engine's reset.
  for (size_t i = FSessions.size(); i-- > 0;)
    if (!FSessions[i]->AcquiredHandle())
      FSessions[i]->SetActive(false);
}

TQORVANSession* TQORVANEngineInstance::SessionForHandle(const TDataSession* handle) const {
  std::lock_guard<std::recursive_mutex> lock(FSessionSection);
  // Active() is tested first, so Handle() is asked only of open sessions. Wrappers of core
  // sessions do not match, and null means no session component opened this core session.
  for (TQORVANSession* session : FSessions)
    if (session->Active() && !session->AcquiredHandle() && &session->Handle() == handle)
      return session;
  return nullptr;
}

// ---- The trigger bridge ----

void TQORVANEngineInstance::InstallHooks() {
  InstallFunctionHooks();
  TEngineHooks& hooks = FHandle->Hooks();
  hooks.SetTriggerCallback([this](uint8_t type, TDataSession* session, TDataDirectory* directory,
                                  TDataCursor* cursor, int32_t recordNumber, uint8_t* recordBuffer,
                                  const uint8_t* oldRecordBuffer) {
    // Indexed by the core's type: 0 and 1 are before and after insert, 2 and 3 update, 4 and 5
    // delete.
    const TTriggerEvent* events[6] = {&BeforeInsertTrigger, &AfterInsertTrigger,  &BeforeUpdateTrigger,
                                      &AfterUpdateTrigger,  &BeforeDeleteTrigger, &AfterDeleteTrigger};
    // The range test comes first, so a larger type never reads past the table.
    if (type > 5 || !*events[type] || cursor == nullptr)
      return;
    TQORVANSession* sessionComponent = EventSession(session);
    TQORVANDatabase* database = EventDatabase(sessionComponent, directory);
    TErrorContext context;
    // Set before the trigger runs, so an error made from a host exception carries the table name.
    context.TableName = cursor->ProperTableName();
    TranslateTriggerErrors(
        [&] {
          TQORVANRecord record(*cursor, recordNumber, recordBuffer, oldRecordBuffer);
          // Before-triggers may change the record the engine is about to store; after-triggers only
          // look at what was stored.
          const bool before = type % 2 == 0;
          if (before)
            record.Edit();
          (*events[type])(Engine(), sessionComponent, database, record.TableName(), record);
          // Reached only when the trigger returns; one that throws skips it.
          record.FinishEdit();
        },
        11314, context);
  });
  hooks.SetRecordEventsWantedCallback([this] {
    // The events are read on each call, so one assigned after the hook was installed counts too.
    // The error events also count as interest in records.
    return BeforeInsertTrigger || AfterInsertTrigger || BeforeUpdateTrigger || AfterUpdateTrigger ||
           BeforeDeleteTrigger || AfterDeleteTrigger || OnInsertError || OnUpdateError || OnDeleteError;
  });
  hooks.SetErrorCallback([this](uint8_t type, TDataSession* session, TDataDirectory* directory,
                                TDataCursor* cursor, int32_t recordNumber, uint8_t* recordBuffer,
                                const std::exception& error, uint8_t& response) {
    // Types 0, 1 and 3 are insert, update and delete; with any other type, 2 included, the
    // response stays as the core set it.
    const TErrorEvent* event = type == 0   ? &OnInsertError
                               : type == 1 ? &OnUpdateError
                               : type == 3 ? &OnDeleteError
                                           : nullptr;
    if (event == nullptr || !*event || cursor == nullptr)
      return;
    TQORVANSession* sessionComponent = EventSession(session);
    TQORVANDatabase* database = EventDatabase(sessionComponent, directory);
    // The same buffer serves as current and old record, so old values read here equal the current
    // ones at the start.
    TQORVANRecord record(*cursor, recordNumber, recordBuffer, recordBuffer);
    record.Edit();
    // The event starts from the response the core proposes, limited to 2 so the cast stays in
    // range: 7 becomes 2. An event that leaves the action alone returns that value.
    auto action = static_cast<platform::TDataAction>(std::min<uint8_t>(response, 2));
    (*event)(Engine(), sessionComponent, database, record.TableName(), record, error, action);
    // Unlike the triggers, this event is called without error translation: an exception from it
    // passes on as it is and skips the lines below.
    record.FinishEdit();
    response = static_cast<uint8_t>(action);
  });
  hooks.SetTransactionTriggerCallback([this](uint8_t type, TDataSession* session, TDataDirectory* directory,
                                             const std::vector<std::string>& tables) {
    // Leaves before the component lookups when no transaction trigger is set.
    if (!StartTransactionTrigger && !CommitTrigger && !RollbackTrigger)
      return;
    TQORVANSession* sessionComponent = EventSession(session);
    TQORVANDatabase* database = EventDatabase(sessionComponent, directory);
    TErrorContext context;
    // Without a directory the error simply carries no database name.
    if (directory != nullptr)
      context.DatabaseName = directory->ProperDataDirectoryName();
    TranslateTriggerErrors(
        [&] {
          // Type 0 is start, 1 commit and 2 rollback. Only the start trigger gets the table names,
          // as converted copies, so changes to them do not reach the core.
          if (type == 0 && StartTransactionTrigger) {
            std::vector<std::string> names;
            for (const std::string& table : tables)
              names.push_back(FromCore(table));
            StartTransactionTrigger(Engine(), sessionComponent, database, names);
          } else if (type == 1 && CommitTrigger) {
            CommitTrigger(Engine(), sessionComponent, database);
          } else if (type == 2 && RollbackTrigger) {
            RollbackTrigger(Engine(), sessionComponent, database);
          }
        },
        11315, context);
  });
}

// ---- The component and the process-wide objects ----

TQORVANEngine::TQORVANEngine(platform::TComponent* owner) : TComponent(owner) {
}
TQORVANEngine::~TQORVANEngine() = default;

TQORVANEngineInstance& TQORVANEngine::Instance() const {
  return EngineInstance();
}

// A second call does nothing while the objects exist; after Finalize a new set can be made.
void Initialize() {
  TProcessComponents& components = Components();
  if (components.Instance)
    return;
  // Table objects of the core open their index files through the index layer.
  InstallSharedIndexFile();
  // The instance is made first because the engine component reaches it through EngineInstance(),
  // which dereferences the pointer unchecked.
  components.Instance = std::make_unique<TQORVANEngineInstance>();
  components.Engine = std::make_unique<TQORVANEngine>();
  components.DefaultSession = std::make_unique<TQORVANSession>();
  components.DefaultSession->SetSessionName("Default");
}

void Finalize() {
  TProcessComponents& components = Components();
  if (!components.Instance)
    return;
  // Stops the engine while all the objects still exist, so sessions and the shutdown event can
  // still use them.
  components.Instance->SetActive(false);
  // Sessions still registered (owned by callers) are left to their owners; those the engine opened
  // itself and the default one go here.
  components.Instance->FreeOpenedSessions();
  // The reverse of the order in Initialize: the instance goes last, so whatever a session's
  // destructor asks of the registry still finds it.
  components.DefaultSession.reset();
  components.Engine.reset();
  components.Instance.reset();
}

// Valid only between Initialize and Finalize, like EngineInstance and DefaultSession below;
// callers unsure of that ask EngineInitialized first.
TQORVANEngine& Engine() {
  return *Components().Engine;
}
bool EngineInitialized() {
  return Components().Instance != nullptr;
}

TQORVANEngineInstance& EngineInstance() {
  return *Components().Instance;
}
TQORVANSession& DefaultSession() {
  return *Components().DefaultSession;
}

} // namespace qorvan
