#pragma once

// Server sessions: what a client works in on the server. A session outlives its connection: a session
// whose user has logged in stays in the server's session table without a connection ("dead") until the
// client reconnects to it, logs out, or the sweep drops it.
//
// TBaseSession is used by one thread at a time, the one holding its entry lock in the session table;
// the attached connection is the exception: Connection() and CancelProgress may be called by any thread
// (they take the session's small connection lock).

#include "engine/core/server_event_hooks.h"
#include "engine/runtime/date_time.h"
#include "engine/runtime/handle_objects.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qorvan {

class TDataServer;
class TDataSession;
class TDataDirectory;
class TBaseThread;
class TDataCursor;
class TQueryStatement;

class TBaseSession : public THandleObject {
public:
  TBaseSession(TDataServer& owner, bool isAdmin);
  ~TBaseSession() override;

  bool IsAdmin() const { return FIsAdmin; }
  TDataServer& Server() const { return FServer; }
  bool Connected() const;
  std::shared_ptr<TBaseThread> Connection() const;
  TDateTime Created() const { return FCreated; }
  TDateTime LastConnected() const { return FLastConnected; }

  std::string UserName;
  std::string UserAddress;
  std::string LastAddress;
  // A fresh random GUID text; a reconnect must present it.
  const std::string& UserUniqueID() const { return FUserUniqueID; }
  std::string UserProcess;
  int32_t UserThread = 0;
  bool IsEncrypted = false;
  // True once a user logged in over an enciphered connection: a reconnect must then be enciphered too.
  bool LoginEnciphered = false;
  bool ReleaseLockOnFree = false;
  // Follows UserName being set by a login and cleared by a logout; other threads read it to count the
  // logged-in sessions without the session's lock.
  bool LoggedIn() const { return FLoggedIn.load(); }
  void SetLoggedIn(bool loggedIn) { FLoggedIn.store(loggedIn); }

  // Attaches a connection: its address, process, thread value and cipher flag become the session's.
  virtual void Connect(const std::shared_ptr<TBaseThread>& connection);
  // Without a user: tells the host of a logout and detaches; with a user and a connection: tells the
  // host of the lost connection and detaches; with a user and no connection: nothing.
  virtual void Disconnect();
  // Closes the attached connection's socket, so the request it serves ends at its next socket step.
  void CancelProgress() const;

  virtual void DisplayConnect() {}
  virtual void DisplayReconnect() {}
  virtual void DisplayLogin() {}
  virtual void DisplayLogout() {}
  virtual void DisplayDisconnect() {}

  // Forgets the attached connection without telling the host, closing it unless `closeConnection` is
  // false (a connection that detaches its own session closes itself after its reply).
  void Detach(bool closeConnection = true);

protected:
  // Called once a connection has been detached.
  virtual void ConnectionDetached() {}

private:
  TDataServer& FServer;
  bool FIsAdmin;
  TDateTime FCreated;
  TDateTime FLastConnected;
  std::string FUserUniqueID;
  std::atomic<bool> FLoggedIn{false};
  mutable std::mutex FConnectionLock;
  std::shared_ptr<TBaseThread> FConnection;
};

class TAdminSession final : public TBaseSession {
public:
  explicit TAdminSession(TDataServer& owner) : TBaseSession(owner, true) {}
};

class TServerSession final : public TBaseSession {
public:
  explicit TServerSession(TDataServer& owner);
  ~TServerSession() override;

  TDataSession& DataSession() { return *FDataSession; }
  // The engine session's callbacks: those that ask the client (a table password, a server procedure's
  // progress), with `connection` as their client data, and those that answer from the configuration
  // (a database's folder, the user's rights on it, the check of one right).
  void InstallCallbacks(TBaseThread* connection);
  // The folder of a database the user may open ("Memory", in any case, is the client process's own
  // in-memory database, see MemoryFolder); else 11294 naming the database.
  void GetPath(const std::string& databaseName, std::string& path) const;
  // The in-memory folder of a client process: its text after the peer's address, so a client on
  // another computer never shares it. Processes texts with \ / * or ? have none (11294).
  std::string MemoryFolder(const std::string& processText) const;
  // The session's open database with that handle, or null.
  TDataDirectory* FindDataDirectory(int32_t handle);
  // Every right on "Memory"; else the user's rights on the database.
  int32_t GetRights(const std::string& databaseName) const;
  // Right 0 (read) to 10 (restore) must be held on the directory, else 11288 naming user and database;
  // other numbers check nothing.
  void CheckRight(const TDataDirectory& directory, int32_t rightToCheck) const;
  // Cursors the client addresses by handle: the lowest free of 1 ... 4,096, written into the cursor.
  // The table does not own them (their database does). A full table raises "Handle objects container
  // capacity (4096) exceeded".
  // A statement's result cursor is registered with the statement's database as `owner`, so that it
  // goes with that database's cursors.
  int32_t AddDataCursor(TDataCursor& cursor, const TDataDirectory* owner = nullptr);
  void RemoveDataCursor(TDataCursor& cursor);
  TDataCursor* FindDataCursor(int32_t handle) const;
  // True for a cursor registered as a statement's result: only its statement closes and frees it.
  bool IsStatementCursor(const TDataCursor& cursor) const;
  // The database a cursor of this session belongs to for its client: a statement result's statement
  // database, else the cursor's own (also for a cursor this session does not hold).
  const TDataDirectory& CursorDatabase(const TDataCursor& cursor) const;
  // Forgets every cursor made on `directory` (a database that has just been closed for good; the
  // pointer is only compared).
  void RemoveDataCursors(const TDataDirectory* directory);
  // Statements the client addresses by handle (1 ... 2,048), kept like the cursors: their database owns
  // them. A full table raises "Handle objects container capacity (2048) exceeded".
  int32_t AddQueryStatement(TQueryStatement& statement, const TDataDirectory& directory);
  // Also frees the handle of the statement's result cursor.
  void RemoveQueryStatement(const TQueryStatement& statement);
  TQueryStatement* FindQueryStatement(int32_t handle) const;
  // The handle of a registered statement's result cursor is the statement's from the first time it has
  // an open result (`current`) until the statement is removed. A prepare or an execution that makes
  // the result cursor anew puts the new one under it, so the client keeps the handle it was given;
  // while the statement has no open result the handle names no cursor (requests on it are invalid)
  // and goes to no other cursor. Returns the handle, 0 while there is none.
  int32_t SetStatementResult(const TQueryStatement& statement, TDataCursor* current);
  void RemoveQueryStatements(const TDataDirectory* directory);
  void Connect(const std::shared_ptr<TBaseThread>& connection) override;
  void Disconnect() override;
  void DisplayConnect() override;
  void DisplayReconnect() override;
  void DisplayLogin() override;
  void DisplayLogout() override;
  void DisplayDisconnect() override;

protected:
  // A dead session has no one to ask: its callbacks lose their connection until a reconnect.
  void ConnectionDetached() override;

private:
  TDataSession* FDataSession;
  TServerUserData FUserData;
  struct TCursorEntry {
    TDataCursor* Cursor = nullptr;
    const TDataDirectory* Directory = nullptr;
    bool StatementResult = false;
  };
  std::vector<TCursorEntry> FDataCursors;
  struct TStatementEntry {
    TQueryStatement* Statement = nullptr;
    const TDataDirectory* Directory = nullptr;
    int32_t ResultHandle = 0;
  };
  std::vector<TStatementEntry> FQueryStatements;
};

} // namespace qorvan
