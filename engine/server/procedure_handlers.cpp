#include "engine/server/procedure_handlers.h"

#include "engine/core/data_engine.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/engine_error.h"

#include <strings.h>

namespace qorvan {

bool TServerProcedureHandlers::TNoCase::operator()(const std::string& a, const std::string& b) const {
  return strcasecmp(a.c_str(), b.c_str()) < 0;
}

void TServerProcedureHandlers::Register(const std::string& procedureName, THandler handler) {
  std::lock_guard guard(FLock);
  FHandlers[procedureName] = std::move(handler);
}

std::vector<std::string> TServerProcedureHandlers::Names() const {
  std::lock_guard guard(FLock);
  std::vector<std::string> names;
  for (const auto& entry : FHandlers)
    names.push_back(entry.first);
  return names;
}

void TServerProcedureHandlers::Run(TDataSession& session, const std::string& procedureName,
                                   const TParameterBlock& in, TParameterBlock& out) const {
  THandler handler;
  {
    std::lock_guard guard(FLock);
    auto found = FHandlers.find(procedureName);
    if (found != FHandlers.end())
      handler = found->second;
  }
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
