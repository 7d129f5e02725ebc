#pragma once

// Small list and buffer helpers of the runtime library. Stateless and thread-safe.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qorvan {

// The destination gets the source's capacity (at least), count and items.
void CopyPointerList(const std::vector<void*>& source, std::vector<void*>& destination);

// False when exactly one list is missing or the counts differ; true when both are missing; else true
// when every pair of items at the same index compares equal by CompareLocaleStr ignoring case.
bool SameWordLists(uint32_t localeID, const std::vector<std::string>* a, const std::vector<std::string>* b);

// Self-inverse: byte i (from 0) becomes byte i XOR ((first + i) mod 256) XOR ((second - i) mod 256).
// Used to read server configuration files and table headers of older versions.
void ScrambleBuffer(uint8_t* buffer, size_t length, uint32_t first, uint32_t second);

} // namespace qorvan
