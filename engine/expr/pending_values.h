#pragma once

// Stand-in for the evaluator's integer reading of a token value, which the built-in function code is
// about to provide. It lives in its own namespace so the switch to the real routine is a rename at each
// call; remove this file then.

#include <cstdint>

namespace qorvan::pending_values {

// A smallint or word as its value, an integer as its value, a largeint as its low 32 bits (signed),
// any other type 0. Value holds the stored bytes of DataType.
int32_t GetIntegerValue(uint8_t dataType, const uint8_t* value);

} // namespace qorvan::pending_values
