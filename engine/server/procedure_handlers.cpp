/*
 * Connects the engine's server-procedure hook to the functions registered by name. Install sets a
 * callback that forwards each call to Run, which finds the function and calls it on the same
 * thread, or raises an error that carries the requested name.
 */
#include "engine/server/procedure_handlers.h"

#include "engine/core/data_engine.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/engine_error.h"

namespace qorvan {

void TServerProcedureHandlers::Run(TDataSession& session, const std::string& procedureName,
                                   const TParameterBlock& in, TParameterBlock& out) const {
  const THandler handler = Find(procedureName);
  if (!handler) {
    TErrorContext context;
    context.ProcedureName = procedureName;
    RaiseError(QORVAN_REMOTENOPROC, context);
  }
  handler(session, in, out);
}

void TServerProcedureHandlers::Install() {
  DataEngine().ServerHooks().SetServerProcedureCallback(
      [this](TDataSession& session, const std::string& procedureName, const TParameterBlock& in,
             TParameterBlock& out) { Run(session, procedureName, in, out); });
}

} // namespace qorvan
