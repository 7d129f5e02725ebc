#pragma once

// The zero-filled slot array of an in-memory hash set. A set of a large result is probed at random
// positions all over its slots, so an array of several MiB in 4 KiB pages misses the
// address-translation cache on nearly every probe; an array of whole large pages is translated by one
// entry per 2 MiB. Smaller arrays stay on the heap, where a large page would mostly be wasted (both
// through large_regions.h).
// Not thread-safe; owned by its set.

#include "engine/runtime/large_regions.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

namespace qorvan {

template <typename TSlot> class TSlotArray {
  static_assert(std::is_trivially_copyable_v<TSlot> && std::is_trivially_destructible_v<TSlot>,
                "slots are kept in raw zero-filled memory");

public:
  TSlotArray() = default;
  // `count` slots, every byte zero. Throws std::bad_alloc when the memory cannot be had.
  explicit TSlotArray(size_t count) : FCount(count) {
    if (count == 0)
      return;
    const size_t bytes = count * sizeof(TSlot);
    FLarge = bytes >= kLargePageBytes;
    FBytes = NewZeroedLargeBytes(bytes);
  }

  size_t size() const { return FCount; }
  bool empty() const { return FCount == 0; }
  // Whether the slots lie in a region of large pages.
  bool OnLargePages() const { return FLarge; }
  TSlot* begin() { return reinterpret_cast<TSlot*>(FBytes.get()); }
  TSlot* end() { return begin() + FCount; }
  const TSlot* begin() const { return reinterpret_cast<const TSlot*>(FBytes.get()); }
  const TSlot* end() const { return begin() + FCount; }
  TSlot& operator[](size_t index) { return begin()[index]; }
  const TSlot& operator[](size_t index) const { return begin()[index]; }

  void swap(TSlotArray& other) noexcept {
    std::swap(FBytes, other.FBytes);
    std::swap(FCount, other.FCount);
    std::swap(FLarge, other.FLarge);
  }

private:
  TLargeBytes FBytes;
  size_t FCount = 0;
  bool FLarge = false;
};

} // namespace qorvan
