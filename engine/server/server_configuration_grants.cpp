// The configuration's databases, server procedures and scheduled events.

#include "engine/runtime/pattern_match.h"
#include "engine/server/server_configuration.h"

#include <filesystem>

namespace qorvan {

// Keeps databases, server procedures and scheduled events in maps keyed by name. Databases and
// procedures share one entry type, so their public pattern methods just pass the right map to
// common helpers, and this method turns an entry's patterns into a user's rights. Changes that
// belong in the file follow one order: take the lock, look the name up, return false if it does
// not fit, alter the entry, then call Changed. Because Changed comes last, a failed write raises
// with the new state already in memory.
int32_t TConfiguration::TConfigGrant::Authorize(const std::string& userName) const {
  // The first matching pattern in sorted order decides: "*" sorts before every letter.
  for (const auto& [pattern, rights] : AuthorizedUsers)
    if (pattern == "*" || MatchWildcardMask(userName, pattern, false, false))
      return rights;
  // Reached only when no pattern matches. Rights are not combined: with "*" at 1 and "ann*" at 15,
  // user ann gets 1, since "*" is met first. A matching pattern with rights 0 also ends the
  // search.
  return 0;
}

// Takes no lock itself; the caller must hold FSection while the map is walked.
std::vector<std::string> TConfiguration::Names(const TGrants& grants) {
  std::vector<std::string> names;
  for (const auto& entry : grants)
    names.push_back(entry.first);
  return names;
}

std::vector<std::string> TConfiguration::Visible(const TGrants& grants, const std::string& userName,
                                                 bool checkForAdmin, int32_t right) const {
  std::lock_guard guard(FSection);
  // With checkForAdmin false the user name is not looked at and the full list comes back.
  if (!checkForAdmin || CheckForAdministrator(userName))
    return Names(grants);
  std::vector<std::string> names;
  // Tests a single bit: rights 6 (insert and update) & 1 gives 0 and hides the name, while 5 & 1
  // gives 1 and shows it.
  for (const auto& [name, grant] : grants)
    if (grant.Authorize(userName) & right)
      names.push_back(name);
  return names;
}

bool TConfiguration::GrantUserList(const TGrants& grants, const std::string& name,
                                   std::vector<std::string>& patterns) const {
  // The lock is taken here because the public wrappers only pass a reference to the map and do not
  // lock.
  std::lock_guard guard(FSection);
  auto found = grants.find(name);
  if (found == grants.end())
    return false;
  // Patterns are appended; whatever the caller's vector already holds stays in front.
  for (const auto& entry : found->second.AuthorizedUsers)
    patterns.push_back(entry.first);
  return true;
}

bool TConfiguration::AddGrantUser(TGrants& grants, const std::string& name, const std::string& pattern,
                                  int32_t rights) {
  std::lock_guard guard(FSection);
  auto found = grants.find(name);
  // The emplace runs only when the name was found, and it leaves the rights of a pattern already
  // present as they are.
  if (found == grants.end() || !found->second.AuthorizedUsers.emplace(pattern, rights).second)
    return false;
  Changed();
  return true;
}

bool TConfiguration::ModifyGrantUser(TGrants& grants, const std::string& name, const std::string& pattern,
                                     int32_t rights) {
  std::lock_guard guard(FSection);
  auto found = grants.find(name);
  if (found == grants.end())
    return false;
  // Uses find rather than the index operator, which would add an unknown pattern instead of
  // reporting it.
  auto user = found->second.AuthorizedUsers.find(pattern);
  if (user == found->second.AuthorizedUsers.end())
    return false;
  user->second = rights;
  Changed();
  return true;
}

bool TConfiguration::DeleteGrantUser(TGrants& grants, const std::string& name, const std::string& pattern) {
  std::lock_guard guard(FSection);
  auto found = grants.find(name);
  if (found == grants.end() || found->second.AuthorizedUsers.erase(pattern) == 0)
    return false;
  Changed();
  return true;
}

bool TConfiguration::GetGrantUser(const TGrants& grants, const std::string& name, const std::string& pattern,
                                  int32_t& rights) const {
  std::lock_guard guard(FSection);
  auto found = grants.find(name);
  if (found == grants.end())
    return false;
  auto user = found->second.AuthorizedUsers.find(pattern);
  if (user == found->second.AuthorizedUsers.end())
    return false;
  // Written only on success; on false the caller's variable keeps its old value.
  rights = user->second;
  return true;
}

bool TConfiguration::EnsureFolder(const std::string& path) {
  std::error_code error;
  // A relative path is resolved against the process's current directory. The error-code overloads
  // report file system failures through the result instead of an exception.
  std::filesystem::path full = std::filesystem::absolute(path, error);
  if (error)
    return false;
  if (std::filesystem::is_directory(full, error))
    return true;
  std::filesystem::create_directories(full, error);
  // The return value of create_directories is not used, since it is also false when the folder
  // already exists; the error code and a fresh look at the path decide.
  return !error && std::filesystem::is_directory(full, error);
}

// ---- Databases ----

std::vector<std::string> TConfiguration::GetAllDatabaseList() const {
  std::lock_guard guard(FSection);
  return Names(FDatabases);
}

std::vector<std::string> TConfiguration::GetDatabaseList(const std::string& userName,
                                                         bool checkForAdmin) const {
  return Visible(FDatabases, userName, checkForAdmin, kRightRead);
}

bool TConfiguration::AddDatabase(const std::string& name, const std::string& description,
                                 const std::string& dataPath, bool& directoryError) {
  // Cleared first so that a false result can be told apart: flag unset means the name was taken,
  // flag set means the folder could not be made.
  directoryError = false;
  std::lock_guard guard(FSection);
  // Checked before the folder step, so a rejected duplicate creates nothing on disk.
  if (FDatabases.count(name))
    return false;
  if (!dataPath.empty() && !EnsureFolder(dataPath)) {
    directoryError = true;
    return false;
  }
  // The new entry has no patterns, so only administrators can open the database until
  // AddDatabaseUser grants rights.
  TConfigGrant& grant = FDatabases[name];
  grant.Description = description;
  grant.Path = dataPath;
  Changed();
  return true;
}

bool TConfiguration::ModifyDatabase(const std::string& name, const std::string& description,
                                    const std::string& dataPath, bool& directoryError) {
  directoryError = false;
  std::lock_guard guard(FSection);
  auto found = FDatabases.find(name);
  if (found == FDatabases.end())
    return false;
  // Done before either field is assigned, so a folder failure leaves the entry as it was. The
  // previous folder and its files are not moved or removed.
  if (!dataPath.empty() && !EnsureFolder(dataPath)) {
    directoryError = true;
    return false;
  }
  found->second.Description = description;
  found->second.Path = dataPath;
  Changed();
  return true;
}

bool TConfiguration::DeleteDatabase(const std::string& name) {
  std::lock_guard guard(FSection);
  // The patterns go with the entry; the folder on disk is not touched.
  if (FDatabases.erase(name) == 0)
    return false;
  Changed();
  return true;
}

bool TConfiguration::GetDatabase(const std::string& name, std::string& description,
                                 std::string& dataPath) const {
  std::lock_guard guard(FSection);
  auto found = FDatabases.find(name);
  if (found == FDatabases.end())
    return false;
  description = found->second.Description;
  dataPath = found->second.Path;
  return true;
}

bool TConfiguration::GetDatabaseUserList(const std::string& name, std::vector<std::string>& patterns) const {
  return GrantUserList(FDatabases, name, patterns);
}
bool TConfiguration::AddDatabaseUser(const std::string& name, const std::string& pattern, int32_t rights) {
  return AddGrantUser(FDatabases, name, pattern, rights);
}
bool TConfiguration::ModifyDatabaseUser(const std::string& name, const std::string& pattern, int32_t rights) {
  return ModifyGrantUser(FDatabases, name, pattern, rights);
}
bool TConfiguration::DeleteDatabaseUser(const std::string& name, const std::string& pattern) {
  return DeleteGrantUser(FDatabases, name, pattern);
}
bool TConfiguration::GetDatabaseUser(const std::string& name, const std::string& pattern,
                                     int32_t& rights) const {
  return GetGrantUser(FDatabases, name, pattern, rights);
}

bool TConfiguration::CheckForDatabase(const std::string& userName, const std::string& name,
                                      std::string& dataPath) const {
  std::lock_guard guard(FSection);
  auto found = FDatabases.find(name);
  if (found == FDatabases.end())
    return false;
  // Read is the right that opens a database: a user with rights 2 (insert alone) is refused here.
  if (!CheckForAdministrator(userName) && !(found->second.Authorize(userName) & kRightRead))
    return false;
  std::error_code error;
  std::filesystem::path full = std::filesystem::absolute(found->second.Path, error);
  // Dot segments are removed by text alone, without asking the file system: "/srv/data/../db"
  // becomes "/srv/db". If no full path can be formed, the stored one is returned.
  dataPath = error ? found->second.Path : full.lexically_normal().string();
  return true;
}

int32_t TConfiguration::GetDatabaseRights(const std::string& userName, const std::string& name) const {
  std::lock_guard guard(FSection);
  // Comes before the lookup, so an administrator gets 2047 whatever the name.
  if (CheckForAdministrator(userName))
    return kAdminRights;
  auto found = FDatabases.find(name);
  return found == FDatabases.end() ? 0 : found->second.Authorize(userName);
}

// ---- Server procedures ----

std::vector<std::string> TConfiguration::GetAllProcedureList() const {
  std::lock_guard guard(FSection);
  return Names(FProcedures);
}

std::vector<std::string> TConfiguration::GetProcedureList(const std::string& userName,
                                                          bool checkForAdmin) const {
  return Visible(FProcedures, userName, checkForAdmin, kProcedureExecute);
}

bool TConfiguration::AddProcedure(const std::string& name, const std::string& description) {
  std::lock_guard guard(FSection);
  if (FProcedures.count(name))
    return false;
  // Path stays empty for a procedure, and without patterns only administrators may execute it.
  FProcedures[name].Description = description;
  Changed();
  return true;
}

bool TConfiguration::ModifyProcedure(const std::string& name, const std::string& description) {
  std::lock_guard guard(FSection);
  auto found = FProcedures.find(name);
  if (found == FProcedures.end())
    return false;
  found->second.Description = description;
  Changed();
  return true;
}

bool TConfiguration::DeleteProcedure(const std::string& name) {
  std::lock_guard guard(FSection);
  if (FProcedures.erase(name) == 0)
    return false;
  Changed();
  return true;
}

bool TConfiguration::GetProcedure(const std::string& name, std::string& description) const {
  std::lock_guard guard(FSection);
  auto found = FProcedures.find(name);
  if (found == FProcedures.end())
    return false;
  description = found->second.Description;
  return true;
}

bool TConfiguration::GetProcedureUserList(const std::string& name, std::vector<std::string>& patterns) const {
  return GrantUserList(FProcedures, name, patterns);
}
bool TConfiguration::AddProcedureUser(const std::string& name, const std::string& pattern, int32_t rights) {
  return AddGrantUser(FProcedures, name, pattern, rights);
}
bool TConfiguration::ModifyProcedureUser(const std::string& name, const std::string& pattern,
                                         int32_t rights) {
  return ModifyGrantUser(FProcedures, name, pattern, rights);
}
bool TConfiguration::DeleteProcedureUser(const std::string& name, const std::string& pattern) {
  return DeleteGrantUser(FProcedures, name, pattern);
}
bool TConfiguration::GetProcedureUser(const std::string& name, const std::string& pattern,
                                      int32_t& rights) const {
  return GetGrantUser(FProcedures, name, pattern, rights);
}

bool TConfiguration::CheckForProcedure(const std::string& userName, const std::string& name) const {
  std::lock_guard guard(FSection);
  auto found = FProcedures.find(name);
  if (found == FProcedures.end())
    return false;
  // The lookup above comes first, so an unknown procedure is refused even to an administrator.
  return CheckForAdministrator(userName) || (found->second.Authorize(userName) & kProcedureExecute) != 0;
}

// ---- Scheduled events ----

std::vector<std::string> TConfiguration::GetEventList() const {
  std::lock_guard guard(FSection);
  std::vector<std::string> names;
  for (const auto& entry : FEvents)
    names.push_back(entry.second.Name);
  return names;
}

bool TConfiguration::AddEvent(const std::string& name, const TConfigEventValues& values) {
  std::lock_guard guard(FSection);
  if (FEvents.count(name))
    return false;
  TConfigEvent& event = FEvents[name];
  event.Name = name;
  // The run state keeps its initial values: LastRun 0 and not in progress.
  event.State.Values = values;
  Changed();
  return true;
}

bool TConfiguration::ModifyEvent(const std::string& name, const TConfigEventValues& values) {
  std::lock_guard guard(FSection);
  auto found = FEvents.find(name);
  if (found == FEvents.end())
    return false;
  // Only Values is replaced, so an event can be edited during a run without losing its StartRun.
  found->second.State.Values = values;
  Changed();
  return true;
}

bool TConfiguration::DeleteEvent(const std::string& name) {
  std::lock_guard guard(FSection);
  if (FEvents.erase(name) == 0)
    return false;
  Changed();
  return true;
}

bool TConfiguration::GetEvent(const std::string& name, TConfigEventState& state) const {
  std::lock_guard guard(FSection);
  auto found = FEvents.find(name);
  if (found == FEvents.end())
    return false;
  state = found->second.State;
  return true;
}

bool TConfiguration::ModifyEventInProgress(const std::string& name, bool inProgress, TDateTime now) {
  std::lock_guard guard(FSection);
  auto found = FEvents.find(name);
  if (found == FEvents.end())
    return false;
  found->second.State.InProgress = inProgress;
  // StartRun is kept when the mark is cleared, so ModifyEventLastRun can still use it after the
  // run has ended.
  if (inProgress)
    found->second.State.StartRun = now;
  // Changed is not called, because neither field altered here is part of Contents and the file
  // would come out the same.
  return true;
}

bool TConfiguration::ModifyEventLastRun(const std::string& name) {
  std::lock_guard guard(FSection);
  auto found = FEvents.find(name);
  if (found == FEvents.end())
    return false;
  // Needs an earlier ModifyEventInProgress with true. A run marked at 10:00 and finished at 10:20
  // gives a LastRun of 10:00; with no run marked since loading, StartRun is 0 and LastRun becomes
  // 0.
  found->second.State.LastRun = found->second.State.StartRun;
  Changed();
  return true;
}

} // namespace qorvan
