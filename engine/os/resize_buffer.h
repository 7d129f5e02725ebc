#pragma once

// Growing and shrinking byte buffers, and rounding counts up to a step.

#include <cstdint>
#include <vector>

namespace qorvan {

// A new size <= 0 frees the buffer. A larger size grows it, the new bytes zero. A smaller size shrinks
// it (releasing the memory) only when `shrink`; otherwise nothing changes. Throws std::bad_alloc when
// the memory cannot be had, leaving the buffer as it was.
void ResizeBuffer(int64_t new_size, std::vector<uint8_t>& buffer, bool shrink);

// `count` when it is a multiple of `step`, else the next multiple; `count` itself for a step <= 0 or
// when the next multiple would not fit in 64 bits.
int64_t RoundUpToMultiple(int64_t count, int64_t step);

} // namespace qorvan
