#pragma once

// The content of a database folder's lock file: the table list that gives each table its slot number.
// All integers little-endian:
//   UpdateCount (4)  raised by one on every rewrite, 2147483647 followed by 1; 0 before the first write
//   TotalSize (4)    4 + the byte length of all entries (it counts itself)
//   entries          one per table in slot order (the first is slot 1): name length (1, at most 255)
//                    and that many bytes of the name without extension
// The file holds nothing else; its lock regions lie far beyond its end.

#include <cstdint>
#include <string>
#include <vector>

namespace qorvan {

inline constexpr int64_t kLockFileUpdateCountOffset = 0;
inline constexpr int64_t kLockFileTotalSizeOffset = 4;
inline constexpr int64_t kLockFileEntriesOffset = 8;
inline constexpr size_t kLockFileMaxNameLength = 255;

// The update count that follows `count` (2147483647 is followed by 1).
int32_t NextLockFileUpdateCount(int32_t count);

// TotalSize followed by every entry, names cut to 255 bytes: the bytes written after UpdateCount.
std::vector<uint8_t> EncodeLockFileEntries(const std::vector<std::string>& names);

// The names of `size` bytes of entries. False when an entry runs past the end or there are more than
// maxEntries of them (names already read stay in `names`).
bool DecodeLockFileEntries(const uint8_t* entries, size_t size, size_t maxEntries,
                           std::vector<std::string>& names);

} // namespace qorvan
