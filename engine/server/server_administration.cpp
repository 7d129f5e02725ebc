// The checks and refusals of the server administration over the configuration.

#include "engine/server/server_administration.h"

#include "engine/os/error_codes.h"
#include "engine/runtime/engine_error.h"
#include "engine/server/data_server.h"

#include <algorithm>
#include <strings.h>

namespace qorvan {

namespace {

// Selects which name field of the error context RefuseAdministration fills. A new kind needs its
// own case in that switch, or its errors would carry the server's name alone.
enum class TSubject : uint8_t { User, Database, Procedure, Event };

// In seconds. It has the type of the Timeout setting because std::max in ModifyServerConfig needs
// both arguments to be of one type.
constexpr uint16_t kMinimumTimeout = 60;

} // namespace

// Raises `code` with the server as the remote name and the item (and the pattern as the user) named.
[[noreturn]] static void RefuseAdministration(const TDataServer& server, uint16_t code, TSubject subject,
                                              const std::string& name, const std::string& pattern = {}) {
  TErrorContext context;
  context.RemoteName = server.Name();
  // The error context gets no pattern field here: for databases and procedures the pattern travels
  // in UserName, beside the item's own name. It is empty when the caller gives none. For users
  // UserName holds the refused user, and for events the pattern is ignored.
  switch (subject) {
  case TSubject::User:
    context.UserName = name;
    break;
  case TSubject::Database:
    context.DatabaseName = name;
    context.UserName = pattern;
    break;
  case TSubject::Procedure:
    context.ProcedureName = name;
    context.UserName = pattern;
    break;
  case TSubject::Event:
    context.EventName = name;
    break;
  }
  // Control must not come back from here. The callers have no return after a refusal, so AddUser,
  // for one, would go on to add a user with an empty name.
  RaiseError(code, context);
}

// Both members are references, so the server must outlive this object, and changes made through it
// act on the server's own configuration, not on a copy.
TServerAdministration::TServerAdministration(TDataServer& server)
    : FServer(server), FConfiguration(server.Configuration()) {
}

// ---- Users ----

void TServerAdministration::CheckUserName(const std::string& userName) {
  // Only a zero-length name is refused; a name made of one space passes.
  if (userName.empty())
    RefuseAdministration(FServer, QORVAN_REMOTEINVUSER, TSubject::User, userName);
}

void TServerAdministration::AddUser(const std::string& userName, const TSecretText& password,
                                    const std::string& description, bool isAdministrator,
                                    uint16_t maxConnections) {
  // Must come before the add, so that an empty name is refused as invalid and never reaches the
  // configuration. After it, a false result is reported as a duplicate name.
  CheckUserName(userName);
  if (!FConfiguration.AddUser(userName, password, description, isAdministrator, maxConnections))
    RefuseAdministration(FServer, QORVAN_REMOTEDUPUSER, TSubject::User, userName);
}

// The name is not checked for being empty: it goes to the configuration as it is, and a false
// result is reported as no such user.
void TServerAdministration::ModifyUser(const std::string& userName, const TSecretText& password,
                                       const std::string& description, bool isAdministrator,
                                       uint16_t maxConnections) {
  if (!FConfiguration.ModifyUser(userName, password, description, isAdministrator, maxConnections))
    RefuseAdministration(FServer, QORVAN_REMOTENOUSER, TSubject::User, userName);
}

void TServerAdministration::ModifyUserPassword(const std::string& userName, const TSecretText& password) {
  // An empty password changes nothing, yet the user must still exist: GetUser is called just for
  // its refusal, and the values it fetches are dropped. Without that call a wrong user name would
  // look like a success.
  if (password.IsEmpty()) {
    std::string description;
    bool administrator = false;
    uint16_t maxConnections = 0;
    GetUser(userName, description, administrator, maxConnections);
    return;
  }
  if (!FConfiguration.ModifyUserPassword(userName, password))
    RefuseAdministration(FServer, QORVAN_REMOTENOUSER, TSubject::User, userName);
}

void TServerAdministration::DeleteUser(const std::string& userName) {
  // There is no look-up beforehand. The result of the deletion itself tells whether the user was
  // there, which leaves no gap between a check and the change for another thread to use.
  if (!FConfiguration.DeleteUser(userName))
    RefuseAdministration(FServer, QORVAN_REMOTENOUSER, TSubject::User, userName);
}

void TServerAdministration::GetUser(const std::string& userName, std::string& description,
                                    bool& isAdministrator, uint16_t& maxConnections) {
  // The configuration's call wants somewhere to put a password. It gets this local, which ends
  // with the method, so callers receive only the other three values.
  TSecretText password;
  if (!FConfiguration.GetUser(userName, password, description, isAdministrator, maxConnections))
    RefuseAdministration(FServer, QORVAN_REMOTENOUSER, TSubject::User, userName);
}

// ---- Databases ----

void TServerAdministration::CheckDatabaseName(const std::string& name) {
  // A client's in-memory database and the statements' own name are never configured ones.
  if (name.empty() || strcasecmp(name.c_str(), "Memory") == 0 ||
      strcasecmp(name.c_str(), "Remote_Query") == 0)
    RefuseAdministration(FServer, QORVAN_REMOTEINVDB, TSubject::Database, name);
}

void TServerAdministration::AddDatabase(const std::string& name, const std::string& description,
                                        const std::string& path) {
  CheckDatabaseName(name);
  // Splits the single false result in two: with the flag set the folder was refused and the error
  // is QORVAN_REMOTEINVDB, with it clear the name is taken and the error is QORVAN_REMOTEDUPDB.
  bool directoryError = false;
  if (!FConfiguration.AddDatabase(name, description, path, directoryError))
    RefuseAdministration(FServer, directoryError ? QORVAN_REMOTEINVDB : QORVAN_REMOTEDUPDB,
                         TSubject::Database, name);
}

// Unlike AddDatabase, this does not run CheckDatabaseName. With the flag clear, a false result
// means here that the name is not configured, so the second code is QORVAN_REMOTENODB.
void TServerAdministration::ModifyDatabase(const std::string& name, const std::string& description,
                                           const std::string& path) {
  bool directoryError = false;
  if (!FConfiguration.ModifyDatabase(name, description, path, directoryError))
    RefuseAdministration(FServer, directoryError ? QORVAN_REMOTEINVDB : QORVAN_REMOTENODB, TSubject::Database,
                         name);
}

void TServerAdministration::DeleteDatabase(const std::string& name) {
  if (!FConfiguration.DeleteDatabase(name))
    RefuseAdministration(FServer, QORVAN_REMOTENODB, TSubject::Database, name);
}

// CheckGrant also uses this as its test that a database exists, so the refusal for an unknown name
// must stay.
void TServerAdministration::GetDatabase(const std::string& name, std::string& description,
                                        std::string& path) {
  if (!FConfiguration.GetDatabase(name, description, path))
    RefuseAdministration(FServer, QORVAN_REMOTENODB, TSubject::Database, name);
}

void TServerAdministration::GetDatabaseUserNames(const std::string& name,
                                                 std::vector<std::string>& patterns) {
  // Only a false result counts as a missing database. A list that comes back empty with a true
  // result is handed on without a refusal.
  if (!FConfiguration.GetDatabaseUserList(name, patterns))
    RefuseAdministration(FServer, QORVAN_REMOTENODB, TSubject::Database, name);
}

// ---- Procedures ----

void TServerAdministration::CheckProcedureName(const std::string& name) {
  // Emptiness is the only rule for procedures; the names reserved for databases, such as "Memory",
  // are accepted here.
  if (name.empty())
    RefuseAdministration(FServer, QORVAN_REMOTEINVPROC, TSubject::Procedure, name);
}

void TServerAdministration::AddProcedure(const std::string& name, const std::string& description) {
  CheckProcedureName(name);
  if (!FConfiguration.AddProcedure(name, description))
    RefuseAdministration(FServer, QORVAN_REMOTEDUPPROC, TSubject::Procedure, name);
}

void TServerAdministration::ModifyProcedure(const std::string& name, const std::string& description) {
  if (!FConfiguration.ModifyProcedure(name, description))
    RefuseAdministration(FServer, QORVAN_REMOTENOPROC, TSubject::Procedure, name);
}

void TServerAdministration::DeleteProcedure(const std::string& name) {
  if (!FConfiguration.DeleteProcedure(name))
    RefuseAdministration(FServer, QORVAN_REMOTENOPROC, TSubject::Procedure, name);
}

// CheckGrant relies on this refusal for procedures, as it does on GetDatabase for databases.
void TServerAdministration::GetProcedure(const std::string& name, std::string& description) {
  if (!FConfiguration.GetProcedure(name, description))
    RefuseAdministration(FServer, QORVAN_REMOTENOPROC, TSubject::Procedure, name);
}

void TServerAdministration::GetProcedureUserNames(const std::string& name,
                                                  std::vector<std::string>& patterns) {
  if (!FConfiguration.GetProcedureUserList(name, patterns))
    RefuseAdministration(FServer, QORVAN_REMOTENOPROC, TSubject::Procedure, name);
}

// ---- Patterns ----

void TServerAdministration::CheckPattern(bool procedure, const std::string& name,
                                         const std::string& pattern) {
  // The pattern is empty here, so the error names just the database or procedure it was meant for,
  // and the code tells which of the two kinds it was.
  if (pattern.empty())
    RefuseAdministration(FServer, procedure ? QORVAN_REMOTEINVPROCUSER : QORVAN_REMOTEINVDBUSER,
                         procedure ? TSubject::Procedure : TSubject::Database, name);
}

// Tests existence by fetching the item and dropping what is fetched. An unknown name leaves
// through the getter's own refusal, so the caller gets the "no such" code of the right kind.
void TServerAdministration::CheckGrant(bool procedure, const std::string& name) {
  std::string description, path;
  if (procedure)
    GetProcedure(name, description);
  else
    GetDatabase(name, description, path);
}

void TServerAdministration::AddGrantUser(bool procedure, const std::string& name, const std::string& pattern,
                                         int32_t rights) {
  // The order decides which error wins: an empty pattern on an unknown database is reported as the
  // empty pattern. CheckGrant then comes before the add so that a missing database is not reported
  // as a duplicate pattern.
  CheckPattern(procedure, name, pattern);
  CheckGrant(procedure, name);
  // The same flag must pick the configuration call here and the code and subject below, or a
  // procedure's error would be raised under a database's name.
  bool added = procedure ? FConfiguration.AddProcedureUser(name, pattern, rights)
                         : FConfiguration.AddDatabaseUser(name, pattern, rights);
  if (!added)
    RefuseAdministration(FServer, procedure ? QORVAN_REMOTEDUPPROCUSER : QORVAN_REMOTEDUPDBUSER,
                         procedure ? TSubject::Procedure : TSubject::Database, name, pattern);
}

void TServerAdministration::ModifyGrantUser(bool procedure, const std::string& name,
                                            const std::string& pattern, int32_t rights) {
  // Tells a missing item from a missing pattern, since the call below gives one false for failure.
  // An empty pattern is not refused up front; it is looked up like any other.
  CheckGrant(procedure, name);
  bool modified = procedure ? FConfiguration.ModifyProcedureUser(name, pattern, rights)
                            : FConfiguration.ModifyDatabaseUser(name, pattern, rights);
  if (!modified)
    RefuseAdministration(FServer, procedure ? QORVAN_REMOTENOPROCUSER : QORVAN_REMOTENODBUSER,
                         procedure ? TSubject::Procedure : TSubject::Database, name, pattern);
}

void TServerAdministration::DeleteGrantUser(bool procedure, const std::string& name,
                                            const std::string& pattern) {
  // As in ModifyGrantUser, the item is checked first so that a false result can be reported as a
  // missing pattern.
  CheckGrant(procedure, name);
  bool deleted = procedure ? FConfiguration.DeleteProcedureUser(name, pattern)
                           : FConfiguration.DeleteDatabaseUser(name, pattern);
  if (!deleted)
    RefuseAdministration(FServer, procedure ? QORVAN_REMOTENOPROCUSER : QORVAN_REMOTENODBUSER,
                         procedure ? TSubject::Procedure : TSubject::Database, name, pattern);
}

int32_t TServerAdministration::GetGrantUser(bool procedure, const std::string& name,
                                            const std::string& pattern) {
  CheckGrant(procedure, name);
  // Only a starting value. A pattern that is not found raises an error, so a caller never has to
  // tell a returned 0 from a missing pattern.
  int32_t rights = 0;
  bool found = procedure ? FConfiguration.GetProcedureUser(name, pattern, rights)
                         : FConfiguration.GetDatabaseUser(name, pattern, rights);
  if (!found)
    RefuseAdministration(FServer, procedure ? QORVAN_REMOTENOPROCUSER : QORVAN_REMOTENODBUSER,
                         procedure ? TSubject::Procedure : TSubject::Database, name, pattern);
  return rights;
}

// ---- Events ----

void TServerAdministration::CheckEventName(const std::string& name) {
  if (name.empty())
    RefuseAdministration(FServer, QORVAN_REMOTEINVEVENT, TSubject::Event, name);
}

// Only the name is checked here; the event's values go to the configuration as they came.
void TServerAdministration::AddEvent(const std::string& name, const TConfigEventValues& values) {
  CheckEventName(name);
  if (!FConfiguration.AddEvent(name, values))
    RefuseAdministration(FServer, QORVAN_REMOTEDUPEVENT, TSubject::Event, name);
}

void TServerAdministration::ModifyEvent(const std::string& name, const TConfigEventValues& values) {
  if (!FConfiguration.ModifyEvent(name, values))
    RefuseAdministration(FServer, QORVAN_REMOTENOEVENT, TSubject::Event, name);
}

void TServerAdministration::DeleteEvent(const std::string& name) {
  if (!FConfiguration.DeleteEvent(name))
    RefuseAdministration(FServer, QORVAN_REMOTENOEVENT, TSubject::Event, name);
}

void TServerAdministration::GetEvent(const std::string& name, TConfigEventState& state) {
  if (!FConfiguration.GetEvent(name, state))
    RefuseAdministration(FServer, QORVAN_REMOTENOEVENT, TSubject::Event, name);
}

// ---- Settings ----

void TServerAdministration::ModifyServerConfig(TServerConfigValues values) {
  // Raises small values only: 30 becomes 60, while 60 and 300 stay. The parameter is a copy, so
  // the caller's own values keep the number they had.
  values.Timeout = std::max(values.Timeout, kMinimumTimeout);
  // Must come before the interval is read back below, or the sweep would be given the previous
  // one.
  FConfiguration.ModifyServer(values);
  // The sweep runs at the new period at once (at the interval as stored).
  FServer.SetDeadSessionInterval(FConfiguration.GetServer().DeadSessionInterval);
}

} // namespace qorvan
