#include "engine/server/event_handlers.h"

#include "engine/core/data_engine.h"

#include <strings.h>

namespace qorvan {

bool TScheduledEventHandlers::TNoCase::operator()(const std::string& a, const std::string& b) const {
  return strcasecmp(a.c_str(), b.c_str()) < 0;
}

void TScheduledEventHandlers::Register(const std::string& eventName, THandler handler) {
  std::lock_guard guard(FLock);
  FHandlers[eventName] = std::move(handler);
}

bool TScheduledEventHandlers::Unregister(const std::string& eventName) {
  std::lock_guard guard(FLock);
  return FHandlers.erase(eventName) > 0;
}

std::vector<std::string> TScheduledEventHandlers::Names() const {
  std::lock_guard guard(FLock);
  std::vector<std::string> names;
  for (const auto& entry : FHandlers)
    names.push_back(entry.first);
  return names;
}

void TScheduledEventHandlers::Run(const std::string& eventName, bool& completed) const {
  THandler handler;
  {
    std::lock_guard guard(FLock);
    auto found = FHandlers.find(eventName);
    if (found == FHandlers.end())
      return;
    handler = found->second;
  }
  completed = handler(eventName);
}

void TScheduledEventHandlers::Install() {
  DataEngine().ServerHooks().SetServerScheduledEventCallback(
      [this](const std::string& eventName, bool& completed) { Run(eventName, completed); });
}

} // namespace qorvan
