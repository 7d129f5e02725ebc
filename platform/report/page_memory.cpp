#include "platform/report/page_memory.h"

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>

namespace platform {

namespace {

constexpr size_t kHugePage = size_t{2} << 20;

// Regions of at least a huge page come straight from the kernel, aligned to a huge page and marked
// for huge pages; smaller ones from the heap.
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

// Blocks are carved one after the other out of regions that grow as the report does.
TPageMemory::TPageMemory() : FRegions(std::make_unique<TLargeRegions>()), FBlocks(64 * 1024, FRegions.get()) {
}

void* TPageMemory::do_allocate(size_t bytes, size_t alignment) {
  return FBlocks.allocate(bytes, alignment);
}

namespace {

bool SameBytes(const TDrawShape& a, const TDrawShape& b) {
  uint64_t left[sizeof a / 8], right[sizeof b / 8];
  std::memcpy(left, &a, sizeof a);
  std::memcpy(right, &b, sizeof b);
  uint64_t differ = 0;
  for (size_t i = 0; i < sizeof a / 8; ++i)
    differ |= left[i] ^ right[i];
  return differ == 0;
}

} // namespace

const TDrawShape* TPageMemory::Shape(const TDrawShape& shape) {
  uint64_t words[sizeof shape / 8];
  std::memcpy(words, &shape, sizeof shape);
  uint64_t hash = 0;
  for (uint64_t word : words)
    hash = (hash ^ word) * 0x9E3779B97F4A7C15ull;
  const TDrawShape*& kept = FShapes[hash >> (64 - kKeptShapeBits)];
  if (kept == nullptr || !SameBytes(*kept, shape))
    kept = new (FBlocks.allocate(sizeof shape, alignof(TDrawShape))) TDrawShape(shape);
  return kept;
}

const char* TPageMemory::Text(std::string_view text) {
  if (text.empty())
    return nullptr;
  if (text.size() > UINT32_MAX - sizeof(uint32_t))
    throw std::length_error("a report text of 4 GB or more");
  const auto length = static_cast<uint32_t>(text.size());
  auto* copy = static_cast<char*>(FBlocks.allocate(sizeof length + length, 2));
  std::memcpy(copy, &length, sizeof length);
  std::memcpy(copy + sizeof length, text.data(), length);
  return copy;
}

std::shared_ptr<TPageMemory> NewPageMemory() {
  return std::make_shared<TPageMemory>();
}

} // namespace platform
