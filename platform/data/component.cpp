/*
 * Implements ownership and mutual death notices between components. Each FreeNotification link is
 * stored on both sides, so whichever component dies first can remove itself from the other's list
 * and then notify it.
 */
#include "platform/data/component.h"

#include "engine/runtime/cp1252.h"
#include "engine/runtime/locale_compare.h"

#include <algorithm>

namespace platform {

TComponent::TComponent(TComponent* owner) : FOwner(owner) {
}

TComponent::~TComponent() {
  // Owned components go first, while this one is still whole; then everyone who asked is told.
  while (!FOwned.empty()) {
    // Removes from the back, so the component added last is destroyed first.
    FOwned.pop_back();
  }
  std::vector<TComponent*> notified;
  // The loop walks a local list, so a Notification handler that calls RemoveFreeNotification on
  // this component does not disturb it.
  notified.swap(FNotified);
  for (TComponent* other : notified) {
    other->FNotified.erase(std::remove(other->FNotified.begin(), other->FNotified.end(), this),
                           other->FNotified.end());
    // Derived parts of this object are already destroyed, so receivers should use the pointer only
    // to compare identity.
    other->Notification(this, TOperation::opRemove);
  }
}

// Searches directly owned components only, ignoring case, and returns the first match in ownership
// order.
TComponent* TComponent::FindComponent(const std::string& name) const {
  for (const auto& component : FOwned) {
    if (qorvan::CompareTextIgnoreCase(qorvan::Utf8ToCp1252(component->Name()), qorvan::Utf8ToCp1252(name)) ==
        0) {
      return component.get();
    }
  }
  return nullptr;
}

void TComponent::FreeNotification(TComponent* other) {
  if (other == nullptr || other == this) {
    return;
  }
  if (std::find(FNotified.begin(), FNotified.end(), other) == FNotified.end()) {
    FNotified.push_back(other);
  }
  if (std::find(other->FNotified.begin(), other->FNotified.end(), this) == other->FNotified.end()) {
    other->FNotified.push_back(this);
  }
}

void TComponent::RemoveFreeNotification(TComponent* other) {
  if (other == nullptr) {
    return;
  }
  FNotified.erase(std::remove(FNotified.begin(), FNotified.end(), other), FNotified.end());
  other->FNotified.erase(std::remove(other->FNotified.begin(), other->FNotified.end(), this),
                         other->FNotified.end());
}

void TComponent::EndLoading() {
  for (const auto& component : FOwned) {
    component->EndLoading();
  }
  // Cleared after the children finish but before Loaded, so Loaded already sees Loading() as
  // false.
  FLoading = false;
  Loaded();
}

void TComponent::Notification(TComponent*, TOperation) {
}

} // namespace platform
