#pragma once

// The memory of a generated report's draw items. A long report holds millions of items: taken from
// the heap 4 KB page by page, the kernel's work of mapping each fresh page costs more than laying the
// report out. A page memory hands out blocks from large regions that the kernel may back with huge
// pages (2 MB each), starting small so that a one-page report takes no more than it uses. Nothing is
// given back before the memory itself goes, with the last page that holds it.
//
// Allocation is not thread-safe: the layout fills the pages on one thread. The pages may be read
// and destroyed on any thread.

#include <memory>
#include <memory_resource>

namespace platform {

// A new page memory for one report's pages.
std::shared_ptr<std::pmr::memory_resource> NewPageMemory();

} // namespace platform
