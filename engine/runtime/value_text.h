#pragma once

// The text side of ConvertDataValue: a zero-terminated text in the engine's literal forms read into a
// value of another type, and a value written as such a text. Used only by value_conversion.cpp.

#include "engine/runtime/locale_settings.h"
#include "engine/runtime/numbers.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace qorvan {

// Reads the text held in the first sourceSize bytes of the buffer (up to its terminator) and writes
// the value of targetType over it. False for a type that text does not convert to; raises
// EConvertError (or another exception) for a text that does not read.
bool TextToValue(uint8_t targetType, uint8_t targetDecimals, uint8_t* buffer, uint16_t sourceSize,
                 const TLocaleSettings& settings);

// Writes the value of sourceType held in the buffer as zero-terminated text, cut to room − 1
// characters. False for a type without a text form.
bool ValueToText(uint8_t sourceType, uint8_t sourceDecimals, uint8_t* buffer, size_t room,
                 const TLocaleSettings& settings);

// Fixed notation of a currency value with exactly `decimals` digits after the separator (halves away
// from zero below four decimals, zeros added beyond four), no thousands separator.
std::string CurrencyToFixedText(TCurrency value, uint8_t decimals, char decimalSeparator);

} // namespace qorvan
