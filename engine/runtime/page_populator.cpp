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

TPagePopulator::TPagePopulator(unsigned threads)
    : FThreads(kCanPopulate ? std::min(threads, PoolHelpers()) : 0), FHelp([this] { MapRanges(); }) {
}

TPagePopulator::~TPagePopulator() {
  {
    const std::lock_guard<std::mutex> hold(FLock);
    FStop = true;
    FRanges.clear();
  }
  FHelp.Finish();
}

void TPagePopulator::Populate(void* begin, size_t size) {
  if (FThreads == 0 || size == 0)
    return;
  unsigned more = 0;
  {
    const std::lock_guard<std::mutex> hold(FLock);
    if (FStop)
      return;
    for (size_t at = 0; at < size; at += kPiece)
      FRanges.push_back({static_cast<char*>(begin) + at, std::min(kPiece, size - at)});
    more = FThreads - FMapping;
    FMapping = FThreads;
  }
  FHelp.Ask(more);
}

void TPagePopulator::MapRanges() {
  for (;;) {
    TRange range{};
    {
      const std::lock_guard<std::mutex> hold(FLock);
      if (FStop || FRanges.empty()) {
        --FMapping;
        return;
      }
      range = FRanges.front();
      FRanges.pop_front();
    }
    if (!MapPages(range.Begin, range.Size)) {
      // The kernel cannot: nothing more to do for anyone.
      const std::lock_guard<std::mutex> hold(FLock);
      FStop = true;
      FRanges.clear();
    }
  }
}

} // namespace qorvan
