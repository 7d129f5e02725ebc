// Parts of work run side by side (parallel_parts.h).

#include "engine/runtime/parallel_parts.h"

#include "engine/runtime/worker_pool.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>

namespace qorvan {

namespace {

// More threads than this add little to a sort or a digest of a few hundred megabytes.
constexpr unsigned kMostThreads = 8;

} // namespace

unsigned PartThreads() {
  static const unsigned threads = [] {
    cpu_set_t set;
    CPU_ZERO(&set);
    const int allowed = ::sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
    return std::clamp<unsigned>(static_cast<unsigned>(allowed), 1, kMostThreads);
  }();
  return threads;
}

void RunParts(size_t parts, const std::function<void(size_t part)>& work) {
  const size_t helpers = parts > 1 ? std::min<size_t>(parts - 1, PoolHelpers()) : 0;
  if (helpers == 0) {
    for (size_t part = 0; part < parts; ++part)
      work(part);
    return;
  }
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  std::exception_ptr first;
  std::mutex firstLock;
  const auto take = [&] {
    for (size_t part; !failed.load(std::memory_order_relaxed) && (part = next.fetch_add(1)) < parts;) {
      try {
        work(part);
      } catch (...) {
        const std::lock_guard<std::mutex> lock(firstLock);
        if (!first)
          first = std::current_exception();
        failed = true;
      }
    }
  };
  {
    // Pool threads busy elsewhere may come late or not at all: the caller's thread takes parts until
    // none is left, then waits only for the parts pool threads have started.
    TPoolHelp help(take);
    help.Ask(static_cast<unsigned>(helpers));
    take();
    help.Finish();
  }
  if (first)
    std::rethrow_exception(first);
}

void RunSpans(size_t count, size_t parts,
              const std::function<void(size_t part, size_t first, size_t last)>& work) {
  const auto firstOf = [count, parts](size_t part) { return count * part / parts; };
  RunParts(parts, [&](size_t part) { work(part, firstOf(part), firstOf(part + 1)); });
}

} // namespace qorvan
