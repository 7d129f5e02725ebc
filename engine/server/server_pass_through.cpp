// The engine object's administration of its own server: each operation finds the server (nothing
// happens without one) and forwards to the server's administration or to the server object.

#include "engine/server/server_pass_through.h"

#include "engine/core/data_engine.h"
#include "engine/server/data_server.h"
#include "engine/server/server_administration.h"

namespace qorvan {

// Finds the engine's own server and routes each administrative call to it, keeping no state of its
// own: the server is looked up afresh on every call. The pointer is null when the engine is not in
// server mode or its server object is not a TDataServer. Changes and single-item reads go through
// a TServerAdministration made for that one call, while the main name lists and the settings come
// straight from the server's configuration. Listener control, clocks and session calls go to the
// server object itself. Refusals are not caught here, so they reach the caller as exceptions.
TDataServer* EngineServer(TDataEngine& engine) {
  return engine.IsServer ? dynamic_cast<TDataServer*>(engine.Server()) : nullptr;
}

namespace {

// Runs `action` on the server's administration when the engine has a server.
template <typename Action> void Administer(TDataEngine& engine, Action&& action) {
  // The administration object lives on the stack for this one call, so an action must not keep a
  // reference to it. The action runs before Administer returns, which is why the callers' lambdas
  // may capture their parameters by reference. If it throws, the object is destroyed and the
  // exception goes on to the caller.
  if (TDataServer* server = EngineServer(engine)) {
    TServerAdministration administration(*server);
    action(administration);
  }
}

// The value `read` gives from the server; `none` without one.
template <typename T, typename Read> T FromServer(TDataEngine& engine, T none, Read&& read) {
  // One lookup serves both the null test and the read. Callers name T explicitly: deduced from a
  // literal 0 it would be int, and an int64_t or double result would be narrowed on return.
  TDataServer* server = EngineServer(engine);
  return server ? read(*server) : none;
}

} // namespace

// ---- Users ----

void GetServerUserNames(TDataEngine& engine, std::vector<std::string>& list) {
  // Cleared outside Administer, so that without a server the caller gets an empty list and not the
  // names from an earlier call. The other name lists follow the same order.
  list.clear();
  // Administer serves here only as the check that a server exists. Its administration object goes
  // unused, and the lambda looks the server up again because it needs the configuration, which it
  // is not handed.
  Administer(engine,
             [&](TServerAdministration&) { list = EngineServer(engine)->Configuration().GetUserList(); });
}

void GetServerUser(TDataEngine& engine, const std::string& userName, TSecretText& userPassword,
                   std::string& userDescription, bool& isAdministrator, uint16_t& maxConnections) {
  // The description, administrator flag and connection limit are filled by GetUser through
  // references. Without a server the lambda never runs and all four outputs, the password
  // included, keep what the caller had in them.
  Administer(engine, [&](TServerAdministration& administration) {
    administration.GetUser(userName, userDescription, isAdministrator, maxConnections);
    // GetUser is not given the password at all; this overwrites whatever the caller passed in with
    // an empty one. It runs only once GetUser has returned, so a refusal leaves the caller's value
    // in place.
    userPassword = TSecretText();
  });
}

void AddServerUser(TDataEngine& engine, const std::string& userName, const TSecretText& userPassword,
                   const std::string& userDescription, bool isAdministrator, uint16_t maxConnections) {
  // Nothing is returned, so a call without a server looks the same to the caller as a successful
  // one; only a refusal shows, as an exception. This holds for all the add, modify and delete
  // operations here.
  Administer(engine, [&](TServerAdministration& administration) {
    administration.AddUser(userName, userPassword, userDescription, isAdministrator, maxConnections);
  });
}

void ModifyServerUser(TDataEngine& engine, const std::string& userName, const TSecretText& userPassword,
                      const std::string& userDescription, bool isAdministrator, uint16_t maxConnections) {
  // An empty password is passed on as it is; nothing here tests for it, so the rule that it keeps
  // the stored one rests with ModifyUser.
  Administer(engine, [&](TServerAdministration& administration) {
    administration.ModifyUser(userName, userPassword, userDescription, isAdministrator, maxConnections);
  });
}

void ModifyServerUserPassword(TDataEngine& engine, const std::string& userName,
                              const TSecretText& userPassword) {
  Administer(engine, [&](TServerAdministration& administration) {
    administration.ModifyUserPassword(userName, userPassword);
  });
}

void DeleteServerUser(TDataEngine& engine, const std::string& userName) {
  Administer(engine, [&](TServerAdministration& administration) { administration.DeleteUser(userName); });
}

// ---- Databases ----

void GetServerDatabaseNames(TDataEngine& engine, std::vector<std::string>& list) {
  list.clear();
  Administer(engine, [&](TServerAdministration&) {
    list = EngineServer(engine)->Configuration().GetAllDatabaseList();
  });
}

void GetServerDatabase(TDataEngine& engine, const std::string& databaseName, std::string& databaseDescription,
                       std::string& serverPath) {
  // Unlike the lists, these two strings are not cleared first: without a server they keep the
  // caller's text.
  Administer(engine, [&](TServerAdministration& administration) {
    administration.GetDatabase(databaseName, databaseDescription, serverPath);
  });
}

void AddServerDatabase(TDataEngine& engine, const std::string& databaseName,
                       const std::string& databaseDescription, const std::string& serverPath) {
  Administer(engine, [&](TServerAdministration& administration) {
    administration.AddDatabase(databaseName, databaseDescription, serverPath);
  });
}

void ModifyServerDatabase(TDataEngine& engine, const std::string& databaseName,
                          const std::string& databaseDescription, const std::string& serverPath) {
  Administer(engine, [&](TServerAdministration& administration) {
    administration.ModifyDatabase(databaseName, databaseDescription, serverPath);
  });
}

void DeleteServerDatabase(TDataEngine& engine, const std::string& databaseName) {
  Administer(engine,
             [&](TServerAdministration& administration) { administration.DeleteDatabase(databaseName); });
}

void GetServerDatabaseUserNames(TDataEngine& engine, const std::string& databaseName,
                                std::vector<std::string>& list) {
  // Cleared before the administration is asked, so a refusal also leaves the list without its old
  // names.
  list.clear();
  Administer(engine, [&](TServerAdministration& administration) {
    administration.GetDatabaseUserNames(databaseName, list);
  });
}

void GetServerDatabaseUser(TDataEngine& engine, const std::string& databaseName,
                           const std::string& authorizedUser, int32_t& userRights) {
  Administer(engine, [&](TServerAdministration& administration) {
    // The first argument selects the kind of object the grant belongs to: false for a database,
    // true for a procedure. The rights are assigned only after GetGrantUser returns, so a caller
    // that sets userRights to -1 beforehand still finds -1 when there is no server or the call
    // throws.
    userRights = administration.GetGrantUser(false, databaseName, authorizedUser);
  });
}

void AddServerDatabaseUser(TDataEngine& engine, const std::string& databaseName,
                           const std::string& authorizedUser, int32_t rightsToAssign) {
  Administer(engine, [&](TServerAdministration& administration) {
    // The flag must agree with the kind of name beside it, since the procedure operations call the
    // same grant methods with true.
    administration.AddGrantUser(false, databaseName, authorizedUser, rightsToAssign);
  });
}

void ModifyServerDatabaseUser(TDataEngine& engine, const std::string& databaseName,
                              const std::string& authorizedUser, int32_t rightsToAssign) {
  Administer(engine, [&](TServerAdministration& administration) {
    administration.ModifyGrantUser(false, databaseName, authorizedUser, rightsToAssign);
  });
}

void DeleteServerDatabaseUser(TDataEngine& engine, const std::string& databaseName,
                              const std::string& authorizedUser) {
  Administer(engine, [&](TServerAdministration& administration) {
    administration.DeleteGrantUser(false, databaseName, authorizedUser);
  });
}

// ---- Procedures ----

void GetServerProcedureNames(TDataEngine& engine, std::vector<std::string>& list) {
  list.clear();
  Administer(engine, [&](TServerAdministration&) {
    list = EngineServer(engine)->Configuration().GetAllProcedureList();
  });
}

void GetServerProcedure(TDataEngine& engine, const std::string& procedureName,
                        std::string& procedureDescription) {
  Administer(engine, [&](TServerAdministration& administration) {
    administration.GetProcedure(procedureName, procedureDescription);
  });
}

void AddServerProcedure(TDataEngine& engine, const std::string& procedureName,
                        const std::string& procedureDescription) {
  Administer(engine, [&](TServerAdministration& administration) {
    administration.AddProcedure(procedureName, procedureDescription);
  });
}

void ModifyServerProcedure(TDataEngine& engine, const std::string& procedureName,
                           const std::string& procedureDescription) {
  Administer(engine, [&](TServerAdministration& administration) {
    administration.ModifyProcedure(procedureName, procedureDescription);
  });
}

void DeleteServerProcedure(TDataEngine& engine, const std::string& procedureName) {
  Administer(engine,
             [&](TServerAdministration& administration) { administration.DeleteProcedure(procedureName); });
}

void GetServerProcedureUserNames(TDataEngine& engine, const std::string& procedureName,
                                 std::vector<std::string>& list) {
  list.clear();
  Administer(engine, [&](TServerAdministration& administration) {
    administration.GetProcedureUserNames(procedureName, list);
  });
}

void GetServerProcedureUser(TDataEngine& engine, const std::string& procedureName,
                            const std::string& authorizedUser, int32_t& userRights) {
  Administer(engine, [&](TServerAdministration& administration) {
    // Same method as for databases, with true so that the name is taken as a procedure's. As
    // there, userRights is untouched without a server.
    userRights = administration.GetGrantUser(true, procedureName, authorizedUser);
  });
}

void AddServerProcedureUser(TDataEngine& engine, const std::string& procedureName,
                            const std::string& authorizedUser, int32_t rightsToAssign) {
  Administer(engine, [&](TServerAdministration& administration) {
    administration.AddGrantUser(true, procedureName, authorizedUser, rightsToAssign);
  });
}

void ModifyServerProcedureUser(TDataEngine& engine, const std::string& procedureName,
                               const std::string& authorizedUser, int32_t rightsToAssign) {
  Administer(engine, [&](TServerAdministration& administration) {
    administration.ModifyGrantUser(true, procedureName, authorizedUser, rightsToAssign);
  });
}

void DeleteServerProcedureUser(TDataEngine& engine, const std::string& procedureName,
                               const std::string& authorizedUser) {
  Administer(engine, [&](TServerAdministration& administration) {
    administration.DeleteGrantUser(true, procedureName, authorizedUser);
  });
}

// ---- Events and settings ----

void GetServerEventNames(TDataEngine& engine, std::vector<std::string>& list) {
  list.clear();
  Administer(engine,
             [&](TServerAdministration&) { list = EngineServer(engine)->Configuration().GetEventList(); });
}

void GetServerEvent(TDataEngine& engine, const std::string& eventName, TConfigEventValues& values,
                    TDateTime& eventLastRun) {
  Administer(engine, [&](TServerAdministration& administration) {
    // GetEvent fills one state holding both the settings and the last run, which is then split
    // into the two outputs. Reading into a local means that neither output changes if GetEvent
    // throws.
    TConfigEventState state;
    administration.GetEvent(eventName, state);
    values = state.Values;
    eventLastRun = state.LastRun;
  });
}

void AddServerEvent(TDataEngine& engine, const std::string& eventName, const TConfigEventValues& values) {
  // Only the settings are accepted; the last run is no part of the call, so it can be read through
  // GetServerEvent but not set through the add or modify operations.
  Administer(engine,
             [&](TServerAdministration& administration) { administration.AddEvent(eventName, values); });
}

void ModifyServerEvent(TDataEngine& engine, const std::string& eventName, const TConfigEventValues& values) {
  Administer(engine,
             [&](TServerAdministration& administration) { administration.ModifyEvent(eventName, values); });
}

void DeleteServerEvent(TDataEngine& engine, const std::string& eventName) {
  Administer(engine, [&](TServerAdministration& administration) { administration.DeleteEvent(eventName); });
}

void GetServerConfig(TDataEngine& engine, TServerConfigValues& values) {
  // These two clears matter only without a server: the address lists then come back empty while
  // every other field keeps the caller's value. With a server the whole structure is replaced
  // below.
  values.AuthorizedAddresses.clear();
  values.BlockedAddresses.clear();
  Administer(engine,
             [&](TServerAdministration&) { values = EngineServer(engine)->Configuration().GetServer(); });
}

void ModifyServerConfig(TDataEngine& engine, const TServerConfigValues& values) {
  // The structure is handed over whole, with no sign of which fields changed. To alter one
  // setting, fill it with GetServerConfig first, change that field and pass it back.
  Administer(engine,
             [&](TServerAdministration& administration) { administration.ModifyServerConfig(values); });
}

// ---- Control ----

void StartAdminServer(TDataEngine& engine) {
  // The start and stop operations work on the server object directly and need no administration
  // object. The admin and main listeners each have their own pair of calls.
  if (TDataServer* server = EngineServer(engine))
    server->StartAdminServer();
}

void StopAdminServer(TDataEngine& engine) {
  if (TDataServer* server = EngineServer(engine))
    server->StopAdminServer();
}

void StartMainServer(TDataEngine& engine) {
  if (TDataServer* server = EngineServer(engine))
    server->StartMainServer();
}

void StopMainServer(TDataEngine& engine) {
  if (TDataServer* server = EngineServer(engine))
    server->StopMainServer();
}

TDateTime GetServerUTCDateTime(TDataEngine& engine) {
  return FromServer<TDateTime>(engine, 0, [](TDataServer& server) { return server.GetUTCDateTime(); });
}

int64_t GetServerUpTime(TDataEngine& engine) {
  return FromServer<int64_t>(engine, 0, [](TDataServer& server) { return server.GetUpTime(); });
}

double GetServerMemoryUsage(TDataEngine& engine) {
  return FromServer<double>(engine, 0, [](TDataServer& server) { return server.GetMemoryUsage(); });
}

int32_t GetServerSessionCount(TDataEngine& engine) {
  // A result of 0 can mean no sessions or no server; the caller cannot tell them apart from this
  // value.
  return FromServer<int32_t>(engine, 0, [](TDataServer& server) { return server.GetServerSessionCount(); });
}

int32_t GetServerConnectedSessionCount(TDataEngine& engine) {
  return FromServer<int32_t>(engine, 0,
                             [](TDataServer& server) { return server.GetConnectedServerSessionCount(); });
}

bool GetServerSessionInfo(TDataEngine& engine, int32_t sessionNum, TServerSessionInfo& details) {
  // The session is chosen by its position, whereas disconnecting and removing take a session ID,
  // so the two numbers must not be interchanged. Without a server the result is false and details
  // is not touched.
  return FromServer<bool>(
      engine, false, [&](TDataServer& server) { return server.GetServerSessionInfo(sessionNum, details); });
}

bool DisconnectServerSession(TDataEngine& engine, int32_t sessionID) {
  // False is also the answer when there is no server, so it does not by itself mean that the ID
  // was unknown.
  return FromServer<bool>(engine, false,
                          [&](TDataServer& server) { return server.DisconnectSession(sessionID, false); });
}

bool RemoveServerSession(TDataEngine& engine, int32_t sessionID) {
  return FromServer<bool>(engine, false,
                          [&](TDataServer& server) { return server.RemoveSession(sessionID, false); });
}

} // namespace qorvan
