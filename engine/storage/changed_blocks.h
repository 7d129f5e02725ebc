#pragma once
// The blocks of one file this process changed, in order: a reader holding its own picture of the
// file (a cursor's set of live records) catches up by rereading those blocks instead of the file.

#include <cstdint>
#include <vector>

namespace qorvan {

class TChangedBlocks {
public:
  // Grows by one with every noted block; a reader keeps the value its picture matches.
  uint64_t Sequence() const { return FSequence; }
  void Note(int32_t number) noexcept;
  // After the cache was dropped or the header reread (another process may have written): no earlier
  // sequence can be caught up from here.
  void Forget() noexcept;
  // The blocks noted since `sequence` (a number may repeat); false when they are no longer known.
  bool Since(uint64_t sequence, std::vector<int32_t>& numbers) const;
  // Whether Since(sequence) would answer.
  bool Known(uint64_t sequence) const noexcept {
    return sequence >= FKnownFrom && sequence <= FSequence && FSequence - sequence <= kKept;
  }

private:
  static constexpr uint64_t kKept = 4096;
  uint64_t FSequence = 1;
  // Sequences below this one cannot be caught up.
  uint64_t FKnownFrom = 1;
  std::vector<int32_t> FRing;
};

} // namespace qorvan
