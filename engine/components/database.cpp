#include "engine/components/database.h"

#include "engine/components/dataset_base.h"
#include "engine/components/engine_instance.h"
#include "engine/components/engine_mappings.h"
#include "engine/components/session.h"
#include "engine/core/data_directory.h"
#include "engine/core/data_session.h"
#include "engine/runtime/best_effort.h"
#include "platform/data/db_error.h"
#include "platform/data/field_defs.h"

#include <algorithm>

namespace qorvan {

namespace {

std::string SlashesToBackslashes(std::string text) {
  std::replace(text.begin(), text.end(), '/', '\\');
  return text;
}

std::string TrimBackslashes(std::string text) {
  while (!text.empty() && text.front() == '\\')
    text.erase(text.begin());
  while (!text.empty() && text.back() == '\\')
    text.pop_back();
  return text;
}

bool IsPathName(const std::string& name) {
  return name.find_first_of(":\\") != std::string::npos;
}

// The folder as the core wants it: native separators, a root kept as the root.
std::string CoreFolder(const std::string& directory) {
  std::string folder = directory;
  std::replace(folder.begin(), folder.end(), '\\', '/');
  return ToCore(folder.empty() ? folder : folder + "/");
}

} // namespace

TQORVANDatabase::TQORVANDatabase(platform::TComponent* owner) : TComponent(owner) {
  auto* session = dynamic_cast<TQORVANSession*>(owner);
  FSession = session != nullptr ? session : &DefaultSession();
  FSessionName = FSession->SessionName();
  FSession->AddDatabase(this);
}

TQORVANDatabase::~TQORVANDatabase() {
  FDestroying = true;
  // The session closes the core directory with itself at the latest.
  BestEffortCleanup([&] { Close(); });
  if (FSession)
    FSession->RemoveDatabase(this);
}

std::string TQORVANDatabase::EngineVersion() const {
  return kEngineVersionText;
}

void TQORVANDatabase::CheckOpen() const {
  if (Connected())
    platform::DatabaseError("Cannot perform this operation on an open database");
}

void TQORVANDatabase::CheckClosed() const {
  if (!Connected())
    platform::DatabaseError("Cannot perform this operation on a closed database");
}

TDataDirectory& TQORVANDatabase::Handle() const {
  CheckClosed();
  return *FHandle;
}

void TQORVANDatabase::SetDatabaseName(const std::string& value) {
  std::string name = SlashesToBackslashes(value);
  if (name == FDatabaseName)
    return;
  CheckOpen();
  if (!name.empty() && !FTemporary && IsPathName(name))
    platform::DatabaseErrorFmt("Database name '%s' is not valid", name);
  ValidateName(name);
  FDatabaseName = name;
}

void TQORVANDatabase::SetDirectory(const std::string& value) {
  std::string directory = SlashesToBackslashes(value);
  // A root folder keeps its one separator.
  while (directory.size() > 1 && directory.back() == '\\')
    directory.pop_back();
  if (directory == FDirectory)
    return;
  CheckOpen();
  FDirectory = directory;
}

void TQORVANDatabase::SetRemoteDatabase(const std::string& value) {
  std::string name = TrimBackslashes(SlashesToBackslashes(value));
  if (name == FRemoteDatabase)
    return;
  CheckOpen();
  FRemoteDatabase = name;
}

void TQORVANDatabase::SetSessionName(const std::string& value) {
  if (value == FSessionName)
    return;
  CheckOpen();
  FSessionName = value;
  ResolveSession(false);
}

void TQORVANDatabase::SetKeepConnection(bool value) {
  if (value == FKeepConnection)
    return;
  FKeepConnection = value;
  if (!value && FRefCount == 0)
    Close();
}

void TQORVANDatabase::SetKeepTablesOpen(bool value) {
  CheckOpen();
  FKeepTablesOpen = value;
}

void TQORVANDatabase::ResolveSession(bool required) {
  if (FDestroying) {
    FSession = nullptr;
    return;
  }
  TQORVANSession* found = EngineInstance().FindSession(FSessionName);
  if (found == nullptr && required)
    platform::DatabaseErrorFmt("Session name '%s' is not valid", FSessionName);
  if (found != nullptr && found != FSession) {
    if (FSession)
      FSession->RemoveDatabase(this);
    FSession = found;
    FSession->AddDatabase(this);
  }
  try {
    ValidateName(FDatabaseName);
  } catch (...) {
    FDatabaseName.clear();
    throw;
  }
  if (required)
    FSession->SetActive(true);
}

void TQORVANDatabase::ReattachSession() {
  if (!Connected())
    ResolveSession(false);
}

void TQORVANDatabase::ValidateName(const std::string& name) {
  if (name.empty() || FSession == nullptr)
    return;
  TQORVANDatabase* other = FSession->FindDatabase(name);
  if (other == nullptr || other == this)
    return;
  if (!other->Temporary() || other->RefCount() > 0)
    platform::DatabaseErrorFmt("Database name '%s' already exists", name);
  // The unused temporary database of that name gives its name up.
  FSession->FreeDatabase(other);
}

void TQORVANDatabase::SetConnected(bool value) {
  if (value == Connected())
    return;
  if (value)
    Connect();
  else
    Disconnect();
}

void TQORVANDatabase::Connect() {
  if (FDatabaseName.empty() && !FTemporary)
    platform::DatabaseError("Database name is missing");
  ResolveSession(true);
  TDataSession& session = FSession->Handle();
  std::string name = TrimBackslashes(FDatabaseName);
  std::string path;
  if (session.IsRemote()) {
    name = FRemoteDatabase;
  } else if (platform::SameName(name, kMemoryDataDirectoryName)) {
    session.DoGetPath(ToCore(name), path);
  } else {
    path = CoreFolder(FDirectory);
  }
  TOpenDirectoryOptions options;
  options.KeepSharedTablesOpen = FKeepTablesOpen;
  FHandle = session.OpenDataDirectory(ToCore(name), path, options);
}

void TQORVANDatabase::AcquireHandle(TDataDirectory& directory) {
  FHandle = &directory;
  FAcquiredHandle = true;
  FDatabaseName = SlashesToBackslashes(FromCore(directory.Name()));
  std::string folder = SlashesToBackslashes(FromCore(directory.Directory()));
  while (folder.size() > 1 && folder.back() == '\\')
    folder.pop_back();
  FDirectory = folder;
}

void TQORVANDatabase::Disconnect() {
  CloseDataSets();
  if (FAcquiredHandle) {
    FHandle = nullptr;
    FAcquiredHandle = false;
    return;
  }
  TDataDirectory* handle = FHandle;
  FHandle = nullptr;
  FRefCount = 0;
  if (FSession != nullptr && FSession->Active())
    FSession->Handle().CloseDataDirectory(handle);
}

void TQORVANDatabase::AttachDataSet(TQORVANDataSet* dataSet) {
  if (std::find(FDataSets.begin(), FDataSets.end(), dataSet) == FDataSets.end())
    FDataSets.push_back(dataSet);
}

void TQORVANDatabase::DetachDataSet(TQORVANDataSet* dataSet) {
  FDataSets.erase(std::remove(FDataSets.begin(), FDataSets.end(), dataSet), FDataSets.end());
}

void TQORVANDatabase::CloseDataSets() {
  while (!FDataSets.empty()) {
    TQORVANDataSet* dataSet = FDataSets.back();
    dataSet->DatabaseClosing();
    DetachDataSet(dataSet); // a dataset that stays open still leaves the list
  }
}

bool TQORVANDatabase::InTransaction() const {
  return Connected() && FHandle->InTransaction();
}

void TQORVANDatabase::StartTransaction(const std::vector<std::string>& tables) {
  CheckClosed();
  if (FHandle->InTransaction())
    platform::DatabaseErrorFmt("Database '%s' already has an active transaction", FDatabaseName);
  if (OnStartTransaction)
    OnStartTransaction(*this);
  std::vector<std::string> coreTables;
  for (const std::string& table : tables)
    coreTables.push_back(ToCore(table));
  FHandle->StartTransaction(coreTables);
}

void TQORVANDatabase::Commit(bool forceFlush) {
  CheckClosed();
  if (!FHandle->InTransaction())
    platform::DatabaseErrorFmt("Database '%s' has no active transaction", FDatabaseName);
  FHandle->CommitTransaction(forceFlush, true);
  if (OnCommit)
    OnCommit(*this);
}

void TQORVANDatabase::Rollback() {
  CheckClosed();
  if (!FHandle->InTransaction())
    platform::DatabaseErrorFmt("Database '%s' has no active transaction", FDatabaseName);
  FHandle->RollbackTransaction();
  if (OnRollback)
    OnRollback(*this);
}

template <typename Call>
bool TQORVANDatabase::RunWithHooks(
    Call call, const std::function<void(TQORVANDatabase&, const std::string&, uint16_t)>& progress,
    const std::function<void(TQORVANDatabase&, const std::string&)>& log) {
  CheckClosed();
  TDataDirectory& directory = *FHandle;
  directory.SetSteppedProgressCallback(
      nullptr, [this, &progress](TClientData*, const std::string& step, uint16_t percent) {
        if (progress)
          progress(*this, FromCore(step), percent);
      });
  directory.SetLogCallback(nullptr, [this, &log](TClientData*, const std::string& message) {
    if (log)
      log(*this, FromCore(message));
  });
  struct TRemoveHooks {
    TDataDirectory& Directory;
    ~TRemoveHooks() {
      Directory.SetSteppedProgressCallback(nullptr, {});
      Directory.SetLogCallback(nullptr, {});
    }
  } removeHooks{directory};
  return call(directory, static_cast<bool>(progress), static_cast<bool>(log));
}

namespace {
std::vector<std::string> ToCoreList(const std::vector<std::string>& names) {
  std::vector<std::string> result;
  for (const std::string& name : names)
    result.push_back(ToCore(name));
  return result;
}
} // namespace

bool TQORVANDatabase::Backup(const std::string& backupName, const std::string& description,
                             uint8_t compression, const std::vector<std::string>& tables) {
  return RunWithHooks(
      [&](TDataDirectory& directory, bool sendProgress, bool sendLog) {
        return directory.Backup(ToCore(backupName), ToCore(description), compression, ToCoreList(tables),
                                sendProgress, sendLog);
      },
      OnBackupProgress, OnBackupLog);
}

bool TQORVANDatabase::Restore(const std::string& backupName, const std::vector<std::string>& tables) {
  return RunWithHooks(
      [&](TDataDirectory& directory, bool sendProgress, bool sendLog) {
        return directory.Restore(ToCore(backupName), ToCoreList(tables), sendProgress, sendLog);
      },
      OnRestoreProgress, OnRestoreLog);
}

bool TQORVANDatabase::BackupInfo(const std::string& backupName, std::string& description,
                                 TDateTime& backupDateTime, std::vector<std::string>& tables) {
  CheckClosed();
  std::string coreDescription;
  std::vector<std::string> coreTables;
  bool result = FHandle->BackupInfo(ToCore(backupName), coreDescription, backupDateTime, coreTables);
  description = FromCore(coreDescription);
  tables.clear();
  for (const std::string& table : coreTables)
    tables.push_back(FromCore(table));
  return result;
}

} // namespace qorvan
