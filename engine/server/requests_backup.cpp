// Backups and restores of a session's database, into and from files in the database's own folder,
// with the progress steps and log lines sent to the client when it asks for them.

#include "engine/core/data_directory.h"
#include "engine/core/remote_frame.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/engine_error.h"
#include "engine/runtime/path_names.h"
#include "engine/server/server_connection.h"
#include "engine/server/server_requests.h"
#include "engine/server/server_session.h"
#include "engine/sql/query_types.h"

namespace qorvan::data_requests {

namespace requests_backup {

// Longest backup file name that BackupPath lets through.
constexpr size_t kMaxBackupNameLength = 255;
// Bound handed to NextCount for the table lists of backup and restore requests.
constexpr int32_t kMaxBackupTables = 4096;

// A backup file is a plain name inside the database's folder.
std::string BackupPath(const TDataDirectory& directory, const std::string& name) {
  // Without a folder the path would be the bare name, which the system resolves against the
  // process's working directory, so an empty folder is refused like a bad name.
  if (directory.Directory().empty() || !IsPlainTableName(name, kMaxBackupNameLength)) {
    TErrorContext context;
    context.DatabaseName = directory.Name();
    // The error carries the refused file name in its table field.
    context.TableName = name;
    RaiseError(QORVAN_REMOTEINVREQUEST, context);
  }
  // Joined without a separator, so Directory() has to end with one.
  return directory.Directory() + name;
}

// Installs (or removes) the callbacks that send steps and log lines to this connection.
void InstallReports(TServerThread& connection, TDataDirectory& directory, bool sendProgress, bool sendLog) {
  // Both callbacks are set on each call, to a function or to none, so a request that wants no
  // reports also clears those an earlier request left on the directory.
  if (sendProgress)
    directory.SetSteppedProgressCallback(&connection,
                                         [](TClientData* data, const std::string& step, uint16_t done) {
                                           // The cast gives null for a null pointer or another
                                           // kind of client data, and the step is then dropped.
                                           if (auto* thread = dynamic_cast<TBaseThread*>(data))
                                             thread->ReportSteppedProgress(step, done);
                                         });
  else
    directory.SetSteppedProgressCallback(nullptr, {});
  if (sendLog)
    directory.SetLogCallback(&connection, [](TClientData* data, const std::string& text) {
      if (auto* thread = dynamic_cast<TBaseThread*>(data))
        thread->ReportLog(text);
    });
  else
    directory.SetLogCallback(nullptr, {});
}

// The reads follow the request's layout: database, file name, description, compression, table
// names, then the two report flags. The reader moves forward with each read, so changing their
// order would misread every later field.
void Backup(TServerThread& connection, TServerSession& session) {
  TFrameReader& request = connection.Request();
  TDataDirectory& directory = TServerThread::GetDataDirectory(session, request.Int32());
  // The right is checked before the file name is read or the backup begins.
  session.CheckRight(directory, drBackup);
  const std::string path = BackupPath(directory, request.String());
  const std::string description = request.String();
  const uint8_t compression = request.Byte();
  // The count is an argument, so it is read from the request before the names that follow it.
  const std::vector<std::string> tables = NextTableNames(request, NextCount(request, kMaxBackupTables));
  const bool sendProgress = request.Bool();
  const bool sendLog = request.Bool();
  InstallReports(connection, directory, sendProgress, sendLog);
  const bool done = directory.Backup(path, description, compression, tables, false, false);
  // The reply begins only after the work, so none has been started while the callbacks report or
  // if the backup raises.
  connection.BeginReply(0);
  connection.Reply().PackBool(done);
}

// Needs the restore right, not the backup right, and installs no callbacks.
void BackupInfo(TServerThread& connection, TServerSession& session) {
  TFrameReader& request = connection.Request();
  TDataDirectory& directory = TServerThread::GetDataDirectory(session, request.Int32());
  session.CheckRight(directory, drRestore);
  const std::string path = BackupPath(directory, request.String());
  std::string description;
  TDateTime when = 0;
  std::vector<std::string> tables;
  const bool done = directory.BackupInfo(path, description, when, tables);
  TFrameBuilder& reply = connection.Reply();
  connection.BeginReply(0);
  // All fields are sent even when `done` is false, so the layout stays the same; what BackupInfo
  // did not fill in goes out as an empty text, 0 or no tables.
  reply.PackBool(done);
  reply.PackString(description);
  reply.PackDouble(when);
  // The count goes ahead of the names so that the receiver knows how many to read.
  reply.PackInt32(static_cast<int32_t>(tables.size()));
  for (const std::string& table : tables)
    reply.PackString(table);
}

// Reads the same layout as Backup but without description and compression.
void Restore(TServerThread& connection, TServerSession& session) {
  TFrameReader& request = connection.Request();
  TDataDirectory& directory = TServerThread::GetDataDirectory(session, request.Int32());
  session.CheckRight(directory, drRestore);
  const std::string path = BackupPath(directory, request.String());
  const std::vector<std::string> tables = NextTableNames(request, NextCount(request, kMaxBackupTables));
  const bool sendProgress = request.Bool();
  const bool sendLog = request.Bool();
  InstallReports(connection, directory, sendProgress, sendLog);
  const bool done = directory.Restore(path, tables, false, false);
  connection.BeginReply(0);
  connection.Reply().PackBool(done);
}

} // namespace requests_backup

// The numbers are the request codes clients send, so each must stay with its handler.
void RegisterBackupRequests() {
  RegisterMainRequestHandler(131, requests_backup::Backup);
  RegisterMainRequestHandler(132, requests_backup::BackupInfo);
  RegisterMainRequestHandler(133, requests_backup::Restore);
}

} // namespace qorvan::data_requests
