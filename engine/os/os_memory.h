#pragma once

// Bulk memory for the caches in the processor's large pages. A cache of hundreds of megabytes spread
// over ordinary 4 KiB pages makes nearly every look-up miss the address-translation cache as well as
// the data cache; a region of whole 2 MiB pages is translated by one entry for all its buffers.
// Any thread may call these.

#include <cstddef>
#include <cstdint>

namespace qorvan {

inline constexpr size_t kLargePageBytes = size_t(2) << 20;

// `bytes` (a positive multiple of kLargePageBytes) of zero-filled memory aligned on kLargePageBytes,
// which the system is asked to back with large pages (it may use small ones when it has none to
// give). Throws std::bad_alloc when no memory can be had.
uint8_t* AllocateLargePageRegion(size_t bytes);
// Gives back a region that AllocateLargePageRegion returned, with its size.
void ReleaseLargePageRegion(uint8_t* region, size_t bytes) noexcept;

} // namespace qorvan
