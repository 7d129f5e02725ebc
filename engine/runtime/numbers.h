#pragma once

// Number routines of the runtime library: rounding and truncation of floats and currency values, the
// decimal text of integers, floats and currency values (read and written), the tests of number texts,
// and the small Greater / Lesser helpers. A currency value is a 64-bit integer counting 1/10,000 units.
// Stateless and thread-safe; the readers raise EConvertError.

#include "engine/runtime/locale_settings.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace qorvan {

using TCurrency = int64_t;
constexpr int64_t kCurrencyScale = 10000;

// 0 stays 0; n is capped at 20 (below 0 counts as 0). Truncate cuts toward zero to n decimals; Round
// takes halves away from zero: the integer part of (x * 10^n +/- 0.5), divided by 10^n.
double TruncateFloat(int n, double x);
double RoundFloat(int n, double x);

// 0 stays 0; n is capped at 4 (below 0 counts as 0). Cut toward zero / halves away from zero to n
// decimals. A rounding that would leave the currency range keeps the truncated value.
TCurrency TruncateCurrency(int n, TCurrency value);
TCurrency RoundCurrency(int n, TCurrency value);

std::string IntToAnsiStr(int32_t value);
std::string LargeIntToAnsiStr(int64_t value);

// Decimal integer text (leading blanks, an optional sign, digits). Raises EConvertError
// "'%s' is not a valid integer value" on bad text or a value outside 32 bits.
int32_t AnsiStrToInt(std::string_view text);

// The same grammar as AnsiStrToInt, any 64-bit value; false on bad text.
bool TryStrToInt64(std::string_view text, int64_t& value);

// The general float text: the shortest text that reads back as the value when it needs at most 15
// significant digits, else the value rounded to 15 digits; plain notation for decimal exponents -5 to
// 14, else d.dddE+-x ("1E20", "1.5E-7"); "NAN", "INF", "-INF"; -0 is "0". `decimalSeparator` is the
// decimal point written.
std::string FloatToGeneralText(double value, char decimalSeparator);

// The currency text: the integer part, then the decimal separator and up to 4 decimals without
// trailing zeros ("4.43", "4.4", "4", "-0.0001").
std::string CurrencyToText(TCurrency value, char decimalSeparator);

// Read a float / currency text: blanks around it, an optional sign, digits with one optional decimal
// separator, an optional exponent (E or e, optional sign, digits). Currency reading is exact, rounding
// halves away from zero beyond 4 decimals. False on bad text or a value out of range.
bool TryTextToFloat(std::string_view text, char decimalSeparator, double& value);
bool TryTextToCurrency(std::string_view text, char decimalSeparator, TCurrency& value);

// The general float text with the settings' decimal separator.
std::string FloatToLocalAnsiStr(double value, const TLocaleSettings& settings = TLocaleSettings());

// The text parses as an integer within 0 … 65535 / 32 bits / -32768 … 32767 / 64 bits.
bool IsWordText(std::string_view text);
bool IsIntegerText(std::string_view text);
bool IsSmallIntText(std::string_view text);
bool IsLargeIntText(std::string_view text);

// counter + 1, except that 2147483647 (and anything not below it) is followed by 1.
inline int32_t NextSequenceValue(int32_t counter) {
  return counter >= 2147483647 || counter < 0 ? 1 : counter + 1;
}

// The greater / lesser of two values; on a tie either (they are equal). The typed names keep every
// argument converted to the routine's own type, as callers expect.
template <typename T> constexpr T GreaterOf(T a, T b) {
  return a > b ? a : b;
}
template <typename T> constexpr T LesserOf(T a, T b) {
  return a < b ? a : b;
}

inline constexpr auto GreaterInteger = GreaterOf<int32_t>;
inline constexpr auto LesserInteger = LesserOf<int32_t>;
inline constexpr auto GreaterLargeInt = GreaterOf<int64_t>;
inline constexpr auto LesserLargeInt = LesserOf<int64_t>;
inline constexpr auto GreaterWord = GreaterOf<uint16_t>;
inline constexpr auto LesserWord = LesserOf<uint16_t>;
inline constexpr auto GreaterSmallInt = GreaterOf<int16_t>;
inline constexpr auto LesserSmallInt = LesserOf<int16_t>;
inline constexpr auto GreaterCurrency = GreaterOf<TCurrency>;
inline constexpr auto LesserCurrency = LesserOf<TCurrency>;
inline constexpr auto GreaterFloat = GreaterOf<double>;
inline constexpr auto LesserFloat = LesserOf<double>;
inline constexpr auto GreaterByte = GreaterOf<uint8_t>;
inline constexpr auto LesserByte = LesserOf<uint8_t>;

} // namespace qorvan
