#include "engine/runtime/large_regions.h"

#include <gtest/gtest.h>

#include <cstdint>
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

TEST(LargeRegions, ARegionPastTheKeptLimitGoesBackToTheKernel) {
  const size_t size = kLargeRegionsKeptLimit + 2 * kMiB;
  void* big = Take(size);
  static_cast<uint8_t*>(big)[0] = 1;
  static_cast<uint8_t*>(big)[size - 1] = 1;
  const size_t keptBefore = LargeRegionsKeptBytes();
  Give(big, size);
  EXPECT_EQ(LargeRegionsKeptBytes(), keptBefore);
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
