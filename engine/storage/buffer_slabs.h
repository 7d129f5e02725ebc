#pragma once

// The bytes of a file's cached blocks, carved out of large slabs instead of one heap block per
// buffer: a data file holds one small record per buffer, and in a long transaction it holds hundreds
// of thousands of them. Slots of one size share slabs; a slab goes back to the heap as soon as its last
// slot is given back (unless it is the only one of its size with room), so a cache that shrinks after
// a transaction returns its memory. Once a file's slabs hold several megabytes, or from the first slot
// when its owner expects them to (a cache allowed that much), slabs are regions of the processor's
// large pages, so that look-ups over the whole cache do not each miss the address-translation cache
// too.
// Threads: none; a cache is used by one session.

#include "engine/runtime/large_regions.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>

namespace qorvan {

class TBufferSlabs {
public:
  // Slabs are large pages once they hold `largeFrom` bytes (or are expected to).
  explicit TBufferSlabs(size_t largeFrom = 4 * kLargePageBytes) : FLargeFrom(largeFrom) {}
  TBufferSlabs(const TBufferSlabs&) = delete;
  TBufferSlabs& operator=(const TBufferSlabs&) = delete;

  // A zero-filled slot of at least `size` bytes (at least 1), 8-byte aligned. `expectedSlots` is how
  // many slots of this size the caller may come to hold at once: when they would fill several large
  // pages, a new slab is a large-page region already, instead of only after the heap slabs hold that
  // much (the slots taken first would otherwise stay on small pages for as long as they are held).
  uint8_t* Take(size_t size, size_t expectedSlots = 0);
  // Gives back a slot that Take returned.
  void Give(uint8_t* slot);
  size_t SlabCount() const { return FSlabs.size(); }
  // Slabs made of large pages.
  size_t LargeSlabCount() const { return FLargeSlabs; }
  size_t SlotsOut() const { return FSlotsOut; }

private:
  struct TSlab {
    TLargeBytes Bytes; // from the heap, or a region of large pages when Large
    bool Large = false;
    size_t SlotSize = 0, SlotCount = 0;
    uint8_t* FreeSlots = nullptr; // a chain through the first bytes of each free slot
    size_t Used = 0;              // slots ever handed out from the fresh end
    size_t Live = 0;              // slots out now
  };

  static size_t SlotSize(size_t size);
  static bool HasRoom(const TSlab& slab) { return slab.FreeSlots || slab.Used < slab.SlotCount; }

  size_t FLargeFrom;
  size_t FSlotsOut = 0;
  size_t FSlabBytes = 0; // memory of every slab
  size_t FLargeSlabs = 0;
  std::map<const uint8_t*, TSlab> FSlabs;       // by first byte
  std::map<size_t, std::set<TSlab*>> FWithRoom; // by slot size
};

} // namespace qorvan
