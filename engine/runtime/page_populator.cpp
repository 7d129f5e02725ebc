#include "engine/runtime/page_populator.h"

#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace qorvan {

namespace {

// The piece a thread maps at a time: one huge page, so that two threads never wait on the same one.
constexpr size_t kPiece = size_t{2} << 20;

#ifdef MADV_POPULATE_WRITE
constexpr bool kCanPopulate = true;
#else
constexpr bool kCanPopulate = false;
#endif

// Maps [begin, begin + size) writable without writing it; false when the kernel cannot.
bool MapPages(char* begin, size_t size) {
#ifdef MADV_POPULATE_WRITE
  // Whole pages inside the range only: the pages at its ends may be someone else's.
  constexpr uintptr_t kPage = 4096;
  const uintptr_t first = (reinterpret_cast<uintptr_t>(begin) + kPage - 1) & ~(kPage - 1);
  const uintptr_t last = (reinterpret_cast<uintptr_t>(begin) + size) & ~(kPage - 1);
  if (last <= first)
    return true;
  // EINVAL: a kernel without the advice; any other failure (memory short) leaves the caller's
  // first writes to map the pages.
  return ::madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE) == 0 || errno != EINVAL;
#else
  (void)begin;
  (void)size;
  return false;
#endif
}

} // namespace

TPagePopulator::TPagePopulator(unsigned threads) {
  if (!kCanPopulate)
    return;
  // The caller's own processor stays its own.
  const unsigned spare = std::max(std::thread::hardware_concurrency(), 1u) - 1;
  threads = std::min(threads, spare);
  FThreads.reserve(threads);
  for (unsigned i = 0; i < threads; ++i)
    FThreads.emplace_back([this] { Work(); });
}

TPagePopulator::~TPagePopulator() {
  {
    std::lock_guard<std::mutex> hold(FLock);
    FStop = true;
  }
  FWake.notify_all();
  for (std::thread& thread : FThreads)
    thread.join();
}

void TPagePopulator::Populate(void* begin, size_t size) {
  if (FThreads.empty() || size == 0)
    return;
  {
    std::lock_guard<std::mutex> hold(FLock);
    for (size_t at = 0; at < size; at += kPiece)
      FRanges.push_back({static_cast<char*>(begin) + at, std::min(kPiece, size - at)});
  }
  FWake.notify_all();
}

void TPagePopulator::Work() {
  for (;;) {
    TRange range{};
    {
      std::unique_lock<std::mutex> hold(FLock);
      FWake.wait(hold, [this] { return FStop || !FRanges.empty(); });
      if (FStop)
        return;
      range = FRanges.front();
      FRanges.pop_front();
    }
    if (!MapPages(range.Begin, range.Size)) {
      // The kernel cannot: nothing more to do for anyone.
      std::lock_guard<std::mutex> hold(FLock);
      FRanges.clear();
    }
  }
}

} // namespace qorvan
