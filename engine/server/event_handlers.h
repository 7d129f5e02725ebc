#pragma once

// TScheduledEventHandlers: what a host runs for the server's scheduled events. Handlers are registered
// in the program under event names (compared without regard to case); a run calls the handler of the
// event's name and nothing else: no command, shell or file named by the configuration is ever run. An
// event without a handler does not complete (and is logged so by the scheduler).
//
// Any thread may call; a handler runs on the event's own thread, without the registry's lock.

#include "engine/server/named_handlers.h"

#include <functional>
#include <string>

namespace qorvan {

// A scheduled event's work; true when it completed. May raise (the run is then logged as an error).
using TScheduledEventHandler = std::function<bool(const std::string& eventName)>;

class TScheduledEventHandlers : public TNamedHandlers<TScheduledEventHandler> {
public:
  // Runs the handler of the name; `completed` stays false without one.
  void Run(const std::string& eventName, bool& completed) const;
  // Makes Run the engine's scheduled-event hook (the registry must outlive the server).
  void Install();
};

} // namespace qorvan
