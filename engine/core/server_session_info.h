#pragma once

// One session of a database server's main listener as its administration describes it: the server
// fills it from its own sessions, a remote administration session reads it from the server's reply,
// and the component layer hands it to its callers (with UTF-8 texts there; the engine's 8-bit texts
// below it).

#include "engine/runtime/date_time.h"

#include <cstdint>
#include <string>

namespace qorvan {

struct TServerSessionInfo {
  int32_t SessionID = 0;
  TDateTime CreatedOn = 0, LastConnectedOn = 0;
  // The address of the connection serving the session now (empty while it has none) and of the last
  // one that did.
  std::string UserName, UserAddress, LastUserAddress;
  bool IsEncryptedSession = false;
};

} // namespace qorvan
