#pragma once

// TNamedHandlers: functions a host registers under names, compared without regard to case, for the
// server to run by name (scheduled events, server procedures). Nothing is ever looked up but a
// registered function: no command, shell or file named by the configuration or a client runs.
//
// Any thread may call; a found function is a copy, run by the caller without the registry's lock.

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <strings.h>

namespace qorvan {

template <typename THandlerType> class TNamedHandlers {
public:
  using THandler = THandlerType;

  // Replaces a function of the same name.
  void Register(const std::string& name, THandler handler) {
    std::lock_guard guard(FLock);
    FHandlers[name] = std::move(handler);
  }
  // The function of the name; empty when none is registered.
  THandler Find(const std::string& name) const {
    std::lock_guard guard(FLock);
    auto found = FHandlers.find(name);
    return found != FHandlers.end() ? found->second : THandler();
  }

private:
  struct TNoCase {
    bool operator()(const std::string& a, const std::string& b) const {
      return strcasecmp(a.c_str(), b.c_str()) < 0;
    }
  };
  mutable std::mutex FLock;
  std::map<std::string, THandler, TNoCase> FHandlers;
};

} // namespace qorvan
