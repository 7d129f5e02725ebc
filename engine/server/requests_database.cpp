// Databases, table passwords, transactions and facts about the server, for a logged-in session.

#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/core/remote_frame.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/date_time.h"
#include "engine/runtime/engine_error.h"
#include "engine/runtime/path_names.h"
#include "engine/runtime/pattern_match.h"
#include "engine/runtime/secret_text.h"
#include "engine/runtime/table_name.h"
#include "engine/server/data_server.h"
#include "engine/server/server_configuration.h"
#include "engine/server/server_connection.h"
#include "engine/server/server_requests.h"
#include "engine/server/server_session.h"

#include <strings.h>

namespace qorvan::data_requests {

namespace requests_database {

// Gives a logged-in session its databases and answers questions about the server. OpenDatabase
// resolves a name, opens the directory in the session's TDataSession, stores the user's rights on
// it and returns a handle; later requests turn that handle back into the directory.
// ServerClientOpen on the directory links opening and closing: it records that the client already
// holds its one use. Transaction requests act on the directory first and are logged after that, so
// a failed one raises before the entry is written. Some request layouts depend on the client's
// version.
constexpr int64_t kVersionTransactionTables = 40600; // 4.06: 110 carries a table list
// Versions compare as one number, major times 10000 plus minor times 100: 4.17 gives 40000 + 1700
// = 41700. A client below that sends no such flag, so none may be read.
constexpr int64_t kVersionKeepTablesOpen = 41700;    // 4.17: 60 carries KeepSharedTablesOpen
// A transaction names at most as many tables as a database can have open.
constexpr int32_t kMaxTransactionTables = 4096;

void LogTransaction(TServerThread& connection, TServerSession& session, uint16_t code, const char* text) {
  // The code is the number of the request that caused the entry: 110, 120 or 130.
  session.Server().LogEvent(lcInformation, leNone, text, connection.ClientVersion(),
                            connection.ClientAddress(), connection.ClientEncrypted(), session.UserName, code,
                            connection.ThreadID(), session.GetHandle());
}

void PackNames(TServerThread& connection, const std::vector<std::string>& names) {
  // Begins the reply itself, so callers must not have begun one. An empty list is sent as the
  // count 0 alone.
  connection.BeginReply(0);
  connection.Reply().PackInt32(static_cast<int32_t>(names.size()));
  for (const std::string& name : names)
    connection.Reply().PackString(name);
}

[[noreturn]] void RaiseNoDatabase(const std::string& name) {
  TErrorContext context;
  context.DatabaseName = name;
  RaiseError(QORVAN_REMOTENODB, context);
}

void OpenDatabase(TServerThread& connection, TServerSession& session) {
  TFrameReader& request = connection.Request();
  const std::string name = request.String();
  // Read only when the client's version sends it; an older client gets false. The condition has to
  // match the request layout, or the read would go past the client's data.
  const bool keepTablesOpen = connection.ClientVersion() >= kVersionKeepTablesOpen ? request.Bool() : false;
  // A remote session names databases, never folders.
  if (name.empty() || IsPathName(name) || name.find('\0') != std::string::npos)
    RaiseNoDatabase(name);
  std::string path;
  session.GetPath(name, path);
  const bool memory = strcasecmp(name.c_str(), kMemoryDataDirectoryName) == 0;
  TOpenDirectoryOptions options;
  options.KeepSharedTablesOpen = keepTablesOpen;
  options.CompareNames = !memory;
  TDataSession& data = session.DataSession();
  TDataDirectory* directory = data.OpenDataDirectory(name, path, options);
  // The client raises only its own twin's use count on a repeated open and closes once: the server
  // keeps one use for it, or the database would stay open until the session ends.
  const bool repeated = directory->ServerClientOpen;
  // The pointer stays usable after this close, because the earlier open still holds a use: the
  // count goes from 1 to 2 with the open above and back to 1 here.
  if (repeated)
    data.CloseDataDirectory(directory);
  try {
    // Taken anew on every open, a repeated one included, so changed rights take effect then. Write
    // checks on BLOBs read this field later.
    directory->ServerRights = session.GetRights(name);
    connection.BeginReply(0);
    connection.Reply().PackInt32(directory->GetHandle());
    connection.Reply().PackBool(directory->ReadOnly());
    // Set last, after everything in this block that can throw, so the flag is true only once the
    // client's reply is complete.
    directory->ServerClientOpen = true;
  } catch (...) {
    // A first open that fails here is undone, since the client never learns the handle. On a
    // repeated open the extra use is already gone, and another close would take away the one the
    // client still holds.
    if (!repeated)
      data.CloseDataDirectory(directory);
    throw;
  }
}

void CloseDatabase(TServerThread& connection, TServerSession& session) {
  const int32_t handle = connection.Request().Int32();
  TDataDirectory& directory = TServerThread::GetDataDirectory(session, handle);
  // Cleared before the close, because the directory may no longer exist afterwards. If it stays
  // open for another use, the client's next open counts as a first one again.
  directory.ServerClientOpen = false;
  session.DataSession().CloseDataDirectory(&directory);
  // A database closed for good took its cursors with it: their handles go too.
  if (session.FindDataDirectory(handle) != &directory) {
    // Reached only when the handle no longer leads to this directory. While it still does, the
    // database remains open and its cursors and statements keep their handles.
    session.RemoveDataCursors(&directory);
    session.RemoveQueryStatements(&directory);
  }
  connection.BeginReply(0);
}

void StartTransaction(TServerThread& connection, TServerSession& session) {
  TFrameReader& request = connection.Request();
  TDataDirectory& directory = TServerThread::GetDataDirectory(session, request.Int32());
  // A client below 4.06 sends only the handle, so looking for a table count would read past its
  // request. Its transaction covers the database without a table list.
  if (connection.ClientVersion() < kVersionTransactionTables) {
    directory.StartTransaction();
    connection.BeginReply(0);
    return;
  }
  // A count of zero is valid and gives an empty list, which the log reports as an unrestricted
  // transaction.
  const int32_t count = NextCount(request, kMaxTransactionTables);
  const std::vector<std::string> tables = NextTableNames(request, count);
  directory.StartTransaction(tables);
  LogTransaction(connection, session, 110,
                 count > 0 ? "Restricted transaction started" : "Transaction started");
  connection.BeginReply(0);
}

void CommitTransaction(TServerThread& connection, TServerSession& session) {
  TFrameReader& request = connection.Request();
  TDataDirectory& directory = TServerThread::GetDataDirectory(session, request.Int32());
  // The value is dropped but must still be read: with the flags 0 and 1 in the request, skipping
  // this line would make forceFlush take the 0.
  request.Bool(); // ReleaseLocks: the server always releases them
  const bool forceFlush = request.Bool();
  directory.CommitTransaction(forceFlush, true);
  LogTransaction(connection, session, 120, "Transaction committed");
  connection.BeginReply(0);
}

void RollbackTransaction(TServerThread& connection, TServerSession& session) {
  TDataDirectory& directory = TServerThread::GetDataDirectory(session, connection.Request().Int32());
  directory.RollbackTransaction();
  LogTransaction(connection, session, 130, "Transaction rolled back");
  connection.BeginReply(0);
}

// Request 41: the in-memory tables of the session's own client processes whose text starts with the
// computer name (never another address's, never a mask).
void DeleteMemoryTables(TServerThread& connection, TServerSession& session) {
  const std::string computer = connection.Request().String();
  // The empty name needs its own test, because strncasecmp over zero characters reports a match.
  // Otherwise the name must begin the session's UserProcess in any letter case: for "DESK7:12",
  // "desk7" passes and "DESK8" does not.
  if (computer.empty() || computer.find_first_of("\\/*?") != std::string::npos ||
      strncasecmp(session.UserProcess.c_str(), computer.c_str(), computer.size()) != 0)
    RaiseInvalidRequest();
  const TDataEngine& engine = DataEngine();
  // The first star covers whatever follows the computer name in the folder, and the one added in
  // the loop covers the file name. If MemoryFolder gives M, the mask is M*\* followed by the
  // extension.
  const std::string folder = AddTrailingBackslash(session.MemoryFolder(computer) + "*");
  std::vector<std::string> deleted;
  // Data, index and BLOB files, each in the normal, temporary, upgrade and backup form, make
  // twelve masks. The list holds pointers so the strings are not copied. The names gathered in
  // deleted are not sent to the client.
  for (const std::string* extension :
       {&engine.DataExtension, &engine.DataTempExtension, &engine.DataUpgradeExtension,
        &engine.DataBackupExtension, &engine.IndexExtension, &engine.IndexTempExtension,
        &engine.IndexUpgradeExtension, &engine.IndexBackupExtension, &engine.BlobExtension,
        &engine.BlobTempExtension, &engine.BlobUpgradeExtension, &engine.BlobBackupExtension})
    session.Server().DeleteMemoryFiles(folder + "*" + *extension, deleted);
  connection.BeginReply(0);
}

// Request 990: the user's own rights on a database.
void GetDatabaseUser(TServerThread& connection, TServerSession& session) {
  TFrameReader& request = connection.Request();
  const std::string database = request.String();
  const std::string user = request.String();
  const TConfiguration& configuration = session.Server().Configuration();
  TErrorContext context;
  context.DatabaseName = database;
  context.UserName = user;
  // Only the session's own user may be asked about, compared without regard to case. This comes
  // before the database lookup, so another user's name gives the same error whether or not the
  // database exists.
  if (strcasecmp(user.c_str(), session.UserName.c_str()) != 0)
    RaiseError(QORVAN_REMOTENODBUSER, context);
  std::string description, path;
  if (!configuration.GetDatabase(database, description, path))
    RaiseNoDatabase(database);
  std::vector<std::string> patterns;
  configuration.GetDatabaseUserList(database, patterns);
  bool listed = false;
  // The user counts as listed when one pattern is a bare star or matches the name as a wildcard
  // mask; once that is so, the remaining patterns are not tested. An empty list leaves the user
  // unlisted.
  for (const std::string& pattern : patterns)
    listed = listed || pattern == "*" || MatchWildcardMask(user, pattern, false, false);
  if (!listed)
    RaiseError(QORVAN_REMOTENODBUSER, context);
  connection.BeginReply(0);
  connection.Reply().PackInt32(configuration.GetDatabaseRights(user, database));
}

} // namespace requests_database

void RegisterDatabaseRequests() {
  using namespace requests_database;
  RegisterMainRequestHandler(41, DeleteMemoryTables);
  RegisterMainRequestHandler(990, GetDatabaseUser);
  RegisterMainRequestHandler(50, [](TServerThread& connection, TServerSession& session) {
    TDataDirectory& directory = TServerThread::GetDataDirectory(session, connection.Request().Int32());
    std::vector<std::string> names;
    directory.ListTableNames(names);
    // The names are collected before PackNames begins the reply, so an error while listing leaves
    // no partial one.
    PackNames(connection, names);
  });
  RegisterMainRequestHandler(60, OpenDatabase);
  RegisterMainRequestHandler(70, CloseDatabase);
  RegisterMainRequestHandler(80, [](TServerThread& connection, TServerSession& session) {
    // Passwords go to the session's TDataSession and not to one database, so this request and the
    // two after it carry no database handle.
    session.DataSession().AddPassword(connection.Request().String());
    connection.BeginReply(0);
  });
  RegisterMainRequestHandler(90, [](TServerThread& connection, TServerSession& session) {
    session.DataSession().DeletePassword(connection.Request().String());
    connection.BeginReply(0);
  });
  RegisterMainRequestHandler(100, [](TServerThread& connection, TServerSession& session) {
    session.DataSession().DeleteAllPasswords();
    connection.BeginReply(0);
  });
  RegisterMainRequestHandler(110, StartTransaction);
  RegisterMainRequestHandler(120, CommitTransaction);
  RegisterMainRequestHandler(130, RollbackTransaction);
  RegisterMainRequestHandler(450, [](TServerThread& connection, TServerSession& session) {
    TFrameReader& request = connection.Request();
    TDataDirectory& directory = TServerThread::GetDataDirectory(session, request.Int32());
    const std::string table = request.String();
    // A name that is no plain table name names no table of the database.
    const bool exists =
        IsPlainTableName(table) &&
        directory.DataTableExists(MakeTableName(table, DataEngine().DataExtension), false, false);
    connection.BeginReply(0);
    connection.Reply().PackBool(exists);
  });
  RegisterMainRequestHandler(900, [](TServerThread& connection, TServerSession& session) {
    // The session's own user name is passed in, not one from the request, so a client cannot ask
    // for another user's list.
    PackNames(connection, session.Server().Configuration().GetDatabaseList(session.UserName, true));
  });
  RegisterMainRequestHandler(901, [](TServerThread& connection, TServerSession& session) {
    PackNames(connection, session.Server().Configuration().GetProcedureList(session.UserName, true));
  });
  RegisterMainRequestHandler(1090, [](TServerThread& connection, TServerSession& session) {
    connection.BeginReply(0);
    connection.Reply().PackString(session.Server().Name());
  });
  RegisterMainRequestHandler(1100, [](TServerThread& connection, TServerSession& session) {
    connection.BeginReply(0);
    connection.Reply().PackString(session.Server().Description());
  });
  RegisterMainRequestHandler(1240, [](TServerThread& connection, TServerSession& session) {
    connection.BeginReply(0);
    connection.Reply().PackDouble(session.Server().Now());
  });
  RegisterMainRequestHandler(1250, [](TServerThread& connection, TServerSession& session) {
    connection.BeginReply(0);
    connection.Reply().PackDouble(session.Server().GetUTCDateTime());
  });
}

} // namespace qorvan::data_requests
