/*
 * Converts a lock file's table list between names in slot order and bytes, and steps its update
 * count. Encoding puts TotalSize first, while decoding expects bytes that begin at the first
 * entry.
 */
#include "engine/storage/lock_file_format.h"

#include "engine/runtime/coding.h"

#include <algorithm>
#include <cstdint>

namespace qorvan {

int32_t NextLockFileUpdateCount(int32_t count) {
  // Testing before adding keeps the signed sum from overflowing; a negative count also restarts at
  // 1.
  return count >= INT32_MAX || count < 0 ? 1 : count + 1;
}

std::vector<uint8_t> EncodeLockFileEntries(const std::vector<std::string>& names) {
  // The total counts its own 4 bytes: "ab" and "c" give 4 + 3 + 2 = 9.
  int32_t totalSize = 4;
  for (const std::string& name : names)
    totalSize += static_cast<int32_t>(std::min(name.size(), kLockFileMaxNameLength)) + 1;
  std::vector<uint8_t> buffer(static_cast<size_t>(totalSize));
  PutFixed32(buffer.data(), static_cast<uint32_t>(totalSize));
  size_t position = 4;
  for (const std::string& name : names) {
    const size_t length = std::min(name.size(), kLockFileMaxNameLength);
    buffer[position++] = static_cast<uint8_t>(length);
    std::copy_n(name.data(), length, buffer.data() + position);
    position += length;
  }
  return buffer;
}

bool DecodeLockFileEntries(const uint8_t* entries, size_t size, size_t maxEntries,
                           std::vector<std::string>& names) {
  size_t position = 0;
  while (position < size) {
    const size_t length = entries[position];
    // With size 3, a first length of 3 needs 4 bytes and is refused before its name is read.
    if (position + 1 + length > size || names.size() >= maxEntries)
      return false;
    names.emplace_back(reinterpret_cast<const char*>(entries + position + 1), length);
    position += 1 + length;
  }
  return true;
}

} // namespace qorvan
