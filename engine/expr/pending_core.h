#pragma once

// Stand-ins for runtime routines that engine/core is about to provide. They live in their own
// namespace so the switch to the core versions is a rename at each call; remove this file then.

#include <cstdint>
#include <string>

namespace qorvan::pending {

// -1, 0 or 1 comparing two 8-bit texts ignoring letter case.
int CompareTextIgnoreCase(const std::string& a, const std::string& b);

// The SQL type name written in plans for an engine type, subtype, length and decimals.
std::string DataTypeSQLName(uint8_t dataType, uint8_t subType, uint16_t length, uint8_t decimals);

} // namespace qorvan::pending
