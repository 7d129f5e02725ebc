#pragma once

// The memory of a generated report's draw items. A long report holds millions of items: taken from
// the heap 4 KB page by page, the kernel's work of mapping each fresh page costs more than laying the
// report out. A page memory hands out blocks from large regions that the kernel may back with huge
// pages (2 MB each), starting small so that a one-page report takes no more than it uses. Nothing is
// given back before the memory itself goes, with the last page that holds it.
//
// A layout that knows how much its pages will take (its first pass counts the items) prepares the
// blocks ahead and has a populator map their pages on other threads before the items come.
//
// Allocation is not thread-safe: the layout fills the pages on one thread. The pages may be read
// and destroyed on any thread.

#include "engine/runtime/large_regions.h"
#include "platform/report/display_list.h"

#include <array>
#include <memory>
#include <memory_resource>
#include <string_view>
#include <vector>

namespace qorvan {
class TPagePopulator;
}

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

  // Blocks for `bytes` more than what is given out, made ready ahead by `populator` (which must stop
  // before this memory goes); asked again with a larger figure, it adds blocks for the difference.
  void Prepare(size_t bytes, qorvan::TPagePopulator& populator);
  // Gives back the prepared blocks nothing was taken from (the populator stopped first).
  void ReleaseUnused();

private:
  void* do_allocate(size_t bytes, size_t alignment) override;
  void do_deallocate(void*, size_t, size_t) override {}
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }
  // Moves on to the next block, prepared or new, with room for `bytes` at `alignment`.
  void NextBlock(size_t bytes, size_t alignment);

  // The blocks in the order they are filled: the first FStarted were (the last of them is being filled),
  // the others are prepared.
  std::vector<qorvan::TLargeBytes> FBlocks;
  size_t FStarted = 0;
  char* FNext = nullptr; // in the block being filled
  char* FEnd = nullptr;
  size_t FNextSize = 64 * 1024; // of a block made when no prepared one serves
  size_t FCapacity = 0;         // bytes of all the blocks
  // The shapes last given, by a hash of their bytes.
  // A page holds few shapes of its own, and the next pages mostly the same again: room for the
  // shapes of several pages.
  std::array<const TDrawShape*, kKeptShapes> FShapes{};
};

// A new page memory for one report's pages.
std::shared_ptr<TPageMemory> NewPageMemory();

} // namespace platform
