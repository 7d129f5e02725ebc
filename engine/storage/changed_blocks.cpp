/*
 * Keeps recent block numbers in a ring indexed by sequence, so a reader's saved sequence yields
 * the later changes or is refused.
 */
#include "engine/storage/changed_blocks.h"

#include <cstddef>

namespace qorvan {

void TChangedBlocks::Note(int32_t number) noexcept {
  if (FRing.size() < kKept) {
    try {
      FRing.resize(kKept);
    } catch (...) {
      // Without room to remember, every reader rereads the whole file.
      Forget();
      return;
    }
  }
  // Sequence 4097 overwrites the slot of sequence 1.
  FRing[FSequence % kKept] = number;
  ++FSequence;
}

void TChangedBlocks::Forget() noexcept {
  // Stepping first cuts off even an up-to-date reader: at 7 both fields become 8, so 7 is refused.
  ++FSequence;
  FKnownFrom = FSequence;
}

bool TChangedBlocks::Since(uint64_t sequence, std::vector<int32_t>& numbers) const {
  numbers.clear();
  if (!Known(sequence))
    return false;
  numbers.reserve(static_cast<size_t>(FSequence - sequence));
  for (uint64_t s = sequence; s < FSequence; ++s)
    numbers.push_back(FRing[s % kKept]);
  return true;
}

} // namespace qorvan
