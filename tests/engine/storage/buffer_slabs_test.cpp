#include "engine/storage/buffer_slabs.h"

#include "engine/runtime/large_regions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <set>
#include <vector>

namespace qorvan {
namespace buffer_slabs_test {

TEST(BufferSlabs, SlotsAreZeroedDistinctAndSlabsGoBackWhenEmpty) {
  TBufferSlabs slabs;
  std::vector<uint8_t*> slots;
  for (int i = 0; i < 2000; ++i) {
    uint8_t* slot = slabs.Take(88);
    ASSERT_NE(slot, nullptr);
    for (int b = 0; b < 88; ++b)
      ASSERT_EQ(slot[b], 0) << "slot " << i << " byte " << b;
    std::memset(slot, 0xAB, 88); // a slot that overlapped another would show in the set below
    slots.push_back(slot);
  }
  std::set<uint8_t*> distinct(slots.begin(), slots.end());
  EXPECT_EQ(distinct.size(), slots.size());
  for (size_t i = 1; i < slots.size(); ++i)
    EXPECT_EQ(slots[i][87], 0xAB);
  const size_t full = slabs.SlabCount();
  EXPECT_GE(full, 3u);

  // Another size gets slabs of its own.
  uint8_t* bigger = slabs.Take(4000);
  ASSERT_NE(bigger, nullptr);
  EXPECT_EQ(slabs.SlabCount(), full + 1);
  std::memset(bigger, 0xCD, 4000);
  EXPECT_EQ(slots.back()[0], 0xAB) << "the other size's slot overlaps no record slot";
  slabs.Give(bigger);
  EXPECT_EQ(slabs.SlabCount(), full + 1) << "the only slab of its size with room stays";
  // A slot given back is handed out again, zeroed.
  slabs.Give(slots[5]);
  uint8_t* again = slabs.Take(88);
  EXPECT_EQ(again, slots[5]);
  for (int b = 0; b < 88; ++b)
    ASSERT_EQ(again[b], 0) << "byte " << b << " of a slot handed out again";

  for (uint8_t* slot : slots)
    slabs.Give(slot);
  EXPECT_EQ(slabs.SlotsOut(), 0u);
  EXPECT_EQ(slabs.SlabCount(), 2u) << "empty slabs are freed, one of each size is kept for the next slot";
}

TEST(BufferSlabs, ALargeCacheTakesItsFurtherSlabsFromLargePageRegions) {
  TBufferSlabs slabs;
  std::vector<uint8_t*> slots;
  // Up to 8 MiB of slabs every slab comes from the heap.
  const size_t smallSlots = 8 * 1024 * 1024 / 88;
  while (slots.size() < smallSlots - 1000) {
    slots.push_back(slabs.Take(88));
    ASSERT_EQ(slabs.LargeSlabCount(), 0u) << "slot " << slots.size();
  }
  // Beyond them a slab is one large-page region: its first slot starts on a large-page boundary.
  const size_t smallSlabs = slabs.SlabCount();
  size_t aligned = 0;
  while (slabs.LargeSlabCount() < 2) {
    uint8_t* slot = slabs.Take(88);
    ASSERT_EQ(slot[0], 0);
    ASSERT_EQ(slot[87], 0);
    std::memset(slot, 0x5A, 88);
    aligned += reinterpret_cast<uintptr_t>(slot) % kLargePageBytes == 0 ? 1 : 0;
    slots.push_back(slot);
  }
  EXPECT_EQ(aligned, 2u);
  EXPECT_GE(slabs.SlabCount(), smallSlabs + 2);
  const size_t perRegion = kLargePageBytes / 88;
  EXPECT_LT(slots.size() - smallSlots, 2 * perRegion) << "a region holds as many slots as fit in it";
  std::set<uint8_t*> distinct(slots.begin(), slots.end());
  EXPECT_EQ(distinct.size(), slots.size());

  // Given back, the regions go like any empty slab.
  for (uint8_t* slot : slots)
    slabs.Give(slot);
  EXPECT_EQ(slabs.SlotsOut(), 0u);
  EXPECT_EQ(slabs.SlabCount(), 1u);
}

TEST(BufferSlabs, SlotsExpectedToFillTheLargePageThresholdStartOnALargePage) {
  // The default threshold is 8 MiB: 95,326 slots of 88 bytes.
  const struct {
    size_t largeFrom, expected;
    bool large;
  } cases[] = {{8u << 20, 0, false},
               {8u << 20, 95'325, false},
               {8u << 20, 95'326, true},
               {kLargePageBytes, 23'832, true},
               {kLargePageBytes, 23'831, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    TBufferSlabs slabs(c.largeFrom);
    std::vector<uint8_t*> slots;
    for (int i = 0; i < 100; ++i) {
      slots.push_back(slabs.Take(88, c.expected));
      ASSERT_EQ(slots.back()[87], 0);
      std::memset(slots.back(), 0x3C, 88);
    }
    EXPECT_EQ(reinterpret_cast<uintptr_t>(slots.front()) % kLargePageBytes == 0, c.large);
    EXPECT_EQ(slabs.LargeSlabCount(), c.large ? 1u : 0u);
    EXPECT_EQ(std::set<uint8_t*>(slots.begin(), slots.end()).size(), slots.size());
    for (uint8_t* slot : slots)
      slabs.Give(slot);
    EXPECT_EQ(slabs.SlotsOut(), 0u);
  }
}

} // namespace buffer_slabs_test
} // namespace qorvan
