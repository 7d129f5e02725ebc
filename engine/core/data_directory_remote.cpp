// The remote branches of a database directory: every one is a single request on the session's
// connection, run by the server on its twin directory.

#include "engine/core/data_directory.h"
#include "engine/core/data_session.h"
#include "engine/core/remote_requests.h"
#include "engine/core/remote_text_lists.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/best_effort.h"
#include "engine/runtime/engine_error.h"

namespace qorvan {

void TDataDirectory::RemoteStartTransaction(const std::vector<std::string>& tablesList) {
  TRemoteClient& client = FSession.Remote();
  TRemoteRequest request(client, data_request::kStartTransaction);
  request.Body().PackInt32(FRemoteID);
  // An older server is sent no table list at all, so the body then ends after the directory id.
  if (client.RemoteEngineVersion >= kVersionTransactionTables) {
    request.Body().PackInt32(static_cast<int32_t>(tablesList.size()));
    for (const std::string& name : tablesList)
      request.Body().PackString(name);
  }
  request.Run(false);
  // Restricted only if the list was really sent: with two names and an older server this is false,
  // and the transaction counts as a full one. Both flags change after Run, so a request that
  // raises leaves them as they were.
  FRestrictedTransaction = !tablesList.empty() && client.RemoteEngineVersion >= kVersionTransactionTables;
  FInTransaction = true;
}

void TDataDirectory::RemoteCommitTransaction(bool forceFlush, bool releaseLocks) {
  TRemoteRequest request(FSession.Remote(), data_request::kCommitTransaction);
  request.Body().PackInt32(FRemoteID);
  // The body carries releaseLocks before forceFlush, the reverse of the parameter order. Both are
  // plain booleans, so swapping them would silently exchange their meaning.
  request.Body().PackBool(releaseLocks);
  request.Body().PackBool(forceFlush);
  request.Run(false);
  // A commit that keeps its locks leaves the transaction open here too.
  if (releaseLocks)
    FInTransaction = false;
}

void TDataDirectory::RemoteRollbackTransaction() {
  // The server rolls back its own transaction when the request fails on the way: the state here
  // follows the request's outcome only when it was answered.
  TRemoteRequest request(FSession.Remote(), data_request::kRollbackTransaction);
  request.Body().PackInt32(FRemoteID);
  request.Run(false);
  FInTransaction = false;
  // The rollback is done; a cursor whose refresh fails keeps its old mirror until its next request.
  const std::vector<TDirectoryCursor*> cursors = FDataCursorList;
  // Walks a copy, because a cursor that registers or unregisters during its refresh would
  // invalidate iterators of FDataCursorList.
  for (TDirectoryCursor* cursor : cursors)
    BestEffortCleanup([cursor] { cursor->ServerRolledBack(); });
}

// Takes over the given state without sending a request. Table names count only inside a
// transaction: false with one name clears both flags.
void TDataDirectory::FollowServerTransaction(bool inTransaction, const std::vector<std::string>& tablesList) {
  FInTransaction = inTransaction;
  FRestrictedTransaction = inTransaction && !tablesList.empty();
}

bool TDataDirectory::RemoteTableExists(const std::string& searchTableName) {
  TRemoteRequest request(FSession.Remote(), data_request::kTableExists);
  request.Body().PackInt32(FRemoteID);
  request.Body().PackString(searchTableName);
  return request.Run(true).Bool();
}

void TDataDirectory::RemoteListTableNames(std::vector<std::string>& names) {
  // Cleared before the request, so a failing one leaves an empty list instead of old names.
  names.clear();
  TRemoteRequest request(FSession.Remote(), data_request::kGetTableNames);
  request.Body().PackInt32(FRemoteID);
  ReadTextList(request.Run(true), names);
}

// Packs only what a backup has of its own; RunBackupRequest then appends the tables and the two
// flags, so the order of these calls is the order of the fields.
bool TDataDirectory::RemoteBackup(const std::string& backupName, const std::string& backupDescription,
                                  uint8_t compression, const std::vector<std::string>& backupTables,
                                  bool sendProgress, bool sendLog) {
  TRemoteRequest request(FSession.Remote(), data_request::kBackup);
  request.Body().PackInt32(FRemoteID);
  request.Body().PackString(backupName);
  request.Body().PackString(backupDescription);
  request.Body().PackByte(compression);
  return RunBackupRequest(request, backupTables, sendProgress, sendLog);
}

// Completes and runs a backup or restore request. Callbacks that arrive meanwhile go to
// ServeBackupCallback, and the boolean of the final reply is the result.
bool TDataDirectory::RunBackupRequest(TRemoteRequest& request, const std::vector<std::string>& tables,
                                      bool sendProgress, bool sendLog) {
  PackTextList(request.Body(), tables);
  request.Body().PackBool(sendProgress);
  request.Body().PackBool(sendLog);
  return request
      .Run(false, [this](uint16_t type, TFrameReader& reply) { return ServeBackupCallback(type, reply); })
      .Bool();
}

bool TDataDirectory::ServeBackupCallback(uint16_t type, TFrameReader& reply) {
  if (type == server_callback::kSteppedProgress) {
    // Read into a variable first: C++ leaves the order of argument evaluation open, and the text
    // must be taken from the frame before the word.
    std::string step = reply.String();
    DoSteppedProgress(step, reply.Word());
    return true;
  }
  if (type == server_callback::kLog) {
    DoLog(reply.String());
    return true;
  }
  return false;
}

bool TDataDirectory::RemoteBackupInfo(const std::string& backupName, std::string& backupDescription,
                                      TDateTime& backupDateTime, std::vector<std::string>& backupTables) {
  TRemoteRequest request(FSession.Remote(), data_request::kBackupInfo);
  request.Body().PackInt32(FRemoteID);
  request.Body().PackString(backupName);
  TFrameReader& reply = request.Run(true);
  // The fields are read in the order they lie in the reply. The outputs are overwritten even when
  // found is false.
  const bool found = reply.Bool();
  backupDescription = reply.String();
  backupDateTime = reply.Double();
  ReadTextList(reply, backupTables);
  return found;
}

bool TDataDirectory::RemoteRestore(const std::string& backupName,
                                   const std::vector<std::string>& backupTables, bool sendProgress,
                                   bool sendLog) {
  TRemoteRequest request(FSession.Remote(), data_request::kRestore);
  request.Body().PackInt32(FRemoteID);
  request.Body().PackString(backupName);
  return RunBackupRequest(request, backupTables, sendProgress, sendLog);
}

} // namespace qorvan
