/*
 * Switches a connection on and off around the DoConnect and DoDisconnect hooks and closes its
 * registered datasets before disconnecting. Clients are held as plain pointers, so free
 * notifications remove those that are destroyed.
 */
#include "platform/data/connection.h"

#include "platform/data/dataset.h"

#include <algorithm>

namespace platform {

TCustomConnection::~TCustomConnection() {
  for (TDataSet* client : FClients) {
    RemoveFreeNotification(client);
  }
}

void TCustomConnection::SetConnected(bool value) {
  if (value == Connected()) {
    return;
  }
  if (value) {
    if (BeforeConnect) {
      BeforeConnect(*this);
    }
    DoConnect();
    // Set only once DoConnect has returned; if it throws, the flag stays false and AfterConnect
    // does not run.
    FConnected = true;
    if (AfterConnect) {
      AfterConnect(*this);
    }
    return;
  }
  if (BeforeDisconnect) {
    BeforeDisconnect(*this);
  }
  // Works on a copy, so a client may unregister while closing. Clients close before DoDisconnect,
  // while the connection is still up.
  std::vector<TDataSet*> clients = FClients;
  for (TDataSet* client : clients) {
    client->Close();
  }
  DoDisconnect();
  FConnected = false;
  if (AfterDisconnect) {
    AfterDisconnect(*this);
  }
}

void TCustomConnection::RegisterClient(TDataSet* dataSet) {
  if (dataSet != nullptr && std::find(FClients.begin(), FClients.end(), dataSet) == FClients.end()) {
    FClients.push_back(dataSet);
    FreeNotification(dataSet);
  }
}

void TCustomConnection::UnRegisterClient(TDataSet* dataSet) {
  FClients.erase(std::remove(FClients.begin(), FClients.end(), dataSet), FClients.end());
}

void TCustomConnection::Notification(TComponent* component, TOperation operation) {
  if (operation == TOperation::opRemove) {
    FClients.erase(std::remove(FClients.begin(), FClients.end(), component), FClients.end());
  }
}

} // namespace platform
