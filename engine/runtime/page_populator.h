#pragma once

// Pages made ready ahead of their first use, on the process's worker threads (worker_pool.h). The first write
// to a fresh page of memory has the kernel map and clear it, and on a virtual machine the host back it too:
// for the hundreds of megabytes a large copy or a long report fills, that costs more than filling them. A
// populator has a few pool threads map the pages of the ranges it is given, in the order given, while
// the caller goes on with its work and writes them as it comes to them. Mapping leaves the bytes as
// they are, so the caller may write a range while it is being mapped; the pages the threads have not
// reached yet, the caller's first writes map as they would have anyway.
//
// Without pool threads (one processor, or the worker pool off), or where the kernel cannot map pages
// without writing them, a populator does nothing. Not thread-safe: one owner gives it ranges. The
// ranges must stay mapped while the populator lives (declare it after the memory it maps, so that it
// goes first).

#include "engine/runtime/worker_pool.h"

#include <cstddef>
#include <deque>
#include <mutex>

namespace qorvan {

class TPagePopulator {
public:
  // At most `threads` pool threads at once, fewer when the pool has fewer.
  explicit TPagePopulator(unsigned threads = 2);
  TPagePopulator(const TPagePopulator&) = delete;
  TPagePopulator& operator=(const TPagePopulator&) = delete;
  // Drops the ranges not taken yet and waits for the pieces being mapped.
  ~TPagePopulator();

  // Has [begin, begin + size) mapped after the ranges given before it.
  void Populate(void* begin, size_t size);

  // The pool threads it may have at once (0: it does nothing).
  unsigned Threads() const { return FThreads; }

private:
  // Run by each pool thread that comes: maps pieces until none is left.
  void MapRanges();

  struct TRange {
    char* Begin;
    size_t Size;
  };
  unsigned FThreads = 0;
  std::mutex FLock;
  std::deque<TRange> FRanges; // pieces not yet taken, in order
  unsigned FMapping = 0;      // pool threads asked for and not done with the ranges
  bool FStop = false;         // stopping, or the kernel cannot map pages ahead
  TPoolHelp FHelp;            // last: the pool threads stop before the ranges go
};

} // namespace qorvan
