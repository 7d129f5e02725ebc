#include "engine/runtime/large_regions.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>

namespace qorvan {

namespace {

constexpr size_t kHugePage = size_t{2} << 20;

class TLargeRegions final : public std::pmr::memory_resource {
private:
  static size_t Rounded(size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }

  void* do_allocate(size_t bytes, size_t alignment) override {
    if (bytes < kHugePage || alignment > kHugePage)
      return std::pmr::new_delete_resource()->allocate(bytes, alignment);
    const size_t size = Rounded(bytes);
    // One huge page more than asked, so that an aligned start can be cut out of it.
    void* mapped =
        ::mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
      throw std::bad_alloc();
    const auto start = reinterpret_cast<uintptr_t>(mapped);
    const uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
    if (aligned > start)
      ::munmap(mapped, aligned - start);
    const uintptr_t end = start + size + kHugePage;
    if (end > aligned + size)
      ::munmap(reinterpret_cast<void*>(aligned + size), end - (aligned + size));
#ifdef MADV_HUGEPAGE
    // Only advice: without huge pages the region is mapped 4 KB at a time, as the heap would be.
    ::madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
#endif
    return reinterpret_cast<void*>(aligned);
  }

  void do_deallocate(void* pointer, size_t bytes, size_t alignment) override {
    if (bytes < kHugePage || alignment > kHugePage) {
      std::pmr::new_delete_resource()->deallocate(pointer, bytes, alignment);
      return;
    }
    ::munmap(pointer, Rounded(bytes));
  }

  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
    return this == &other;
  }
};

} // namespace

std::pmr::memory_resource& LargeRegions() {
  static TLargeRegions regions;
  return regions;
}

TLargeBytes NewLargeBytes(size_t size) {
  size = std::max<size_t>(size, 1);
  return TLargeBytes(static_cast<uint8_t*>(LargeRegions().allocate(size, alignof(std::max_align_t))),
                     TLargeBytesDelete{size});
}

} // namespace qorvan
