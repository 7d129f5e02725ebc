/*
 * Connects the engine's scheduled-event hook to a lookup by event name; the handler found decides
 * through its result whether the event completed.
 */
#include "engine/server/event_handlers.h"

#include "engine/core/data_engine.h"

namespace qorvan {

void TScheduledEventHandlers::Run(const std::string& eventName, bool& completed) const {
  if (THandler handler = Find(eventName))
    completed = handler(eventName);
}

void TScheduledEventHandlers::Install() {
  DataEngine().ServerHooks().SetServerScheduledEventCallback(
      [this](const std::string& eventName, bool& completed) { Run(eventName, completed); });
}

} // namespace qorvan
