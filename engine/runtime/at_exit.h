#pragma once

// A scope guard: runs an action when the scope ends, also when an exception leaves it. The action's own
// failure is swallowed, since it runs while another exception may be on its way.

#include "engine/runtime/best_effort.h"

#include <utility>

namespace qorvan {

template <typename Action> class TAtExit {
public:
  explicit TAtExit(Action action) : FAction(std::move(action)) {}
  ~TAtExit() { BestEffortCleanup(FAction); }
  TAtExit(const TAtExit&) = delete;
  TAtExit& operator=(const TAtExit&) = delete;

private:
  Action FAction;
};

} // namespace qorvan
