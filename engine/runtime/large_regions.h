#pragma once

// Memory in large regions for what holds hundreds of megabytes in small pieces (the rows of a large
// copy, the draw items of a long report, the rows of a sorted result): taken from the heap 4 KB page
// by page, the kernel's work of mapping each fresh page costs more than filling it. A request of at
// least a huge page (2 MB) is a region of its own straight from the kernel, aligned to a huge page and
// marked for huge pages; a smaller one comes from the heap. Meant as the upstream of a monotonic or
// pool resource that asks for growing blocks.
//
// A region given back is kept, up to kLargeRegionsKeptLimit bytes in all, and serves the next requests
// (cut to their size, neighbours joined; for a request larger than any of them the kernel moves the
// pages of several into one) already mapped: the phases of one large job (a sorted result,
// then the copy of its rows, then the pages of its report) and the next run of it reuse one another's
// memory instead of faulting in and zeroing fresh pages, which costs more than the work on them. Kept
// regions are marked free to the kernel, which takes them back if it runs short; past the limit a
// region goes straight back. Memory handed out is not cleared.
//
// The one resource serves every thread.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <memory_resource>

namespace qorvan {

constexpr size_t kLargeRegionsKeptLimit = size_t{512} << 20;

std::pmr::memory_resource& LargeRegions();

// Bytes of given-back regions kept for reuse.
size_t LargeRegionsKeptBytes();

// Bytes taken whole from LargeRegions, given back when the pointer goes. Not cleared.
struct TLargeBytesDelete {
  size_t Size = 0;
  void operator()(uint8_t* bytes) const { LargeRegions().deallocate(bytes, Size, alignof(std::max_align_t)); }
};
using TLargeBytes = std::unique_ptr<uint8_t[], TLargeBytesDelete>;
TLargeBytes NewLargeBytes(size_t size);

} // namespace qorvan
