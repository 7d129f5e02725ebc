// Server procedures of a session: the server's hand-over to its host, and the client's call of one.
//   request 1251: procedure name (text) | parameter block
//   reply:        parameter block (the out-parameters)

#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/core/remote_frame.h"
#include "engine/core/remote_parameter_block.h"
#include "engine/core/remote_requests.h"
#include "engine/core/server_event_hooks.h"

namespace qorvan {

void TDataSession::ServerProcedure(const std::string& procedureName, const TParameterBlock& in,
                                   TParameterBlock& out) {
  out = TParameterBlock();
  DataEngine().ServerHooks().ServerProcedure(*this, procedureName, in, out);
}

TParameterBlock TDataSession::CallRemoteProcedure(const std::string& procedureName,
                                                  const std::vector<const TFieldDefinition*>& inDefinitions,
                                                  const uint8_t* inRecordBuffer, size_t inRecordSize) {
  // A local session has no server to ask: no out-parameters.
  if (!IsRemote())
    return {};
  TRemoteRequest request(Remote(), request::kProcedure);
  request.Body().PackString(procedureName);
  PackParameterBlock(request.Body(), inDefinitions, inRecordBuffer, inRecordSize);
  return UnpackParameterBlock(request.Run(false));
}

} // namespace qorvan
