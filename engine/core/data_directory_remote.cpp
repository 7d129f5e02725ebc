// The remote branches of a database directory: every one is a single request on the session's
// connection, run by the server on its twin directory.

#include "engine/core/data_directory.h"
#include "engine/core/data_session.h"
#include "engine/core/remote_requests.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/engine_error.h"

namespace qorvan {

void TDataDirectory::RemoteStartTransaction(const std::vector<std::string>& tablesList) {
  TRemoteClient& client = FSession.Remote();
  TRemoteRequest request(client, data_request::kStartTransaction);
  request.Body().PackInt32(FRemoteID);
  if (client.RemoteEngineVersion >= kVersionTransactionTables) {
    request.Body().PackInt32(static_cast<int32_t>(tablesList.size()));
    for (const std::string& name : tablesList)
      request.Body().PackString(name);
  }
  request.Run(false);
  FRestrictedTransaction = !tablesList.empty() && client.RemoteEngineVersion >= kVersionTransactionTables;
  FInTransaction = true;
}

void TDataDirectory::RemoteCommitTransaction(bool forceFlush, bool releaseLocks) {
  TRemoteRequest request(FSession.Remote(), data_request::kCommitTransaction);
  request.Body().PackInt32(FRemoteID);
  request.Body().PackBool(releaseLocks);
  request.Body().PackBool(forceFlush);
  request.Run(false);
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
}

bool TDataDirectory::RemoteTableExists(const std::string& searchTableName) {
  TRemoteRequest request(FSession.Remote(), data_request::kTableExists);
  request.Body().PackInt32(FRemoteID);
  request.Body().PackString(searchTableName);
  return request.Run(true).Bool();
}

void TDataDirectory::RemoteListTableNames(std::vector<std::string>& names) {
  names.clear();
  TRemoteRequest request(FSession.Remote(), data_request::kGetTableNames);
  request.Body().PackInt32(FRemoteID);
  TFrameReader& reply = request.Run(true);
  int32_t count = reply.Int32();
  // Each name is at least its 4-byte length: a count the reply cannot hold is a short reply (15002).
  if (count < 0 || count > reply.Remaining() / 4) {
    TErrorContext context;
    context.RemoteName = request.Client().RemoteLocation();
    RaiseError(QORVAN_UNCOMPRESS, context);
  }
  names.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i)
    names.push_back(reply.String());
}

} // namespace qorvan
