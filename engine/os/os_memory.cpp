#include "engine/os/os_memory.h"

#include <cstdint>
#include <new>
#include <sys/mman.h>

namespace qorvan {

uint8_t* AllocateLargePageRegion(size_t bytes) {
  if (bytes == 0 || bytes % kLargePageBytes != 0)
    throw std::bad_alloc();
  // A mapping one large page longer than asked, cut down to the aligned part inside it.
  const size_t mapped = bytes + kLargePageBytes;
  void* area = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (area == MAP_FAILED)
    throw std::bad_alloc();
  const uintptr_t start = reinterpret_cast<uintptr_t>(area);
  const uintptr_t aligned = (start + kLargePageBytes - 1) & ~(uintptr_t(kLargePageBytes) - 1);
  if (aligned > start)
    munmap(area, aligned - start);
  const uintptr_t tail = start + mapped - (aligned + bytes);
  if (tail > 0)
    munmap(reinterpret_cast<void*>(aligned + bytes), tail);
  // Only advice: without large pages the region still works with small ones.
  madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
  return reinterpret_cast<uint8_t*>(aligned);
}

void ReleaseLargePageRegion(uint8_t* region, size_t bytes) noexcept {
  if (region)
    munmap(region, bytes);
}

} // namespace qorvan
