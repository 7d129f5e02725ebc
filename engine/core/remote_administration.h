#pragma once

// The administration of a database server from a remote session: users, databases, procedures and
// their user-name patterns, scheduled events, server settings, the server log, the listeners, server
// sessions and server clocks. Each operation is one request (the administration listener serves them
// all but 840, which the main listener serves for the session's own user). On a local session every
// operation does nothing: lists are only cleared, functions give 0, false or the empty text.
//
// An error reply raises the server's engine error with its context. Passwords are secrets: the three
// operations that carry one (840, 860, 870) refuse with 11277 on a connection that is not enciphered,
// before anything is sent, and a password is never read back (GetRemoteUser gives an empty one).
//
// Threads: as the session's other remote operations (one request at a time under its request lock).

#include "engine/core/server_event_hooks.h"
#include "engine/core/server_session_info.h"
#include "engine/runtime/date_time.h"
#include "engine/runtime/secret_text.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qorvan {

class TDataSession;

namespace admin_request_code {
inline constexpr uint16_t kModifyUserPassword = 840;
inline constexpr uint16_t kGetUserNames = 850;
inline constexpr uint16_t kAddUser = 860;
inline constexpr uint16_t kModifyUser = 870;
inline constexpr uint16_t kDeleteUser = 880;
inline constexpr uint16_t kGetUser = 890;
inline constexpr uint16_t kGetDatabaseNames = 900;
inline constexpr uint16_t kGetProcedureNames = 901;
// Database requests are these plus 0 and procedure requests plus 1.
inline constexpr uint16_t kAddGrant = 910;
inline constexpr uint16_t kModifyGrant = 920;
inline constexpr uint16_t kDeleteGrant = 930;
inline constexpr uint16_t kGetGrant = 940;
inline constexpr uint16_t kGetGrantUserNames = 950;
inline constexpr uint16_t kAddGrantUser = 960;
inline constexpr uint16_t kModifyGrantUser = 970;
inline constexpr uint16_t kDeleteGrantUser = 980;
inline constexpr uint16_t kGetGrantUser = 990;
inline constexpr uint16_t kGetEventNames = 1000;
inline constexpr uint16_t kAddEvent = 1010;
inline constexpr uint16_t kModifyEvent = 1020;
inline constexpr uint16_t kDeleteEvent = 1030;
inline constexpr uint16_t kGetEvent = 1040;
inline constexpr uint16_t kModifyConfig = 1050;
inline constexpr uint16_t kGetConfig = 1060;
inline constexpr uint16_t kGetLogCount = 1070;
inline constexpr uint16_t kGetLogRecord = 1080;
inline constexpr uint16_t kGetServerName = 1090;
inline constexpr uint16_t kGetServerDescription = 1100;
inline constexpr uint16_t kStartServer = 1110;
inline constexpr uint16_t kStopServer = 1120;
inline constexpr uint16_t kGetUpTime = 1130;
inline constexpr uint16_t kGetMemoryUsage = 1140;
inline constexpr uint16_t kGetMainPort = 1150;
inline constexpr uint16_t kGetAdminPort = 1160;
inline constexpr uint16_t kGetMainAddress = 1170;
inline constexpr uint16_t kGetMainThreadCacheSize = 1171;
inline constexpr uint16_t kGetAdminAddress = 1180;
inline constexpr uint16_t kGetAdminThreadCacheSize = 1181;
inline constexpr uint16_t kGetSessionCount = 1190;
inline constexpr uint16_t kGetConnectedSessionCount = 1200;
inline constexpr uint16_t kGetSessionInfo = 1210;
inline constexpr uint16_t kDisconnectSession = 1220;
inline constexpr uint16_t kRemoveSession = 1230;
inline constexpr uint16_t kGetDateTime = 1240;
inline constexpr uint16_t kGetUTCDateTime = 1250;
} // namespace admin_request_code

// 4.09: a user's connection limit travels in 860, 870 and 890.
inline constexpr int64_t kVersionUserMaxConnections = 40900;

// A scheduled event's settings as they travel (day of month 1-36, day of week 1-7).
struct TRemoteEventValues {
  std::string Description;
  uint8_t RunType = 0;
  TDateTime StartDate = 0, EndDate = 0, StartTime = 0, EndTime = 0;
  uint16_t Interval = 0;
  std::array<bool, 7> Days{}; // Sunday first
  uint8_t DayOfMonth = 0;
  uint8_t DayOfWeek = 0;
  std::array<bool, 12> Months{}; // January first
};

// The server settings as they travel (Timeout is the connect time-out in seconds).
struct TRemoteConfigValues {
  bool DenyLogins = false;
  uint16_t MaxConnections = 0, Timeout = 0, DeadSessionInterval = 0, DeadSessionExpires = 0,
           MaxDeadSessions = 0;
  std::string TemporaryDirectory;
  std::vector<std::string> AuthorizedAddresses, BlockedAddresses;
};

// ---- Users ----
void ModifyRemoteUserPassword(TDataSession& session, const std::string& userName,
                              const TSecretText& password);
void GetRemoteUserNames(TDataSession& session, std::vector<std::string>& list);
void AddRemoteUser(TDataSession& session, const std::string& userName, const TSecretText& password,
                   const std::string& description, bool isAdministrator, uint16_t maxConnections);
void ModifyRemoteUser(TDataSession& session, const std::string& userName, const TSecretText& password,
                      const std::string& description, bool isAdministrator, uint16_t maxConnections);
void DeleteRemoteUser(TDataSession& session, const std::string& userName);
void GetRemoteUser(TDataSession& session, const std::string& userName, TSecretText& password,
                   std::string& description, bool& isAdministrator, uint16_t& maxConnections);

// ---- Databases and procedures ----
void GetRemoteDatabaseNames(TDataSession& session, std::vector<std::string>& list);
void GetRemoteProcedureNames(TDataSession& session, std::vector<std::string>& list);
void AddRemoteDatabase(TDataSession& session, const std::string& name, const std::string& description,
                       const std::string& serverPath);
void ModifyRemoteDatabase(TDataSession& session, const std::string& name, const std::string& description,
                          const std::string& serverPath);
void DeleteRemoteDatabase(TDataSession& session, const std::string& name);
void GetRemoteDatabase(TDataSession& session, const std::string& name, std::string& description,
                       std::string& serverPath);
void AddRemoteProcedure(TDataSession& session, const std::string& name, const std::string& description);
void ModifyRemoteProcedure(TDataSession& session, const std::string& name, const std::string& description);
void DeleteRemoteProcedure(TDataSession& session, const std::string& name);
void GetRemoteProcedure(TDataSession& session, const std::string& name, std::string& description);
void GetRemoteDatabaseUserNames(TDataSession& session, const std::string& name,
                                std::vector<std::string>& list);
void GetRemoteProcedureUserNames(TDataSession& session, const std::string& name,
                                 std::vector<std::string>& list);
void AddRemoteDatabaseUser(TDataSession& session, const std::string& name, const std::string& authorizedUser,
                           int32_t rights);
void ModifyRemoteDatabaseUser(TDataSession& session, const std::string& name,
                              const std::string& authorizedUser, int32_t rights);
void DeleteRemoteDatabaseUser(TDataSession& session, const std::string& name,
                              const std::string& authorizedUser);
void GetRemoteDatabaseUser(TDataSession& session, const std::string& name, const std::string& authorizedUser,
                           int32_t& rights);
void AddRemoteProcedureUser(TDataSession& session, const std::string& name, const std::string& authorizedUser,
                            int32_t rights);
void ModifyRemoteProcedureUser(TDataSession& session, const std::string& name,
                               const std::string& authorizedUser, int32_t rights);
void DeleteRemoteProcedureUser(TDataSession& session, const std::string& name,
                               const std::string& authorizedUser);
void GetRemoteProcedureUser(TDataSession& session, const std::string& name, const std::string& authorizedUser,
                            int32_t& rights);

// ---- Scheduled events and settings ----
void GetRemoteEventNames(TDataSession& session, std::vector<std::string>& list);
void AddRemoteEvent(TDataSession& session, const std::string& name, const TRemoteEventValues& values);
void ModifyRemoteEvent(TDataSession& session, const std::string& name, const TRemoteEventValues& values);
void DeleteRemoteEvent(TDataSession& session, const std::string& name);
void GetRemoteEvent(TDataSession& session, const std::string& name, TRemoteEventValues& values,
                    TDateTime& lastRun);
void ModifyRemoteConfig(TDataSession& session, const TRemoteConfigValues& values);
// The address lists are appended to.
void GetRemoteConfig(TDataSession& session, TRemoteConfigValues& values);

// ---- Log, listeners, sessions, clocks ----
int32_t GetRemoteLogCount(TDataSession& session);
// A zeroed record on a local session.
TDataLogRecord GetRemoteLogRecord(TDataSession& session, int32_t number);
std::string GetRemoteServerName(TDataSession& session);
std::string GetRemoteServerDescription(TDataSession& session);
void StartRemoteServer(TDataSession& session);
void StopRemoteServer(TDataSession& session);
int64_t GetRemoteUpTime(TDataSession& session);
double GetRemoteMemoryUsage(TDataSession& session);
int32_t GetRemoteMainPort(TDataSession& session);
int32_t GetRemoteAdminPort(TDataSession& session);
std::string GetRemoteMainAddress(TDataSession& session);
std::string GetRemoteAdminAddress(TDataSession& session);
int32_t GetRemoteMainThreadCacheSize(TDataSession& session);
int32_t GetRemoteAdminThreadCacheSize(TDataSession& session);
int32_t GetRemoteSessionCount(TDataSession& session);
int32_t GetRemoteConnectedSessionCount(TDataSession& session);
// False (and `info` unchanged) when there is no session at that position (from 1).
bool GetRemoteSessionInfo(TDataSession& session, int32_t sessionNum, TServerSessionInfo& info);
bool DisconnectRemoteSession(TDataSession& session, int32_t sessionID);
bool RemoveRemoteSession(TDataSession& session, int32_t sessionID);
TDateTime GetRemoteDateTime(TDataSession& session);
TDateTime GetRemoteUTCDateTime(TDataSession& session);

} // namespace qorvan
