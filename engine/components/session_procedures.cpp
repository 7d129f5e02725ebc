// Server procedures on the component level: a client session calls one with its RemoteParams, and on a
// server engine the engine's server-procedure hook reaches OnServerProcedure through the calling
// session's wrapper, whose RemoteParams carry the values both ways.

#include "engine/components/engine_instance.h"
#include "engine/components/engine_mappings.h"
#include "engine/components/event_wrappers.h"
#include "engine/components/session.h"
#include "engine/core/data_session.h"
#include "engine/core/remote_parameter_block.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/data_types.h"
#include "platform/data/db_error.h"

#include <cstring>

namespace qorvan {

namespace session_procedures {

// The view of a received block that a parameter collection reads.
TStatementParameters ParameterView(const TParameterBlock& block) {
  TStatementParameters view;
  for (const TFieldDefinition& definition : block.Definitions)
    view.Definitions.push_back(&definition);
  view.RecordBuffer = block.RecordBuffer;
  return view;
}

// The block to send from a collection's engine form: each value copied with its BLOB's bytes.
TParameterBlock CopyParameters(const TStatementParameters& from) {
  TParameterBlock to;
  for (const TFieldDefinition* definition : from.Definitions) {
    const bool blob = definition->DataType == dtBlob;
    const size_t slot = 1 + (blob ? size_t{TParameterBlock::kBlobSlotSize} : definition->DataSize);
    if (size_t{definition->Offset} + slot > from.RecordBuffer.size())
      platform::DatabaseError("Invalid parameter block");
    const uint8_t* value = from.RecordBuffer.data() + definition->Offset;
    const bool present = value[0] == 1;
    if (!blob) {
      to.Add(*definition, present, value + 1, definition->DataSize);
      continue;
    }
    const uint8_t* bytes = nullptr;
    std::memcpy(&bytes, value + 5, sizeof bytes);
    const uint32_t size = bytes != nullptr ? GetFixed32(value + 1) : 0;
    to.Add(*definition, present, bytes, size);
  }
  return to;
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
  out = session_procedures::CopyParameters(result.Parameters());
}

} // namespace qorvan
