#include "engine/runtime/page_populator.h"

#include "engine/runtime/parallel_parts.h"
#include "engine/runtime/worker_pool.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace qorvan {
namespace page_populator_test {

constexpr size_t kMiB = size_t{1} << 20;

// Fresh anonymous memory, unmapped at the end of the test.
struct TRegion {
  explicit TRegion(size_t size) : Size(size) {
    void* mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    Bytes = mapped == MAP_FAILED ? nullptr : static_cast<uint8_t*>(mapped);
  }
  ~TRegion() {
    if (Bytes != nullptr)
      ::munmap(Bytes, Size);
  }
  // The pages of the region the kernel has mapped.
  size_t ResidentPages() const {
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> resident((Size + page - 1) / page);
    if (::mincore(Bytes, Size, resident.data()) != 0)
      return 0;
    size_t count = 0;
    for (unsigned char flags : resident)
      count += flags & 1;
    return count;
  }
  uint8_t* Bytes;
  size_t Size;
};

uint8_t Pattern(size_t at) {
  return static_cast<uint8_t>(at * 131 + (at >> 12));
}

TEST(PagePopulator, BytesWrittenBeforeAndWhileItMapsTheRangesStayAsWritten) {
  TRegion region(24 * kMiB);
  ASSERT_NE(region.Bytes, nullptr);
  // The first third is written before the populator sees it, the rest while it maps it (odd-sized
  // ranges that start and end inside pages).
  const size_t written = region.Size / 3;
  for (size_t i = 0; i < written; ++i)
    region.Bytes[i] = Pattern(i);
  {
    TPagePopulator populator(3);
    populator.Populate(region.Bytes + 1, written - 1);
    populator.Populate(region.Bytes + written, region.Size - written - 4097);
    populator.Populate(region.Bytes + region.Size - 4097, 4097);
    for (size_t i = written; i < region.Size; ++i)
      region.Bytes[i] = Pattern(i);
  }
  for (size_t i = 0; i < region.Size; ++i)
    ASSERT_EQ(region.Bytes[i], Pattern(i)) << "at " << i;
}

// Has a populator map the whole region and waits for it; true when every page got mapped and reads
// as zeros (mapped, not written).
bool MappedWithoutWriting(TRegion& region) {
  TPagePopulator populator(2);
  if (region.ResidentPages() != 0)
    return false;
  populator.Populate(region.Bytes, region.Size);
  const size_t all = region.Size / static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (region.ResidentPages() < all && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (region.ResidentPages() != all)
    return false;
  for (size_t i = 0; i < region.Size; i += 4096)
    if (region.Bytes[i] != 0)
      return false;
  return true;
}

bool CanMapAhead() {
  return TPagePopulator(2).Threads() > 0;
}

TEST(PagePopulator, MapsThePagesOfItsRangesWithoutTheirOwnerWriting) {
  if (!CanMapAhead())
    GTEST_SKIP() << "no pool threads, or a kernel that cannot map pages ahead";
  TRegion region(16 * kMiB);
  ASSERT_NE(region.Bytes, nullptr);
  EXPECT_TRUE(MappedWithoutWriting(region));
}

// A child made by fork() while the parent's pool threads are busy has none of them: it maps pages and
// runs parts on pool threads of its own, and the parent's go on.
TEST(PagePopulator, AChildMadeByForkHasAPoolOfItsOwn) {
  if (!CanMapAhead())
    GTEST_SKIP() << "no pool threads, or a kernel that cannot map pages ahead";
  std::atomic<bool> stop{false};
  std::atomic<size_t> calls{0};
  std::thread busy([&] {
    while (!stop) {
      std::vector<int> runs(PoolHelpers() * 4);
      RunParts(runs.size(), [&](size_t part) { runs[part] = 1; });
      calls += std::count(runs.begin(), runs.end(), 1) == static_cast<long>(runs.size()) ? 1 : 0;
    }
  });
  const auto callsReach = [&](size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (calls < count && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return calls >= count;
  };
  EXPECT_TRUE(callsReach(10));
  TRegion region(16 * kMiB);
  ASSERT_NE(region.Bytes, nullptr);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::vector<std::atomic<int>> runs(1000);
    RunParts(runs.size(), [&](size_t part) {
      runs[part].fetch_add(1);
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    });
    const bool ranEach =
        std::all_of(runs.begin(), runs.end(), [](const std::atomic<int>& n) { return n == 1; });
    ::_exit(ranEach && MappedWithoutWriting(region) ? 0 : 1);
  }
  int status = -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (::waitpid(child, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (std::chrono::steady_clock::now() >= deadline) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    ADD_FAILURE() << "the child hung";
  }
  EXPECT_TRUE(callsReach(calls + 10)) << "the parent's calls stopped";
  stop = true;
  busy.join();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

TEST(PagePopulator, StopsWithRangesLeftAndDoesNothingWithoutThreads) {
  TRegion region(64 * kMiB);
  ASSERT_NE(region.Bytes, nullptr);
  {
    TPagePopulator idle(0);
    EXPECT_EQ(idle.Threads(), 0u);
    idle.Populate(region.Bytes, region.Size);
  }
  EXPECT_EQ(region.ResidentPages(), 0u);
  // Destroyed at once with most of its ranges untaken: it returns, and leaves the region usable.
  {
    TPagePopulator populator(2);
    for (size_t at = 0; at < region.Size; at += kMiB)
      populator.Populate(region.Bytes + at, kMiB);
  }
  std::memset(region.Bytes, 7, region.Size);
  EXPECT_EQ(region.Bytes[region.Size - 1], 7);
}

} // namespace page_populator_test
} // namespace qorvan
