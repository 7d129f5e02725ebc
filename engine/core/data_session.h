#pragma once

// TDataSession: one engine session. Holds the session's settings with their defaults, the table
// passwords it knows (TDataPassword), its private folder for temporary tables, its open database
// directories (a handle table of at most 512, each directory use-counted) and its host callbacks.
//
// Local sessions work on table files themselves. A remote session reaches its server through Remote();
// its lock and flush settings are sent to the server whenever they change while it is logged in, and
// its directories and table passwords live on the server (requests 60, 70, 80, 90, 100).
//
// A session is used by one thread at a time (its host's thread, or the server thread of its
// connection). It owns its directories, passwords and CallbackSessionObject. Passwords are secrets:
// nothing here writes them to a log, an error text or a trace.

#include "engine/core/data_directory.h"
#include "engine/core/data_password.h"
#include "engine/runtime/handle_objects.h"
#include "engine/runtime/secret_text.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qorvan {

inline constexpr int32_t kMaxSessionDataDirectories = 512;

// Host callbacks of a session; each is called with the client data it was installed with.
// True when the host supplied a password (the caller then tries the table again).
using pPasswordCallback = std::function<bool(TClientData* clientData)>;
// The folder of a database name, the user's rights on it, a check of one right on a directory (which
// raises when it is not granted).
using pGetPathCallback =
    std::function<void(TClientData* clientData, const std::string& name, std::string& path)>;
using pGetRightsCallback =
    std::function<void(TClientData* clientData, const std::string& name, int32_t& rights)>;
using pCheckRightsCallback =
    std::function<void(TClientData* clientData, TDataDirectory& directory, int32_t rightToCheck)>;
// Progress of a server procedure; setting abort asks it to stop.
using pProcedureProgressCallback = std::function<void(TClientData* clientData, const std::string& status,
                                                      uint16_t percentDone, bool& abort)>;

template <typename TFunction> struct TSessionCallback {
  TClientData* ClientData = nullptr;
  TFunction Function;
  explicit operator bool() const { return static_cast<bool>(Function); }
};

// How OpenDataDirectory finds or makes a directory.
struct TOpenDirectoryOptions {
  bool KeepSharedTablesOpen = false;
  bool NoRemoteCall = false;
  // A directory on the same folder is shared only when its name matches too.
  bool CompareNames = false;
};

class TRemoteClient;
struct TParameterBlock;

// A read lock a session keeps on a table between operations (a run of reads, engine/tables): given
// back when the session is about to wait for another lock.
class TKeptReadLock {
public:
  virtual void GiveBackKeptReadLock() = 0;

protected:
  ~TKeptReadLock() = default;
};

class TDataSession {
public:
  TDataSession();
  // Resets every open directory without, then with cursors, and frees them; frees the passwords.
  ~TDataSession();
  TDataSession(const TDataSession&) = delete;
  TDataSession& operator=(const TDataSession&) = delete;

  // ---- Settings ----
  std::string Name;
  std::string PrivateDirectory() const;
  // A non-empty text is stored trimmed with a trailing separator; an empty one clears the folder, which
  // then reads as the process's current directory with a trailing separator.
  void SetPrivateDirectory(const std::string& value);
  uint16_t Progress() const { return FProgress; }
  void SetProgress(uint16_t value);
  // 100 / Progress, or 100 when Progress is 0.
  uint16_t ProgressPercent() const { return FProgress == 0 ? 100 : static_cast<uint16_t>(100 / FProgress); }
  bool ForceBufferFlush() const { return FForceBufferFlush; }
  void SetForceBufferFlush(bool value);
  bool StrictChangeDetection() const { return FStrictChangeDetection; }
  void SetStrictChangeDetection(bool value);
  // Tries of a record, table or semaphore lock and the milliseconds between them.
  uint8_t LockRetries() const { return FLockRetries; }
  void SetLockRetries(uint8_t value);
  uint16_t LockWait() const { return FLockWait; }
  void SetLockWait(uint16_t value);
  // Read locks kept between operations, given back before the session waits for a lock: a writer
  // that holds what it waits for may be waiting for one of them. Added and removed by their holders.
  void AddKeptReadLock(TKeptReadLock& kept) { FKeptReadLocks.push_back(&kept); }
  void RemoveKeptReadLock(TKeptReadLock& kept) { std::erase(FKeptReadLocks, &kept); }
  void GiveBackKeptReadLocks() {
    for (TKeptReadLock* kept : FKeptReadLocks)
      kept->GiveBackKeptReadLock();
  }
  // 0 pessimistic, 1 optimistic record locking.
  uint8_t LockProtocol() const { return FLockProtocol; }
  void SetLockProtocol(uint8_t value);

  // Connection settings: stored only while the session is not connected.
  bool IsRemote() const { return FIsRemote; }
  void SetIsRemote(bool value);
  bool IsEncrypted() const { return FIsEncrypted; }
  void SetIsEncrypted(bool value);
  const TSecretText& EncryptPassword() const { return FEncryptPassword; }
  void SetEncryptPassword(const std::string& value);
  bool Connected() const;
  bool LoggedIn() const;
  // The client end of the server connection (made on first use).
  TRemoteClient& Remote();
  uint8_t Compression = 0;
  uint16_t TimeOut = 300;
  bool Ping = false;
  uint16_t PingInterval = 60;
  std::string Host, Address = "127.0.0.1", Service;
  int32_t Port = 12005;
  std::string UserName;
  TSecretText Password;
  int32_t RemoteID = 0;
  int32_t SessionLastAutoInc = 0;

  // The engine runs as a server and this session is not the host's own: it runs a remote client.
  bool IsServer() const;
  bool InsideEngine() const { return FInsideEngine; }
  // True keeps a copy of the password callback; False puts the kept copy back.
  void SetInsideEngine(bool value);
  std::unique_ptr<TClientData>& CallbackSessionObject() { return FCallbackSessionObject; }

  // ---- Table passwords (texts compared exactly) ----
  // Ignores an empty text and one already held; reuses a deleted object with the same text.
  void AddPassword(const std::string& value);
  // Sets the first object with that text aside; nothing when none is held.
  void DeletePassword(const std::string& value);
  void DeleteAllPasswords();
  bool CheckForPassword(const std::string& value) const { return GetDataPassword(value) != nullptr; }
  TDataPassword* GetDataPassword(const std::string& value) const;
  // The first password whose key turns the encrypted digest into its own digest, else null.
  TDataPassword* FindPasswordByDigest(const TMD5Digest& encryptedDigest) const;
  int32_t PasswordCount() const { return static_cast<int32_t>(FPasswordList.size()); }
  // Drops the server's in-memory tables made for this computer (request 41; nothing on a local session
  // or before server 4.20).
  void RemoveAllRemoteMemoryTables();

  // ---- Directories ----
  // The directory for a database: an open one on the same folder (and, with CompareNames, of the same
  // name) gets its use count raised; else a new one joins the handle table with use count 1. Without
  // a path the folder is the current directory, except for "Memory", whose path stays empty.
  // Raises what creating the directory raises and the handle table's error beyond 512 directories. On
  // a remote session the server opens the database by name (the path is not used) and the directory
  // takes the server's ID and read-only flag; an open one of the same name is shared.
  TDataDirectory* OpenDataDirectory(const std::string& dataDirectoryName,
                                    const std::string& dataDirectoryPath,
                                    const TOpenDirectoryOptions& options = {});
  // Lowers the use count; at 0 (unless the directory is resetting) removes, resets and frees it.
  void CloseDataDirectory(TDataDirectory* existingDataDirectory, bool noRemoteCall = false);
  void ResetDataDirectories(bool resetCursors);
  THandleObjects& DataDirectories() { return FDataDirectories; }
  bool HasOpenDirectories() const { return FDataDirectories.NumObjects() > 0; }

  // ---- Callbacks ----
  void SetPasswordCallback(TClientData* clientData, pPasswordCallback callback);
  void SetGetPathCallback(TClientData* clientData, pGetPathCallback callback);
  void SetGetRightsCallback(TClientData* clientData, pGetRightsCallback callback);
  void SetCheckRightsCallback(TClientData* clientData, pCheckRightsCallback callback);
  void SetProcedureProgressCallback(TClientData* clientData, pProcedureProgressCallback callback);
  void SavePasswordCallbackData();
  void RestorePasswordCallbackData();
  // Gives every installed callback newClientData (the kept password callback instead of the current
  // one while InsideEngine is set).
  void CheckCallbacks(TClientData* newClientData);
  // False without a password callback.
  bool AskForPassword();
  // Nothing happens without the callback.
  void DoGetPath(const std::string& dataDirectoryName, std::string& path);
  void DoGetRights(const std::string& dataDirectoryName, int32_t& rights);
  void DoCheckRights(TDataDirectory& dataDirectory, int32_t rightToCheck);
  void DoProcedureProgress(const std::string& status, uint16_t percentDone, bool& abort);

  // ---- Server procedures (remote_procedure.cpp) ----
  // On the server: runs the host's procedure of that name through the engine's server-procedure hook;
  // `out` is emptied first and stays empty without a hook. The hook's exceptions pass on.
  void ServerProcedure(const std::string& procedureName, const TParameterBlock& in, TParameterBlock& out);
  // On a remote session: calls the server's procedure with the in-parameters (definitions pointing into
  // the record buffer) and gives back its out-parameters (none on a local session, which sends nothing).
  // Progress reports reach DoProcedureProgress.
  // Never sent again after a lost reply (11276): a procedure may change data.
  TParameterBlock CallRemoteProcedure(const std::string& procedureName,
                                      const std::vector<const TFieldDefinition*>& inDefinitions,
                                      const uint8_t* inRecordBuffer, size_t inRecordSize);

private:
  TDataDirectory* OpenRemoteDirectory(const std::string& name, const TOpenDirectoryOptions& options);
  TDataDirectory* FindRemoteDirectory(const std::string& name) const;
  TDataDirectory* FindLocalDirectory(const std::string& path, const std::string& name,
                                     bool compareNames) const;

  std::string FPrivateDirectory;
  uint16_t FProgress = 20;
  bool FForceBufferFlush = false;
  bool FStrictChangeDetection = false;
  std::vector<TKeptReadLock*> FKeptReadLocks;
  uint8_t FLockRetries = 15;
  uint16_t FLockWait = 100;
  uint8_t FLockProtocol = 0;
  bool FIsRemote = false;
  bool FIsEncrypted = false;
  TSecretText FEncryptPassword;
  std::unique_ptr<TRemoteClient> FRemote;
  bool FInsideEngine = false;

  std::vector<std::unique_ptr<TDataPassword>> FPasswordList;
  std::vector<std::unique_ptr<TDataPassword>> FPasswordStack;
  THandleObjects FDataDirectories{kMaxSessionDataDirectories, false};

  TSessionCallback<pPasswordCallback> FPasswordCallback, FSavedPasswordCallback;
  TSessionCallback<pGetPathCallback> FGetPathCallback;
  TSessionCallback<pGetRightsCallback> FGetRightsCallback;
  TSessionCallback<pCheckRightsCallback> FCheckRightsCallback;
  TSessionCallback<pProcedureProgressCallback> FProcedureProgressCallback;
  std::unique_ptr<TClientData> FCallbackSessionObject;
};

} // namespace qorvan
