#include "engine/storage/buffer_slabs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

namespace qorvan {
namespace {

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
  EXPECT_EQ(again[0], 0);

  for (uint8_t* slot : slots)
    slabs.Give(slot);
  EXPECT_EQ(slabs.SlotsOut(), 0u);
  EXPECT_EQ(slabs.SlabCount(), 2u) << "empty slabs are freed, one of each size is kept for the next slot";
}

} // namespace
} // namespace qorvan
