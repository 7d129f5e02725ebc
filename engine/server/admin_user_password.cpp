// Request 840 of the main listener: a logged-in user changes their own password. Only the session's
// own user (letter case aside) may be named, else 11291; the password must come over an enciphered
// connection (11277); an empty new password keeps the old one.

#include "engine/os/error_codes.h"
#include "engine/runtime/engine_error.h"
#include "engine/runtime/locale_compare.h"
#include "engine/runtime/secret_text.h"
#include "engine/server/admin_requests.h"
#include "engine/server/data_server.h"
#include "engine/server/server_administration.h"
#include "engine/server/server_connection.h"
#include "engine/server/server_session.h"

namespace qorvan {

namespace {

void HandleModifyUserPassword(TServerThread& connection, TServerSession& session) {
  if (!connection.ClientEncrypted())
    RaiseError(QORVAN_REMOTEENCRYPTREQ);
  TFrameReader& request = connection.Request();
  std::string user = request.String();
  TSecretText password(request.String());
  TErrorContext context;
  context.UserName = user;
  if (CompareTextIgnoreCase(user, session.UserName) != 0)
    RaiseError(QORVAN_REMOTENOUSER, context);
  TServerAdministration(session.Server()).ModifyUserPassword(user, password);
  connection.BeginReply(0);
}

} // namespace

void RegisterUserPasswordRequest() {
  RegisterMainRequestHandler(840, HandleModifyUserPassword);
}

} // namespace qorvan
