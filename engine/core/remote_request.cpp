#include "engine/core/remote_requests.h"

namespace qorvan {

namespace {
TFrameBuilder& LockAndBegin(TRemoteClient& client, uint16_t code) {
  client.StartRemoteRequest();
  try {
    client.CheckForConnection(true);
    return client.BeginPack(code);
  } catch (...) {
    client.EndRemoteRequest();
    throw;
  }
}
} // namespace

TRemoteRequest::TRemoteRequest(TRemoteClient& client, uint16_t code)
    : FClient(client), FBody(LockAndBegin(client, code)) {
}

TFrameReader& TRemoteRequest::Run(bool readOnly) {
  FClient.EndPack();
  FClient.SendReceive(readOnly);
  FClient.CheckForException();
  return FClient.Reply();
}

} // namespace qorvan
