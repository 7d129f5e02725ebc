// Parts of work run side by side on the worker pool: each part exactly once, a part's failure reaches
// the caller, and calls from many threads at once or from inside parts all finish.

#include "engine/runtime/parallel_parts.h"

#include "engine/runtime/page_populator.h"
#include "engine/runtime/worker_pool.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <numeric>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace qorvan {
namespace parallel_parts_test {

TEST(ParallelParts, RunsEveryPartOnce) {
  EXPECT_GE(PartThreads(), 1u);
  for (const size_t parts : {size_t(0), size_t(1), size_t(3), size_t(1000)}) {
    std::vector<std::atomic<int>> runs(parts);
    RunParts(parts, [&](size_t part) { runs[part].fetch_add(1); });
    for (size_t part = 0; part < parts; ++part)
      EXPECT_EQ(runs[part].load(), 1) << parts << " parts, part " << part;
  }
}

// The spans of every part follow one another and cover each item exactly once, however the count
// divides.
TEST(ParallelParts, SpansCoverEveryItemOnce) {
  for (const auto& [count, parts] : {std::pair<size_t, size_t>{0, 1}, {5, 1}, {5, 3}, {3, 5}, {1000, 7}}) {
    std::vector<std::atomic<int>> covered(count);
    std::vector<std::pair<size_t, size_t>> spans(parts);
    RunSpans(count, parts, [&](size_t part, size_t first, size_t last) {
      spans[part] = {first, last};
      for (size_t i = first; i < last; ++i)
        covered[i].fetch_add(1);
    });
    for (size_t i = 0; i < count; ++i)
      EXPECT_EQ(covered[i].load(), 1) << count << " items in " << parts << " parts, item " << i;
    EXPECT_EQ(spans.front().first, 0u);
    EXPECT_EQ(spans.back().second, count);
    for (size_t part = 1; part < parts; ++part)
      EXPECT_EQ(spans[part].first, spans[part - 1].second) << count << " items, part " << part;
  }
}

TEST(ParallelParts, APartsFailureIsThrownOnceEveryThreadStopped) {
  std::atomic<int> running{0}, ran{0};
  EXPECT_THROW(RunParts(200,
                        [&](size_t part) {
                          running.fetch_add(1);
                          ran.fetch_add(1);
                          running.fetch_sub(1);
                          if (part == 7)
                            throw std::runtime_error("part 7");
                        }),
               std::runtime_error);
  EXPECT_EQ(running.load(), 0);
  EXPECT_GE(ran.load(), 8);
}

// Sums of spans of a sequence, each span summed by parts of its own: a call inside a part of a call.
uint64_t NestedSum(size_t count, size_t outerParts, size_t innerParts) {
  std::vector<uint64_t> sums(outerParts * innerParts);
  RunSpans(count, outerParts, [&](size_t outer, size_t first, size_t last) {
    RunSpans(last - first, innerParts, [&](size_t inner, size_t from, size_t to) {
      uint64_t sum = 0;
      for (size_t i = first + from; i < first + to; ++i)
        sum += i * i;
      sums[outer * innerParts + inner] = sum;
    });
  });
  return std::accumulate(sums.begin(), sums.end(), uint64_t{0});
}

uint64_t SquaresBelow(uint64_t count) {
  return count == 0 ? 0 : (count - 1) * count * (2 * count - 1) / 6;
}

TEST(ParallelParts, CallsInsidePartsAndFromManyThreadsAtOnceAllFinishWithTheirOwnResults) {
  EXPECT_EQ(NestedSum(100000, 16, 9), SquaresBelow(100000));
  // Far more callers than pool threads, each with parts that split again: every call finishes and
  // sees its own parts' results only.
  constexpr size_t kCallers = 24;
  std::vector<uint64_t> got(kCallers), wanted(kCallers);
  std::vector<std::thread> callers;
  for (size_t caller = 0; caller < kCallers; ++caller)
    callers.emplace_back([&, caller] {
      const size_t count = 20000 + caller * 997;
      wanted[caller] = SquaresBelow(count);
      for (int round = 0; round < 5; ++round) {
        got[caller] = NestedSum(count, 3 + caller % 5, 1 + caller % 4);
        if (got[caller] != wanted[caller])
          return;
      }
    });
  for (std::thread& caller : callers)
    caller.join();
  EXPECT_EQ(got, wanted);
}

// A call goes on while every pool thread is busy with another call's parts, doing its parts itself;
// a populator asked to map then has no thread to map with, and its end does not wait for one.
TEST(ParallelParts, ACallFinishesAloneWhileEveryPoolThreadIsBusy) {
  const unsigned helpers = PoolHelpers();
  if (helpers == 0)
    GTEST_SKIP() << "no pool threads: one processor, or the worker pool off";
  std::atomic<unsigned> busy{0};
  std::atomic<bool> release{false};
  std::thread occupier([&] {
    RunParts(helpers + 1, [&](size_t) {
      busy.fetch_add(1);
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (!release && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (busy < helpers + 1 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(busy.load(), helpers + 1);
  std::vector<int> runs(64);
  RunParts(runs.size(), [&](size_t part) { ++runs[part]; });
  EXPECT_EQ(runs, std::vector<int>(runs.size(), 1));
  constexpr size_t kRegion = size_t{32} << 20;
  void* region = ::mmap(nullptr, kRegion, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(region, MAP_FAILED);
  {
    TPagePopulator populator(2);
    populator.Populate(region, kRegion);
  }
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> resident(kRegion / page);
  ASSERT_EQ(::mincore(region, kRegion, resident.data()), 0);
  EXPECT_EQ(std::count_if(resident.begin(), resident.end(), [](unsigned char flags) { return flags & 1; }),
            0);
  ::munmap(region, kRegion);
  EXPECT_FALSE(release.load()) << "the pool threads were let go before the call finished";
  release = true;
  occupier.join();
}

} // namespace parallel_parts_test
} // namespace qorvan
