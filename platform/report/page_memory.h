#pragma once

// The memory of a generated report's draw items. A long report holds millions of items: taken from
// the heap 4 KB page by page, the kernel's work of mapping each fresh page costs more than laying the
// report out. A page memory hands out blocks from large regions that the kernel may back with huge
// pages (2 MB each), starting small so that a one-page report takes no more than it uses. Nothing is
// given back before the memory itself goes, with the last page that holds it.
//
// Allocation is not thread-safe: the layout fills the pages on one thread. The pages may be read
// and destroyed on any thread.

#include "platform/report/display_list.h"

#include <array>
#include <memory>
#include <memory_resource>
#include <string_view>

namespace platform {

class TPageMemory final : public std::pmr::memory_resource {
public:
  static constexpr int kKeptShapeBits = 12;
  static constexpr size_t kKeptShapes = size_t{1} << kKeptShapeBits;

  TPageMemory();

  // A shape equal byte for byte to `shape`, in this memory: one given before when it is among those
  // kept for reuse, else a new copy.
  const TDrawShape* Shape(const TDrawShape& shape);

  // A copy of `text` in this memory at an even address, its length (4 bytes) first; null for an empty
  // text. Raises std::length_error for a text of 4 GB or more.
  const char* Text(std::string_view text);

private:
  void* do_allocate(size_t bytes, size_t alignment) override;
  void do_deallocate(void*, size_t, size_t) override {}
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

  std::pmr::monotonic_buffer_resource FBlocks;
  // The shapes last given, by a hash of their bytes.
  // A page holds few shapes of its own, and the next pages mostly the same again: room for the
  // shapes of several pages.
  std::array<const TDrawShape*, kKeptShapes> FShapes{};
};

// A new page memory for one report's pages.
std::shared_ptr<TPageMemory> NewPageMemory();

} // namespace platform
