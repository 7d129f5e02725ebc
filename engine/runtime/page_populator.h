#pragma once

// Pages made ready ahead of their first use, on other threads. The first write to a fresh page of
// memory has the kernel map and clear it, and on a virtual machine the host back it too: for the
// hundreds of megabytes a large copy or a long report fills, that costs more than filling them. A
// populator has a few threads map the pages of the ranges it is given, in the order given, while the
// caller goes on with its work and writes them as it comes to them. Mapping leaves the bytes as they
// are, so the caller may write a range while it is being mapped; the pages the threads have not
// reached yet, the caller's first writes map as they would have anyway.
//
// Without threads to spare (one processor), or where the kernel cannot map pages without writing
// them, a populator does nothing. Not thread-safe: one owner gives it ranges. The ranges must stay
// mapped while the populator lives (declare it after the memory it maps, so that it goes first).

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace qorvan {

class TPagePopulator {
public:
  // At most `threads` threads, fewer on a machine with fewer processors to spare.
  explicit TPagePopulator(unsigned threads = 2);
  TPagePopulator(const TPagePopulator&) = delete;
  TPagePopulator& operator=(const TPagePopulator&) = delete;
  // Stops the threads after the piece each is mapping.
  ~TPagePopulator();

  // Has [begin, begin + size) mapped after the ranges given before it.
  void Populate(void* begin, size_t size);

  // The threads it runs (0: it does nothing).
  unsigned Threads() const { return static_cast<unsigned>(FThreads.size()); }

private:
  void Work();

  struct TRange {
    char* Begin;
    size_t Size;
  };
  std::mutex FLock;
  std::condition_variable FWake;
  std::deque<TRange> FRanges; // pieces not yet taken, in order
  bool FStop = false;
  std::vector<std::thread> FThreads;
};

} // namespace qorvan
