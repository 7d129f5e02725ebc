/*
 * Ties a client's connection to an engine data session and hands out the numbers by which the
 * client addresses cursors and statements. The base class swaps the shared connection pointer
 * under a small lock and tells the host of changes through virtual hooks; the server session adds
 * engine callbacks, path and rights lookups and two handle tables. A table slot's index plus one
 * is its handle, so slots are blanked and reused but not erased, which would renumber the rest. A
 * statement entry remembers the cursor slot of its result, so blanking a cursor slot can leave a
 * statement holding its number.
 */
#include "engine/server/server_session.h"

#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/os/os_system.h"
#include "engine/server/data_server.h"
#include "engine/server/server_connection.h"
#include "engine/server/server_requests.h"
#include "engine/tables/data_cursor.h"

#include "engine/os/error_codes.h"
#include "engine/runtime/engine_error.h"

#include <filesystem>
#include <stdexcept>
#include <strings.h>

namespace qorvan {

// FLastConnected copies FCreated, which relies on the header declaring FCreated first, since
// members are initialised in declaration order.
TBaseSession::TBaseSession(TDataServer& owner, bool isAdmin)
    : FServer(owner), FIsAdmin(isAdmin), FCreated(owner.Now()), FLastConnected(FCreated),
      FUserUniqueID(NewGUIDStr()) {
}

TBaseSession::~TBaseSession() = default;

bool TBaseSession::Connected() const {
  std::lock_guard guard(FConnectionLock);
  return FConnection != nullptr;
}

// Returns a shared copy, so the caller's connection object stays alive even if another thread
// detaches it once the lock is released.
std::shared_ptr<TBaseThread> TBaseSession::Connection() const {
  std::lock_guard guard(FConnectionLock);
  return FConnection;
}

void TBaseSession::Connect(const std::shared_ptr<TBaseThread>& connection) {
  connection->SetSessionHandle(GetHandle());
  {
    // The lock covers the pointer alone; the plain fields filled in below rely on the session's
    // entry lock.
    std::lock_guard guard(FConnectionLock);
    FConnection = connection;
  }
  UserAddress = connection->ClientAddress();
  // This copy outlives Detach, which clears UserAddress; MemoryFolder and DisplayDisconnect read
  // it.
  LastAddress = UserAddress;
  UserProcess = connection->ClientProcess();
  UserThread = connection->ClientThread();
  IsEncrypted = connection->ClientEncrypted();
  FLastConnected = FServer.Now();
}

void TBaseSession::Detach(bool closeConnection) {
  std::shared_ptr<TBaseThread> connection;
  {
    // The pointer is moved out under the lock and used after it, so closing the connection never
    // holds up a thread calling Connection().
    std::lock_guard guard(FConnectionLock);
    connection = std::move(FConnection);
    FConnection.reset();
  }
  if (connection) {
    if (closeConnection)
      connection->CloseConnection();
    // A connection that already carries another session's handle keeps it; only a handle that
    // still names this session is zeroed.
    if (connection->SessionHandle() == GetHandle())
      connection->SetSessionHandle(0);
  }
  // From here on the time marks when the session was detached, not when its client arrived.
  FLastConnected = FServer.Now();
  UserAddress.clear();
  IsEncrypted = false;
  ConnectionDetached();
}

void TBaseSession::Disconnect() {
  bool connected = Connected();
  if (UserName.empty()) {
    DisplayLogout();
    if (connected)
      Detach();
  } else if (connected) {
    DisplayDisconnect();
    Detach();
  }
}

void TBaseSession::CancelProgress() const {
  // The session stays attached: Connected() still answers true until Detach runs.
  if (auto connection = Connection())
    connection->CloseConnection();
}

// ---- Main-listener sessions ----

TServerSession::TServerSession(TDataServer& owner) : TBaseSession(owner, false) {
  // The data requests are served from the first session on.
  RegisterDataRequestHandlers();
  FDataSession = &DataEngine().StartDataSession();
  std::error_code error;
  // A relative folder is resolved against the working directory of this moment, so a later change
  // of that directory does not move it.
  std::string folder = owner.Configuration().GetServer().TemporaryDirectory;
  FDataSession->SetPrivateDirectory(std::filesystem::absolute(folder, error).string());
}

TServerSession::~TServerSession() {
  DataEngine().CloseDataSession(FDataSession);
}

// Connect does not call this, so the callbacks need a call of their own for a connection. Those
// given a null client capture `this` and so depend on this object, whose destructor closes the
// data session.
void TServerSession::InstallCallbacks(TBaseThread* connection) {
  // The configuration's answers belong to this session whatever connection it has.
  FDataSession->SetGetPathCallback(
      nullptr, [this](TClientData*, const std::string& name, std::string& path) { GetPath(name, path); });
  FDataSession->SetGetRightsCallback(
      nullptr, [this](TClientData*, const std::string& name, int32_t& rights) { rights = GetRights(name); });
  FDataSession->SetCheckRightsCallback(nullptr, [this](TClientData*, TDataDirectory& directory,
                                                       int32_t right) { CheckRight(directory, right); });
  // Without a connection the cast gives null and the answer is false, as if the client had no
  // password to offer.
  FDataSession->SetPasswordCallback(connection, [](TClientData* clientData) {
    auto* asking = dynamic_cast<TBaseThread*>(clientData);
    return asking && asking->AskClientForPassword();
  });
  // With nobody left to report to, the procedure is told to abort.
  FDataSession->SetProcedureProgressCallback(
      connection, [](TClientData* clientData, const std::string& status, uint16_t percentDone, bool& abort) {
        if (auto* asking = dynamic_cast<TBaseThread*>(clientData))
          asking->ReportProcedureProgress(status, percentDone, abort);
        else
          abort = true;
      });
}

void TServerSession::GetPath(const std::string& databaseName, std::string& path) const {
  if (strcasecmp(databaseName.c_str(), kMemoryDataDirectoryName) == 0) {
    // A process text that could act as a folder or a mask would reach other clients' tables.
    if (UserProcess.empty() || UserProcess.find_first_of("\\/*?") != std::string::npos) {
      TErrorContext context;
      context.DatabaseName = databaseName;
      RaiseError(QORVAN_REMOTENODB, context);
    }
    path = MemoryFolder(UserProcess);
    return;
  }
  if (!Server().Configuration().CheckForDatabase(UserName, databaseName, path)) {
    TErrorContext context;
    context.DatabaseName = databaseName;
    RaiseError(QORVAN_REMOTENODB, context);
  }
}

std::string TServerSession::MemoryFolder(const std::string& processText) const {
  // For example, address "A" and process text "app" give "A#app". The text is checked in GetPath,
  // not here.
  return LastAddress + "#" + processText;
}

TDataDirectory* TServerSession::FindDataDirectory(int32_t handle) {
  // The cast is unchecked and relies on this container holding only TDataDirectory objects.
  return static_cast<TDataDirectory*>(FDataSession->DataDirectories().FindObject(handle));
}

int32_t TServerSession::GetRights(const std::string& databaseName) const {
  // The same case-blind test as in GetPath, so a memory database never reaches the configuration's
  // rights.
  if (strcasecmp(databaseName.c_str(), kMemoryDataDirectoryName) == 0)
    return TConfiguration::GetAdminRights();
  return Server().Configuration().GetDatabaseRights(UserName, databaseName);
}

void TServerSession::CheckRight(const TDataDirectory& directory, int32_t rightToCheck) const {
  // Each right is one bit: ServerRights 5 (binary 101) grants 0 and 2, while right 1 gives (5 >>
  // 1) & 1 = 0 and raises. The range test comes first and keeps the shift count within 0 to 10.
  if (rightToCheck < 0 || rightToCheck > 10 || (directory.ServerRights >> rightToCheck) & 1)
    return;
  TErrorContext context;
  context.UserName = UserName;
  context.DatabaseName = directory.Name();
  RaiseError(QORVAN_REMOTENOTAUTH, context);
}

namespace server_session {
constexpr size_t kMaxDataCursors = 4096;
} // namespace server_session

int32_t TServerSession::AddDataCursor(TDataCursor& cursor, const TDataDirectory* owner) {
  // With slots 0 and 2 taken and slot 1 blank, the scan stops at 1 and the handle is 2. Handle 0
  // is left to mean none.
  size_t index = 0;
  // A statement's result handle stays its own while the statement has no result open.
  while (index < FDataCursors.size() &&
         (FDataCursors[index].Cursor != nullptr || FDataCursors[index].StatementResult))
    ++index;
  if (index >= server_session::kMaxDataCursors)
    throw std::runtime_error("Handle objects container capacity (" +
                             std::to_string(server_session::kMaxDataCursors) + ") exceeded");
  if (index == FDataCursors.size())
    FDataCursors.emplace_back();
  // Passing an owner does two things: it files the cursor under that database and flags the slot
  // as a statement result.
  FDataCursors[index] = {&cursor, owner != nullptr ? owner : &cursor.DataDirectory(), owner != nullptr};
  const auto handle = static_cast<int32_t>(index + 1);
  cursor.SetHandle(handle);
  return handle;
}

// Writes to the cursor, so it must still exist; RemoveDataCursors, by contrast, leaves the cursors
// themselves untouched.
void TServerSession::RemoveDataCursor(TDataCursor& cursor) {
  for (TCursorEntry& entry : FDataCursors)
    if (entry.Cursor == &cursor)
      entry = {};
  cursor.SetHandle(0);
}

bool TServerSession::IsStatementCursor(const TDataCursor& cursor) const {
  for (const TCursorEntry& entry : FDataCursors)
    if (entry.Cursor == &cursor)
      return entry.StatementResult;
  return false;
}

const TDataDirectory& TServerSession::CursorDatabase(const TDataCursor& cursor) const {
  for (const TCursorEntry& entry : FDataCursors)
    if (entry.Cursor == &cursor && entry.Directory != nullptr)
      return *entry.Directory;
  return cursor.DataDirectory();
}

TDataCursor* TServerSession::FindDataCursor(int32_t handle) const {
  // Testing for values below 1 first keeps a negative handle from turning into a huge index.
  if (handle < 1 || static_cast<size_t>(handle) > FDataCursors.size())
    return nullptr;
  return FDataCursors[handle - 1].Cursor;
}

// Also drops slots reserved for statement results of this database, even empty ones. Their
// statements keep the old number, which SetStatementResult and RemoveQueryStatement therefore
// check before using.
void TServerSession::RemoveDataCursors(const TDataDirectory* directory) {
  for (TCursorEntry& entry : FDataCursors)
    if (entry.Directory == directory)
      entry = {};
}

namespace server_session {
constexpr size_t kMaxQueryStatements = 2048;
} // namespace server_session

int32_t TServerSession::AddQueryStatement(TQueryStatement& statement, const TDataDirectory& directory) {
  size_t index = 0;
  while (index < FQueryStatements.size() && FQueryStatements[index].Statement != nullptr)
    ++index;
  if (index >= server_session::kMaxQueryStatements)
    throw std::runtime_error("Handle objects container capacity (" +
                             std::to_string(server_session::kMaxQueryStatements) + ") exceeded");
  if (index == FQueryStatements.size())
    FQueryStatements.emplace_back();
  // ResultHandle starts at 0, so a reused slot does not inherit an earlier statement's result.
  FQueryStatements[index] = {&statement, &directory};
  return static_cast<int32_t>(index + 1);
}

void TServerSession::RemoveQueryStatement(const TQueryStatement& statement) {
  for (TStatementEntry& entry : FQueryStatements) {
    if (entry.Statement != &statement)
      continue;
    // The remembered slot may have been blanked and given to another cursor since, so it is freed
    // only if it is still flagged as a result of the same database.
    const int32_t handle = entry.ResultHandle;
    if (handle >= 1 && static_cast<size_t>(handle) <= FDataCursors.size() &&
        FDataCursors[handle - 1].StatementResult && FDataCursors[handle - 1].Directory == entry.Directory)
      FDataCursors[handle - 1] = {};
    entry = {};
  }
}

// If the first open result gets handle 2, a later call with null empties slot 2 but still returns
// 2, and AddDataCursor passes over it. The next open result goes back under 2.
int32_t TServerSession::SetStatementResult(const TQueryStatement& statement, TDataCursor* current) {
  for (TStatementEntry& entry : FQueryStatements) {
    if (entry.Statement != &statement)
      continue;
    // A closed cursor counts as no result.
    if (current != nullptr && !current->IsOpen())
      current = nullptr;
    // AddDataCursor below may grow the cursor table, but `entry` lies in the statement table and
    // stays valid.
    const int32_t handle = entry.ResultHandle;
    if (handle < 1 || static_cast<size_t>(handle) > FDataCursors.size() ||
        !FDataCursors[handle - 1].StatementResult) {
      // None yet, or its database's cursors were dropped with the database.
      entry.ResultHandle = current != nullptr ? AddDataCursor(*current, entry.Directory) : 0;
      return entry.ResultHandle;
    }
    FDataCursors[handle - 1].Cursor = current;
    if (current != nullptr)
      current->SetHandle(handle);
    return handle;
  }
  return 0;
}

TQueryStatement* TServerSession::FindQueryStatement(int32_t handle) const {
  if (handle < 1 || static_cast<size_t>(handle) > FQueryStatements.size())
    return nullptr;
  return FQueryStatements[handle - 1].Statement;
}

// Cursor slots are not touched here; RemoveDataCursors clears those of the same database.
void TServerSession::RemoveQueryStatements(const TDataDirectory* directory) {
  for (TStatementEntry& entry : FQueryStatements)
    if (entry.Directory == directory)
      entry = {};
}

void TServerSession::ConnectionDetached() {
  FDataSession->CheckCallbacks(nullptr);
}

void TServerSession::Connect(const std::shared_ptr<TBaseThread>& connection) {
  // The base call comes first because it fills in UserAddress.
  TBaseSession::Connect(connection);
  FDataSession->Address = UserAddress;
}

void TServerSession::Disconnect() {
  TBaseSession::Disconnect();
  // Detaching has emptied UserAddress by now, so the engine session's address is emptied with it.
  FDataSession->Address = UserAddress;
}

void TServerSession::DisplayConnect() {
  // The value returned here is what the later hooks pass back to the host, so this has to run
  // before them.
  FUserData = DataEngine().ServerHooks().ServerConnect(IsEncrypted, UserAddress);
}
void TServerSession::DisplayReconnect() {
  DataEngine().ServerHooks().ServerReconnect(IsEncrypted, UserAddress, FUserData);
}
void TServerSession::DisplayLogin() {
  DataEngine().ServerHooks().ServerLogin(UserName, FUserData);
}
void TServerSession::DisplayLogout() {
  DataEngine().ServerHooks().ServerLogout(FUserData);
}
void TServerSession::DisplayDisconnect() {
  DataEngine().ServerHooks().ServerDisconnect(FUserData, LastAddress);
}

} // namespace qorvan
