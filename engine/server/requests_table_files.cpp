// Whole-table maintenance of a session's cursor: verify or repair (490), upgrade (500) and optimise
// (540) a table named by the client; import (560) and export (570) delimited text files of the
// database's folder; load (580) and save (590) table streams. Progress, steps and log lines go to the
// client as the request asks (the operations here report progress only when asked, so the flags
// pass on to them as well); a cached-updates load that asks for its errors puts each failed record
// to the client (callback 8) and goes on as the client answers.

#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/remote_frame.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/engine_error.h"
#include "engine/runtime/locale_compare.h"
#include "engine/runtime/path_names.h"
#include "engine/server/cursor_reply_block.h"
#include "engine/server/cursor_reports.h"
#include "engine/server/server_connection.h"
#include "engine/server/server_requests.h"
#include "engine/server/server_session.h"
#include "engine/sql/query_types.h"
#include "engine/storage/data_file_format.h"
#include "engine/storage/rollback_journal.h"
#include "engine/tables/data_cursor.h"
#include "engine/tables/data_cursor_options.h"
#include "engine/tables/remote_table_definitions.h"
#include "engine/tables/table_stream.h"

#include <sys/stat.h>

#include <array>
#include <memory>

namespace qorvan::data_requests {

namespace requests_table_files {

// Clients from 4.17 send a stream's mode, and a load's SendErrors.
constexpr int64_t kVersionStreamMode = 41700;
// Longest text file name a client may give (one path component).
constexpr size_t kMaxTransferFileNameLength = 255;

// Operations that report only their progress: no steps or log lines of an earlier request are left.
void InstallProgressOnly(TServerSession& session, TDataCursor& cursor, bool sendProgress) {
  ReportProgress(session, cursor, sendProgress);
  ReportSteppedProgress(session, cursor, false);
  ReportLog(session, cursor, false);
}

// The cursor of a whole-table operation, on the plain table name the request gives next.
TDataCursor& WholeTableCursor(TServerThread& connection, TServerSession& session, int32_t right) {
  TDataCursor& cursor = CursorWithRight(connection, session, right);
  UseWholeTable(session, cursor, NextTableNames(connection.Request(), 1).front());
  return cursor;
}

void RepairTable(TServerThread& connection, TServerSession& session) {
  TDataCursor& cursor = WholeTableCursor(connection, session, drMaintain);
  TFrameReader& request = connection.Request();
  TRepairOptions options;
  options.VerifyOnly = request.Bool();
  options.FixBlobSignatures = request.Bool();
  const bool sendProgress = request.Bool();
  const bool sendLog = request.Bool();
  options.ForceIndexRebuild = request.Bool();
  ReportProgress(session, cursor, false);
  ReportSteppedProgress(session, cursor, sendProgress);
  ReportLog(session, cursor, sendLog);
  const bool valid = cursor.RepairTable(options);
  connection.BeginReply(0);
  connection.Reply().PackBool(valid);
}

void UpgradeTable(TServerThread& connection, TServerSession& session) {
  TDataCursor& cursor = WholeTableCursor(connection, session, drMaintain);
  TFrameReader& request = connection.Request();
  const bool sendProgress = request.Bool();
  const bool sendLog = request.Bool();
  ReportProgress(session, cursor, false);
  ReportSteppedProgress(session, cursor, sendProgress);
  ReportLog(session, cursor, sendLog);
  cursor.UpgradeTable(false, false);
  connection.BeginReply(0);
}

void OptimizeTable(TServerThread& connection, TServerSession& session) {
  TDataCursor& cursor = WholeTableCursor(connection, session, drMaintain);
  TFrameReader& request = connection.Request();
  const std::string indexName = request.String();
  const bool suppressBackups = request.Bool();
  const bool sendProgress = request.Bool();
  InstallProgressOnly(session, cursor, sendProgress);
  cursor.OptimizeTable(indexName, suppressBackups, false);
  connection.BeginReply(0);
}

// Whether a file name is one of the engine's own files of a database folder: tables, their backup and
// upgrade copies, the lock file and the journal. A client's text file never takes such a name.
bool IsEngineFileName(const std::string& name) {
  const TDataEngine& engine = DataEngine();
  const auto endsWith = [&name](const std::string& tail) {
    return !tail.empty() && name.size() >= tail.size() &&
           CompareTextIgnoreCase(std::string_view(name).substr(name.size() - tail.size()), tail) == 0;
  };
  for (const std::string* own :
       {&engine.DataExtension, &engine.IndexExtension, &engine.BlobExtension, &engine.DataBackupExtension,
        &engine.IndexBackupExtension, &engine.BlobBackupExtension, &engine.DataUpgradeExtension,
        &engine.IndexUpgradeExtension, &engine.BlobUpgradeExtension, &engine.DataTempExtension,
        &engine.IndexTempExtension, &engine.BlobTempExtension})
    if (endsWith(*own))
      return true;
  return CompareTextIgnoreCase(name, engine.LockFileName) == 0 ||
         CompareTextIgnoreCase(name, kJournalFileName) == 0;
}

// A text file a client names: a plain name of a file inside the database's own folder, never a link or
// anything but a plain file, never one of the engine's files. `errorCode` is the operation's error.
std::string TransferFilePath(const TServerSession& session, TDataCursor& cursor, const std::string& name,
                             uint16_t errorCode) {
  // A statement's result lives in a folder of the server's own: its files go to the statement's database.
  const TDataDirectory& directory = session.CursorDatabase(cursor);
  const auto refuse = [&](const std::string& why) {
    TErrorContext context;
    context.DatabaseName = directory.Name();
    context.TableName = cursor.ProperTableName();
    context.Message = "Invalid file name " + name + ": " + why;
    RaiseError(errorCode, context);
  };
  if (!IsPlainTableName(name, kMaxTransferFileNameLength) || name == "." || directory.Directory().empty() ||
      IsMemoryDirectory(directory.Directory()))
    refuse("a remote session names a file of the database folder");
  if (IsEngineFileName(name))
    refuse("a file of the database itself");
  const std::string path = AddTrailingBackslash(directory.Directory()) + name;
  struct stat status {};
  if (::lstat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
    refuse("not a plain file of the database folder");
  return path;
}

// The values 560 and 570 share after the cursor and its position.
struct TTextTransfer {
  std::string FileName;
  char Delimiter = ',';
  std::vector<TFieldDefinition> Fields;
  std::string DateFormat, TimeFormat;
  char DecSeparator = '.';
  bool Headers = false;
  bool SendProgress = false;
};

TTextTransfer NextTextTransfer(TFrameReader& request) {
  TTextTransfer transfer;
  transfer.FileName = request.String();
  transfer.Delimiter = static_cast<char>(request.Byte());
  // Only a definition's field name is used: it names one of the cursor's own fields (9985 when none),
  // whose definition the operation takes.
  transfer.Fields = UnpackFieldDefinitions(request);
  transfer.DateFormat = request.String();
  transfer.TimeFormat = request.String();
  transfer.DecSeparator = static_cast<char>(request.Byte());
  transfer.Headers = request.Bool();
  transfer.SendProgress = request.Bool();
  return transfer;
}

// 560 and 570: the file is read or written on the cursor's records at the client's position. An export
// is served with the right the cursor was opened with (reading its records); an import needs the insert
// right and, since it reads a file of the server's folder for the client, the maintain right as well.
void TransferText(TServerThread& connection, TServerSession& session, bool exporting) {
  TFrameReader& request = connection.Request();
  TDataCursor& cursor = GetDataCursor(session, request.Int32());
  if (!exporting) {
    session.CheckRight(session.CursorDatabase(cursor), drInsert);
    session.CheckRight(session.CursorDatabase(cursor), drMaintain);
  }
  ApplyClientPosition(request, cursor);
  TTextTransfer transfer = NextTextTransfer(request);
  const std::string path = TransferFilePath(session, cursor, transfer.FileName,
                                            exporting ? QORVAN_EXPORTERROR : QORVAN_IMPORTERROR);
  InstallProgressOnly(session, cursor, transfer.SendProgress);
  const auto count = static_cast<uint16_t>(transfer.Fields.size());
  if (exporting)
    cursor.ExportTable(path, transfer.Delimiter, count, transfer.Fields, transfer.DateFormat,
                       transfer.TimeFormat, transfer.DecSeparator, transfer.Headers, transfer.SendProgress);
  else
    cursor.ImportTable(path, transfer.Delimiter, count, transfer.Fields, transfer.DateFormat,
                       transfer.TimeFormat, transfer.DecSeparator, transfer.Headers, transfer.SendProgress);
  ReplyCursorState(connection, cursor);
}

void ImportTable(TServerThread& connection, TServerSession& session) {
  TransferText(connection, session, false);
}

void ExportTable(TServerThread& connection, TServerSession& session) {
  TransferText(connection, session, true);
}

// Removes the cursor's cache error callback when the load ends, however it ends.
struct TCacheErrorScope {
  TDataCursor& Cursor;
  ~TCacheErrorScope() { Cursor.SetCacheErrorCallback(nullptr, {}); }
};

void LoadFromStream(TServerThread& connection, TServerSession& session) {
  TFrameReader& request = connection.Request();
  TDataCursor& cursor = GetDataCursor(session, request.Int32());
  session.CheckRight(session.CursorDatabase(cursor), drInsert);
  ApplyClientPosition(request, cursor);
  // The stream is as long as the request says and the request holds, not longer.
  const int32_t size = request.Int32();
  if (size < 0)
    RaiseInvalidRequest();
  const std::string_view stream = NextExact(request, static_cast<size_t>(size));
  const bool newClient = connection.ClientVersion() >= kVersionStreamMode;
  const uint8_t mode = newClient ? request.Byte() : table_stream::kModePlain;
  const bool sendProgress = request.Bool();
  const bool sendErrors = newClient && request.Bool();
  if (mode > table_stream::kModeChanges)
    RaiseInvalidRequest();
  // Applied cached updates change and delete records too.
  if (mode == table_stream::kModeChanges) {
    session.CheckRight(session.CursorDatabase(cursor), drUpdate);
    session.CheckRight(session.CursorDatabase(cursor), drDelete);
  }
  InstallProgressOnly(session, cursor, sendProgress);
  TCacheErrorScope removeCallback{cursor};
  cursor.SetCacheErrorCallback(nullptr, {});
  if (mode == table_stream::kModeChanges && sendErrors) {
    cursor.SetCacheErrorCallback(
        nullptr, [owner = &session](TClientData*, int32_t recordNumber, uint16_t recordSize, uint8_t* record,
                                    uint8_t* oldRecord, const std::exception& error, uint8_t operationType,
                                    bool retrying, uint8_t& response) {
          std::shared_ptr<TBaseThread> serving = owner->Connection();
          response = serving ? serving->AskCacheError(record, oldRecord, recordSize, recordNumber,
                                                      operationType, retrying, error)
                             : 0;
        });
  }
  cursor.LoadFromStream(reinterpret_cast<const uint8_t*>(stream.data()), size, mode, sendProgress, false);
  ReplyCursorState(connection, cursor);
}

void SaveToStream(TServerThread& connection, TServerSession& session) {
  TFrameReader& request = connection.Request();
  TDataCursor& cursor = GetDataCursor(session, request.Int32());
  ApplyClientPosition(request, cursor);
  const uint8_t mode =
      connection.ClientVersion() >= kVersionStreamMode ? request.Byte() : table_stream::kModePlain;
  const bool sendProgress = request.Bool();
  if (mode > table_stream::kModeChanges)
    RaiseInvalidRequest();
  InstallProgressOnly(session, cursor, sendProgress);
  std::vector<uint8_t> stream;
  cursor.SaveToStream(stream, mode, sendProgress);
  if (stream.size() > MaxReplyBytes(session))
    RaiseError(QORVAN_REMOTEINVREQUEST);
  TFrameBuilder& reply = connection.Reply();
  connection.BeginReply(0);
  reply.PackInt32(static_cast<int32_t>(stream.size()));
  reply.Pack(stream.data(), stream.size());
  PackCursorState(reply, cursor);
}

} // namespace requests_table_files

void RegisterTableFileRequests() {
  RegisterMainRequestHandler(490, requests_table_files::RepairTable);
  RegisterMainRequestHandler(500, requests_table_files::UpgradeTable);
  RegisterMainRequestHandler(540, requests_table_files::OptimizeTable);
  RegisterMainRequestHandler(560, requests_table_files::ImportTable);
  RegisterMainRequestHandler(570, requests_table_files::ExportTable);
  RegisterMainRequestHandler(580, requests_table_files::LoadFromStream);
  RegisterMainRequestHandler(590, requests_table_files::SaveToStream);
}

} // namespace qorvan::data_requests
