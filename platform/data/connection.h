#pragma once

// TCustomConnection: the base of components that connect datasets to a store. Connecting and
// disconnecting run the Before/After events around the descendant's DoConnect / DoDisconnect;
// disconnecting first closes every dataset registered as a client. A failed DoConnect leaves the
// connection disconnected and passes the error on.

#include "platform/data/component.h"

#include <functional>
#include <vector>

namespace platform {

class TDataSet;

class TCustomConnection : public TComponent {
public:
  explicit TCustomConnection(TComponent* owner = nullptr) : TComponent(owner) {}
  ~TCustomConnection() override;

  bool Connected() const { return GetConnected(); }
  void SetConnected(bool value);
  void Open() { SetConnected(true); }
  void Close() { SetConnected(false); }

  int DataSetCount() const { return static_cast<int>(FClients.size()); }
  TDataSet* DataSets(int index) const { return FClients.at(static_cast<size_t>(index)); }
  void RegisterClient(TDataSet* dataSet);
  void UnRegisterClient(TDataSet* dataSet);

  std::function<void(TCustomConnection&)> BeforeConnect, AfterConnect, BeforeDisconnect, AfterDisconnect;

protected:
  virtual void DoConnect() {}
  virtual void DoDisconnect() {}
  virtual bool GetConnected() const { return FConnected; }
  void Notification(TComponent* component, TOperation operation) override;

private:
  std::vector<TDataSet*> FClients;
  bool FConnected = false;
};

} // namespace platform
