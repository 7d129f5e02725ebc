#pragma once

// Memory in large regions for what holds hundreds of megabytes in small pieces (the rows of a large
// copy, the draw items of a long report, the rows of a sorted result) and for what is looked up all
// over a large block (the slots of a hash set, the slabs of a file's cache): taken from the heap 4 KB
// page by page, the kernel's work of mapping each fresh page costs more than filling it, and a look-up
// over hundreds of megabytes of small pages misses the address-translation cache as well as the data
// cache. A request of at least a large page (2 MB) is a region of its own straight from the kernel,
// aligned to a large page and marked for large pages (only advice: without them the region still works
// with small ones); a smaller one comes from the heap. Meant as the upstream of a monotonic or pool
// resource that asks for growing blocks.
//
// A region given back is kept, up to kLargeRegionsKeptLimit bytes in all, and serves the next requests
// (cut to their size, neighbours joined; for a request larger than any of them the kernel moves the
// pages of several into one) already mapped: the phases of one large job (a sorted result, then the
// copy of its rows, then the pages of its report) reuse one another's memory instead of faulting in
// and zeroing fresh pages, which costs more than the work on them. Kept regions are marked free to the
// kernel, which takes them back if it runs short; what passes the limit goes straight back, and an
// idle program gives back all of them (GiveBackKeptLargeRegions). With the kept-memory speed switch
// off (speed_switches.h) nothing is kept.
//
// The one resource serves every thread.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <memory_resource>

namespace qorvan {

inline constexpr size_t kLargePageBytes = size_t{2} << 20;

// Enough for the phases of a report or a sorted result of some hundred thousand rows to hand their
// memory on to one another, small beside what a desktop has.
constexpr size_t kLargeRegionsKeptLimit = size_t{64} << 20;

// How long nothing must have been taken or given back before an idle point gives the kept regions back.
constexpr std::chrono::seconds kLargeRegionsIdleAfter{10};

std::pmr::memory_resource& LargeRegions();

// Bytes of given-back regions kept for reuse.
size_t LargeRegionsKeptBytes();

// Gives every kept region back to the kernel, unless a region was taken or given back within the last
// `quietFor`: an idle point that comes round often (a timer, a server's accept loop) passes
// kLargeRegionsIdleAfter so that a job still running on other threads keeps its memory.
void GiveBackKeptLargeRegions(std::chrono::steady_clock::duration quietFor = {});

// Bytes taken whole from LargeRegions, given back when the pointer goes.
struct TLargeBytesDelete {
  size_t Size = 0;
  void operator()(uint8_t* bytes) const { LargeRegions().deallocate(bytes, Size, alignof(std::max_align_t)); }
};
using TLargeBytes = std::unique_ptr<uint8_t[], TLargeBytesDelete>;
// Not cleared.
TLargeBytes NewLargeBytes(size_t size);
// Every byte zero: only what comes from kept regions is cleared, fresh pages are zero already.
TLargeBytes NewZeroedLargeBytes(size_t size);

} // namespace qorvan
