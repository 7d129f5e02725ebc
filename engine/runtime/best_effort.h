#pragma once

// The one place where a failure is swallowed by design. A best-effort cleanup (a rollback, an unlock,
// a close or a delete) runs where its own failure has nobody to go to: another error is already on
// its way and is the one the caller must hear, or a destructor is running and must not raise. What
// the cleanup leaves behind is mended by a later step (the journal, the next opener, the session's
// end), as each call says. Errors that must reach the caller never pass here.

#include <utility>

namespace qorvan {

template <typename Cleanup> void BestEffortCleanup(Cleanup&& cleanup) noexcept {
  try {
    std::forward<Cleanup>(cleanup)();
  } catch (...) {
    // By design: see above.
  }
}

} // namespace qorvan
