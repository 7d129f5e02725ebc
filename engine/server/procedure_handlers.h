#pragma once

// TServerProcedureHandlers: the server procedures a host offers its clients. Functions are registered
// in the program under procedure names (compared without regard to case); a call runs the function of
// that name and nothing else: no command, shell or file named by a client or the configuration is
// ever run. A name without a function is refused as a procedure the server does not have (11300).
//
// Any thread may call; a function runs on the calling client's connection thread, without the
// registry's lock, and reports progress through the session's DoProcedureProgress.

#include "engine/core/remote_parameter_block.h"
#include "engine/server/named_handlers.h"

#include <functional>
#include <string>

namespace qorvan {

class TDataSession;

// Reads the in-parameters and fills `out` (empty when it is called). May raise: the client then gets
// the error reply.
using TServerProcedureHandler =
    std::function<void(TDataSession& session, const TParameterBlock& in, TParameterBlock& out)>;

class TServerProcedureHandlers : public TNamedHandlers<TServerProcedureHandler> {
public:
  // Runs the function of the name; raises 11300 naming the procedure without one.
  void Run(TDataSession& session, const std::string& procedureName, const TParameterBlock& in,
           TParameterBlock& out) const;
  // Makes Run the engine's server-procedure hook (the registry must outlive the server).
  void Install();
};

} // namespace qorvan
