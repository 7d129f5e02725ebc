// Request 1251: a client calls a server procedure. The user must be allowed the procedure by the
// configuration; the host's function of that name runs with the in-parameters read under the block's
// bounds, its progress reaching the client as callback 7, and its out-parameters are the reply.

#include "engine/core/data_session.h"
#include "engine/core/remote_frame.h"
#include "engine/core/remote_parameter_block.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/engine_error.h"
#include "engine/server/data_server.h"
#include "engine/server/server_configuration.h"
#include "engine/server/server_connection.h"
#include "engine/server/server_requests.h"
#include "engine/server/server_session.h"

namespace qorvan::data_requests {

namespace requests_procedure {

void CallProcedure(TServerThread& connection, TServerSession& session) {
  TFrameReader& request = connection.Request();
  const std::string name = request.String();
  if (!session.Server().Configuration().CheckForProcedure(session.UserName, name)) {
    TErrorContext context;
    context.ProcedureName = name;
    RaiseError(QORVAN_REMOTENOPROC, context);
  }
  const TParameterBlock in = UnpackParameterBlock(request);
  TParameterBlock out;
  session.DataSession().ServerProcedure(name, in, out);
  connection.BeginReply(0);
  PackParameterBlock(connection.Reply(), out);
}

} // namespace requests_procedure

void RegisterProcedureRequests() {
  RegisterMainRequestHandler(request::kProcedure, requests_procedure::CallProcedure);
}

} // namespace qorvan::data_requests
