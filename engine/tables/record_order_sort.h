#pragma once

// Putting record numbers found in key order into record order without comparing them: one counting
// pass per digit of the largest number, so that the cost grows with the count and not faster.

#include <cstdint>
#include <vector>

namespace qorvan {

// Sorts words that hold a record number in their upper half and a place in their lower half, as
// std::sort would: the places of a batch are distinct, so ordering by the upper half while keeping
// the given order of equal upper halves gives the full order when the places come ascending (a
// batch collected in key order). A batch given otherwise is sorted by comparison.
void SortRecordOrderWords(std::vector<uint64_t>& words);

} // namespace qorvan
