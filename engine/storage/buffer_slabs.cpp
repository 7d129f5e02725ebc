#include "engine/storage/buffer_slabs.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace qorvan {
namespace {

constexpr size_t kSlabBytes = 64 * 1024;
constexpr size_t kMinSlotsPerSlab = 8;

} // namespace

size_t TBufferSlabs::SlotSize(size_t size) {
  return std::max<size_t>((size + 7) / 8 * 8, sizeof(uint8_t*));
}

uint8_t* TBufferSlabs::Take(size_t size) {
  const size_t slotSize = SlotSize(size);
  if (FSlotsOut == 0 && slotSize != FSlotSize) {
    // Nothing is out: the spare slabs of the old size are of no use any more.
    FWithRoom.clear();
    FSlabs.clear();
    FSlotSize = slotSize;
    FSlotsPerSlab = std::max(kMinSlotsPerSlab, kSlabBytes / slotSize);
  }
  if (slotSize != FSlotSize)
    return nullptr;

  if (FWithRoom.empty()) {
    auto bytes = std::make_unique<uint8_t[]>(FSlotSize * FSlotsPerSlab);
    const uint8_t* first = bytes.get();
    TSlab& created = FSlabs[first];
    created.Bytes = std::move(bytes);
    FWithRoom.insert(&created);
  }
  TSlab& slab = **FWithRoom.begin();
  uint8_t* slot;
  if (slab.FreeSlots) {
    slot = slab.FreeSlots;
    std::memcpy(&slab.FreeSlots, slot, sizeof slab.FreeSlots);
  } else {
    slot = slab.Bytes.get() + slab.Used * FSlotSize;
    ++slab.Used;
  }
  ++slab.Live;
  ++FSlotsOut;
  if (!HasRoom(slab))
    FWithRoom.erase(&slab);
  std::memset(slot, 0, FSlotSize);
  return slot;
}

void TBufferSlabs::Give(uint8_t* slot) {
  auto it = FSlabs.upper_bound(slot);
  if (it == FSlabs.begin())
    throw std::logic_error("slot given back to the wrong slabs");
  --it;
  TSlab& slab = it->second;
  if (slot >= slab.Bytes.get() + FSlotSize * FSlotsPerSlab)
    throw std::logic_error("slot given back to the wrong slabs");
  std::memcpy(slot, &slab.FreeSlots, sizeof slab.FreeSlots);
  slab.FreeSlots = slot;
  --slab.Live;
  --FSlotsOut;
  const bool anotherHasRoom = FWithRoom.size() > FWithRoom.count(&slab);
  if (slab.Live == 0 && anotherHasRoom) {
    FWithRoom.erase(&slab);
    FSlabs.erase(it);
    return;
  }
  FWithRoom.insert(&slab);
}

} // namespace qorvan
