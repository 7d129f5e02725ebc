#include "engine/runtime/large_regions.h"

#include "engine/runtime/speed_switches.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace qorvan {

namespace {

constexpr size_t kHugePage = kLargePageBytes;

struct TKeptRegion {
  uintptr_t Start;
  size_t Size;
};

class TLargeRegions final : public std::pmr::memory_resource {
public:
  explicit TLargeRegions(size_t keptLimit) : FKeptLimit(keptLimit) {}

  ~TLargeRegions() override {
    for (const TKeptRegion& region : FKept)
      ::munmap(reinterpret_cast<void*>(region.Start), region.Size);
  }

  size_t KeptBytes() {
    const std::lock_guard guard(FLock);
    return FKeptBytes;
  }

  void GiveBack(std::chrono::steady_clock::duration quietFor) {
    std::vector<TKeptRegion> kept;
    {
      const std::lock_guard guard(FLock);
      if (std::chrono::steady_clock::now() - FLastUse < quietFor)
        return;
      kept.swap(FKept);
      FKeptBytes = 0;
    }
    for (const TKeptRegion& region : kept)
      ::munmap(reinterpret_cast<void*>(region.Start), region.Size);
  }

  // A region of at least `bytes` (a large page or more), every byte zero when `zeroed`.
  void* Allocate(size_t bytes, bool zeroed) {
    const size_t size = Rounded(bytes);
    if (void* kept = TakeKept(size)) {
      if (zeroed)
        std::memset(kept, 0, size);
      return kept;
    }
    void* fresh = Mapped(size);
    const size_t reused = MoveKeptInto(reinterpret_cast<uintptr_t>(fresh), size);
    if (zeroed)
      std::memset(fresh, 0, reused);
    return fresh;
  }

private:
  static size_t Rounded(size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }

  static void* Mapped(size_t size) {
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

  // The smallest kept region that holds `size`, cut to it; what is left of it stays kept.
  void* TakeKept(size_t size) {
    const std::lock_guard guard(FLock);
    FLastUse = std::chrono::steady_clock::now();
    auto best = FKept.end();
    for (auto region = FKept.begin(); region != FKept.end(); ++region)
      if (region->Size >= size && (best == FKept.end() || region->Size < best->Size))
        best = region;
    if (best == FKept.end())
      return nullptr;
    const uintptr_t start = best->Start;
    FKeptBytes -= size;
    if (best->Size == size)
      FKept.erase(best);
    else {
      best->Start += size;
      best->Size -= size;
    }
    return reinterpret_cast<void*>(start);
  }

  // Moves kept regions, as many as there are, into the fresh region [start, start + size) in place of its
  // untouched pages: the kernel moves their pages without copying or faulting them in again, so a
  // request larger than any one kept region still reuses them all. Returns the bytes filled so, from
  // the start.
  size_t MoveKeptInto(uintptr_t start, size_t size) {
    const std::lock_guard guard(FLock);
    size_t filled = 0;
    while (filled < size && !FKept.empty()) {
      TKeptRegion& region = FKept.back();
      const size_t moved = MovePages(region.Start, start + filled, std::min(region.Size, size - filled));
      if (moved == 0)
        return filled;
      filled += moved;
      FKeptBytes -= moved;
      if (moved == region.Size)
        FKept.pop_back();
      else {
        region.Start += moved;
        region.Size -= moved;
      }
    }
    return filled;
  }

  // Moves up to `size` bytes of pages from `from` to `to`, in one step or, where the kept region spans
  // mappings the kernel will not move at once, a huge page at a time; returns the bytes moved.
  static size_t MovePages(uintptr_t from, uintptr_t to, size_t size) {
    const auto move = [](uintptr_t source, uintptr_t target, size_t bytes) {
      return ::mremap(reinterpret_cast<void*>(source), bytes, bytes, MREMAP_MAYMOVE | MREMAP_FIXED,
                      reinterpret_cast<void*>(target)) != MAP_FAILED;
    };
    if (move(from, to, size))
      return size;
    size_t moved = 0;
    while (moved < size && move(from + moved, to + moved, kHugePage))
      moved += kHugePage;
    return moved;
  }

  // Keeps a given-back region, joined to its neighbours, as far as the kept bytes stay within the limit;
  // the rest of it goes back to the kernel.
  void Keep(uintptr_t start, size_t size) {
    if (!SpeedMechanismOn(TSpeedMechanism::KeptMemory)) {
      ::munmap(reinterpret_cast<void*>(start), size);
      return;
    }
    {
      const std::lock_guard guard(FLock);
      FLastUse = std::chrono::steady_clock::now();
      const size_t room = FKeptBytes < FKeptLimit ? (FKeptLimit - FKeptBytes) / kHugePage * kHugePage : 0;
      const size_t kept = std::min(size, room);
      if (kept > 0 && KeepLocked(start, kept)) {
        if (kept < size)
          ::munmap(reinterpret_cast<void*>(start + kept), size - kept);
        return;
      }
    }
    ::munmap(reinterpret_cast<void*>(start), size);
  }

  // Adds [start, start + size) to the kept regions; false when there is no memory to note it.
  bool KeepLocked(uintptr_t start, size_t size) {
#ifdef MADV_FREE
    // The kernel may take the pages back when it runs short; until then they come back to the next
    // request already mapped, without being faulted in and zeroed again.
    ::madvise(reinterpret_cast<void*>(start), size, MADV_FREE);
#endif
    auto next = std::lower_bound(FKept.begin(), FKept.end(), start,
                                 [](const TKeptRegion& region, uintptr_t at) { return region.Start < at; });
    try {
      next = FKept.insert(next, {start, size});
    } catch (const std::bad_alloc&) {
      return false;
    }
    FKeptBytes += size;
    if (auto after = next + 1; after != FKept.end() && next->Start + next->Size == after->Start) {
      next->Size += after->Size;
      FKept.erase(after);
    }
    if (next != FKept.begin()) {
      if (auto before = next - 1; before->Start + before->Size == next->Start) {
        before->Size += next->Size;
        FKept.erase(next);
      }
    }
    return true;
  }

  void* do_allocate(size_t bytes, size_t alignment) override {
    if (bytes < kHugePage || alignment > kHugePage)
      return std::pmr::new_delete_resource()->allocate(bytes, alignment);
    return Allocate(bytes, false);
  }

  void do_deallocate(void* pointer, size_t bytes, size_t alignment) override {
    if (bytes < kHugePage || alignment > kHugePage) {
      std::pmr::new_delete_resource()->deallocate(pointer, bytes, alignment);
      return;
    }
    Keep(reinterpret_cast<uintptr_t>(pointer), Rounded(bytes));
  }

  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
    return this == &other;
  }

  const size_t FKeptLimit;
  std::mutex FLock;
  std::vector<TKeptRegion> FKept; // by address, neighbours joined
  size_t FKeptBytes = 0;
  std::chrono::steady_clock::time_point FLastUse; // of the last region taken or given back
};

TLargeRegions& Regions() {
  static TLargeRegions regions(kLargeRegionsKeptLimit);
  return regions;
}

} // namespace

std::pmr::memory_resource& LargeRegions() {
  return Regions();
}

size_t LargeRegionsKeptBytes() {
  return Regions().KeptBytes();
}

void GiveBackKeptLargeRegions(std::chrono::steady_clock::duration quietFor) {
  Regions().GiveBack(quietFor);
}

TLargeBytes NewLargeBytes(size_t size) {
  size = std::max<size_t>(size, 1);
  return TLargeBytes(static_cast<uint8_t*>(LargeRegions().allocate(size, alignof(std::max_align_t))),
                     TLargeBytesDelete{size});
}

TLargeBytes NewZeroedLargeBytes(size_t size) {
  size = std::max<size_t>(size, 1);
  if (size < kHugePage) {
    TLargeBytes bytes = NewLargeBytes(size);
    std::memset(bytes.get(), 0, size);
    return bytes;
  }
  return TLargeBytes(static_cast<uint8_t*>(Regions().Allocate(size, true)), TLargeBytesDelete{size});
}

} // namespace qorvan
