#pragma once
// CRC-32 (the polynomial zlib and gzip use, bit-reflected) computed 64 bytes at a time with carry-less
// multiplication where the processor has it: the journal checksums every page it keeps, and the
// table-driven form spent more time on that than on reading the pages.

#include <cstddef>
#include <cstdint>

namespace qorvan {

// The CRC-32 of `count` bytes continued from `crc` (0 to start), as zlib's crc32_z gives it.
uint32_t Crc32Continue(uint32_t crc, const uint8_t* bytes, size_t count);

} // namespace qorvan
