// Parts of work run side by side: each part exactly once, and a part's failure reaches the caller.

#include "engine/runtime/parallel_parts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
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

} // namespace parallel_parts_test
} // namespace qorvan
