#pragma once

// TServerProcedureHandlers: the server procedures a host offers its clients. Functions are registered
// in the program under procedure names (compared without regard to case); a call runs the function of
// that name and nothing else: no command, shell or file named by a client or the configuration is
// ever run. A name without a function is refused as a procedure the server does not have (11300).
//
// Any thread may call; a function runs on the calling client's connection thread, without the
// registry's lock, and reports progress through the session's DoProcedureProgress.

#include "engine/core/remote_parameter_block.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace qorvan {

class TDataSession;

class TServerProcedureHandlers {
public:
  // Reads the in-parameters and fills `out` (empty when it is called). May raise: the client then
  // gets the error reply.
  using THandler =
      std::function<void(TDataSession& session, const TParameterBlock& in, TParameterBlock& out)>;

  // Replaces a function of the same name.
  void Register(const std::string& procedureName, THandler handler);
  std::vector<std::string> Names() const;
  // Runs the function of the name; raises 11300 naming the procedure without one.
  void Run(TDataSession& session, const std::string& procedureName, const TParameterBlock& in,
           TParameterBlock& out) const;
  // Makes Run the engine's server-procedure hook (the registry must outlive the server).
  void Install();

private:
  struct TNoCase {
    bool operator()(const std::string& a, const std::string& b) const;
  };
  mutable std::mutex FLock;
  std::map<std::string, THandler, TNoCase> FHandlers;
};

} // namespace qorvan
