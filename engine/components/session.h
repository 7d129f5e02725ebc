#pragma once

// TQORVANSession: the component over one core session. It registers with the engine, keeps its
// database components, opens temporary databases on request and carries its settings into the core
// session. Activating any session activates the engine and the "Default" session first. A remote
// session connects to its database server, logs in and sends its settings on activation, relays the
// connection's notices as events, and logs out on deactivation.
//
// One thread at a time.

#include "engine/components/query_params.h"
#include "engine/components/server_admin_types.h"
#include "engine/core/remote_trace.h"
#include "engine/core/server_event_hooks.h"
#include "engine/runtime/secret_text.h"
#include "platform/data/component.h"
#include "platform/data/hooks.h"

#include <functional>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qorvan {

class TDataSession;
class TQORVANDatabase;

enum class TSessionType : uint8_t { stLocal, stRemote };
enum class TLockProtocol : uint8_t { lpPessimistic, lpOptimistic };

class TQORVANSession : public platform::TComponent, public platform::IDatabaseSessionPasswords {
public:
  // "This auto-session already exists" when another session of the owner names itself automatically.
  explicit TQORVANSession(platform::TComponent* owner = nullptr);
  ~TQORVANSession() override;

  bool Active() const { return FHandle != nullptr; }
  // See the class comment; "Session name is missing" for an empty name. A failed activation leaves
  // the session inactive with its core session closed.
  void SetActive(bool value);
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  // The core session; reading it activates the session first.
  TDataSession& Handle();

  const std::string& SessionName() const { return FSessionName; }
  // Inactive only; "Session name '%s' already exists" for a name another session bears.
  void SetSessionName(const std::string& value);
  bool AutoSessionName() const { return FAutoSessionName; }
  // Names the session Name_N+1 with the engine's lowest free number N (inactive; the only session of
  // its owner); off gives the number back.
  void SetAutoSessionName(bool value);
  void SetName(const std::string& name) override;
  bool IsDefault() const { return FDefault; }
  void MarkDefault() { FDefault = true; }
  std::string EngineVersion() const;

  // Live settings (written into an active core session at once).
  const std::string& PrivateDir() const { return FPrivateDir; }
  void SetPrivateDir(const std::string& value);
  uint16_t ProgressSteps() const { return FProgressSteps; }
  // A value over 100 is ignored.
  void SetProgressSteps(uint16_t value);
  bool ForceBufferFlush() const { return FForceBufferFlush; }
  void SetForceBufferFlush(bool value);
  bool StrictChangeDetection() const { return FStrictChangeDetection; }
  void SetStrictChangeDetection(bool value);
  uint8_t LockRetryCount() const { return FLockRetryCount; }
  void SetLockRetryCount(uint8_t value);
  uint16_t LockWaitTime() const { return FLockWaitTime; }
  void SetLockWaitTime(uint16_t value);
  TLockProtocol LockProtocol() const { return FLockProtocol; }
  void SetLockProtocol(TLockProtocol value);
  bool KeepConnections = true;
  // Inactive only.
  TSessionType SessionType() const { return FSessionType; }
  void SetSessionType(TSessionType value);
  // Live; values below 60 (30) become 60 (30).
  uint16_t RemoteTimeout() const { return FRemoteTimeout; }
  void SetRemoteTimeout(uint16_t value);
  uint16_t RemotePingInterval() const { return FRemotePingInterval; }
  void SetRemotePingInterval(uint16_t value);
  // Inactive only ("Cannot perform this operation on an active session").
  bool RemoteEncryption() const { return FRemoteEncryption; }
  void SetRemoteEncryption(bool value);
  void SetRemoteEncryptionPassword(const std::string& value);
  const std::string& RemoteHost() const { return FRemoteHost; }
  void SetRemoteHost(const std::string& value);
  const std::string& RemoteAddress() const { return FRemoteAddress; }
  void SetRemoteAddress(const std::string& value);
  int32_t RemotePort() const { return FRemotePort; }
  void SetRemotePort(int32_t value);
  const std::string& RemoteService() const { return FRemoteService; }
  void SetRemoteService(const std::string& value);
  const std::string& RemoteUser() const { return FRemoteUser; }
  void SetRemoteUser(const std::string& value);
  // Never read back: the password is dropped once a log-in succeeded.
  void SetRemotePassword(const std::string& value);
  // Live.
  uint8_t RemoteCompression() const { return FRemoteCompression; }
  void SetRemoteCompression(uint8_t value);
  bool RemoteTrace() const { return FRemoteTrace; }
  void SetRemoteTrace(bool value);
  bool RemotePing() const { return FRemotePing; }
  void SetRemotePing(bool value);
  // The core session's user and ID while active, else empty and 0.
  std::string CurrentRemoteUser() const;
  int32_t CurrentRemoteID() const;
  // While active and inside the engine (a session of this process, or one the engine serves and hands
  // to a hook or a server procedure): the core session's user and address, else empty.
  std::string CurrentServerUser() const;
  std::string CurrentServerUserAddress() const;
  // The server's in-memory tables of this computer go (a remote session only).
  void RemoveAllRemoteMemoryTables();

  // ---- Administration of the session's server (an administration listener serves all but the own
  // password, which the data listener serves): each needs an active session ("Cannot perform this
  // operation on an inactive session") and does nothing on a local one. Refusals raise the server's
  // engine errors; passwords go only over an enciphered connection and never come back. ----
  void GetRemoteUserNames(std::vector<std::string>& list);
  void GetRemoteUser(const std::string& userName, std::string& userPassword, std::string& userDescription,
                     bool& isAdministrator, uint16_t& maxConnections);
  void AddRemoteUser(const std::string& userName, const std::string& userPassword,
                     const std::string& userDescription, bool isAdministrator, uint16_t maxConnections);
  void ModifyRemoteUser(const std::string& userName, const std::string& userPassword,
                        const std::string& userDescription, bool isAdministrator, uint16_t maxConnections);
  void ModifyRemoteUserPassword(const std::string& userName, const std::string& userPassword);
  void DeleteRemoteUser(const std::string& userName);
  void GetRemoteDatabaseNames(std::vector<std::string>& list);
  void GetRemoteDatabase(const std::string& databaseName, std::string& databaseDescription,
                         std::string& serverPath);
  void AddRemoteDatabase(const std::string& databaseName, const std::string& databaseDescription,
                         const std::string& serverPath);
  void ModifyRemoteDatabase(const std::string& databaseName, const std::string& databaseDescription,
                            const std::string& serverPath);
  void DeleteRemoteDatabase(const std::string& databaseName);
  void GetRemoteDatabaseUserNames(const std::string& databaseName, std::vector<std::string>& list);
  void GetRemoteDatabaseUser(const std::string& databaseName, const std::string& authorizedUser,
                             int32_t& userRights);
  void AddRemoteDatabaseUser(const std::string& databaseName, const std::string& authorizedUser,
                             int32_t rightsToAssign);
  void ModifyRemoteDatabaseUser(const std::string& databaseName, const std::string& authorizedUser,
                                int32_t rightsToAssign);
  void DeleteRemoteDatabaseUser(const std::string& databaseName, const std::string& authorizedUser);
  void GetRemoteProcedureNames(std::vector<std::string>& list);
  void GetRemoteProcedure(const std::string& procedureName, std::string& procedureDescription);
  void AddRemoteProcedure(const std::string& procedureName, const std::string& procedureDescription);
  void ModifyRemoteProcedure(const std::string& procedureName, const std::string& procedureDescription);
  void DeleteRemoteProcedure(const std::string& procedureName);
  void GetRemoteProcedureUserNames(const std::string& procedureName, std::vector<std::string>& list);
  void GetRemoteProcedureUser(const std::string& procedureName, const std::string& authorizedUser,
                              int32_t& userRights);
  void AddRemoteProcedureUser(const std::string& procedureName, const std::string& authorizedUser,
                              int32_t rightsToAssign);
  void ModifyRemoteProcedureUser(const std::string& procedureName, const std::string& authorizedUser,
                                 int32_t rightsToAssign);
  void DeleteRemoteProcedureUser(const std::string& procedureName, const std::string& authorizedUser);
  void GetRemoteEventNames(std::vector<std::string>& list);
  void GetRemoteEvent(const std::string& eventName, TServerEventSettings& settings, TDateTime& eventLastRun);
  void AddRemoteEvent(const std::string& eventName, const TServerEventSettings& settings);
  void ModifyRemoteEvent(const std::string& eventName, const TServerEventSettings& settings);
  void DeleteRemoteEvent(const std::string& eventName);
  // The address lists are cleared first.
  void GetRemoteConfig(TServerConfigSettings& settings);
  void ModifyRemoteConfig(const TServerConfigSettings& settings);
  int32_t GetRemoteLogCount();
  TDataLogRecord GetRemoteLogRecord(int32_t number);
  void StartRemoteServer();
  void StopRemoteServer();
  std::string GetRemoteEngineVersion();
  TDateTime GetRemoteDateTime();
  TDateTime GetRemoteUTCDateTime();
  int64_t GetRemoteUpTime();
  double GetRemoteMemoryUsage();
  std::string GetRemoteServerName();
  std::string GetRemoteServerDescription();
  std::string GetRemoteMainAddress();
  int32_t GetRemoteMainPort();
  int32_t GetRemoteMainThreadCacheSize();
  std::string GetRemoteAdminAddress();
  int32_t GetRemoteAdminPort();
  int32_t GetRemoteAdminThreadCacheSize();
  int32_t GetRemoteSessionCount();
  int32_t GetRemoteConnectedSessionCount();
  // The texts are written only when a session is at that position (from 1).
  bool GetRemoteSessionInfo(int32_t sessionNum, TServerSessionInfo& info);
  bool DisconnectRemoteSession(int32_t sessionID);
  bool RemoveRemoteSession(int32_t sessionID);

  // ---- Server procedures (session_procedures.cpp) ----
  // The parameters of a procedure call: the caller's in-parameters before CallRemoteProcedure and its
  // out-parameters after; inside OnServerProcedure, what the client sent and what goes back.
  TQORVANParams& RemoteParams() const { return *FRemoteParams; }
  TQORVANParam& RemoteParamByName(const std::string& value) const {
    return FRemoteParams->ParamByName(value);
  }
  // Calls the server's procedure with RemoteParams and replaces them by the out-parameters it gives
  // back (none on a local session). Needs an active session.
  void CallRemoteProcedure(const std::string& procedureName);
  // Inside OnServerProcedure on a server engine: reports progress to the calling client, whose answer
  // may set abort. Anywhere else nothing happens.
  void SendProcedureProgress(const std::string& status, uint16_t percentDone, bool& abort);

  // Remote events; Sender is the session.
  std::function<void(TQORVANSession&, std::string& userName, std::string& password, bool& continueWork)>
      OnRemoteLogin;
  std::function<void(TQORVANSession&, bool& stayConnected)> OnRemoteTimeout;
  std::function<void(TQORVANSession&, int32_t numBytes, uint16_t percentDone)> OnRemoteSendProgress,
      OnRemoteReceiveProgress;
  std::function<void(TQORVANSession&, const TDataTraceRecord& record)> OnRemoteTrace;
  std::function<void(TQORVANSession&, bool& continueWork, bool& stopAsking)> OnRemoteReconnect;
  std::function<void(TQORVANSession&, const std::string& status, uint16_t percentDone, bool& abort)>
      OnRemoteProcedureProgress;

  // Table passwords ("Cannot perform this operation on an inactive session" while inactive).
  void AddPassword(const std::string& password) override;
  void RemovePassword(const std::string& password) override;
  void RemoveAllPasswords() override;
  // The answer to the core's request for a table password it does not hold: OnPassword when set
  // (Continue starts false), else false on a server engine, else the platform's password dialog.
  bool GetPassword();
  std::function<void(TQORVANSession&, bool& continueWork)> OnPassword;

  // ---- Databases ----
  int DatabaseCount() const { return static_cast<int>(FDatabases.size()); }
  TQORVANDatabase* Database(int index) const { return FDatabases.at(static_cast<size_t>(index)); }
  // The database of that name (without regard to case) that has a name or is temporary; null if none.
  TQORVANDatabase* FindDatabase(const std::string& name) const;
  // Activates the session, finds the database or makes a temporary one (a path names its folder),
  // connects it and counts one more user.
  TQORVANDatabase& OpenDatabase(const std::string& name);
  // One user less; the last one closes a database without KeepConnection (a temporary one is freed).
  void CloseDatabase(TQORVANDatabase& database);
  // Frees every temporary database nobody uses.
  void DropConnections();
  // Frees one temporary database (closes a database the session does not own).
  void FreeDatabase(TQORVANDatabase* database);
  // The names of the non-temporary databases, sorted.
  std::vector<std::string> GetDatabaseNames() const;
  // The table names of a database (opened and closed again for it).
  std::vector<std::string> GetTableNames(const std::string& databaseName);
  // The component that owns a core directory of this session; null when none.
  TQORVANDatabase* DatabaseForHandle(const void* directory) const;

  // Adopts a core session that no component started (a wrapper for engine events): the session is
  // active from now on; closing it only forgets the core session, which keeps running.
  void AcquireHandle(TDataSession& handle);
  bool AcquiredHandle() const { return FAcquiredHandle; }

  // Called by database components.
  void AddDatabase(TQORVANDatabase* database);
  void RemoveDatabase(TQORVANDatabase* database);

  platform::TComponent* OnStartupSender = nullptr;
  std::function<void(TQORVANSession&)> OnStartup, OnShutdown;

private:
  void Activate();
  void Deactivate();
  void CheckInactive() const;
  void CheckActiveSession() const;
  void NameFromNumber();
  void ConnectRemote();
  bool RemoteLogin(std::string& userName, std::string& password);

  TDataSession* FHandle = nullptr;
  bool FAcquiredHandle = false;
  std::vector<TQORVANDatabase*> FDatabases;
  std::vector<std::unique_ptr<TQORVANDatabase>> FTemporaryDatabases;
  bool FDefault = false;
  bool FAutoSessionName = false;
  bool FUpdatingAutoSessionName = false;
  bool FDestroying = false;
  std::string FSessionName;
  int FSessionNumber = -1;
  std::string FPrivateDir;
  uint16_t FProgressSteps = 20;
  bool FForceBufferFlush = false;
  bool FStrictChangeDetection = false;
  uint8_t FLockRetryCount = 15;
  uint16_t FLockWaitTime = 100;
  TLockProtocol FLockProtocol = TLockProtocol::lpPessimistic;
  TSessionType FSessionType = TSessionType::stLocal;
  uint16_t FRemoteTimeout = 300;
  uint16_t FRemotePingInterval = 60;
  bool FRemoteEncryption = false;
  TSecretText FRemoteEncryptionPassword;
  uint8_t FRemoteCompression = 0;
  std::string FRemoteHost, FRemoteAddress = "127.0.0.1";
  int32_t FRemotePort = 12005;
  std::string FRemoteService;
  bool FRemoteTrace = false;
  std::string FRemoteUser;
  TSecretText FRemotePassword;
  bool FRemotePing = false;
  std::unique_ptr<TQORVANParams> FRemoteParams = std::make_unique<TQORVANParams>(this);
};

} // namespace qorvan
