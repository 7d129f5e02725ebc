/*
 * Opens and closes the server connection behind a remote session and passes the host's hooks to
 * its client. The order matters: tracing and hooks are set before connecting, the log-in follows,
 * and the settings go last.
 */
#include "engine/core/remote_session.h"

#include "engine/core/data_session.h"
#include "engine/core/remote_client.h"

namespace qorvan {

void StartRemoteSession(TDataSession& session, bool tracing, const TRemoteSessionHooks& hooks,
                        pRemoteLoginCallback login) {
  TRemoteClient& client = session.Remote();
  client.Tracing = tracing;
  client.SetSendProgressCallback(hooks.SendProgress);
  client.SetReceiveProgressCallback(hooks.ReceiveProgress);
  client.SetTraceCallback(hooks.Trace);
  client.SetTimeoutCallback(hooks.Timeout);
  client.SetReconnectCallback(hooks.Reconnect);
  client.Connect();
  // The server's identifier of this session, which the session shows its host; a reconnect keeps it.
  session.RemoteID = client.RemoteID;
  client.SetLoginCallback(std::move(login));
  // The destructor clears the login hook when Login or SetSessionParams throws as well as on
  // normal return.
  struct TDropLoginHook {
    TRemoteClient& Client;
    ~TDropLoginHook() { Client.SetLoginCallback({}); }
  } dropLoginHook{client};
  client.Login();
  client.SetSessionParams();
}

void EndRemoteSession(TDataSession& session) {
  if (!session.IsRemote())
    return;
  TRemoteClient& client = session.Remote();
  // The hooks are still installed during the log-out and are removed only afterwards.
  client.Logout();
  session.RemoteID = 0;
  client.SetSendProgressCallback({});
  client.SetReceiveProgressCallback({});
  client.SetTraceCallback({});
  client.SetTimeoutCallback({});
  client.SetReconnectCallback({});
}

void SetRemoteTracing(TDataSession& session, bool tracing) {
  if (session.IsRemote())
    session.Remote().Tracing = tracing;
}

} // namespace qorvan
