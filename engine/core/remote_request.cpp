/*
 * Runs one remote request as a scope: construction takes the client's request lock and begins the
 * body, Run sends it and hands back the reply, and destruction releases the lock. The reply
 * belongs to the client, so it should be read before the scope ends.
 */
#include "engine/core/remote_requests.h"

namespace qorvan {

namespace {
TFrameBuilder& LockAndBegin(TRemoteClient& client, uint16_t code) {
  client.StartRemoteRequest();
  try {
    client.CheckForConnection(true);
    return client.BeginPack(code);
  } catch (...) {
    // The constructor has not finished when this throws, so the destructor will not run and the
    // lock must be released here.
    client.EndRemoteRequest();
    throw;
  }
}
} // namespace

TRemoteRequest::TRemoteRequest(TRemoteClient& client, uint16_t code)
    : FClient(client), FBody(LockAndBegin(client, code)) {
}

TFrameReader& TRemoteRequest::Run(bool readOnly) {
  return Run(readOnly, nullptr);
}

TFrameReader& TRemoteRequest::Run(bool readOnly, const TCallbackServer& serve) {
  constexpr uint16_t kNoCallback = 0xFFFF;
  FClient.EndPack();
  uint16_t type = FClient.SendReceive(readOnly);
  // An empty serve ends the loop at once, which is how the plain Run works; the error check then
  // sees the last reply received.
  while (type != kNoCallback && serve && serve(type, FClient.Reply()))
    type = FClient.Receive();
  FClient.CheckForException();
  return FClient.Reply();
}

} // namespace qorvan
