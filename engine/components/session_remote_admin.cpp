// The session component's administration of its server: each operation checks that the session is
// active, narrows the texts, sends the request through the core session (nothing on a local one) and
// widens what comes back.

#include "engine/components/server_admin_conversions.h"
#include "engine/components/session.h"
#include "engine/core/data_session.h"
#include "engine/core/remote_administration.h"
#include "engine/core/remote_client.h"

namespace qorvan {

// The qorvan:: prefix matters wherever a method forwards to a free function of its own name:
// inside the member, a bare GetRemoteUserNames would find the member and hide the free function
// that takes the core session.
void TQORVANSession::GetRemoteUserNames(std::vector<std::string>& list) {
  CheckActiveSession();
  qorvan::GetRemoteUserNames(*FHandle, list);
  // The core call writes straight into the caller's list, so the names are core text until this
  // line replaces them. If the conversion throws, the caller is left holding unconverted names.
  list = ListFromCore(list);
}

// Only the two texts travel through locals, because they need conversion. The administrator flag
// and the connection limit are filled directly in the caller's variables, so after an exception
// from the core call those two may already differ while both strings are still as the caller
// passed them.
void TQORVANSession::GetRemoteUser(const std::string& userName, std::string& userPassword,
                                   std::string& userDescription, bool& isAdministrator,
                                   uint16_t& maxConnections) {
  CheckActiveSession();
  TSecretText password;
  std::string description;
  qorvan::GetRemoteUser(*FHandle, ToCore(userName), password, description, isAdministrator, maxConnections);
  // The password that arrives stays in the local and is not handed out; the caller's string comes
  // back empty. A caller that reads a user, changes one value and passes everything on to
  // ModifyRemoteUser therefore has to supply the password itself, or an empty one is sent.
  userPassword.clear();
  userDescription = FromCore(description);
}

void TQORVANSession::AddRemoteUser(const std::string& userName, const std::string& userPassword,
                                   const std::string& userDescription, bool isAdministrator,
                                   uint16_t maxConnections) {
  CheckActiveSession();
  // The password is narrowed first and then wrapped, so the secret already holds core text. The
  // wrapper is a temporary that lives until the call returns; whatever needs the password longer
  // must take its own copy.
  qorvan::AddRemoteUser(*FHandle, ToCore(userName), TSecretText(ToCore(userPassword)),
                        ToCore(userDescription), isAdministrator, maxConnections);
}

// Sends the full set of values, not just the changed ones: there is no way here to leave one out.
// To change a single value, read the others with GetRemoteUser first; for the password alone there
// is ModifyRemoteUserPassword.
void TQORVANSession::ModifyRemoteUser(const std::string& userName, const std::string& userPassword,
                                      const std::string& userDescription, bool isAdministrator,
                                      uint16_t maxConnections) {
  CheckActiveSession();
  qorvan::ModifyRemoteUser(*FHandle, ToCore(userName), TSecretText(ToCore(userPassword)),
                           ToCore(userDescription), isAdministrator, maxConnections);
}

// Sends nothing but the name and the new password, so the caller needs to know neither the
// description, the administrator flag nor the connection limit.
void TQORVANSession::ModifyRemoteUserPassword(const std::string& userName, const std::string& userPassword) {
  CheckActiveSession();
  qorvan::ModifyRemoteUserPassword(*FHandle, ToCore(userName), TSecretText(ToCore(userPassword)));
}

void TQORVANSession::DeleteRemoteUser(const std::string& userName) {
  CheckActiveSession();
  qorvan::DeleteRemoteUser(*FHandle, ToCore(userName));
}

void TQORVANSession::GetRemoteDatabaseNames(std::vector<std::string>& list) {
  CheckActiveSession();
  // As with the user names, the list holds core text between this call and the conversion after
  // it.
  qorvan::GetRemoteDatabaseNames(*FHandle, list);
  list = ListFromCore(list);
}

void TQORVANSession::GetRemoteDatabase(const std::string& databaseName, std::string& databaseDescription,
                                       std::string& serverPath) {
  CheckActiveSession();
  // Both texts are collected in locals and converted only after the call has returned, so an
  // exception from the server request leaves the caller's two strings unchanged.
  std::string description, path;
  qorvan::GetRemoteDatabase(*FHandle, ToCore(databaseName), description, path);
  databaseDescription = FromCore(description);
  serverPath = FromCore(path);
}

// The path goes out exactly as given apart from the text conversion; no check is made here that it
// is well formed or exists.
void TQORVANSession::AddRemoteDatabase(const std::string& databaseName,
                                       const std::string& databaseDescription,
                                       const std::string& serverPath) {
  CheckActiveSession();
  qorvan::AddRemoteDatabase(*FHandle, ToCore(databaseName), ToCore(databaseDescription), ToCore(serverPath));
}

void TQORVANSession::ModifyRemoteDatabase(const std::string& databaseName,
                                          const std::string& databaseDescription,
                                          const std::string& serverPath) {
  CheckActiveSession();
  qorvan::ModifyRemoteDatabase(*FHandle, ToCore(databaseName), ToCore(databaseDescription),
                               ToCore(serverPath));
}

void TQORVANSession::DeleteRemoteDatabase(const std::string& databaseName) {
  CheckActiveSession();
  qorvan::DeleteRemoteDatabase(*FHandle, ToCore(databaseName));
}

void TQORVANSession::GetRemoteDatabaseUserNames(const std::string& databaseName,
                                                std::vector<std::string>& list) {
  CheckActiveSession();
  qorvan::GetRemoteDatabaseUserNames(*FHandle, ToCore(databaseName), list);
  list = ListFromCore(list);
}

// The rights pass through as a plain 32-bit number, here and in the methods that add and modify a
// database user. No bit is checked or translated on this level, so the caller and the server must
// agree on their meaning.
void TQORVANSession::GetRemoteDatabaseUser(const std::string& databaseName, const std::string& authorizedUser,
                                           int32_t& userRights) {
  CheckActiveSession();
  qorvan::GetRemoteDatabaseUser(*FHandle, ToCore(databaseName), ToCore(authorizedUser), userRights);
}

void TQORVANSession::AddRemoteDatabaseUser(const std::string& databaseName, const std::string& authorizedUser,
                                           int32_t rightsToAssign) {
  CheckActiveSession();
  qorvan::AddRemoteDatabaseUser(*FHandle, ToCore(databaseName), ToCore(authorizedUser), rightsToAssign);
}

void TQORVANSession::ModifyRemoteDatabaseUser(const std::string& databaseName,
                                              const std::string& authorizedUser, int32_t rightsToAssign) {
  CheckActiveSession();
  qorvan::ModifyRemoteDatabaseUser(*FHandle, ToCore(databaseName), ToCore(authorizedUser), rightsToAssign);
}

void TQORVANSession::DeleteRemoteDatabaseUser(const std::string& databaseName,
                                              const std::string& authorizedUser) {
  CheckActiveSession();
  qorvan::DeleteRemoteDatabaseUser(*FHandle, ToCore(databaseName), ToCore(authorizedUser));
}

void TQORVANSession::GetRemoteProcedureNames(std::vector<std::string>& list) {
  CheckActiveSession();
  qorvan::GetRemoteProcedureNames(*FHandle, list);
  list = ListFromCore(list);
}

void TQORVANSession::GetRemoteProcedure(const std::string& procedureName, std::string& procedureDescription) {
  CheckActiveSession();
  // The local keeps the caller's description unchanged if the request throws, since the assignment
  // is reached only after a successful return.
  std::string description;
  qorvan::GetRemoteProcedure(*FHandle, ToCore(procedureName), description);
  procedureDescription = FromCore(description);
}

void TQORVANSession::AddRemoteProcedure(const std::string& procedureName,
                                        const std::string& procedureDescription) {
  CheckActiveSession();
  qorvan::AddRemoteProcedure(*FHandle, ToCore(procedureName), ToCore(procedureDescription));
}

void TQORVANSession::ModifyRemoteProcedure(const std::string& procedureName,
                                           const std::string& procedureDescription) {
  CheckActiveSession();
  qorvan::ModifyRemoteProcedure(*FHandle, ToCore(procedureName), ToCore(procedureDescription));
}

void TQORVANSession::DeleteRemoteProcedure(const std::string& procedureName) {
  CheckActiveSession();
  qorvan::DeleteRemoteProcedure(*FHandle, ToCore(procedureName));
}

void TQORVANSession::GetRemoteProcedureUserNames(const std::string& procedureName,
                                                 std::vector<std::string>& list) {
  CheckActiveSession();
  qorvan::GetRemoteProcedureUserNames(*FHandle, ToCore(procedureName), list);
  list = ListFromCore(list);
}

// Works like GetRemoteDatabaseUser with a procedure name in place of the database name; the rights
// are again handed over untranslated.
void TQORVANSession::GetRemoteProcedureUser(const std::string& procedureName,
                                            const std::string& authorizedUser, int32_t& userRights) {
  CheckActiveSession();
  qorvan::GetRemoteProcedureUser(*FHandle, ToCore(procedureName), ToCore(authorizedUser), userRights);
}

void TQORVANSession::AddRemoteProcedureUser(const std::string& procedureName,
                                            const std::string& authorizedUser, int32_t rightsToAssign) {
  CheckActiveSession();
  qorvan::AddRemoteProcedureUser(*FHandle, ToCore(procedureName), ToCore(authorizedUser), rightsToAssign);
}

void TQORVANSession::ModifyRemoteProcedureUser(const std::string& procedureName,
                                               const std::string& authorizedUser, int32_t rightsToAssign) {
  CheckActiveSession();
  qorvan::ModifyRemoteProcedureUser(*FHandle, ToCore(procedureName), ToCore(authorizedUser), rightsToAssign);
}

void TQORVANSession::DeleteRemoteProcedureUser(const std::string& procedureName,
                                               const std::string& authorizedUser) {
  CheckActiveSession();
  qorvan::DeleteRemoteProcedureUser(*FHandle, ToCore(procedureName), ToCore(authorizedUser));
}

void TQORVANSession::GetRemoteEventNames(std::vector<std::string>& list) {
  CheckActiveSession();
  qorvan::GetRemoteEventNames(*FHandle, list);
  list = ListFromCore(list);
}

void TQORVANSession::GetRemoteEvent(const std::string& eventName, TServerEventSettings& settings,
                                    TDateTime& eventLastRun) {
  CheckActiveSession();
  // Leaves early on a local session so that settings keeps what the caller put there. Without this
  // test a freshly constructed TRemoteEventValues would be converted and would overwrite it.
  if (!FHandle->IsRemote())
    return;
  TRemoteEventValues values;
  // The last run time is filled directly by the core call, while the settings go through values
  // because their texts need conversion. If the call throws, settings is unchanged.
  qorvan::GetRemoteEvent(*FHandle, ToCore(eventName), values, eventLastRun);
  settings = EventFromCore(values);
}

void TQORVANSession::AddRemoteEvent(const std::string& eventName, const TServerEventSettings& settings) {
  CheckActiveSession();
  // The template argument names the core structure to build; settings itself stays untouched, as
  // the conversion returns a new value. ModifyRemoteEvent builds its request the same way.
  qorvan::AddRemoteEvent(*FHandle, ToCore(eventName), EventToCore<TRemoteEventValues>(settings));
}

void TQORVANSession::ModifyRemoteEvent(const std::string& eventName, const TServerEventSettings& settings) {
  CheckActiveSession();
  qorvan::ModifyRemoteEvent(*FHandle, ToCore(eventName), EventToCore<TRemoteEventValues>(settings));
}

void TQORVANSession::DeleteRemoteEvent(const std::string& eventName) {
  CheckActiveSession();
  qorvan::DeleteRemoteEvent(*FHandle, ToCore(eventName));
}

// Replaces the whole settings structure on a remote session. On a local one just the two address
// lists are emptied and the remaining settings keep the caller's values.
void TQORVANSession::GetRemoteConfig(TServerConfigSettings& settings) {
  CheckActiveSession();
  // The lists are emptied before the session kind is tested and before the request is sent, so
  // they are empty after a local call and also when the request throws.
  settings.AuthorizedAddresses.clear();
  settings.BlockedAddresses.clear();
  if (!FHandle->IsRemote())
    return;
  TRemoteConfigValues values;
  qorvan::GetRemoteConfig(*FHandle, values);
  settings = ConfigFromCore(values);
}

// Sends the complete configuration. To change one setting, fill the structure with
// GetRemoteConfig, alter that setting and pass it all back, or the other values are sent as they
// happen to stand in the structure.
void TQORVANSession::ModifyRemoteConfig(const TServerConfigSettings& settings) {
  CheckActiveSession();
  qorvan::ModifyRemoteConfig(*FHandle, ConfigToCore<TRemoteConfigValues>(settings));
}

int32_t TQORVANSession::GetRemoteLogCount() {
  CheckActiveSession();
  return qorvan::GetRemoteLogCount(*FHandle);
}

// The number is forwarded without a range check, and the record is returned as the core layer
// delivers it, with no text conversion on this level.
TDataLogRecord TQORVANSession::GetRemoteLogRecord(int32_t number) {
  CheckActiveSession();
  return qorvan::GetRemoteLogRecord(*FHandle, number);
}

void TQORVANSession::StartRemoteServer() {
  CheckActiveSession();
  qorvan::StartRemoteServer(*FHandle);
}

void TQORVANSession::StopRemoteServer() {
  CheckActiveSession();
  qorvan::StopRemoteServer(*FHandle);
}

// Asks the remote client directly instead of going through a free function. Remote() is therefore
// reached only after IsRemote() has said yes; a local session gets an empty string.
std::string TQORVANSession::GetRemoteEngineVersion() {
  CheckActiveSession();
  return FHandle->IsRemote() ? FHandle->Remote().GetRemoteEngineVersion() : std::string();
}

TDateTime TQORVANSession::GetRemoteDateTime() {
  CheckActiveSession();
  return qorvan::GetRemoteDateTime(*FHandle);
}

TDateTime TQORVANSession::GetRemoteUTCDateTime() {
  CheckActiveSession();
  return qorvan::GetRemoteUTCDateTime(*FHandle);
}

int64_t TQORVANSession::GetRemoteUpTime() {
  CheckActiveSession();
  return qorvan::GetRemoteUpTime(*FHandle);
}

double TQORVANSession::GetRemoteMemoryUsage() {
  CheckActiveSession();
  return qorvan::GetRemoteMemoryUsage(*FHandle);
}

std::string TQORVANSession::GetRemoteServerName() {
  CheckActiveSession();
  // The core call returns its text by value, so it is converted in the same expression. The
  // getters below that return numbers need no such step.
  return FromCore(qorvan::GetRemoteServerName(*FHandle));
}

std::string TQORVANSession::GetRemoteServerDescription() {
  CheckActiveSession();
  return FromCore(qorvan::GetRemoteServerDescription(*FHandle));
}

std::string TQORVANSession::GetRemoteMainAddress() {
  CheckActiveSession();
  return FromCore(qorvan::GetRemoteMainAddress(*FHandle));
}

int32_t TQORVANSession::GetRemoteMainPort() {
  CheckActiveSession();
  return qorvan::GetRemoteMainPort(*FHandle);
}

int32_t TQORVANSession::GetRemoteMainThreadCacheSize() {
  CheckActiveSession();
  return qorvan::GetRemoteMainThreadCacheSize(*FHandle);
}

std::string TQORVANSession::GetRemoteAdminAddress() {
  CheckActiveSession();
  return FromCore(qorvan::GetRemoteAdminAddress(*FHandle));
}

int32_t TQORVANSession::GetRemoteAdminPort() {
  CheckActiveSession();
  return qorvan::GetRemoteAdminPort(*FHandle);
}

int32_t TQORVANSession::GetRemoteAdminThreadCacheSize() {
  CheckActiveSession();
  return qorvan::GetRemoteAdminThreadCacheSize(*FHandle);
}

int32_t TQORVANSession::GetRemoteSessionCount() {
  CheckActiveSession();
  return qorvan::GetRemoteSessionCount(*FHandle);
}

int32_t TQORVANSession::GetRemoteConnectedSessionCount() {
  CheckActiveSession();
  return qorvan::GetRemoteConnectedSessionCount(*FHandle);
}

bool TQORVANSession::GetRemoteSessionInfo(int32_t sessionNum, TServerSessionInfo& info) {
  CheckActiveSession();
  // The core layer fills a separate structure of the same type, which holds core text until it is
  // converted. When no information is returned the method gives false and info keeps the caller's
  // values, so test the result before reading it.
  TServerSessionInfo details;
  if (!qorvan::GetRemoteSessionInfo(*FHandle, sessionNum, details))
    return false;
  info = SessionInfoFromCore(details);
  return true;
}

// Forwards the core layer's answer as it is. The argument is a session ID, whereas
// GetRemoteSessionInfo takes a session number; the two must not be mixed up.
bool TQORVANSession::DisconnectRemoteSession(int32_t sessionID) {
  CheckActiveSession();
  return qorvan::DisconnectRemoteSession(*FHandle, sessionID);
}

bool TQORVANSession::RemoveRemoteSession(int32_t sessionID) {
  CheckActiveSession();
  return qorvan::RemoveRemoteSession(*FHandle, sessionID);
}

} // namespace qorvan
