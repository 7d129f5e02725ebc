/*
 * Hands out zeroed slots carved from slabs, grouped by rounded slot size. Take draws on a slab
 * listed in FWithRoom, making one when none is listed, and prefers returned slots to fresh ones;
 * Give finds the slab by the slot's address and chains the slot for reuse. FWithRoom points at the
 * elements of FSlabs, so it relies on map nodes staying in place.
 */
#include "engine/storage/buffer_slabs.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace qorvan {
namespace {

constexpr size_t kSlabBytes = 64 * 1024;
constexpr size_t kMinSlotsPerSlab = 8;

} // namespace

// Rounds up to a multiple of 8, 13 becoming 16, so that neighbouring slots stay aligned and a free
// one can hold the chain's pointer.
size_t TBufferSlabs::SlotSize(size_t size) {
  return std::max<size_t>((size + 7) / 8 * 8, sizeof(uint8_t*));
}

uint8_t* TBufferSlabs::Take(size_t size, size_t expectedSlots) {
  const size_t slotSize = SlotSize(size);
  std::set<TSlab*>& withRoom = FWithRoom[slotSize];
  if (withRoom.empty()) {
    // A small cache never pins a large page for a few slots.
    const bool expectedLarge = expectedSlots >= (FLargeFrom + slotSize - 1) / slotSize;
    const bool large =
        (FSlabBytes >= FLargeFrom || expectedLarge) && slotSize * kMinSlotsPerSlab <= kLargePageBytes;
    // A heap slab of 1,000-byte slots gets 65 of them; 20,000-byte slots would get 3, so the
    // minimum makes it 8 slots and 160,000 bytes.
    const size_t count = std::max(kMinSlotsPerSlab, (large ? kLargePageBytes : kSlabBytes) / slotSize);
    TLargeBytes bytes = NewZeroedLargeBytes(large ? kLargePageBytes : slotSize * count);
    const uint8_t* first = bytes.get();
    TSlab& created = FSlabs[first];
    created.Bytes = std::move(bytes);
    created.Large = large;
    FSlabBytes += created.Bytes.get_deleter().Size;
    FLargeSlabs += large ? 1 : 0;
    created.SlotSize = slotSize;
    created.SlotCount = count;
    withRoom.insert(&created);
  }
  TSlab& slab = **withRoom.begin();
  uint8_t* slot;
  if (slab.FreeSlots) {
    // A slot given back holds what its last owner left (and the chain's link): cleared.
    slot = slab.FreeSlots;
    std::memcpy(&slab.FreeSlots, slot, sizeof slab.FreeSlots);
    std::memset(slot, 0, slotSize);
  } else {
    // Never handed out: still the zeroes the slab was made with.
    slot = slab.Bytes.get() + slab.Used * slotSize;
    ++slab.Used;
  }
  ++slab.Live;
  ++FSlotsOut;
  if (!HasRoom(slab))
    withRoom.erase(&slab);
  return slot;
}

void TBufferSlabs::Give(uint8_t* slot) {
  // Finds the first slab starting after the slot; only the one before it can contain the slot.
  auto it = FSlabs.upper_bound(slot);
  if (it == FSlabs.begin())
    throw std::logic_error("slot given back to the wrong slabs");
  --it;
  TSlab& slab = it->second;
  if (slot >= slab.Bytes.get() + slab.SlotSize * slab.SlotCount)
    throw std::logic_error("slot given back to the wrong slabs");
  std::memcpy(slot, &slab.FreeSlots, sizeof slab.FreeSlots);
  slab.FreeSlots = slot;
  --slab.Live;
  --FSlotsOut;
  std::set<TSlab*>& withRoom = FWithRoom[slab.SlotSize];
  // Leaves this slab out of the count. The last slab with room is kept even when empty, so taking
  // and returning one slot repeatedly does not remake it each time.
  const bool anotherHasRoom = withRoom.size() > withRoom.count(&slab);
  if (slab.Live == 0 && anotherHasRoom) {
    // Must come before the erase from FSlabs, which destroys the slab this pointer refers to.
    withRoom.erase(&slab);
    FSlabBytes -= slab.Bytes.get_deleter().Size;
    FLargeSlabs -= slab.Large ? 1 : 0;
    FSlabs.erase(it);
    return;
  }
  // Changes nothing if the slab is listed already; a slab that was full becomes available to Take
  // again.
  withRoom.insert(&slab);
}

} // namespace qorvan
