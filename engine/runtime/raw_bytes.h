#pragma once

// Byte buffers whose growth leaves the new bytes unset: for room that is written over whole right
// after it is made (a block about to be encoded or read into), where zero-filling first would cost as
// much as the bytes themselves. resize(n) and insertions without a value leave bytes unset;
// resize(n, value) and assign still fill. Whoever makes room must fill every byte of it before the
// bytes are read or written anywhere.

#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace qorvan {

template <class T> class TUnsetAllocator : public std::allocator<T> {
public:
  using value_type = T;
  template <class U> struct rebind { using other = TUnsetAllocator<U>; };

  TUnsetAllocator() noexcept = default;
  template <class U> TUnsetAllocator(const TUnsetAllocator<U>&) noexcept {}

  // Default-initialisation: nothing for a byte.
  template <class U> void construct(U* place) noexcept { ::new (static_cast<void*>(place)) U; }
  template <class U, class... Args> void construct(U* place, Args&&... args) {
    ::new (static_cast<void*>(place)) U(std::forward<Args>(args)...);
  }
};

template <class T, class U> bool operator==(const TUnsetAllocator<T>&, const TUnsetAllocator<U>&) noexcept {
  return true;
}

using TRawBytes = std::vector<uint8_t, TUnsetAllocator<uint8_t>>;

} // namespace qorvan
