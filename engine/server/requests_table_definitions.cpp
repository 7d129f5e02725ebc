// Table definitions and whole-table maintenance through a session's cursor: the data header of a named
// table, creating, restructuring, emptying, deleting, renaming and copying a table, and adding and
// dropping indexes. Each runs the cursor's own operation on the table files; progress and data-lost
// questions go to the client when it asks for them. Table and database names from the client are plain
// names: a path form is refused before anything is touched.

#include "engine/core/data_directory.h"
#include "engine/core/data_session.h"
#include "engine/core/remote_frame.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/engine_error.h"
#include "engine/runtime/path_names.h"
#include "engine/server/cursor_reply_block.h"
#include "engine/server/cursor_reports.h"
#include "engine/server/server_connection.h"
#include "engine/server/server_requests.h"
#include "engine/server/server_session.h"
#include "engine/sql/query_types.h"
#include "engine/storage/data_file_format.h"
#include "engine/tables/data_cursor.h"
#include "engine/tables/remote_table_definitions.h"

#include <array>
#include <string>
#include <vector>

namespace qorvan::data_requests {

namespace requests_table_definitions {

// 4.35: a copy says whether it copies the records; older clients always copy them.
constexpr int64_t kVersionCopyData = 43500;
// 4.25: an index build says whether the client wants data-lost questions.
constexpr int64_t kVersionIndexDataLost = 42500;

// The options 470 and 480 carry from the locale to the text-index parameters.
void ReadTableOptions(TFrameReader& request, TNewTableOptions& options) {
  // The reads follow the order of the values in the frame, so moving one would put the later
  // values in the wrong fields. 470 and 480 share these values; what follows them differs, so each
  // handler reads that itself.
  options.LocaleID = request.Int32();
  options.UserMajorVersion = request.Word();
  options.UserMinorVersion = request.Word();
  options.Encrypted = request.Bool();
  options.Password = request.String();
  options.Description = request.String();
  options.IndexPageSize = request.Int32();
  options.BlobBlockSize = request.Int32();
  options.LastAutoIncID = request.Int32();
  UnpackTextIndexOptions(request, options);
}

// The cursor's state when it is open; a closed cursor has no position for the client to take.
void ReplyState(TServerThread& connection, TDataCursor& cursor) {
  // The client learns from the reply whether a state follows: a closed cursor gets a reply begun
  // with code 0 and no state packed into it.
  if (cursor.IsOpen())
    ReplyCursorState(connection, cursor);
  else
    connection.BeginReply(0);
}

void GetDataHeader(TServerThread& connection, TServerSession& session) {
  TFrameReader& request = connection.Request();
  TDataCursor& cursor = GetDataCursor(session, request.Int32());
  // The name is read and checked even when the cursor is open and the name goes unused.
  const std::string name = NextTableNames(request, 1).front();
  // An open cursor answers from its own table.
  if (!cursor.IsOpen())
    cursor.SetTableName(name);
  std::string password;
  const TDataHeader header = cursor.GetDataHeader(password);
  // The block starts zeroed, so a byte the encoder does not write goes out as 0 and not as stray
  // memory.
  std::array<uint8_t, data_header::kSize> bytes{};
  EncodeDataHeader(header, bytes.data());
  connection.BeginReply(0);
  connection.Reply().Pack(bytes.data(), bytes.size());
  connection.Reply().PackString(password);
}

// Unpacks the whole request before UseWholeTable, so a bad name or definition raises while the
// cursor is still on its former table. The create right is checked before any of it, when the
// cursor is looked up.
void CreateTable(TServerThread& connection, TServerSession& session) {
  TFrameReader& request = connection.Request();
  TDataCursor& cursor = CursorWithRight(connection, session, drCreate);
  const std::string name = NextTableNames(request, 1).front();
  const bool temporary = request.Bool();
  TNewTableOptions options;
  ReadTableOptions(request, options);
  // Read here and not in ReadTableOptions because a restructure carries SuppressBackups at this
  // place in its request.
  options.OverwriteExisting = request.Bool();
  std::vector<TFieldDefinition> fields = UnpackFieldDefinitions(request);
  // The definitions fill this from the start; the count returned by the unpacking goes along with
  // it, telling the cursor how many entries were sent.
  TIndexDefinitions indexes{};
  const int numberOfIndexes = UnpackIndexDefinitions(request, indexes);
  UseWholeTable(session, cursor, name);
  // Has to come before the create call, which takes no temporary flag among its arguments.
  cursor.SetTemporary(temporary);
  cursor.CreateTable(options, fields, numberOfIndexes, indexes, false);
  connection.BeginReply(0);
}

// Takes the new structure whole, as CreateTable does: the full field and index lists, not a list
// of changes. Three flags sit between the options and the fields and must be read even when false
// to reach the definitions.
void AlterTable(TServerThread& connection, TServerSession& session) {
  TFrameReader& request = connection.Request();
  TDataCursor& cursor = CursorWithRight(connection, session, drAlter);
  const std::string name = NextTableNames(request, 1).front();
  TNewTableOptions options;
  ReadTableOptions(request, options);
  TAlterTableOptions alterOptions;
  alterOptions.SuppressBackups = request.Bool();
  const bool sendProgress = request.Bool();
  const bool sendDataLost = request.Bool();
  std::vector<TFieldDefinition> fields = UnpackFieldDefinitions(request);
  TIndexDefinitions indexes{};
  const int numberOfIndexes = UnpackIndexDefinitions(request, indexes);
  UseWholeTable(session, cursor, name);
  // Called with false as well as true, so the setting of this request replaces one that an earlier
  // request left on the cursor. Both reports must be in place before the restructure starts.
  ReportProgress(session, cursor, sendProgress);
  AskDataLost(session, cursor, sendDataLost);
  cursor.AlterTable(options, fields, numberOfIndexes, indexes, alterOptions);
  connection.BeginReply(0);
}

// Takes no table name, unlike the delete: it works on the table the cursor already has, and so
// replies with that cursor's state.
void EmptyTable(TServerThread& connection, TServerSession& session) {
  TDataCursor& cursor = CursorWithRight(connection, session, drDelete);
  cursor.EmptyTable();
  ReplyState(connection, cursor);
}

void DeleteTable(TServerThread& connection, TServerSession& session) {
  TDataCursor& cursor = CursorWithRight(connection, session, drDrop);
  UseWholeTable(session, cursor, NextTableNames(connection.Request(), 1).front());
  cursor.DeleteTable();
  connection.BeginReply(0);
}

// Both names are read and checked before the cursor is put on the table, so a refused new name
// leaves it where it was. The present name comes first in the request, the new one second.
void RenameTable(TServerThread& connection, TServerSession& session) {
  TFrameReader& request = connection.Request();
  TDataCursor& cursor = CursorWithRight(connection, session, drRename);
  const std::string name = NextTableNames(request, 1).front();
  const std::string newName = NextTableNames(request, 1).front();
  UseWholeTable(session, cursor, name);
  cursor.RenameTable(newName);
  connection.BeginReply(0);
}

// Copies the cursor's own table, so the request names just the target. Without a database name the
// copy stays in the cursor's database, whose create right is already checked; with one, the name
// is resolved to a path, opened and checked for rights before the copy starts.
void CopyTable(TServerThread& connection, TServerSession& session) {
  TFrameReader& request = connection.Request();
  TDataCursor& cursor = CursorWithRight(connection, session, drCreate);
  // Trimmed before the empty test below, so a name that trims to nothing also means the cursor's
  // own database.
  const std::string databaseName(TrimBackslashes(request.String()));
  const std::string newName = NextTableNames(request, 1).front();
  TCopyTableOptions options;
  options.CopyIndexes = request.Bool();
  const bool sendProgress = request.Bool();
  // A 4.34 client counts as 43400, below 43500: nothing is read for it, since its request holds no
  // such value, and the records are copied.
  options.CopyData = connection.ClientVersion() >= kVersionCopyData ? request.Bool() : true;
  ReportProgress(session, cursor, sendProgress);
  if (databaseName.empty()) {
    cursor.CopyTable("", newName, options);
    ReplyState(connection, cursor);
    return;
  }
  // Another database is one of the server's by name, never a folder, and the user must be allowed to
  // create tables there.
  TDataSession& dataSession = cursor.DataSession();
  if (!IsPlainTableName(databaseName)) {
    TErrorContext context;
    context.DatabaseName = databaseName;
    RaiseError(QORVAN_REMOTEINVREQUEST, context);
  }
  std::string path;
  dataSession.DoGetPath(databaseName, path);
  // A name that resolves to no path gets the same error as one that is not plain, with the name in
  // the context.
  if (path.empty()) {
    TErrorContext context;
    context.DatabaseName = databaseName;
    RaiseError(QORVAN_REMOTEINVREQUEST, context);
  }
  TOpenDirectoryOptions openOptions;
  openOptions.CompareNames = true;
  TDataDirectory* target = dataSession.OpenDataDirectory(databaseName, path, openOptions);
  // Closes the target on every way out, including an error from the right check or the copy. It is
  // set up after the open, so a failed open leaves nothing to close.
  struct TCloseTarget {
    TDataSession& Session;
    TDataDirectory* Directory;
    ~TCloseTarget() { Session.CloseDataDirectory(Directory); }
  } closeTarget{dataSession, target};
  // Without its user's rights every right would read as refused.
  target->ServerRights = session.GetRights(databaseName);
  // The check at the start covered the cursor's own database; this one covers the target.
  session.CheckRight(*target, drCreate);
  cursor.CopyTable(path, newName, options);
  ReplyState(connection, cursor);
}

// Serves both 600 and 610, which differ in `primary` alone. The client's position is applied first
// because its values come before the index definition in the request.
void AddIndex(TServerThread& connection, TServerSession& session, bool primary) {
  TFrameReader& request = connection.Request();
  TDataCursor& cursor = CursorWithRight(connection, session, drCreate);
  ApplyClientPosition(request, cursor);
  TIndexDefinition definition = UnpackIndexDefinition(request);
  const bool sendProgress = request.Bool();
  // The flag is the last value of the request; for a client below 42500 it is not read and no
  // questions are asked.
  const bool sendDataLost = connection.ClientVersion() >= kVersionIndexDataLost ? request.Bool() : false;
  ReportProgress(session, cursor, sendProgress);
  AskDataLost(session, cursor, sendDataLost);
  // All false: what the client asked for is set on the cursor by the two calls above, not by these
  // options.
  const TAddIndexOptions options{.SuppressKeyViolation = false, .SendProgress = false, .SendDataLost = false};
  if (primary)
    cursor.AddPrimaryIndex(definition, options);
  else
    cursor.AddSecondaryIndex(definition, options);
  ReplyState(connection, cursor);
}

// The index name follows the position values in the request, so the position must be applied
// before the name is read.
void DeleteIndex(TServerThread& connection, TServerSession& session) {
  TFrameReader& request = connection.Request();
  TDataCursor& cursor = CursorWithRight(connection, session, drDrop);
  ApplyClientPosition(request, cursor);
  cursor.DeleteIndex(request.String());
  ReplyState(connection, cursor);
}

void DeleteAllIndexes(TServerThread& connection, TServerSession& session) {
  TDataCursor& cursor = CursorWithRight(connection, session, drDrop);
  ApplyClientPosition(connection.Request(), cursor);
  cursor.DeleteAllIndexes();
  ReplyState(connection, cursor);
}

} // namespace requests_table_definitions

// The numbers are the request codes clients send, so changing one breaks them. The codes between
// these, 490, 500, 540 and 560 to 590, belong to RegisterTableFileRequests.
void RegisterTableDefinitionRequests() {
  using namespace requests_table_definitions;
  RegisterMainRequestHandler(440, GetDataHeader);
  RegisterMainRequestHandler(470, CreateTable);
  RegisterMainRequestHandler(480, AlterTable);
  RegisterMainRequestHandler(510, EmptyTable);
  RegisterMainRequestHandler(520, DeleteTable);
  RegisterMainRequestHandler(530, RenameTable);
  RegisterMainRequestHandler(550, CopyTable);
  // A handler takes a connection and a session, so the lambdas supply AddIndex's third argument:
  // true for 600, false for 610.
  RegisterMainRequestHandler(
      600, [](TServerThread& connection, TServerSession& session) { AddIndex(connection, session, true); });
  RegisterMainRequestHandler(
      610, [](TServerThread& connection, TServerSession& session) { AddIndex(connection, session, false); });
  RegisterMainRequestHandler(620, DeleteIndex);
  RegisterMainRequestHandler(630, DeleteAllIndexes);
}

} // namespace qorvan::data_requests
