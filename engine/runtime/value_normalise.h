#pragma once

// The two small normalisers that go with the value conversions.

#include <cstdint>

namespace qorvan {

// A stored boolean as every reader sees it: 0 and 1 stay, any other 16-bit value (the −1 that
// conversions write for True among them) is 1.
constexpr uint16_t NormalizeBoolean(uint16_t value) {
  return value <= 1 ? value : 1;
}

// Folds a comparison result of any size to −1, 0 or 1.
constexpr int NormalizeCompareResult(int value) {
  return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

} // namespace qorvan
