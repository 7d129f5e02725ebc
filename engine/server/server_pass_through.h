#pragma once

// The engine object's administration of its own database server (server mode): users, databases,
// procedures and their user-name patterns, scheduled events and settings, and the control of the
// listeners, clocks and sessions. Each operation does nothing (lists are only cleared, results are 0,
// false or empty) when the engine is not a server; refusals raise the engine errors of the server's
// administration (TServerAdministration) with the server's name as the remote name.
//
// Any thread may call; the configuration and the session table lock themselves.

#include "engine/core/server_event_hooks.h"
#include "engine/core/server_session_info.h"
#include "engine/runtime/date_time.h"
#include "engine/runtime/secret_text.h"
#include "engine/server/server_configuration.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qorvan {

class TDataEngine;
class TDataServer;

// The engine's server, or null when the engine is not a server or has none yet.
TDataServer* EngineServer(TDataEngine& engine);

void GetServerUserNames(TDataEngine& engine, std::vector<std::string>& list);
// The password comes back empty: it is never read back.
void GetServerUser(TDataEngine& engine, const std::string& userName, TSecretText& userPassword,
                   std::string& userDescription, bool& isAdministrator, uint16_t& maxConnections);
void AddServerUser(TDataEngine& engine, const std::string& userName, const TSecretText& userPassword,
                   const std::string& userDescription, bool isAdministrator, uint16_t maxConnections);
// An empty password keeps the stored one.
void ModifyServerUser(TDataEngine& engine, const std::string& userName, const TSecretText& userPassword,
                      const std::string& userDescription, bool isAdministrator, uint16_t maxConnections);
void ModifyServerUserPassword(TDataEngine& engine, const std::string& userName,
                              const TSecretText& userPassword);
void DeleteServerUser(TDataEngine& engine, const std::string& userName);

void GetServerDatabaseNames(TDataEngine& engine, std::vector<std::string>& list);
void GetServerDatabase(TDataEngine& engine, const std::string& databaseName, std::string& databaseDescription,
                       std::string& serverPath);
void AddServerDatabase(TDataEngine& engine, const std::string& databaseName,
                       const std::string& databaseDescription, const std::string& serverPath);
void ModifyServerDatabase(TDataEngine& engine, const std::string& databaseName,
                          const std::string& databaseDescription, const std::string& serverPath);
void DeleteServerDatabase(TDataEngine& engine, const std::string& databaseName);
void GetServerDatabaseUserNames(TDataEngine& engine, const std::string& databaseName,
                                std::vector<std::string>& list);
void GetServerDatabaseUser(TDataEngine& engine, const std::string& databaseName,
                           const std::string& authorizedUser, int32_t& userRights);
void AddServerDatabaseUser(TDataEngine& engine, const std::string& databaseName,
                           const std::string& authorizedUser, int32_t rightsToAssign);
void ModifyServerDatabaseUser(TDataEngine& engine, const std::string& databaseName,
                              const std::string& authorizedUser, int32_t rightsToAssign);
void DeleteServerDatabaseUser(TDataEngine& engine, const std::string& databaseName,
                              const std::string& authorizedUser);

void GetServerProcedureNames(TDataEngine& engine, std::vector<std::string>& list);
void GetServerProcedure(TDataEngine& engine, const std::string& procedureName,
                        std::string& procedureDescription);
void AddServerProcedure(TDataEngine& engine, const std::string& procedureName,
                        const std::string& procedureDescription);
void ModifyServerProcedure(TDataEngine& engine, const std::string& procedureName,
                           const std::string& procedureDescription);
void DeleteServerProcedure(TDataEngine& engine, const std::string& procedureName);
void GetServerProcedureUserNames(TDataEngine& engine, const std::string& procedureName,
                                 std::vector<std::string>& list);
void GetServerProcedureUser(TDataEngine& engine, const std::string& procedureName,
                            const std::string& authorizedUser, int32_t& userRights);
void AddServerProcedureUser(TDataEngine& engine, const std::string& procedureName,
                            const std::string& authorizedUser, int32_t rightsToAssign);
void ModifyServerProcedureUser(TDataEngine& engine, const std::string& procedureName,
                               const std::string& authorizedUser, int32_t rightsToAssign);
void DeleteServerProcedureUser(TDataEngine& engine, const std::string& procedureName,
                               const std::string& authorizedUser);

void GetServerEventNames(TDataEngine& engine, std::vector<std::string>& list);
// Day of month 1-36 and day of week 1-7 as the configuration keeps them.
void GetServerEvent(TDataEngine& engine, const std::string& eventName, TConfigEventValues& values,
                    TDateTime& eventLastRun);
void AddServerEvent(TDataEngine& engine, const std::string& eventName, const TConfigEventValues& values);
void ModifyServerEvent(TDataEngine& engine, const std::string& eventName, const TConfigEventValues& values);
void DeleteServerEvent(TDataEngine& engine, const std::string& eventName);

// The address lists are filled (cleared first).
void GetServerConfig(TDataEngine& engine, TServerConfigValues& values);
// A connect time-out below 60 seconds becomes 60; the dead-session sweep takes the new interval.
void ModifyServerConfig(TDataEngine& engine, const TServerConfigValues& values);

void StartAdminServer(TDataEngine& engine);
void StopAdminServer(TDataEngine& engine);
void StartMainServer(TDataEngine& engine);
void StopMainServer(TDataEngine& engine);
TDateTime GetServerUTCDateTime(TDataEngine& engine);
int64_t GetServerUpTime(TDataEngine& engine);
double GetServerMemoryUsage(TDataEngine& engine);
int32_t GetServerSessionCount(TDataEngine& engine);
int32_t GetServerConnectedSessionCount(TDataEngine& engine);
// False (details unchanged) when there is no main-listener session at that position (from 1).
bool GetServerSessionInfo(TDataEngine& engine, int32_t sessionNum, TServerSessionInfo& details);
bool DisconnectServerSession(TDataEngine& engine, int32_t sessionID);
bool RemoveServerSession(TDataEngine& engine, int32_t sessionID);

} // namespace qorvan
