#pragma once

// TQORVANEngineInstance: the component side of the one engine of the process. It owns the settings
// as the components see them (with their clamps), writes live settings into the core engine object at
// once, switches the core on and off, keeps the registry of session components with their automatic
// numbers, and holds the trigger events the core's hooks are bridged to.
//
// TQORVANEngine is a thin face over the instance: any number of engine components share it. The
// instance exists between Initialize() (called from main, never from a static initialiser) and
// Finalize(); Initialize also creates the engine component and the session named "Default".
//
// Threads: activation runs under the instance lock, the registry under its own (both re-entrant);
// settings are written by the thread that configures the engine before activation.

#include "engine/components/engine_mappings.h"
#include "engine/components/record_object.h"
#include "engine/components/server_admin_types.h"
#include "engine/components/sql_functions.h"
#include "engine/core/data_server.h"
#include "engine/core/engine_hooks.h"
#include "engine/core/server_event_hooks.h"
#include "engine/runtime/locale_string_list.h"
#include "platform/data/component.h"
#include "platform/data/db_types.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qorvan {

class TDataEngine;
class TDataSession;
class TDataDirectory;
class TQORVANSession;
class TQORVANDatabase;
class TQORVANEngine;
class TQORVANParams;
struct TParameterBlock;

enum class TEngineType : uint8_t { etClient, etServer };

inline constexpr const char* kEngineVersionText = "4.43 Build 1";

// Events of the trigger bridge. Session and database are the components that own the core objects
// the trigger ran on (null when the core object belongs to no component of this process).
using TTriggerEvent =
    std::function<void(TQORVANEngine& sender, TQORVANSession* session, TQORVANDatabase* database,
                       const std::string& tableName, TQORVANRecord& record)>;
using TErrorEvent = std::function<void(
    TQORVANEngine& sender, TQORVANSession* session, TQORVANDatabase* database, const std::string& tableName,
    TQORVANRecord& record, const std::exception& error, platform::TDataAction& action)>;
using TStartTransactionTriggerEvent =
    std::function<void(TQORVANEngine& sender, TQORVANSession* session, TQORVANDatabase* database,
                       const std::vector<std::string>& tables)>;
using TEndTransactionTriggerEvent =
    std::function<void(TQORVANEngine& sender, TQORVANSession* session, TQORVANDatabase* database)>;
using TEngineNotifyEvent = std::function<void()>;
// The result starts Unassigned; Unassigned or Null gives NULL.
using TCustomFunctionEvent = std::function<void(TQORVANEngine& sender, const std::string& functionName,
                                                TQORVANParams& params, platform::TVariant& result)>;
using TSQLTriggerEvent = std::function<void(
    TQORVANEngine& sender, TQORVANSession* session, TQORVANDatabase* database,
    TSQLStatementType statementType, const std::string& sql, double executionTime, int32_t rowsAffected)>;

// Events of the engine's host hooks. The cipher works on 8-byte blocks in place with key data of its
// own making; compression gives back one finished stream. Texts reach the full-text events as UTF-8.
// Each replaces the engine's own behaviour while it is set.
using TCryptoInitEvent =
    std::function<std::unique_ptr<TCryptoData>(TQORVANEngine& sender, const uint8_t* key, size_t keyLength)>;
using TEncryptBlockEvent = std::function<void(TQORVANEngine& sender, TCryptoData& data, uint8_t* block)>;
using TDecryptBlockEvent = TEncryptBlockEvent;
using TCryptoResetEvent = std::function<void(TQORVANEngine& sender, TCryptoData& data)>;
using TCompressEvent = std::function<std::vector<uint8_t>(TQORVANEngine& sender, const uint8_t* in,
                                                          size_t inBytes, uint8_t level)>;
using TDecompressEvent =
    std::function<std::vector<uint8_t>(TQORVANEngine& sender, const uint8_t* in, size_t inBytes)>;
using TTextIndexFilterEvent = std::function<void(TQORVANEngine& sender, const std::string& tableName,
                                                 const std::string& fieldName, std::string& textToIndex)>;
using TTextIndexTokenFilterEvent =
    std::function<void(TQORVANEngine& sender, const std::string& tableName, const std::string& fieldName,
                       const std::string& token, bool& include)>;

// Events of the engine's server (the log record is the server's 416-byte record).
using TServerLogEvent = std::function<void(TQORVANEngine& sender, const TDataLogRecord& logRecord)>;
using TServerLogCountEvent = std::function<void(TQORVANEngine& sender, int32_t& logCount)>;
using TServerLogRecordEvent =
    std::function<void(TQORVANEngine& sender, int32_t number, TDataLogRecord& logRecord)>;
using TServerConnectEvent = std::function<void(TQORVANEngine& sender, bool isEncrypted,
                                               const std::string& connectAddress, TServerUserData& userData)>;
using TServerReconnectEvent =
    std::function<void(TQORVANEngine& sender, bool isEncrypted, const std::string& connectAddress,
                       const TServerUserData& userData)>;
using TServerLoginEvent =
    std::function<void(TQORVANEngine& sender, const std::string& userName, const TServerUserData& userData)>;
using TServerLogoutEvent = std::function<void(TQORVANEngine& sender, TServerUserData& userData)>;
using TServerDisconnectEvent = std::function<void(TQORVANEngine& sender, const TServerUserData& userData,
                                                  const std::string& lastConnectAddress)>;
using TServerScheduledEvent =
    std::function<void(TQORVANEngine& sender, const std::string& eventName, bool& completed)>;
// A client called a server procedure: the handler reads the in-parameters and sets the out-parameters
// through the session's RemoteParams.
using TServerProcedureEvent = std::function<void(TQORVANEngine& sender, TQORVANSession& serverSession,
                                                 const std::string& procedureName)>;

// The word list BuildWordList fills: words in the engine's 8-bit text, sorted by the list's locale.
class TQORVANStringList : public TLocaleStringList {
public:
  using TLocaleStringList::FindPartial;
  using TLocaleStringList::FindUsingPartials;
  using TLocaleStringList::TLocaleStringList;
};

class TQORVANEngineInstance {
public:
  TQORVANEngineInstance();
  ~TQORVANEngineInstance();
  TQORVANEngineInstance(const TQORVANEngineInstance&) = delete;
  TQORVANEngineInstance& operator=(const TQORVANEngineInstance&) = delete;

  TDataEngine& Handle() const { return *FHandle; }
  // Every setting to its default; nothing is written into the core.
  void SetDefaults();

  bool Active() const;
  // Activating fires OnStartup, initialises the core and starts its servers (in server mode);
  // deactivating closes every session, resets the core and fires OnShutdown. A failed activation,
  // a failed server start included, leaves the engine inactive.
  void SetActive(bool value);
  // "Cannot perform this operation when the engine is (not) active".
  void CheckActive() const;
  void CheckInactive() const;

  // ---- Settings (inactive only unless noted; clamps as the setters say) ----
  TEngineType EngineType() const { return FEngineType; }
  void SetEngineType(TEngineType value);
  const std::string& EngineSignature() const { return FEngineSignature; }
  void SetEngineSignature(const std::string& value);
  bool LargeFileSupport() const { return FLargeFileSupport; }
  void SetLargeFileSupport(bool value);
  // Not checked, not passed to the core.
  bool FilterRecordCounts = true;
  const std::string& LockFileName() const { return FLockFileName; }
  void SetLockFileName(const std::string& value);
  // The six buffer limits: values below the minimum (8192, 16, 32768, 8, 8192, 32) take the minimum.
  int32_t MaxTableDataBufferSize() const { return FMaxBuffer[0]; }
  int32_t MaxTableDataBufferCount() const { return FMaxBuffer[1]; }
  int32_t MaxTableIndexBufferSize() const { return FMaxBuffer[2]; }
  int32_t MaxTableIndexBufferCount() const { return FMaxBuffer[3]; }
  int32_t MaxTableBlobBufferSize() const { return FMaxBuffer[4]; }
  int32_t MaxTableBlobBufferCount() const { return FMaxBuffer[5]; }
  void SetMaxTableDataBufferSize(int32_t value) { SetBufferLimit(0, value); }
  void SetMaxTableDataBufferCount(int32_t value) { SetBufferLimit(1, value); }
  void SetMaxTableIndexBufferSize(int32_t value) { SetBufferLimit(2, value); }
  void SetMaxTableIndexBufferCount(int32_t value) { SetBufferLimit(3, value); }
  void SetMaxTableBlobBufferSize(int32_t value) { SetBufferLimit(4, value); }
  void SetMaxTableBlobBufferCount(int32_t value) { SetBufferLimit(5, value); }
  // The twelve file extensions, in the order data, index, BLOB; backup; upgrade; temporary. A value
  // that does not start with "." gets one in front.
  enum TExtension {
    exData,
    exIndex,
    exBlob,
    exDataBackup,
    exIndexBackup,
    exBlobBackup,
    exDataUpgrade,
    exIndexUpgrade,
    exBlobUpgrade,
    exDataTemp,
    exIndexTemp,
    exBlobTemp,
    exCount
  };
  const std::string& Extension(TExtension which) const { return FExtensions[which]; }
  void SetExtension(TExtension which, const std::string& value);
  bool CreateTempTablesInDatabase() const { return FCreateTempTablesInDatabase; }
  void SetCreateTempTablesInDatabase(bool value);
  // A value over 100 keeps the old value (written to the core again).
  uint8_t TableFilterIndexThreshhold() const { return FTableFilterIndexThreshhold; }
  void SetTableFilterIndexThreshhold(uint8_t value);
  // The lock settings: read, write and transaction wait times and retries; the read-lock maximum
  // ignores 0.
  enum TLockSetting {
    lsReadWait,
    lsReadRetries,
    lsWriteWait,
    lsWriteRetries,
    lsTransWait,
    lsTransRetries,
    lsMaxReadLocks,
    lsCount
  };
  uint16_t LockSetting(TLockSetting which) const { return FLockSettings[which]; }
  void SetLockSetting(TLockSetting which, uint16_t value);
  // Server settings, given to the core at activation.
  const std::string& ServerName() const { return FServer.Name; }
  void SetServerName(const std::string& value);
  int32_t ServerMainPort() const { return FServer.MainPort; }
  void SetServerMainPort(int32_t value);
  const std::string& ServerDescription() const { return FServer.Description; }
  void SetServerDescription(const std::string& value);
  const std::string& ServerMainAddress() const { return FServer.MainAddress; }
  void SetServerMainAddress(const std::string& value);
  int32_t ServerMainThreadCacheSize() const { return FServer.MainThreadCacheSize; }
  void SetServerMainThreadCacheSize(int32_t value);
  const std::string& ServerAdminAddress() const { return FServer.AdminAddress; }
  void SetServerAdminAddress(const std::string& value);
  int32_t ServerAdminPort() const { return FServer.AdminPort; }
  void SetServerAdminPort(int32_t value);
  int32_t ServerAdminThreadCacheSize() const { return FServer.AdminThreadCacheSize; }
  void SetServerAdminThreadCacheSize(int32_t value);
  bool ServerEncryptedOnly() const { return FServer.EncryptedOnly; }
  void SetServerEncryptedOnly(bool value);
  const std::string& ServerConfigFileName() const { return FServer.ConfigFileName; }
  void SetServerConfigFileName(const std::string& value);
  // The built-in server passwords: settings whose default is the built-in value; never shown.
  void SetServerEncryptionPassword(const std::string& value);
  void SetServerConfigPassword(const std::string& value);

  // ---- Session registry ----
  void AddSession(TQORVANSession* session);
  void RemoveSession(TQORVANSession* session);
  int SessionCount() const;
  TQORVANSession* Session(int index) const;
  // Empty name: the "Default" session; else the first session of that name (without regard to case).
  TQORVANSession* FindSession(const std::string& name) const;
  // As FindSession; "Session name '%s' is not valid" when none.
  TQORVANSession& GetSessionByName(const std::string& name) const;
  std::vector<std::string> GetSessionNames() const;
  // The session of that name (FindSession), else a new one of that name that the engine keeps until
  // it is finalised; active either way.
  TQORVANSession& OpenSession(const std::string& name);
  // The lowest free automatic number (from 0), and its release (a negative number is ignored).
  int AcquireSessionNumber();
  void ReleaseSessionNumber(int number);
  // Deactivates every session, last first.
  void CloseSessions();
  // The session component that owns a core session; null when none does.
  TQORVANSession* SessionForHandle(const TDataSession* handle) const;
  // Frees the sessions OpenSession made.
  void FreeOpenedSessions();

  // ---- Full text and locales ----
  // Splits UTF-8 text into full-text words as the engine indexes them: characters of `spaceChars`
  // separate words, those of `includeChars` make them up. Each word's object is its number of
  // occurrences (`occurrences`) or the position of its first character.
  void BuildWordList(const std::string& tableName, const std::string& fieldName, const std::string& text,
                     TQORVANStringList& wordList, const std::string& spaceChars,
                     const std::string& includeChars, bool occurrences, bool partialWords) const;
  // Appends the engine's default stop words and gives its default word characters (ascending).
  void GetDefaultTextIndexParams(std::vector<std::string>& stopWords, std::string& spaceChars,
                                 std::string& includeChars) const;
  bool IsValidLocale(int32_t localeID) const;
  bool IsValidLocaleConstant(const std::string& localeConstant) const;
  int32_t ConvertLocaleConstantToID(const std::string& localeConstant) const;
  std::string ConvertIDToLocaleConstant(int32_t localeID) const;
  // The installed locales by name, with their IDs.
  std::vector<std::pair<std::string, int32_t>> GetLocaleNames() const;

  // ---- Host hook events: setting one installs it in the engine at once, clearing it removes it ----
  // The four cipher events: inactive only ("Cannot perform this operation when the engine is
  // active"), since the engine keeps key data the cipher made while it runs.
  const TCryptoInitEvent& OnCryptoInit() const { return FOnCryptoInit; }
  void SetOnCryptoInit(TCryptoInitEvent event);
  const TEncryptBlockEvent& OnEncryptBlock() const { return FOnEncryptBlock; }
  void SetOnEncryptBlock(TEncryptBlockEvent event);
  const TDecryptBlockEvent& OnDecryptBlock() const { return FOnDecryptBlock; }
  void SetOnDecryptBlock(TDecryptBlockEvent event);
  const TCryptoResetEvent& OnCryptoReset() const { return FOnCryptoReset; }
  void SetOnCryptoReset(TCryptoResetEvent event);
  const TCompressEvent& OnCompress() const { return FOnCompress; }
  void SetOnCompress(TCompressEvent event);
  const TDecompressEvent& OnDecompress() const { return FOnDecompress; }
  void SetOnDecompress(TDecompressEvent event);
  const TTextIndexFilterEvent& OnTextIndexFilter() const { return FOnTextIndexFilter; }
  void SetOnTextIndexFilter(TTextIndexFilterEvent event);
  const TTextIndexTokenFilterEvent& OnTextIndexTokenFilter() const { return FOnTextIndexTokenFilter; }
  void SetOnTextIndexTokenFilter(TTextIndexTokenFilterEvent event);

  // ---- Events ----
  TEngineNotifyEvent OnStartup, OnShutdown;
  TTriggerEvent BeforeInsertTrigger, AfterInsertTrigger, BeforeUpdateTrigger, AfterUpdateTrigger,
      BeforeDeleteTrigger, AfterDeleteTrigger;
  TErrorEvent OnInsertError, OnUpdateError, OnDeleteError;
  TStartTransactionTriggerEvent StartTransactionTrigger;
  TEndTransactionTriggerEvent CommitTrigger, RollbackTrigger;
  TCustomFunctionEvent OnCustomFunction;
  TSQLTriggerEvent SQLTrigger;

  // Server events: the engine's server hooks are installed once and fire these while they are set.
  TEngineNotifyEvent OnServerStart, OnServerStop;
  TServerLogEvent OnServerLogEvent;
  TServerLogCountEvent OnServerLogCount;
  TServerLogRecordEvent OnServerLogRecord;
  TServerConnectEvent OnServerConnect;
  TServerReconnectEvent OnServerReconnect;
  TServerLoginEvent OnServerLogin;
  TServerLogoutEvent OnServerLogout;
  TServerDisconnectEvent OnServerDisconnect;
  TServerScheduledEvent OnServerScheduledEvent;
  TServerProcedureEvent OnServerProcedure;

  // The program's SQL functions, read by the engine when it starts.
  TQORVANFunctions& Functions() { return FFunctions; }

  // ---- Administration of the engine's own server (engine type server): each needs an active engine
  // ("Cannot perform this operation when the engine is not active") and does nothing on an engine
  // that is no server. Refusals raise the server's engine errors. Passwords are never read back. ----
  void GetServerUserNames(std::vector<std::string>& list) const;
  void GetServerUser(const std::string& userName, std::string& userPassword, std::string& userDescription,
                     bool& isAdministrator, uint16_t& maxConnections) const;
  void AddServerUser(const std::string& userName, const std::string& userPassword,
                     const std::string& userDescription, bool isAdministrator, uint16_t maxConnections) const;
  void ModifyServerUser(const std::string& userName, const std::string& userPassword,
                        const std::string& userDescription, bool isAdministrator,
                        uint16_t maxConnections) const;
  void ModifyServerUserPassword(const std::string& userName, const std::string& userPassword) const;
  void DeleteServerUser(const std::string& userName) const;
  void GetServerDatabaseNames(std::vector<std::string>& list) const;
  void GetServerDatabase(const std::string& databaseName, std::string& databaseDescription,
                         std::string& serverPath) const;
  void AddServerDatabase(const std::string& databaseName, const std::string& databaseDescription,
                         const std::string& serverPath) const;
  void ModifyServerDatabase(const std::string& databaseName, const std::string& databaseDescription,
                            const std::string& serverPath) const;
  void DeleteServerDatabase(const std::string& databaseName) const;
  void GetServerDatabaseUserNames(const std::string& databaseName, std::vector<std::string>& list) const;
  void GetServerDatabaseUser(const std::string& databaseName, const std::string& authorizedUser,
                             int32_t& userRights) const;
  void AddServerDatabaseUser(const std::string& databaseName, const std::string& authorizedUser,
                             int32_t rightsToAssign) const;
  void ModifyServerDatabaseUser(const std::string& databaseName, const std::string& authorizedUser,
                                int32_t rightsToAssign) const;
  void DeleteServerDatabaseUser(const std::string& databaseName, const std::string& authorizedUser) const;
  void GetServerProcedureNames(std::vector<std::string>& list) const;
  void GetServerProcedure(const std::string& procedureName, std::string& procedureDescription) const;
  void AddServerProcedure(const std::string& procedureName, const std::string& procedureDescription) const;
  void ModifyServerProcedure(const std::string& procedureName, const std::string& procedureDescription) const;
  void DeleteServerProcedure(const std::string& procedureName) const;
  void GetServerProcedureUserNames(const std::string& procedureName, std::vector<std::string>& list) const;
  void GetServerProcedureUser(const std::string& procedureName, const std::string& authorizedUser,
                              int32_t& userRights) const;
  void AddServerProcedureUser(const std::string& procedureName, const std::string& authorizedUser,
                              int32_t rightsToAssign) const;
  void ModifyServerProcedureUser(const std::string& procedureName, const std::string& authorizedUser,
                                 int32_t rightsToAssign) const;
  void DeleteServerProcedureUser(const std::string& procedureName, const std::string& authorizedUser) const;
  void GetServerEventNames(std::vector<std::string>& list) const;
  void GetServerEvent(const std::string& eventName, TServerEventSettings& settings,
                      TDateTime& eventLastRun) const;
  void AddServerEvent(const std::string& eventName, const TServerEventSettings& settings) const;
  void ModifyServerEvent(const std::string& eventName, const TServerEventSettings& settings) const;
  void DeleteServerEvent(const std::string& eventName) const;
  void GetServerConfig(TServerConfigSettings& settings) const;
  void ModifyServerConfig(const TServerConfigSettings& settings) const;
  int32_t GetServerLogCount() const;
  TDataLogRecord GetServerLogRecord(int32_t number) const;
  void StartAdminServer() const;
  void StopAdminServer() const;
  void StartMainServer() const;
  void StopMainServer() const;
  TDateTime GetServerUTCDateTime() const;
  int64_t GetServerUpTime() const;
  double GetServerMemoryUsage() const;
  int32_t GetServerSessionCount() const;
  int32_t GetServerConnectedSessionCount() const;
  // The texts are written only when a session is at that position (from 1).
  bool GetServerSessionInfo(int32_t sessionNum, TServerSessionInfo& info) const;
  bool DisconnectServerSession(int32_t sessionID) const;
  bool RemoveServerSession(int32_t sessionID) const;

private:
  // The function list, custom-function and SQL-trigger bridges.
  void InstallFunctionHooks();
  void SetBufferLimit(int which, int32_t value);
  void WriteBufferLimit(int which);
  void WriteLockSetting(TLockSetting which);
  void InstallHooks();
  // The engine's server hooks, bridged to the server events.
  void InstallServerHooks();
  void RemoveServerHooks();
  // The server-procedure bridge: the calling session's wrapper gets the in-parameters as its
  // RemoteParams, OnServerProcedure runs, and the RemoteParams it leaves are the out-parameters.
  void RunServerProcedure(TDataSession& session, const std::string& procedureName, const TParameterBlock& in,
                          TParameterBlock& out);

  TDataEngine* FHandle;
  TQORVANFunctions FFunctions;
  mutable std::recursive_mutex FSection;
  mutable std::recursive_mutex FSessionSection;
  TEngineType FEngineType = TEngineType::etClient;
  std::string FEngineSignature;
  bool FLargeFileSupport = false;
  std::string FLockFileName;
  int32_t FMaxBuffer[6] = {};
  std::string FExtensions[exCount];
  bool FCreateTempTablesInDatabase = false;
  uint8_t FTableFilterIndexThreshhold = 1;
  uint16_t FLockSettings[lsCount] = {};
  TServerSettings FServer;
  std::vector<TQORVANSession*> FSessions;
  std::vector<std::unique_ptr<TQORVANSession>> FOpenedSessions;
  std::vector<bool> FSessionNumbers;
  TCryptoInitEvent FOnCryptoInit;
  TEncryptBlockEvent FOnEncryptBlock;
  TDecryptBlockEvent FOnDecryptBlock;
  TCryptoResetEvent FOnCryptoReset;
  TCompressEvent FOnCompress;
  TDecompressEvent FOnDecompress;
  TTextIndexFilterEvent FOnTextIndexFilter;
  TTextIndexTokenFilterEvent FOnTextIndexTokenFilter;
};

// The published face of the instance; every engine component sees the same engine: each property
// reads or writes the instance's, each operation is the instance's of the same name.
class TQORVANEngine : public platform::TComponent {
public:
  explicit TQORVANEngine(platform::TComponent* owner = nullptr);
  ~TQORVANEngine() override;
  TQORVANEngineInstance& Instance() const;
  bool Active() const { return Instance().Active(); }
  void SetActive(bool value) { Instance().SetActive(value); }
  // Always "4.43 Build 1"; writes are ignored.
  std::string EngineVersion() const { return kEngineVersionText; }
  void SetEngineVersion(const std::string&) {}

  // ---- Settings ----
  TEngineType EngineType() const { return Instance().EngineType(); }
  void SetEngineType(TEngineType value) { Instance().SetEngineType(value); }
  std::string EngineSignature() const { return Instance().EngineSignature(); }
  void SetEngineSignature(const std::string& value) { Instance().SetEngineSignature(value); }
  bool LargeFileSupport() const { return Instance().LargeFileSupport(); }
  void SetLargeFileSupport(bool value) { Instance().SetLargeFileSupport(value); }
  bool FilterRecordCounts() const { return Instance().FilterRecordCounts; }
  void SetFilterRecordCounts(bool value) { Instance().FilterRecordCounts = value; }
  std::string LockFileName() const { return Instance().LockFileName(); }
  void SetLockFileName(const std::string& value) { Instance().SetLockFileName(value); }
  int32_t MaxTableDataBufferSize() const { return Instance().MaxTableDataBufferSize(); }
  void SetMaxTableDataBufferSize(int32_t value) { Instance().SetMaxTableDataBufferSize(value); }
  int32_t MaxTableDataBufferCount() const { return Instance().MaxTableDataBufferCount(); }
  void SetMaxTableDataBufferCount(int32_t value) { Instance().SetMaxTableDataBufferCount(value); }
  int32_t MaxTableIndexBufferSize() const { return Instance().MaxTableIndexBufferSize(); }
  void SetMaxTableIndexBufferSize(int32_t value) { Instance().SetMaxTableIndexBufferSize(value); }
  int32_t MaxTableIndexBufferCount() const { return Instance().MaxTableIndexBufferCount(); }
  void SetMaxTableIndexBufferCount(int32_t value) { Instance().SetMaxTableIndexBufferCount(value); }
  int32_t MaxTableBlobBufferSize() const { return Instance().MaxTableBlobBufferSize(); }
  void SetMaxTableBlobBufferSize(int32_t value) { Instance().SetMaxTableBlobBufferSize(value); }
  int32_t MaxTableBlobBufferCount() const { return Instance().MaxTableBlobBufferCount(); }
  void SetMaxTableBlobBufferCount(int32_t value) { Instance().SetMaxTableBlobBufferCount(value); }
  // The twelve file extensions (TableDataExtension ... TableBlobTempExtension).
  std::string Extension(TQORVANEngineInstance::TExtension which) const { return Instance().Extension(which); }
  void SetExtension(TQORVANEngineInstance::TExtension which, const std::string& value) {
    Instance().SetExtension(which, value);
  }
  bool CreateTempTablesInDatabase() const { return Instance().CreateTempTablesInDatabase(); }
  void SetCreateTempTablesInDatabase(bool value) { Instance().SetCreateTempTablesInDatabase(value); }
  uint8_t TableFilterIndexThreshhold() const { return Instance().TableFilterIndexThreshhold(); }
  void SetTableFilterIndexThreshhold(uint8_t value) { Instance().SetTableFilterIndexThreshhold(value); }
  // The seven lock settings (TableReadLockWaitTime ... TableMaxReadLockCount).
  uint16_t LockSetting(TQORVANEngineInstance::TLockSetting which) const {
    return Instance().LockSetting(which);
  }
  void SetLockSetting(TQORVANEngineInstance::TLockSetting which, uint16_t value) {
    Instance().SetLockSetting(which, value);
  }
  std::string ServerName() const { return Instance().ServerName(); }
  void SetServerName(const std::string& value) { Instance().SetServerName(value); }
  std::string ServerDescription() const { return Instance().ServerDescription(); }
  void SetServerDescription(const std::string& value) { Instance().SetServerDescription(value); }
  std::string ServerMainAddress() const { return Instance().ServerMainAddress(); }
  void SetServerMainAddress(const std::string& value) { Instance().SetServerMainAddress(value); }
  int32_t ServerMainPort() const { return Instance().ServerMainPort(); }
  void SetServerMainPort(int32_t value) { Instance().SetServerMainPort(value); }
  int32_t ServerMainThreadCacheSize() const { return Instance().ServerMainThreadCacheSize(); }
  void SetServerMainThreadCacheSize(int32_t value) { Instance().SetServerMainThreadCacheSize(value); }
  std::string ServerAdminAddress() const { return Instance().ServerAdminAddress(); }
  void SetServerAdminAddress(const std::string& value) { Instance().SetServerAdminAddress(value); }
  int32_t ServerAdminPort() const { return Instance().ServerAdminPort(); }
  void SetServerAdminPort(int32_t value) { Instance().SetServerAdminPort(value); }
  int32_t ServerAdminThreadCacheSize() const { return Instance().ServerAdminThreadCacheSize(); }
  void SetServerAdminThreadCacheSize(int32_t value) { Instance().SetServerAdminThreadCacheSize(value); }
  bool ServerEncryptedOnly() const { return Instance().ServerEncryptedOnly(); }
  void SetServerEncryptedOnly(bool value) { Instance().SetServerEncryptedOnly(value); }
  std::string ServerConfigFileName() const { return Instance().ServerConfigFileName(); }
  void SetServerConfigFileName(const std::string& value) { Instance().SetServerConfigFileName(value); }
  void SetServerEncryptionPassword(const std::string& value) {
    Instance().SetServerEncryptionPassword(value);
  }
  void SetServerConfigPassword(const std::string& value) { Instance().SetServerConfigPassword(value); }
  TQORVANFunctions& Functions() const { return Instance().Functions(); }
  // Assigning copies the collection into the engine's own.
  void SetFunctions(const TQORVANFunctions& value);

  // ---- Session registry ----
  void AddSession(TQORVANSession* session) { Instance().AddSession(session); }
  void RemoveSession(TQORVANSession* session) { Instance().RemoveSession(session); }
  int GetSessionCount() const { return Instance().SessionCount(); }
  TQORVANSession* GetSession(int index) const { return Instance().Session(index); }
  TQORVANSession& GetSessionByName(const std::string& name) const {
    return Instance().GetSessionByName(name);
  }
  TQORVANSession* FindSession(const std::string& name) const { return Instance().FindSession(name); }
  std::vector<std::string> GetSessionNames() const { return Instance().GetSessionNames(); }
  TQORVANSession& OpenSession(const std::string& name) const { return Instance().OpenSession(name); }
  int AcquireSessionNumber() const { return Instance().AcquireSessionNumber(); }
  void ReleaseSessionNumber(int number) const { Instance().ReleaseSessionNumber(number); }

  // ---- Full text and locales ----
  void BuildWordList(const std::string& tableName, const std::string& fieldName, const std::string& text,
                     TQORVANStringList& wordList, const std::string& spaceChars,
                     const std::string& includeChars, bool occurrences, bool partialWords) const {
    Instance().BuildWordList(tableName, fieldName, text, wordList, spaceChars, includeChars, occurrences,
                             partialWords);
  }
  void GetDefaultTextIndexParams(std::vector<std::string>& stopWords, std::string& spaceChars,
                                 std::string& includeChars) const {
    Instance().GetDefaultTextIndexParams(stopWords, spaceChars, includeChars);
  }
  bool IsValidLocale(int32_t localeID) const { return Instance().IsValidLocale(localeID); }
  bool IsValidLocaleConstant(const std::string& localeConstant) const {
    return Instance().IsValidLocaleConstant(localeConstant);
  }
  int32_t ConvertLocaleConstantToID(const std::string& localeConstant) const {
    return Instance().ConvertLocaleConstantToID(localeConstant);
  }
  std::string ConvertIDToLocaleConstant(int32_t localeID) const {
    return Instance().ConvertIDToLocaleConstant(localeID);
  }
  std::vector<std::pair<std::string, int32_t>> GetLocaleNames() const { return Instance().GetLocaleNames(); }

  // ---- Administration of the engine's own server ----
  void GetServerUserNames(std::vector<std::string>& list) const { Instance().GetServerUserNames(list); }
  void GetServerUser(const std::string& userName, std::string& userPassword, std::string& userDescription,
                     bool& isAdministrator, uint16_t& maxConnections) const {
    Instance().GetServerUser(userName, userPassword, userDescription, isAdministrator, maxConnections);
  }
  void AddServerUser(const std::string& userName, const std::string& userPassword,
                     const std::string& userDescription, bool isAdministrator,
                     uint16_t maxConnections) const {
    Instance().AddServerUser(userName, userPassword, userDescription, isAdministrator, maxConnections);
  }
  void ModifyServerUser(const std::string& userName, const std::string& userPassword,
                        const std::string& userDescription, bool isAdministrator,
                        uint16_t maxConnections) const {
    Instance().ModifyServerUser(userName, userPassword, userDescription, isAdministrator, maxConnections);
  }
  void ModifyServerUserPassword(const std::string& userName, const std::string& userPassword) const {
    Instance().ModifyServerUserPassword(userName, userPassword);
  }
  void DeleteServerUser(const std::string& userName) const { Instance().DeleteServerUser(userName); }
  void GetServerDatabaseNames(std::vector<std::string>& list) const {
    Instance().GetServerDatabaseNames(list);
  }
  void GetServerDatabase(const std::string& databaseName, std::string& databaseDescription,
                         std::string& serverPath) const {
    Instance().GetServerDatabase(databaseName, databaseDescription, serverPath);
  }
  void AddServerDatabase(const std::string& databaseName, const std::string& databaseDescription,
                         const std::string& serverPath) const {
    Instance().AddServerDatabase(databaseName, databaseDescription, serverPath);
  }
  void ModifyServerDatabase(const std::string& databaseName, const std::string& databaseDescription,
                            const std::string& serverPath) const {
    Instance().ModifyServerDatabase(databaseName, databaseDescription, serverPath);
  }
  void DeleteServerDatabase(const std::string& databaseName) const {
    Instance().DeleteServerDatabase(databaseName);
  }
  void GetServerDatabaseUserNames(const std::string& databaseName, std::vector<std::string>& list) const {
    Instance().GetServerDatabaseUserNames(databaseName, list);
  }
  void GetServerDatabaseUser(const std::string& databaseName, const std::string& authorizedUser,
                             int32_t& userRights) const {
    Instance().GetServerDatabaseUser(databaseName, authorizedUser, userRights);
  }
  void AddServerDatabaseUser(const std::string& databaseName, const std::string& authorizedUser,
                             int32_t rightsToAssign) const {
    Instance().AddServerDatabaseUser(databaseName, authorizedUser, rightsToAssign);
  }
  void ModifyServerDatabaseUser(const std::string& databaseName, const std::string& authorizedUser,
                                int32_t rightsToAssign) const {
    Instance().ModifyServerDatabaseUser(databaseName, authorizedUser, rightsToAssign);
  }
  void DeleteServerDatabaseUser(const std::string& databaseName, const std::string& authorizedUser) const {
    Instance().DeleteServerDatabaseUser(databaseName, authorizedUser);
  }
  void GetServerProcedureNames(std::vector<std::string>& list) const {
    Instance().GetServerProcedureNames(list);
  }
  void GetServerProcedure(const std::string& procedureName, std::string& procedureDescription) const {
    Instance().GetServerProcedure(procedureName, procedureDescription);
  }
  void AddServerProcedure(const std::string& procedureName, const std::string& procedureDescription) const {
    Instance().AddServerProcedure(procedureName, procedureDescription);
  }
  void ModifyServerProcedure(const std::string& procedureName,
                             const std::string& procedureDescription) const {
    Instance().ModifyServerProcedure(procedureName, procedureDescription);
  }
  void DeleteServerProcedure(const std::string& procedureName) const {
    Instance().DeleteServerProcedure(procedureName);
  }
  void GetServerProcedureUserNames(const std::string& procedureName, std::vector<std::string>& list) const {
    Instance().GetServerProcedureUserNames(procedureName, list);
  }
  void GetServerProcedureUser(const std::string& procedureName, const std::string& authorizedUser,
                              int32_t& userRights) const {
    Instance().GetServerProcedureUser(procedureName, authorizedUser, userRights);
  }
  void AddServerProcedureUser(const std::string& procedureName, const std::string& authorizedUser,
                              int32_t rightsToAssign) const {
    Instance().AddServerProcedureUser(procedureName, authorizedUser, rightsToAssign);
  }
  void ModifyServerProcedureUser(const std::string& procedureName, const std::string& authorizedUser,
                                 int32_t rightsToAssign) const {
    Instance().ModifyServerProcedureUser(procedureName, authorizedUser, rightsToAssign);
  }
  void DeleteServerProcedureUser(const std::string& procedureName, const std::string& authorizedUser) const {
    Instance().DeleteServerProcedureUser(procedureName, authorizedUser);
  }
  void GetServerEventNames(std::vector<std::string>& list) const { Instance().GetServerEventNames(list); }
  void GetServerEvent(const std::string& eventName, TServerEventSettings& settings,
                      TDateTime& eventLastRun) const {
    Instance().GetServerEvent(eventName, settings, eventLastRun);
  }
  void AddServerEvent(const std::string& eventName, const TServerEventSettings& settings) const {
    Instance().AddServerEvent(eventName, settings);
  }
  void ModifyServerEvent(const std::string& eventName, const TServerEventSettings& settings) const {
    Instance().ModifyServerEvent(eventName, settings);
  }
  void DeleteServerEvent(const std::string& eventName) const { Instance().DeleteServerEvent(eventName); }
  void GetServerConfig(TServerConfigSettings& settings) const { Instance().GetServerConfig(settings); }
  void ModifyServerConfig(const TServerConfigSettings& settings) const {
    Instance().ModifyServerConfig(settings);
  }
  int32_t GetServerLogCount() const { return Instance().GetServerLogCount(); }
  TDataLogRecord GetServerLogRecord(int32_t number) const { return Instance().GetServerLogRecord(number); }
  void StartAdminServer() const { Instance().StartAdminServer(); }
  void StopAdminServer() const { Instance().StopAdminServer(); }
  void StartMainServer() const { Instance().StartMainServer(); }
  void StopMainServer() const { Instance().StopMainServer(); }
  TDateTime GetServerUTCDateTime() const { return Instance().GetServerUTCDateTime(); }
  int64_t GetServerUpTime() const { return Instance().GetServerUpTime(); }
  double GetServerMemoryUsage() const { return Instance().GetServerMemoryUsage(); }
  int32_t GetServerSessionCount() const { return Instance().GetServerSessionCount(); }
  int32_t GetServerConnectedSessionCount() const { return Instance().GetServerConnectedSessionCount(); }
  bool GetServerSessionInfo(int32_t sessionNum, TServerSessionInfo& info) const {
    return Instance().GetServerSessionInfo(sessionNum, info);
  }
  bool DisconnectServerSession(int32_t sessionID) const {
    return Instance().DisconnectServerSession(sessionID);
  }
  bool RemoveServerSession(int32_t sessionID) const { return Instance().RemoveServerSession(sessionID); }

  // ---- Literal texts (no engine state): the engine's fixed forms of SQL strings, dates, times,
  // booleans and numbers, as SQL and filter texts write them; the readers raise EConvertError. ----
  static std::string QuotedSQLStr(const std::string& value);
  static std::string DateToAnsiStr(TDateTime value);
  static std::string TimeToAnsiStr(TDateTime value, bool militaryTime);
  static std::string DateTimeToAnsiStr(TDateTime value, bool militaryTime);
  static TDateTime AnsiStrToDate(const std::string& value);
  static TDateTime AnsiStrToTime(const std::string& value);
  static TDateTime AnsiStrToDateTime(const std::string& value);
  static std::string BooleanToAnsiStr(bool value);
  static bool AnsiStrToBoolean(const std::string& value);
  static std::string FloatToAnsiStr(double value);
  static double AnsiStrToFloat(const std::string& value);
  static std::string CurrToAnsiStr(TCurrency value);
  static TCurrency AnsiStrToCurr(const std::string& value);
};

// Creates the engine instance, the engine component and the "Default" session. Called once from
// main (and by tests); a second call does nothing.
void Initialize();
// Frees the engine component, which frees the instance and every session still registered.
void Finalize();

TQORVANEngine& Engine();
// True between Initialize() and Finalize(): a component outliving the engine asks before it reaches it.
bool EngineInitialized();
TQORVANEngineInstance& EngineInstance();
TQORVANSession& DefaultSession();

} // namespace qorvan
