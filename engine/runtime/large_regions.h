#pragma once

// Memory in large regions for what holds hundreds of megabytes in small pieces (the rows of a large
// copy, the draw items of a long report, the rows of a sorted result): taken from the heap 4 KB page
// by page, the kernel's work of mapping each fresh page costs more than filling it. A request of at
// least a huge page (2 MB) is a region of its own straight from the kernel, aligned to a huge page and
// marked for huge pages, and goes back to the kernel when it is given back; a smaller one comes from
// the heap. Meant as the upstream of a monotonic or pool resource that asks for growing blocks.
//
// Stateless: the one resource serves every thread.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <memory_resource>

namespace qorvan {

std::pmr::memory_resource& LargeRegions();

// Bytes taken whole from LargeRegions, given back when the pointer goes. Not cleared.
struct TLargeBytesDelete {
  size_t Size = 0;
  void operator()(uint8_t* bytes) const { LargeRegions().deallocate(bytes, Size, alignof(std::max_align_t)); }
};
using TLargeBytes = std::unique_ptr<uint8_t[], TLargeBytesDelete>;
TLargeBytes NewLargeBytes(size_t size);

} // namespace qorvan
