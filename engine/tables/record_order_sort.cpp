#include "engine/tables/record_order_sort.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace qorvan {

namespace {

// Below this many words a comparison sort costs less than the passes' counters.
constexpr size_t kCountingSortFrom = 256;
constexpr unsigned kDigitBits = 11;
constexpr uint64_t kDigitMask = (uint64_t{1} << kDigitBits) - 1;

} // namespace

void SortRecordOrderWords(std::vector<uint64_t>& words) {
  uint64_t highest = 0;
  bool inOrder = true;
  bool placesAscending = true;
  for (size_t i = 0; i < words.size(); ++i) {
    highest |= words[i];
    if (i > 0) {
      inOrder = inOrder && words[i - 1] <= words[i];
      placesAscending =
          placesAscending && static_cast<uint32_t>(words[i - 1]) < static_cast<uint32_t>(words[i]);
    }
  }
  // Record numbers of one walk often come ascending already (records stored in key order).
  if (inOrder)
    return;
  if (words.size() < kCountingSortFrom || !placesAscending) {
    std::sort(words.begin(), words.end());
    return;
  }
  std::vector<uint64_t> scratch(words.size());
  for (unsigned shift = 32; shift < 64 && (highest >> shift) != 0; shift += kDigitBits) {
    std::array<size_t, kDigitMask + 1> starts{};
    for (const uint64_t word : words)
      ++starts[(word >> shift) & kDigitMask];
    size_t start = 0;
    for (size_t& bucket : starts) {
      const size_t size = bucket;
      bucket = start;
      start += size;
    }
    for (const uint64_t word : words)
      scratch[starts[(word >> shift) & kDigitMask]++] = word;
    words.swap(scratch);
  }
}

} // namespace qorvan
