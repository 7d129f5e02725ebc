#pragma once

// Starting and ending the server connection of a remote TDataSession, for hosts that must not see the
// frame codec (the component layer): connect, install the host's hooks, log in with a login hook that
// serves the log-in only, send the session's settings; and log out with the hooks removed.

#include "engine/core/remote_trace.h"

namespace qorvan {

class TDataSession;

struct TRemoteSessionHooks {
  pRemoteProgressCallback SendProgress, ReceiveProgress;
  pRemoteTraceCallback Trace;
  pRemoteTimeoutCallback Timeout;
  pRemoteReconnectCallback Reconnect;
};

// The session must be remote with its connection settings in place. Raises what connecting or logging
// in raises; the login hook is removed whatever happens.
void StartRemoteSession(TDataSession& session, bool tracing, const TRemoteSessionHooks& hooks,
                        pRemoteLoginCallback login);
// Logs out (errors swallowed) and removes the hooks. Nothing on a session that never connected.
void EndRemoteSession(TDataSession& session);
void SetRemoteTracing(TDataSession& session, bool tracing);

} // namespace qorvan
