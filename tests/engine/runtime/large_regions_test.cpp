#include "engine/runtime/large_regions.h"

#include "engine/runtime/speed_switches.h"
#include "tests/support/child_process.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace qorvan {
namespace large_regions_test {

constexpr size_t kMiB = size_t{1} << 20;

uintptr_t Address(const void* pointer) {
  return reinterpret_cast<uintptr_t>(pointer);
}

void* Take(size_t bytes) {
  return LargeRegions().allocate(bytes, alignof(std::max_align_t));
}
void Give(void* pointer, size_t bytes) {
  LargeRegions().deallocate(pointer, bytes, alignof(std::max_align_t));
}

// Whether [pointer, pointer + bytes) is still mapped in this process (a region given back to the
// kernel is not).
bool StillMapped(const void* pointer, size_t bytes) {
  return ::msync(const_cast<void*>(pointer), bytes, MS_ASYNC) == 0;
}

#define SKIP_UNLESS_MEMORY_IS_KEPT()                                                                         \
  if (!SpeedMechanismOn(TSpeedMechanism::KeptMemory))                                                        \
  GTEST_SKIP() << "kept memory switched off"

// Holds whatever other tests left kept, so that a test starts with nothing kept.
class TDrained {
public:
  TDrained() : FSize(LargeRegionsKeptBytes()), FHeld(FSize > 0 ? Take(FSize) : nullptr) {}
  ~TDrained() {
    if (FHeld != nullptr)
      Give(FHeld, FSize);
  }
  TDrained(const TDrained&) = delete;
  TDrained& operator=(const TDrained&) = delete;

private:
  size_t FSize;
  void* FHeld;
};

TEST(LargeRegions, AGivenBackRegionServesTheNextRequestsCutToTheirSizeAndJoinedAgain) {
  SKIP_UNLESS_MEMORY_IS_KEPT();
  const TDrained drained;
  ASSERT_EQ(LargeRegionsKeptBytes(), 0u);
  void* whole = Take(8 * kMiB);
  std::memset(whole, 0x5a, 8 * kMiB);
  Give(whole, 8 * kMiB);
  EXPECT_EQ(LargeRegionsKeptBytes(), 8 * kMiB);

  // Two halves come out of the kept region, side by side; the pages stay writable.
  void* first = Take(3 * kMiB + 1); // rounded to 4 MiB
  void* second = Take(4 * kMiB);
  const uintptr_t start = Address(whole);
  for (void* half : {first, second}) {
    EXPECT_GE(Address(half), start);
    EXPECT_LE(Address(half) + 4 * kMiB, start + 8 * kMiB);
    std::memset(half, 0x33, 4 * kMiB);
  }
  EXPECT_NE(Address(first), Address(second));
  EXPECT_EQ(LargeRegionsKeptBytes(), 0u);

  // Given back in either order they join, so the whole size is served from them again.
  Give(second, 4 * kMiB);
  Give(first, 3 * kMiB + 1);
  void* again = Take(8 * kMiB);
  EXPECT_EQ(Address(again), start);
  Give(again, 8 * kMiB);
}

// Kept regions apart from one another still serve a request larger than each: their pages are moved into
// one region, and they are kept no longer.
TEST(LargeRegions, ARequestLargerThanAnyKeptRegionTakesThePagesOfSeveral) {
  SKIP_UNLESS_MEMORY_IS_KEPT();
  const TDrained drained;
  ASSERT_EQ(LargeRegionsKeptBytes(), 0u);
  void* first = Take(4 * kMiB);
  void* between = Take(2 * kMiB);
  void* second = Take(6 * kMiB);
  std::memset(first, 1, 4 * kMiB);
  std::memset(second, 2, 6 * kMiB);
  Give(first, 4 * kMiB);
  Give(second, 6 * kMiB);
  ASSERT_EQ(LargeRegionsKeptBytes(), 10 * kMiB);

  void* joined = Take(12 * kMiB);
  EXPECT_EQ(LargeRegionsKeptBytes(), 0u);
  std::memset(joined, 3, 12 * kMiB);
  const auto* bytes = static_cast<const uint8_t*>(joined);
  EXPECT_EQ(bytes[0], 3);
  EXPECT_EQ(bytes[12 * kMiB - 1], 3);
  std::memset(between, 4, 2 * kMiB);
  Give(joined, 12 * kMiB);
  Give(between, 2 * kMiB);
}

// Regions given back past the limit are kept only up to it, the first in whole, the one that crosses
// it in part; the rest of its pages and the regions after it go back to the kernel.
TEST(LargeRegions, KeptBytesStayWithinTheLimitAndWhatPassesItGoesBack) {
  SKIP_UNLESS_MEMORY_IS_KEPT();
  const TDrained drained;
  ASSERT_EQ(LargeRegionsKeptBytes(), 0u);
  const size_t third = kLargeRegionsKeptLimit / 2 - 2 * kMiB;
  std::vector<uint8_t*> regions;
  for (int i = 0; i < 3; ++i) {
    regions.push_back(static_cast<uint8_t*>(Take(third)));
    std::memset(regions.back(), 0x11, third);
  }
  void* more = Take(4 * kMiB);
  std::memset(more, 0x22, 4 * kMiB);
  for (uint8_t* region : regions)
    Give(region, third);
  EXPECT_EQ(LargeRegionsKeptBytes(), kLargeRegionsKeptLimit);
  EXPECT_TRUE(StillMapped(regions[0], third));
  EXPECT_TRUE(StillMapped(regions[1], third));
  EXPECT_TRUE(StillMapped(regions[2], 4 * kMiB));
  EXPECT_FALSE(StillMapped(regions[2] + 4 * kMiB, third - 4 * kMiB));

  // Once full, a region given back goes back whole.
  Give(more, 4 * kMiB);
  EXPECT_EQ(LargeRegionsKeptBytes(), kLargeRegionsKeptLimit);
  EXPECT_FALSE(StillMapped(more, 4 * kMiB));
  GiveBackKeptLargeRegions();
}

// An idle point gives every kept region back, unless one was taken or given back within the quiet time
// it asks for (another thread may still be at work).
TEST(LargeRegions, AnIdlePointGivesTheKeptRegionsBackOnceQuiet) {
  SKIP_UNLESS_MEMORY_IS_KEPT();
  void* region = Take(8 * kMiB);
  std::memset(region, 0x5a, 8 * kMiB);
  Give(region, 8 * kMiB);
  ASSERT_GE(LargeRegionsKeptBytes(), 8 * kMiB);
  GiveBackKeptLargeRegions(std::chrono::hours(1));
  EXPECT_GE(LargeRegionsKeptBytes(), 8 * kMiB);
  EXPECT_TRUE(StillMapped(region, 8 * kMiB));
  GiveBackKeptLargeRegions();
  EXPECT_EQ(LargeRegionsKeptBytes(), 0u);
  EXPECT_FALSE(StillMapped(region, 8 * kMiB));
}

// The switch is read once per process, so a second process runs with it set.
TEST(LargeRegions, WithKeptMemorySwitchedOffARegionGivenBackGoesStraightBack) {
  (void)SpeedMechanismOn(TSpeedMechanism::KeptMemory); // read before the variable is set for the child
  ::setenv("QORVAN_NO_KEPT_MEMORY", "1", 1);
  test::ChildProcess child;
  ::unsetenv("QORVAN_NO_KEPT_MEMORY");
  EXPECT_EQ(child.Call("large_region_give_back"), "kept 0 unmapped");
}

// Zeroed bytes are zero whether their pages are fresh, moved from kept regions or a kept region itself,
// whatever the region held before; a large page or more is aligned to one.
TEST(LargeRegions, ZeroedBytesAreZeroWhereverTheirPagesComeFrom) {
  const auto allZero = [](const TLargeBytes& bytes, size_t size) {
    return std::all_of(bytes.get(), bytes.get() + size, [](uint8_t byte) { return byte == 0; });
  };
  for (const size_t size : {size_t{1000}, 6 * kMiB}) {
    SCOPED_TRACE(size);
    const TDrained drained;
    {
      TLargeBytes dirty = NewLargeBytes(4 * kMiB);
      std::memset(dirty.get(), 0xab, 4 * kMiB);
    }
    TLargeBytes zeroed = NewZeroedLargeBytes(size); // 6 MiB: 4 of them moved from the kept region
    EXPECT_TRUE(allZero(zeroed, size));
    if (size >= kLargePageBytes)
      EXPECT_EQ(Address(zeroed.get()) % kLargePageBytes, 0u);
    std::memset(zeroed.get(), 0xcd, size);
    zeroed.reset();
    zeroed = NewZeroedLargeBytes(size); // 6 MiB: the kept region itself
    EXPECT_TRUE(allZero(zeroed, size));
  }
}

TEST(LargeRegions, SmallRequestsComeFromTheHeapAndAreNeverKept) {
  const size_t keptBefore = LargeRegionsKeptBytes();
  void* small = Take(64 * 1024);
  std::memset(small, 1, 64 * 1024);
  Give(small, 64 * 1024);
  EXPECT_EQ(LargeRegionsKeptBytes(), keptBefore);
}

// Threads take and give back regions of many sizes at once; each marks every huge page of what it holds
// with its own tag and finds the marks unchanged before giving it back, so no two live regions overlap.
TEST(LargeRegions, ThreadsNeverShareALiveRegion) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 150;
  std::vector<std::thread> threads;
  std::vector<int> faults(kThreads, 0);
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t, &faults] {
      std::mt19937 random(static_cast<unsigned>(t + 1));
      struct THeld {
        uint8_t* Bytes;
        size_t Size;
        uint64_t Tag;
      };
      std::vector<THeld> held;
      const auto marks = [](const THeld& region, bool write) {
        bool same = true;
        for (size_t at = 0; at < region.Size; at += 2 * kMiB) {
          if (write)
            std::memcpy(region.Bytes + at, &region.Tag, sizeof region.Tag);
          else
            same = same && std::memcmp(region.Bytes + at, &region.Tag, sizeof region.Tag) == 0;
        }
        return same;
      };
      for (int round = 0; round < kRounds; ++round) {
        if (held.size() < 4 && (held.empty() || random() % 2 == 0)) {
          const size_t size = (1 + random() % 8) * 2 * kMiB - random() % kMiB;
          THeld region{static_cast<uint8_t*>(Take(size)), size, (uint64_t(t) << 32) | uint64_t(round)};
          marks(region, true);
          held.push_back(region);
        } else {
          const size_t pick = random() % held.size();
          if (!marks(held[pick], false))
            ++faults[t];
          Give(held[pick].Bytes, held[pick].Size);
          held.erase(held.begin() + static_cast<long>(pick));
        }
      }
      for (const THeld& region : held) {
        if (!marks(region, false))
          ++faults[t];
        Give(region.Bytes, region.Size);
      }
    });
  for (std::thread& thread : threads)
    thread.join();
  for (int t = 0; t < kThreads; ++t)
    EXPECT_EQ(faults[t], 0) << "thread " << t;
  EXPECT_LE(LargeRegionsKeptBytes(), kLargeRegionsKeptLimit);
}

} // namespace large_regions_test
} // namespace qorvan
