#pragma once

// ConvertDataValue: the engine's one conversion of a field value between data types, in place in a
// value buffer. CAST and the conditional functions, INSERT and UPDATE values, ALTER TABLE, delimited
// import and export, record copies between tables and the component layer's parameter and field
// conversions all go through it.
//
// Rules in short: text reads and writes the engine's literal forms (yyyy-mm-dd, hh:mm[:ss[.n]], True,
// a point in floats); integers narrow by keeping their low bits; floats and BCD go to integers cut
// toward zero (a value beyond 64 bits fails); True written from a non-text source is the 16-bit −1
// (readers normalise it); BCD converts through its currency value (four decimals). A pair the table
// does not know zeroes the target and fails. Nothing is raised: failure is the False result, after
// which the buffer holds no valid value.
//
// The buffer must hold at least max(sourceSize, targetSize) bytes (callers use 513 for values that are
// not BLOBs); no byte beyond that is read or written, so a text result longer than the buffer is cut
// there (still zero-terminated). The BCD text forms use the decimal separator of `settings`.
// Any thread; the buffer belongs to the caller.

#include "engine/runtime/locale_settings.h"

#include <cstdint>

namespace qorvan {

// The size of the value buffers that callers hand to the conversions for values that are not BLOBs.
constexpr uint16_t kValueBufferSize = 513;

bool ConvertDataValue(uint8_t sourceType, uint16_t sourceSize, uint8_t sourceDecimals, uint8_t targetType,
                      uint16_t targetSize, uint8_t targetDecimals, uint8_t* buffer,
                      const TLocaleSettings& settings = TLocaleSettings());

} // namespace qorvan
