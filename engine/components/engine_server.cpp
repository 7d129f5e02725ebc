// The engine component in server mode: the server settings handed to the core at activation, the
// bridge from the engine's server hooks to the server events, and the administration of the engine's
// own server. Texts cross as UTF-8 here and as the engine's 8-bit text below.

#include "engine/components/engine_instance.h"
#include "engine/components/engine_mappings.h"
#include "engine/components/server_admin_conversions.h"
#include "engine/core/data_engine.h"
#include "engine/server/server_pass_through.h"

namespace qorvan {

namespace {

// Inactive-only settings: an equal value does nothing, another one needs an inactive engine.
template <typename T> void SetServerSetting(const TQORVANEngineInstance& instance, T& field, const T& value) {
  // The comparison comes before the state check so that assigning an unchanged value is accepted
  // on an active engine. With AdminPort at 5000, setting 5000 returns here, while 5001 goes on to
  // CheckInactive.
  if (value == field)
    return;
  // Has to precede the assignment: if it raises, the field keeps its old value.
  instance.CheckInactive();
  field = value;
}

} // namespace

// ---- Settings ----

void TQORVANEngineInstance::SetServerDescription(const std::string& value) {
  // T is deduced from both the field and the value, so the two must have exactly the same type to
  // compile. The text is stored as given, in UTF-8.
  SetServerSetting(*this, FServer.Description, value);
}

void TQORVANEngineInstance::SetServerMainAddress(const std::string& value) {
  SetServerSetting(*this, FServer.MainAddress, value);
}

void TQORVANEngineInstance::SetServerMainThreadCacheSize(int32_t value) {
  // Only FServer changes here; the core sees the new size when the settings are handed over at
  // activation.
  SetServerSetting(*this, FServer.MainThreadCacheSize, value);
}

void TQORVANEngineInstance::SetServerAdminAddress(const std::string& value) {
  SetServerSetting(*this, FServer.AdminAddress, value);
}

void TQORVANEngineInstance::SetServerAdminPort(int32_t value) {
  SetServerSetting(*this, FServer.AdminPort, value);
}

void TQORVANEngineInstance::SetServerAdminThreadCacheSize(int32_t value) {
  SetServerSetting(*this, FServer.AdminThreadCacheSize, value);
}

void TQORVANEngineInstance::SetServerEncryptedOnly(bool value) {
  // For a flag, the equality test means that only a real switch from one state to the other needs
  // the engine inactive.
  SetServerSetting(*this, FServer.EncryptedOnly, value);
}

void TQORVANEngineInstance::SetServerConfigFileName(const std::string& value) {
  SetServerSetting(*this, FServer.ConfigFileName, value);
}

// ---- Server hooks: installed once, each fires its event while it is set ----

void TQORVANEngineInstance::InstallServerHooks() {
  // Needs a valid FHandle, since the hooks belong to the engine behind it. The lambdas capture
  // this, so RemoveServerHooks must run before the instance goes away, or a later hook would call
  // into a destroyed object.
  TServerEventHooks& hooks = FHandle->ServerHooks();
  hooks.SetServerStartCallback([this] {
    // The event is tested when the hook fires, not when it is installed, so a handler can be
    // assigned or cleared later without installing the hooks again.
    if (OnServerStart)
      OnServerStart();
  });
  hooks.SetServerStopCallback([this] {
    if (OnServerStop)
      OnServerStop();
  });
  hooks.SetServerLogEventCallback([this](const TDataLogRecord& record) {
    if (OnServerLogEvent)
      OnServerLogEvent(Engine(), record);
  });
  hooks.SetServerLogCountCallback([this](int32_t& count) {
    // The handler answers through count. With no handler, count keeps the value that the caller of
    // the hook put there.
    if (OnServerLogCount)
      OnServerLogCount(Engine(), count);
  });
  hooks.SetServerLogRecordCallback([this](int32_t number, TDataLogRecord& record) {
    // The record is filled in place by the handler; without one it goes back unchanged.
    if (OnServerLogRecord)
      OnServerLogRecord(Engine(), number, record);
  });
  hooks.SetServerConnectCallback(
      [this](bool isEncrypted, const std::string& address, TServerUserData& userData) {
        // The address arrives in CP1252 and is converted only when there is a handler to receive
        // it. userData is a modifiable reference, so what the handler stores in it reaches the
        // caller of the hook.
        if (OnServerConnect)
          OnServerConnect(Engine(), isEncrypted, FromCore(address), userData);
      });
  hooks.SetServerReconnectCallback(
      [this](bool isEncrypted, const std::string& address, const TServerUserData& userData) {
        // Unlike at connect, userData is const here: the handler can read it but not replace it.
        if (OnServerReconnect)
          OnServerReconnect(Engine(), isEncrypted, FromCore(address), userData);
      });
  hooks.SetServerLoginCallback([this](const std::string& userName, const TServerUserData& userData) {
    if (OnServerLogin)
      OnServerLogin(Engine(), FromCore(userName), userData);
  });
  hooks.SetServerLogoutCallback([this](TServerUserData& userData) {
    // Logout passes userData as modifiable, while login and disconnect pass it as const, so a
    // handler that has to change it must do so here.
    if (OnServerLogout)
      OnServerLogout(Engine(), userData);
  });
  hooks.SetServerDisconnectCallback([this](const TServerUserData& userData, const std::string& lastAddress) {
    if (OnServerDisconnect)
      OnServerDisconnect(Engine(), userData, FromCore(lastAddress));
  });
  hooks.SetServerScheduledEventCallback([this](const std::string& eventName, bool& completed) {
    // completed is how the handler reports back to the scheduler's side. With no handler the flag
    // keeps the value it came with.
    if (OnServerScheduledEvent)
      OnServerScheduledEvent(Engine(), FromCore(eventName), completed);
  });
  hooks.SetServerProcedureCallback([this](TDataSession& session, const std::string& procedureName,
                                          const TParameterBlock& in, TParameterBlock& out) {
    // The procedure name is passed on unconverted, unlike the names in the other hooks, so
    // RunServerProcedure receives it in the engine's encoding. Without a handler nothing runs and
    // out stays as it came.
    if (OnServerProcedure)
      RunServerProcedure(session, procedureName, in, out);
  });
}

void TQORVANEngineInstance::RemoveServerHooks() {
  // Clears the same twelve callbacks that InstallServerHooks sets. A hook added there needs its
  // line here too, because a callback left behind would still hold the this pointer. FHandle must
  // still be valid at this point, so the call belongs before the handle is released.
  TServerEventHooks& hooks = FHandle->ServerHooks();
  hooks.SetServerStartCallback({});
  hooks.SetServerStopCallback({});
  hooks.SetServerLogEventCallback({});
  hooks.SetServerLogCountCallback({});
  hooks.SetServerLogRecordCallback({});
  hooks.SetServerConnectCallback({});
  hooks.SetServerReconnectCallback({});
  hooks.SetServerLoginCallback({});
  hooks.SetServerLogoutCallback({});
  hooks.SetServerDisconnectCallback({});
  hooks.SetServerScheduledEventCallback({});
  hooks.SetServerProcedureCallback({});
}

// ---- Administration of the engine's own server ----

void TQORVANEngineInstance::GetServerUserNames(std::vector<std::string>& list) const {
  // Each administration method starts with this check, and it must stay ahead of the lines that
  // dereference FHandle.
  CheckActive();
  // The qorvan:: prefix is needed: inside the class the plain name finds the member first, which
  // hides the free function.
  qorvan::GetServerUserNames(*FHandle, list);
  // The list first holds the core's CP1252 names and is then replaced by the converted ones. The
  // other name lists below follow the same two steps.
  list = ListFromCore(list);
}

void TQORVANEngineInstance::GetServerUser(const std::string& userName, std::string& userPassword,
                                          std::string& userDescription, bool& isAdministrator,
                                          uint16_t& maxConnections) const {
  CheckActive();
  // The core's password goes into this local, which ends with the method and is not copied to the
  // caller.
  TSecretText password;
  std::string description;
  qorvan::GetServerUser(*FHandle, ToCore(userName), password, description, isAdministrator, maxConnections);
  // The caller gets an empty password whatever the core returned. Code that reads a user and
  // writes it back through ModifyServerUser must therefore supply the password itself, or an empty
  // one is sent.
  userPassword.clear();
  userDescription = FromCore(description);
}

void TQORVANEngineInstance::AddServerUser(const std::string& userName, const std::string& userPassword,
                                          const std::string& userDescription, bool isAdministrator,
                                          uint16_t maxConnections) const {
  CheckActive();
  // The password is converted before it is wrapped, so that the TSecretText holds it in the
  // engine's encoding like the name and the description.
  qorvan::AddServerUser(*FHandle, ToCore(userName), TSecretText(ToCore(userPassword)),
                        ToCore(userDescription), isAdministrator, maxConnections);
}

void TQORVANEngineInstance::ModifyServerUser(const std::string& userName, const std::string& userPassword,
                                             const std::string& userDescription, bool isAdministrator,
                                             uint16_t maxConnections) const {
  CheckActive();
  // The user's values travel together, so a caller that wants to change one of them has to supply
  // the others as well.
  qorvan::ModifyServerUser(*FHandle, ToCore(userName), TSecretText(ToCore(userPassword)),
                           ToCore(userDescription), isAdministrator, maxConnections);
}

void TQORVANEngineInstance::ModifyServerUserPassword(const std::string& userName,
                                                     const std::string& userPassword) const {
  CheckActive();
  // Sends the name and the new password alone, so the description, administrator flag and
  // connection limit need not be known.
  qorvan::ModifyServerUserPassword(*FHandle, ToCore(userName), TSecretText(ToCore(userPassword)));
}

void TQORVANEngineInstance::DeleteServerUser(const std::string& userName) const {
  CheckActive();
  qorvan::DeleteServerUser(*FHandle, ToCore(userName));
}

void TQORVANEngineInstance::GetServerDatabaseNames(std::vector<std::string>& list) const {
  CheckActive();
  qorvan::GetServerDatabaseNames(*FHandle, list);
  list = ListFromCore(list);
}

void TQORVANEngineInstance::GetServerDatabase(const std::string& databaseName,
                                              std::string& databaseDescription,
                                              std::string& serverPath) const {
  CheckActive();
  // Locals take the core's CP1252 text, so the caller's variables receive only converted text. If
  // the core call raises, both outputs keep their previous contents.
  std::string description, path;
  qorvan::GetServerDatabase(*FHandle, ToCore(databaseName), description, path);
  databaseDescription = FromCore(description);
  serverPath = FromCore(path);
}

void TQORVANEngineInstance::AddServerDatabase(const std::string& databaseName,
                                              const std::string& databaseDescription,
                                              const std::string& serverPath) const {
  CheckActive();
  // The path is converted like the other texts: a folder name with an accented letter reaches the
  // core as one CP1252 byte for that letter, not as two UTF-8 bytes.
  qorvan::AddServerDatabase(*FHandle, ToCore(databaseName), ToCore(databaseDescription), ToCore(serverPath));
}

void TQORVANEngineInstance::ModifyServerDatabase(const std::string& databaseName,
                                                 const std::string& databaseDescription,
                                                 const std::string& serverPath) const {
  CheckActive();
  // There is one name parameter, which selects the database, so this call has no way to express a
  // rename.
  qorvan::ModifyServerDatabase(*FHandle, ToCore(databaseName), ToCore(databaseDescription),
                               ToCore(serverPath));
}

void TQORVANEngineInstance::DeleteServerDatabase(const std::string& databaseName) const {
  CheckActive();
  qorvan::DeleteServerDatabase(*FHandle, ToCore(databaseName));
}

void TQORVANEngineInstance::GetServerDatabaseUserNames(const std::string& databaseName,
                                                       std::vector<std::string>& list) const {
  CheckActive();
  // The conversion runs both ways here: the database name before the call, the returned user names
  // after it.
  qorvan::GetServerDatabaseUserNames(*FHandle, ToCore(databaseName), list);
  list = ListFromCore(list);
}

void TQORVANEngineInstance::GetServerDatabaseUser(const std::string& databaseName,
                                                  const std::string& authorizedUser,
                                                  int32_t& userRights) const {
  CheckActive();
  // The rights are a number and need no conversion, so the core gets the caller's variable
  // directly instead of a local as in GetServerDatabase.
  qorvan::GetServerDatabaseUser(*FHandle, ToCore(databaseName), ToCore(authorizedUser), userRights);
}

void TQORVANEngineInstance::AddServerDatabaseUser(const std::string& databaseName,
                                                  const std::string& authorizedUser,
                                                  int32_t rightsToAssign) const {
  CheckActive();
  // The rights value passes through unchanged; the meaning of its bits or numbers is not
  // interpreted at this level.
  qorvan::AddServerDatabaseUser(*FHandle, ToCore(databaseName), ToCore(authorizedUser), rightsToAssign);
}

void TQORVANEngineInstance::ModifyServerDatabaseUser(const std::string& databaseName,
                                                     const std::string& authorizedUser,
                                                     int32_t rightsToAssign) const {
  CheckActive();
  qorvan::ModifyServerDatabaseUser(*FHandle, ToCore(databaseName), ToCore(authorizedUser), rightsToAssign);
}

void TQORVANEngineInstance::DeleteServerDatabaseUser(const std::string& databaseName,
                                                     const std::string& authorizedUser) const {
  CheckActive();
  // Both names have the same type, so swapping them would still compile. The order is database
  // first, then user.
  qorvan::DeleteServerDatabaseUser(*FHandle, ToCore(databaseName), ToCore(authorizedUser));
}

void TQORVANEngineInstance::GetServerProcedureNames(std::vector<std::string>& list) const {
  CheckActive();
  qorvan::GetServerProcedureNames(*FHandle, list);
  list = ListFromCore(list);
}

void TQORVANEngineInstance::GetServerProcedure(const std::string& procedureName,
                                               std::string& procedureDescription) const {
  CheckActive();
  std::string description;
  // The description goes through a local for the same reason as in GetServerDatabase: the caller's
  // string is written only after the core call has returned.
  qorvan::GetServerProcedure(*FHandle, ToCore(procedureName), description);
  procedureDescription = FromCore(description);
}

void TQORVANEngineInstance::AddServerProcedure(const std::string& procedureName,
                                               const std::string& procedureDescription) const {
  CheckActive();
  qorvan::AddServerProcedure(*FHandle, ToCore(procedureName), ToCore(procedureDescription));
}

void TQORVANEngineInstance::ModifyServerProcedure(const std::string& procedureName,
                                                  const std::string& procedureDescription) const {
  CheckActive();
  qorvan::ModifyServerProcedure(*FHandle, ToCore(procedureName), ToCore(procedureDescription));
}

void TQORVANEngineInstance::DeleteServerProcedure(const std::string& procedureName) const {
  CheckActive();
  qorvan::DeleteServerProcedure(*FHandle, ToCore(procedureName));
}

void TQORVANEngineInstance::GetServerProcedureUserNames(const std::string& procedureName,
                                                        std::vector<std::string>& list) const {
  CheckActive();
  qorvan::GetServerProcedureUserNames(*FHandle, ToCore(procedureName), list);
  list = ListFromCore(list);
}

void TQORVANEngineInstance::GetServerProcedureUser(const std::string& procedureName,
                                                   const std::string& authorizedUser,
                                                   int32_t& userRights) const {
  CheckActive();
  // Works as GetServerDatabaseUser does, with the procedure name in the first place and the rights
  // written directly to the caller's variable.
  qorvan::GetServerProcedureUser(*FHandle, ToCore(procedureName), ToCore(authorizedUser), userRights);
}

void TQORVANEngineInstance::AddServerProcedureUser(const std::string& procedureName,
                                                   const std::string& authorizedUser,
                                                   int32_t rightsToAssign) const {
  CheckActive();
  qorvan::AddServerProcedureUser(*FHandle, ToCore(procedureName), ToCore(authorizedUser), rightsToAssign);
}

void TQORVANEngineInstance::ModifyServerProcedureUser(const std::string& procedureName,
                                                      const std::string& authorizedUser,
                                                      int32_t rightsToAssign) const {
  CheckActive();
  // As with the database users, the procedure comes before the user, and the compiler cannot catch
  // a swap.
  qorvan::ModifyServerProcedureUser(*FHandle, ToCore(procedureName), ToCore(authorizedUser), rightsToAssign);
}

void TQORVANEngineInstance::DeleteServerProcedureUser(const std::string& procedureName,
                                                      const std::string& authorizedUser) const {
  CheckActive();
  qorvan::DeleteServerProcedureUser(*FHandle, ToCore(procedureName), ToCore(authorizedUser));
}

void TQORVANEngineInstance::GetServerEventNames(std::vector<std::string>& list) const {
  CheckActive();
  qorvan::GetServerEventNames(*FHandle, list);
  list = ListFromCore(list);
}

void TQORVANEngineInstance::GetServerEvent(const std::string& eventName, TServerEventSettings& settings,
                                           TDateTime& eventLastRun) const {
  CheckActive();
  // Without a server behind the engine, settings and eventLastRun both keep what the caller passed
  // in, so a caller that must tell this case apart should set them beforehand.
  if (!EngineServer(*FHandle))
    return;
  TConfigEventValues values;
  // Only the settings need a converted copy; the last run is a date value that the core writes
  // straight into the caller's variable.
  qorvan::GetServerEvent(*FHandle, ToCore(eventName), values, eventLastRun);
  settings = EventFromCore(values);
}

void TQORVANEngineInstance::AddServerEvent(const std::string& eventName,
                                           const TServerEventSettings& settings) const {
  CheckActive();
  // The template argument names the core type that EventToCore builds. The caller's settings are
  // const and stay in UTF-8.
  qorvan::AddServerEvent(*FHandle, ToCore(eventName), EventToCore<TConfigEventValues>(settings));
}

void TQORVANEngineInstance::ModifyServerEvent(const std::string& eventName,
                                              const TServerEventSettings& settings) const {
  CheckActive();
  qorvan::ModifyServerEvent(*FHandle, ToCore(eventName), EventToCore<TConfigEventValues>(settings));
}

void TQORVANEngineInstance::DeleteServerEvent(const std::string& eventName) const {
  CheckActive();
  qorvan::DeleteServerEvent(*FHandle, ToCore(eventName));
}

void TQORVANEngineInstance::GetServerConfig(TServerConfigSettings& settings) const {
  CheckActive();
  // The two address lists are emptied before the server check, so that without a server the caller
  // does not go on seeing old addresses. The remaining settings keep their values in that case.
  settings.AuthorizedAddresses.clear();
  settings.BlockedAddresses.clear();
  if (!EngineServer(*FHandle))
    return;
  TServerConfigValues values;
  qorvan::GetServerConfig(*FHandle, values);
  // Replaces the whole structure, including whatever the caller had set in it before the call.
  settings = ConfigFromCore(values);
}

void TQORVANEngineInstance::ModifyServerConfig(const TServerConfigSettings& settings) const {
  CheckActive();
  // The complete settings are converted and sent in one piece. To change a single value, start
  // from the result of GetServerConfig, or the other fields go out with whatever they happen to
  // hold.
  qorvan::ModifyServerConfig(*FHandle, ConfigToCore<TServerConfigValues>(settings));
}

int32_t TQORVANEngineInstance::GetServerLogCount() const {
  CheckActive();
  // Asks the hooks object, where InstallServerHooks has set the log count callback, and not the
  // server functions used by the methods around it.
  return FHandle->ServerHooks().GetServerLogCount();
}

TDataLogRecord TQORVANEngineInstance::GetServerLogRecord(int32_t number) const {
  CheckActive();
  // Goes through the same hooks object as the count, and the record is returned without a text
  // conversion here.
  return FHandle->ServerHooks().GetServerLogRecord(number);
}

void TQORVANEngineInstance::StartAdminServer() const {
  CheckActive();
  // The method can be const because it acts on the engine behind FHandle and changes no member of
  // the instance. The same holds for the other start and stop calls.
  qorvan::StartAdminServer(*FHandle);
}

void TQORVANEngineInstance::StopAdminServer() const {
  CheckActive();
  qorvan::StopAdminServer(*FHandle);
}

void TQORVANEngineInstance::StartMainServer() const {
  CheckActive();
  // The main server has its own start and stop calls, separate from those of the administration
  // server, so each can be controlled alone.
  qorvan::StartMainServer(*FHandle);
}

void TQORVANEngineInstance::StopMainServer() const {
  CheckActive();
  qorvan::StopMainServer(*FHandle);
}

TDateTime TQORVANEngineInstance::GetServerUTCDateTime() const {
  CheckActive();
  // Dates, counts and sizes contain no text, so this method and the ones down to the session count
  // return the core's value as it is.
  return qorvan::GetServerUTCDateTime(*FHandle);
}

int64_t TQORVANEngineInstance::GetServerUpTime() const {
  CheckActive();
  return qorvan::GetServerUpTime(*FHandle);
}

double TQORVANEngineInstance::GetServerMemoryUsage() const {
  CheckActive();
  return qorvan::GetServerMemoryUsage(*FHandle);
}

int32_t TQORVANEngineInstance::GetServerSessionCount() const {
  CheckActive();
  return qorvan::GetServerSessionCount(*FHandle);
}

int32_t TQORVANEngineInstance::GetServerConnectedSessionCount() const {
  CheckActive();
  return qorvan::GetServerConnectedSessionCount(*FHandle);
}

bool TQORVANEngineInstance::GetServerSessionInfo(int32_t sessionNum, TServerSessionInfo& info) const {
  CheckActive();
  // A separate structure receives the core's data, so info never holds unconverted text.
  TServerSessionInfo details;
  // When the core reports no session for this number, info is left as the caller passed it; its
  // contents count only after a true result.
  if (!qorvan::GetServerSessionInfo(*FHandle, sessionNum, details))
    return false;
  info = SessionInfoFromCore(details);
  return true;
}

bool TQORVANEngineInstance::DisconnectServerSession(int32_t sessionID) const {
  CheckActive();
  // The core's own result is passed on, so the caller has to look at it: a false does not raise an
  // error here.
  return qorvan::DisconnectServerSession(*FHandle, sessionID);
}

bool TQORVANEngineInstance::RemoveServerSession(int32_t sessionID) const {
  CheckActive();
  // Removing is a separate request from disconnecting, and this method does not call
  // DisconnectServerSession first.
  return qorvan::RemoveServerSession(*FHandle, sessionID);
}

} // namespace qorvan
