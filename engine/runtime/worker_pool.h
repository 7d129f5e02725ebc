#pragma once

// One set of worker threads for the whole process, for the work that is split only to go faster: the
// parts of a sort or a digest (parallel_parts.h) and the pages a populator maps ahead
// (page_populator.h). The threads start at the first call that wants help and stop when the process
// ends; no call starts threads of its own. A caller asks for helpers and goes on working itself, so it
// moves on whether or not a pool thread is free: many sessions sorting at once, or a part that splits
// its own work again, share the same threads and never wait for one another.
//
// The pool has one thread fewer than the processors this process may run on (the caller's thread is
// the last one), none with one processor, and none when the WorkerPool speed mechanism is off.
//
// A child made by fork() inherits none of the parent's threads: its pool starts afresh at its first
// call that wants help.

#include <functional>
#include <memory>

namespace qorvan {

// The pool threads that may help one call (0: the caller does all of its work alone).
unsigned PoolHelpers();

struct TPoolHelpState;

// Help a caller asks of the pool. Each pool thread that comes to help calls `help` once; `help` takes
// what work there is and returns when it finds none left (it must not throw). Owned and driven by one
// thread.
class TPoolHelp {
public:
  explicit TPoolHelp(std::function<void()> help);
  TPoolHelp(const TPoolHelp&) = delete;
  TPoolHelp& operator=(const TPoolHelp&) = delete;
  // Finish().
  ~TPoolHelp();

  // Asks for `helpers` more pool threads (those that come while others still help run `help` beside
  // them). Does nothing once finished, and nothing without a pool.
  void Ask(unsigned helpers);

  // No pool thread starts `help` after this; returns once every one that started has returned. Helpers
  // asked for and not come yet never come.
  void Finish();

private:
  std::shared_ptr<TPoolHelpState> FState;
};

} // namespace qorvan
