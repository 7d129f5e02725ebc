// Server procedures on the component level: a client session calls one with its RemoteParams, and on a
// server engine the engine's server-procedure hook reaches OnServerProcedure through the calling
// session's wrapper, whose RemoteParams carry the values both ways.

#include "engine/components/engine_instance.h"
#include "engine/components/engine_mappings.h"
#include "engine/components/event_wrappers.h"
#include "engine/components/session.h"
#include "engine/core/data_session.h"
#include "engine/core/remote_parameter_block.h"

namespace qorvan {

namespace session_procedures {

// The view of a received block that a parameter collection reads.
TStatementParameters ParameterView(const TParameterBlock& block) {
  TStatementParameters view;
  view.Definitions = block.DefinitionPointers();
  view.RecordBuffer = block.RecordBuffer;
  return view;
}

} // namespace session_procedures

void TQORVANSession::CallRemoteProcedure(const std::string& procedureName) {
  CheckActiveSession();
  // Owned here, so a failure anywhere releases the definitions, the record buffer and every BLOB.
  const TParamBlock in = FRemoteParams->PackParamBlock();
  const TStatementParameters view = in.Parameters();
  const TParameterBlock out = FHandle->CallRemoteProcedure(
      ToCore(procedureName), view.Definitions, view.RecordBuffer.data(), view.RecordBuffer.size());
  FRemoteParams->UnpackParamBlock(session_procedures::ParameterView(out));
}

void TQORVANSession::SendProcedureProgress(const std::string& status, uint16_t percentDone, bool& abort) {
  if (EngineInstance().EngineType() == TEngineType::etServer && FAcquiredHandle && FHandle != nullptr)
    FHandle->DoProcedureProgress(ToCore(status), percentDone, abort);
}

void TQORVANEngineInstance::RunServerProcedure(TDataSession& session, const std::string& procedureName,
                                               const TParameterBlock& in, TParameterBlock& out) {
  TQORVANSession* wrapper = EventSession(&session);
  wrapper->RemoteParams().UnpackParamBlock(session_procedures::ParameterView(in));
  OnServerProcedure(Engine(), *wrapper, FromCore(procedureName));
  const TParamBlock result = wrapper->RemoteParams().PackParamBlock();
  const TStatementParameters view = result.Parameters();
  out = CopyParameterBlock(view.Definitions, view.RecordBuffer.data(), view.RecordBuffer.size());
}

} // namespace qorvan
