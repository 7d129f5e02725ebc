#pragma once

// Stand-ins for value routines that the literal-form and evaluator code is about to provide: the
// integer reading of a token value and the reading of a date, time or timestamp literal into its
// stored form. They live in their own namespace so the switch to the real routines is a rename at each
// call; remove this file then.

#include <cstddef>
#include <cstdint>

namespace qorvan::pending_values {

// A smallint or word as its value, an integer as its value, a largeint as its low 32 bits (signed),
// any other type 0. Value holds the stored bytes of DataType.
int32_t GetIntegerValue(uint8_t dataType, const uint8_t* value);

// Reads the zero-terminated text in Buffer (at most BufferSize bytes) as the engine's literal form of a
// date (yyyy-mm-dd), a time (hh:mm[:ss[.ms]] [AM|PM]) or a timestamp (date, time, or both separated by
// a blank) and writes the stored value over it: a 32-bit day number, 32-bit milliseconds since
// midnight, or the 64-bit double of timestamp milliseconds. False when the text does not read (the
// buffer then holds no valid value) or DataType is none of the three. BufferSize must be at least 8.
bool ConvertDateTimeLiteral(uint8_t* buffer, size_t bufferSize, uint8_t dataType);

} // namespace qorvan::pending_values
