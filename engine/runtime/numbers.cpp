/*
 * Converts numbers between binary and decimal text and rounds them at a decimal place. Float and
 * currency reading share one step, ParseDecimal, which splits text into a digit string and a power
 * of ten; each reader then applies its own range limits and rounding. Integer reading, including
 * the range tests, goes through ParseInteger. The Try readers write their output only when they
 * return true, while AnsiStrToInt reports failure by throwing. No mutable state is kept between
 * calls.
 */
#include "engine/runtime/numbers.h"

#include "engine/runtime/convert_error.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace qorvan {

// Puts the text in place of the first "%s" only. A "%s" inside the text itself stays as it is, and
// a format without one is thrown unchanged.
void RaiseConvertError(std::string_view format, std::string_view text) {
  std::string message(format);
  const size_t at = message.find("%s");
  if (at != std::string::npos)
    message.replace(at, 2, text);
  throw EConvertError(message);
}

namespace {

// The index is not checked, so callers clamp n to 0..20 first. Each of these powers is exactly
// representable as a double, so scaling by one adds no error from the table.
double PowerOfTen(int n) {
  static const double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9, 1e10,
                                   1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20};
  return kPowers[n];
}

int ClampDecimals(int n, int most) {
  return n < 0 ? 0 : (n > most ? most : n);
}

// Above 2^52 a double has no fraction left to cut or round.
bool HasNoFraction(double x) {
  // NaN and the infinities count as well, so the float routines hand them back unchanged.
  return !std::isfinite(x) || std::fabs(x) >= 4503599627370496.0;
}

bool IsBlank(char c) {
  // The unsigned cast keeps bytes from 0x80 up from turning negative and passing as blanks.
  // Control characters, NUL included, do count.
  return static_cast<unsigned char>(c) <= ' ';
}

// A decimal number as read from text: value = digits x 10^exponent, digits without leading zeros.
struct DecimalText {
  bool Negative = false;
  // "12.50" gives "1250" with Exponent -2, and "0.05" gives "5" with Exponent -2. Empty digits
  // after a successful parse mean the value is zero.
  std::string Digits;
  int64_t Exponent = 0;
};

// Expects a freshly constructed `out`, since it appends digits and adjusts Exponent in place. On
// false, `out` may hold a partial result.
bool ParseDecimal(std::string_view text, char decimalSeparator, DecimalText& out) {
  size_t i = 0;
  size_t end = text.size();
  while (i < end && IsBlank(text[i]))
    ++i;
  while (end > i && IsBlank(text[end - 1]))
    --end;
  if (i < end && (text[i] == '+' || text[i] == '-'))
    out.Negative = text[i++] == '-';
  bool anyDigit = false;
  bool afterSeparator = false;
  for (; i < end; ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      anyDigit = true;
      // A leading zero is not stored, but after the separator it still lowers the exponent, which
      // keeps the scale of "0.05" right.
      if (!(out.Digits.empty() && c == '0'))
        out.Digits.push_back(c);
      if (afterSeparator)
        --out.Exponent;
    } else if (c == decimalSeparator && !afterSeparator) {
      afterSeparator = true;
    } else {
      break;
    }
  }
  if (!anyDigit)
    return false;
  if (i < end && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negativeExponent = false;
    if (i < end && (text[i] == '+' || text[i] == '-'))
      negativeExponent = text[i++] == '-';
    int64_t exponent = 0;
    const size_t first = i;
    // Once the exponent reaches 1,000,000 further digits are consumed but dropped, so it stays
    // below 10,000,000 however long the text is.
    for (; i < end && text[i] >= '0' && text[i] <= '9'; ++i)
      if (exponent < 1000000)
        exponent = exponent * 10 + (text[i] - '0');
    if (i == first)
      return false;
    out.Exponent += negativeExponent ? -exponent : exponent;
  }
  // Anything left over, such as a second separator or a stray letter, makes the text bad.
  return i == end;
}

// Accumulates an unsigned magnitude and applies the sign last. Blanks are skipped only in front,
// so "12 " is rejected, as is a sign without digits.
bool ParseInteger(std::string_view text, int64_t& value) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i]))
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-'))
    negative = text[i++] == '-';
  if (i == text.size())
    return false;
  uint64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9')
      return false;
    const uint64_t digit = static_cast<uint64_t>(text[i] - '0');
    // Tested before the multiplication, because unsigned arithmetic would wrap silently and let an
    // overlong number pass.
    if (magnitude > (std::numeric_limits<uint64_t>::max() - digit) / 10)
      return false;
    magnitude = magnitude * 10 + digit;
  }
  // The negative side reaches one further, so -9223372036854775808 is accepted while the same
  // digits without the sign are not.
  const uint64_t limit = negative ? 9223372036854775808ull : 9223372036854775807ull;
  if (magnitude > limit)
    return false;
  value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  return true;
}

bool IntegerTextWithin(std::string_view text, int64_t low, int64_t high) {
  int64_t value = 0;
  return ParseInteger(text, value) && value >= low && value <= high;
}

} // namespace

double TruncateFloat(int n, double x) {
  if (x == 0.0 || HasNoFraction(x))
    return x;
  const double p = PowerOfTen(ClampDecimals(n, 20));
  const double scaled = x * p;
  // When scaling leaves no fraction there is nothing to cut at that decimal, and dividing back
  // could only add error. With x = 1e10 and n = 8, scaled is 1e18 and x is returned.
  return HasNoFraction(scaled) ? x : std::trunc(scaled) / p;
}

double RoundFloat(int n, double x) {
  if (x == 0.0 || HasNoFraction(x))
    return x;
  const double p = PowerOfTen(ClampDecimals(n, 20));
  const double scaled = x * p;
  if (HasNoFraction(scaled))
    return x;
  // With n = 2, 2.125 scales to 212.5, becomes 213 and gives 2.13; -2.125 gives -2.13.
  return std::trunc(x > 0 ? scaled + 0.5 : scaled - 0.5) / p;
}

TCurrency TruncateCurrency(int n, TCurrency value) {
  // Units dropped per step: n = 2 gives 100, so 12345 (1.2345) is cut to 12300.
  const int64_t factor = static_cast<int64_t>(PowerOfTen(4 - ClampDecimals(n, 4)));
  return value / factor * factor;
}

TCurrency RoundCurrency(int n, TCurrency value) {
  const int64_t factor = static_cast<int64_t>(PowerOfTen(4 - ClampDecimals(n, 4)));
  int64_t quotient = value / factor;
  const int64_t remainder = value % factor;
  const int64_t truncated = quotient * factor;
  // |remainder| * 2 cannot overflow: |remainder| < factor <= 10,000.
  if ((remainder < 0 ? -remainder : remainder) * 2 >= factor)
    quotient += value < 0 ? -1 : 1;
  int64_t result = 0;
  // The largest currency value at n = 0 rounds its quotient up and no longer fits. The truncated
  // value always fits, being no larger in magnitude than the input.
  if (__builtin_mul_overflow(quotient, factor, &result))
    return truncated;
  return result;
}

std::string IntToAnsiStr(int32_t value) {
  return std::to_string(value);
}
std::string LargeIntToAnsiStr(int64_t value) {
  return std::to_string(value);
}

bool TryStrToInt64(std::string_view text, int64_t& value) {
  return ParseInteger(text, value);
}

int32_t AnsiStrToInt(std::string_view text) {
  int64_t value = 0;
  if (!ParseInteger(text, value) || value < std::numeric_limits<int32_t>::min() ||
      value > std::numeric_limits<int32_t>::max())
    RaiseConvertError("'%s' is not a valid integer value", text);
  return static_cast<int32_t>(value);
}

std::string FloatToGeneralText(double value, char decimalSeparator) {
  if (std::isnan(value))
    return "NAN";
  if (std::isinf(value))
    return value < 0 ? "-INF" : "INF";
  if (value == 0.0)
    return "0";
  char buffer[64];
  const double magnitude = std::fabs(value);
  // Without a precision, to_chars gives the fewest digits that read back as the same double, and
  // always writes '.', so the point sits at index 1.
  auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific);
  std::string text(buffer, result.ptr);
  size_t e = text.find('e');
  std::string digits = text.substr(0, e);
  if (digits.size() > 2) // "d.ddd": more than one digit
    digits.erase(1, 1);
  if (digits.size() > 15) {
    // 0.1 + 0.2 needs 17 digits; with 14 decimals it becomes 3.00000000000000e-01, which ends as
    // "0.3". The exponent is read again from the new text because rounding can carry into it.
    result = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific, 14);
    text.assign(buffer, result.ptr);
    e = text.find('e');
    digits = text.substr(0, e);
    digits.erase(1, 1);
  }
  int exponent = std::stoi(text.substr(e + 1));
  while (digits.size() > 1 && digits.back() == '0')
    digits.pop_back();

  std::string out = value < 0 ? "-" : "";
  if (exponent >= -5 && exponent <= 14) {
    if (exponent < 0) {
      out += '0';
      out += decimalSeparator;
      // 1.5e-5 has digits "15" and exponent -5, so four zeros follow the separator: 0.000015.
      out.append(static_cast<size_t>(-exponent - 1), '0');
      out += digits;
    } else {
      // 1234.5 has digits "12345" and exponent 3, so four digits go before the separator.
      const size_t integerDigits = static_cast<size_t>(exponent) + 1;
      if (digits.size() <= integerDigits) {
        out += digits;
        out.append(integerDigits - digits.size(), '0');
      } else {
        out += digits.substr(0, integerDigits);
        out += decimalSeparator;
        out += digits.substr(integerDigits);
      }
    }
    return out;
  }
  out += digits[0];
  if (digits.size() > 1) {
    out += decimalSeparator;
    out += digits.substr(1);
  }
  out += 'E';
  out += std::to_string(exponent);
  return out;
}

std::string CurrencyToText(TCurrency value, char decimalSeparator) {
  // Negated as unsigned, since the lowest 64-bit value has no positive counterpart.
  const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  std::string out = value < 0 ? "-" : "";
  out += std::to_string(magnitude / kCurrencyScale);
  std::string fraction = std::to_string(magnitude % kCurrencyScale);
  // Restores the leading zeros that to_string drops: 5 units give "0005", not "5".
  fraction.insert(0, 4 - fraction.size(), '0');
  while (!fraction.empty() && fraction.back() == '0')
    fraction.pop_back();
  if (!fraction.empty()) {
    out += decimalSeparator;
    out += fraction;
  }
  return out;
}

bool TryTextToFloat(std::string_view text, char decimalSeparator, double& value) {
  DecimalText decimal;
  if (!ParseDecimal(text, decimalSeparator, decimal))
    return false;
  if (decimal.Digits.empty()) {
    value = decimal.Negative ? -0.0 : 0.0;
    return true;
  }
  // The place of the leading digit: "12.5e3" has digits "125" and exponent 2, giving 5. Limits of
  // 400 either way lie well outside the range of a double.
  const int64_t magnitude = static_cast<int64_t>(decimal.Digits.size()) + decimal.Exponent;
  if (magnitude > 400)
    return false;
  if (magnitude < -400) {
    value = decimal.Negative ? -0.0 : 0.0;
    return true;
  }
  // Rebuilt without a separator or plus sign, as from_chars accepts only '.' and no leading '+':
  // "-12,5" read with a comma becomes "-125e-1".
  const std::string normal =
      (decimal.Negative ? "-" : "") + decimal.Digits + "e" + std::to_string(decimal.Exponent);
  double parsed = 0;
  const auto result = std::from_chars(normal.data(), normal.data() + normal.size(), parsed);
  // from_chars reports too large and too small with the same code; the sign of magnitude tells
  // them apart. "1e-350" reads as zero, "1e350" fails.
  if (result.ec == std::errc::result_out_of_range && magnitude < 0) {
    value = decimal.Negative ? -0.0 : 0.0; // below the smallest double
    return true;
  }
  if (result.ec != std::errc() || !std::isfinite(parsed))
    return false;
  value = parsed;
  return true;
}

bool TryTextToCurrency(std::string_view text, char decimalSeparator, TCurrency& value) {
  DecimalText decimal;
  if (!ParseDecimal(text, decimalSeparator, decimal))
    return false;
  const std::string& digits = decimal.Digits;
  const int64_t shift = decimal.Exponent + 4; // power of ten applied to the digits to count 1/10,000 units
  unsigned __int128 units = 0;
  const unsigned __int128 limit =
      static_cast<unsigned __int128>(9223372036854775807ull) + (decimal.Negative ? 1 : 0);
  if (shift >= 0) {
    // More than 20 digits cannot fit 64 bits. Refusing them here also bounds the loops and keeps
    // the 128-bit sum from overflowing; a zero passes with any exponent.
    if (static_cast<int64_t>(digits.size()) + shift > 20 && !digits.empty())
      return false;
    for (char c : digits)
      units = units * 10 + static_cast<unsigned>(c - '0');
    for (int64_t i = 0; i < shift && units != 0; ++i)
      units *= 10;
  } else {
    // Counts the leading digits that make whole units. "1.23456" has shift -1, so five are kept,
    // giving 12345, and the dropped 6 raises it to 12346.
    const int64_t kept = static_cast<int64_t>(digits.size()) + shift;
    if (kept > 20)
      return false;
    for (int64_t i = 0; i < kept; ++i)
      units = units * 10 + static_cast<unsigned>(digits[static_cast<size_t>(i)] - '0');
    // The first dropped digit alone decides the rounding. When kept is negative, the value is
    // below a tenth of a unit and stays 0.
    if (kept >= 0 && kept < static_cast<int64_t>(digits.size()) && digits[static_cast<size_t>(kept)] >= '5')
      units += 1; // halves away from zero
  }
  if (units > limit)
    return false;
  value = decimal.Negative ? static_cast<int64_t>(0 - static_cast<uint64_t>(units))
                           : static_cast<int64_t>(static_cast<uint64_t>(units));
  return true;
}

std::string FloatToLocalAnsiStr(double value, const TLocaleSettings& settings) {
  return FloatToGeneralText(value, settings.DecimalSeparator);
}

bool IsWordText(std::string_view text) {
  return IntegerTextWithin(text, 0, 65535);
}
bool IsIntegerText(std::string_view text) {
  return IntegerTextWithin(text, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
}
bool IsSmallIntText(std::string_view text) {
  return IntegerTextWithin(text, -32768, 32767);
}
bool IsLargeIntText(std::string_view text) {
  int64_t value = 0;
  return ParseInteger(text, value);
}

} // namespace qorvan
