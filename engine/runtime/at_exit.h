#pragma once

// A scope guard: runs an action when the scope ends, also when an exception leaves it. The action's own
// failure is swallowed, since it runs while another exception may be on its way.

#include <utility>

namespace qorvan {

template <typename Action> class TAtExit {
public:
  explicit TAtExit(Action action) : FAction(std::move(action)) {}
  ~TAtExit() {
    try {
      FAction();
    } catch (...) {
    }
  }
  TAtExit(const TAtExit&) = delete;
  TAtExit& operator=(const TAtExit&) = delete;

private:
  Action FAction;
};

} // namespace qorvan
