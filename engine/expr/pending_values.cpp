/*
 * Reads a stored integer value of any width as 32 bits, giving 0 for a null pointer or a type that
 * is not an integer.
 */
#include "engine/expr/pending_values.h"

#include "engine/core/data_types.h"

#include <cstring>

namespace qorvan::pending_values {

int32_t GetIntegerValue(uint8_t dataType, const uint8_t* value) {
  if (value == nullptr)
    return 0;
  switch (dataType) {
  case dtSmallInt: {
    int16_t v;
    std::memcpy(&v, value, sizeof v);
    return v;
  }
  case dtWord: {
    uint16_t v;
    std::memcpy(&v, value, sizeof v);
    return v;
  }
  // A largeint of 4294967297 therefore reads as 1.
  case dtInteger:
  case dtLargeInt: { // the low 32 bits of a little-endian largeint come first
    uint32_t v;
    std::memcpy(&v, value, sizeof v);
    return static_cast<int32_t>(v);
  }
  default:
    return 0;
  }
}

} // namespace qorvan::pending_values
