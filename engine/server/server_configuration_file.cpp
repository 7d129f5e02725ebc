// The configuration's file: loading, writing after each change, and the copy of everything it holds.

#include "engine/os/os_system.h"
#include "engine/server/server_config_store.h"
#include "engine/server/server_configuration.h"

namespace qorvan {

namespace server_configuration_file {

// Moves the configuration between memory and its store. ReadFromFile has the store fill a plain
// contents structure, which AddContents merges into the maps, or takes SetDefault when nothing
// could be loaded. In the other direction, Changed sets FIsDirty and calls WriteToFile, which
// hands the copy made by Contents to the store. These calls nest while holding FSection, so the
// lock must stay re-entrant. The store and the default administrator have to be set before
// ReadFromFile for that load to use them.
constexpr const char* kDefaultAdminFullName = "Server Administrator";
constexpr const char* kDefaultAdminDescription = "Default Administrator - For security reasons please remove "
                                                 "after establishing existing users and administrators";

} // namespace server_configuration_file

void TConfiguration::SetDefaultAdministrator(const std::string& userName, const TSecretText& password) {
  // Hashing is slow on purpose, so it is done before the lock is taken and other threads keep
  // working meanwhile. An empty password gives an empty hash, which below also clears the name, so
  // SetDefault then adds no account.
  std::string hash = password.IsEmpty() ? std::string() : HashServerPassword(password);
  std::lock_guard guard(FSection);
  FDefaultAdminName = hash.empty() ? std::string() : userName;
  FDefaultAdminHash = hash;
}

void TConfiguration::SetDefault() {
  std::lock_guard guard(FSection);
  FValues.AuthorizedAddresses.push_back("*");
  FValues.DenyLogins = false;
  FValues.MaxConnections = 100;
  FValues.Timeout = 300;
  FValues.DeadSessionInterval = 30;
  FValues.DeadSessionExpires = 43200;
  FValues.MaxDeadSessions = 64;
  FValues.TemporaryDirectory = GetTempDirectoryStr();
  if (!FDefaultAdminName.empty() && !FindUser(FDefaultAdminName))
    FUsers[FDefaultAdminName] = TConfigUser{FDefaultAdminName,
                                            server_configuration_file::kDefaultAdminFullName,
                                            FDefaultAdminHash,
                                            server_configuration_file::kDefaultAdminDescription,
                                            true,
                                            100,
                                            0};
}

void TConfiguration::SetStore(std::shared_ptr<TConfigurationStore> store) {
  std::lock_guard guard(FSection);
  FStore = std::move(store);
}

void TConfiguration::SetPassword(const TSecretText& password) {
  std::lock_guard guard(FSection);
  if (FStore)
    FStore->SetPassword(password);
}

bool TConfiguration::ReadFromFile() {
  std::lock_guard guard(FSection);
  TConfigurationContents contents;
  // Having no store counts as a missing file and leads to the defaults.
  auto result = FStore ? FStore->Load(contents) : TConfigurationStore::TLoadResult::Missing;
  bool loaded = result == TConfigurationStore::TLoadResult::Loaded ||
                result == TConfigurationStore::TLoadResult::FromBackup;
  if (loaded)
    AddContents(contents);
  else
    SetDefault();
  // What was just loaded or defaulted counts as unchanged, so defaults reach the file only with
  // the next change.
  FIsDirty = false;
  return loaded;
}

void TConfiguration::WriteToFile() {
  std::lock_guard guard(FSection);
  // Without a store the flag stays set, so a store attached later receives the pending changes on
  // the next write.
  if (!FIsDirty || !FStore)
    return;
  FStore->Save(Contents()); // raises when the write fails: the change stays marked
  FIsDirty = false;
}

bool TConfiguration::IsDirty() const {
  std::lock_guard guard(FSection);
  return FIsDirty;
}

void TConfiguration::Changed() {
  // The flag must be set first, because WriteToFile returns at once when it is clear.
  FIsDirty = true;
  WriteToFile();
}

TConfigurationContents TConfiguration::Contents() const {
  std::lock_guard guard(FSection);
  TConfigurationContents contents;
  contents.Server = FValues;
  // The live connection count is left out, as it means nothing after a restart.
  for (const auto& [key, user] : FUsers)
    contents.Users.push_back(TConfigUserRecord{user.Name, user.FullName, user.PasswordHash, user.Description,
                                               user.Administrator, user.MaxConnections});
  auto grants = [](const TGrants& from, std::vector<TConfigGrantRecord>& to) {
    for (const auto& [name, grant] : from) {
      TConfigGrantRecord record{name, grant.Description, grant.Path, {}};
      for (const auto& entry : grant.AuthorizedUsers)
        record.AuthorizedUsers.push_back(entry);
      to.push_back(std::move(record));
    }
  };
  grants(FDatabases, contents.Databases);
  grants(FProcedures, contents.Procedures);
  // InProgress and StartRun are not copied, so a run under way is not remembered across a reload.
  for (const auto& [key, event] : FEvents)
    contents.Events.push_back(TConfigEventRecord{event.Name, event.State.Values, event.State.LastRun});
  return contents;
}

void TConfiguration::AddContents(const TConfigurationContents& contents) {
  std::lock_guard guard(FSection);
  // The settings are replaced whole, while the lists below are only added to.
  FValues = contents.Server;
  for (const TConfigUserRecord& user : contents.Users)
    if (!FindUser(user.Name))
      FUsers[user.Name] = TConfigUser{
          user.Name, user.FullName, user.Password, user.Description, user.Administrator, user.MaxConnections,
          0};
  auto grants = [](const std::vector<TConfigGrantRecord>& from, TGrants& to) {
    for (const TConfigGrantRecord& record : from) {
      // When the name is present, the whole record is skipped: its patterns are not merged into
      // the existing entry.
      auto [entry, added] = to.try_emplace(record.Name);
      if (!added)
        continue;
      entry->second.Description = record.Description;
      entry->second.Path = record.Path;
      for (const auto& user : record.AuthorizedUsers)
        entry->second.AuthorizedUsers.insert(user);
    }
  };
  grants(contents.Databases, FDatabases);
  grants(contents.Procedures, FProcedures);
  for (const TConfigEventRecord& record : contents.Events) {
    auto [entry, added] = FEvents.try_emplace(record.Name);
    if (!added)
      continue;
    entry->second.Name = record.Name;
    entry->second.State.Values = record.Values;
    entry->second.State.LastRun = record.LastRun;
  }
}

} // namespace qorvan
