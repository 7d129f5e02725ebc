#pragma once

// The component base: a name, an owner that frees what it owns, free notifications between components
// that refer to each other, and the load-order hook (Loaded) that runs once a component and its owner's
// components have all been set up.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

enum class TOperation { opInsert, opRemove };

class TComponent {
public:
  explicit TComponent(TComponent* owner = nullptr);
  virtual ~TComponent();
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  const std::string& Name() const { return FName; }
  virtual void SetName(const std::string& name) { FName = name; }
  TComponent* Owner() const { return FOwner; }

  // Takes ownership of a component created with this one as owner; returns it for chaining.
  template <typename T> T* Own(std::unique_ptr<T> component) {
    T* raw = component.get();
    FOwned.push_back(std::move(component));
    return raw;
  }
  int ComponentCount() const { return static_cast<int>(FOwned.size()); }
  TComponent* Components(int index) const { return FOwned.at(index).get(); }
  TComponent* FindComponent(const std::string& name) const;

  // Each of the two components tells the other when it is destroyed (Notification with opRemove),
  // until RemoveFreeNotification ends that for both.
  void FreeNotification(TComponent* other);
  void RemoveFreeNotification(TComponent* other);

  // Runs Loaded on every owned component and then on this one.
  void EndLoading();
  bool Loading() const { return FLoading; }
  void BeginLoading() { FLoading = true; }

protected:
  virtual void Notification(TComponent* component, TOperation operation);
  virtual void Loaded() {}

private:
  std::string FName;
  TComponent* FOwner;
  std::vector<std::unique_ptr<TComponent>> FOwned;
  std::vector<TComponent*> FNotified;
  bool FLoading = false;
};

} // namespace platform
