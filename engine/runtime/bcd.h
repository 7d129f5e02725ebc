#pragma once

// The 34-byte decimal (BCD) value of DECIMAL fields, parameters and the wire, and its conversion to
// and from currency values (BCD values take part in arithmetic, comparisons and keys as currency).
//
// Layout (kBcdValueSize = 34 bytes):
//   byte 0       precision: the number of digit nibbles in use, 1 .. 64 (0: no value, reads as 0)
//   byte 1       bit 7: sign (1 = negative); bit 6: 0; bits 0-5: scale, the number of those digits that
//                are decimals (0 .. precision)
//   bytes 2-33   64 digit nibbles 0-9, the most significant first, the high nibble of each byte first;
//                the value is the first `precision` nibbles read as a decimal integer, divided by
//                10^scale; nibbles past the precision are 0
// Zero is never negative.

#include "engine/runtime/data_types.h"
#include "engine/runtime/numbers.h"

#include <array>
#include <cstdint>

namespace qorvan {

constexpr int kBcdPrecisionOffset = 0;
constexpr int kBcdSignScaleOffset = 1;
constexpr int kBcdDigitsOffset = 2;
constexpr int kBcdMaxDigits = 64;
constexpr uint8_t kBcdSignBit = 0x80;
constexpr uint8_t kBcdScaleMask = 0x3F;
static_assert(kBcdDigitsOffset + kBcdMaxDigits / 2 == kBcdValueSize);

// Writes `value` as a BCD of precision 32 with `decimals` decimals (0 .. 32; a currency has 4, so
// fewer decimals round halves away from zero and more add zeros). The buffer is zeroed first. Raises
// EConvertError "BCD overflow" when the integer part does not fit in 32 - decimals digits, and for
// decimals outside 0 .. 32.
void CurrencyToBcd(TCurrency value, int decimals, uint8_t* bcd);

// The currency value of a BCD (decimals beyond 4 round halves away from zero); 0 when its precision
// is 0. Raises EConvertError "Invalid BCD value" for a precision above 64, a scale above the precision
// or a nibble above 9, and "BCD overflow" for a value outside the currency range.
TCurrency BcdToCurrency(const uint8_t* bcd);

// A decimal value of older table formats: the decimal digits of v, the last one giving the number of
// decimals of the rest (251 is 2.5, 352 is 0.35, 52 is 0.05). Raises EConvertError when the value does
// not fit a currency.
TCurrency DecodeOldDecimal(int64_t v);

} // namespace qorvan
