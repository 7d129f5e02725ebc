/*
 * Writes numbers as text by a picture such as ",0.00" and reads typed numbers back. FormatFloat
 * parses the picture, takes the value's 15 significant decimal digits and does its rounding,
 * padding and grouping on those characters, not in floating point. The separators come from the
 * caller in both directions.
 */
#include "platform/data/number_format.h"

#include "engine/runtime/numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace platform {
namespace {

struct TPicture {
  bool Grouping = false;
  int MinIntegerDigits = 0;
  int RequiredDecimals = 0;
  int OptionalDecimals = 0;
};

// Reads a picture: ",0.00##" gives grouping, 1 integer digit, 2 required and 2 optional decimals.
// A comma anywhere before the point turns grouping on, and '#' there changes nothing. After the
// point the zeros must come first, so "0.#0" throws, as does an empty format.
TPicture ParsePicture(std::string_view format) {
  auto invalid = [&] { return ENumberFormatError("invalid number format '" + std::string(format) + "'"); };
  if (format.empty())
    throw invalid();
  TPicture picture;
  size_t i = 0;
  for (; i < format.size() && format[i] != '.'; ++i) {
    switch (format[i]) {
    case ',':
      picture.Grouping = true;
      break;
    case '0':
      ++picture.MinIntegerDigits;
      break;
    case '#':
      break;
    default:
      throw invalid();
    }
  }
  if (i == format.size())
    return picture;
  for (++i; i < format.size() && format[i] == '0'; ++i)
    ++picture.RequiredDecimals;
  for (; i < format.size() && format[i] == '#'; ++i)
    ++picture.OptionalDecimals;
  if (i != format.size())
    throw invalid();
  return picture;
}

// |value| to 15 significant digits: Digits[i] has weight 10^(Exponent - i).
struct TDigits {
  char Digits[15];
  int Exponent = 0;
  // The digit of weight 10^weight, '0' outside the 15.
  char At(int weight) const {
    // For 1234.5 the exponent is 3, so weight 0 reads index 3, the '4', and weight 4 falls outside
    // and gives '0'.
    const int i = Exponent - weight;
    return i >= 0 && i < 15 ? Digits[i] : '0';
  }
};

// Needs a finite magnitude: the loop below stops at the 'e', which the text for infinity or NaN
// does not have.
TDigits DecimalDigits(double magnitude) {
  // d.dddddddddddddde[+-]x, as printf's "%.14e" writes it (correctly rounded), without its cost.
  char buffer[64];
  const auto written =
      std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific, 14);
  TDigits digits;
  const char* p = buffer;
  for (int n = 0; *p != 'e'; ++p)
    if (*p != '.')
      digits.Digits[n++] = *p;
  ++p;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+')
    ++p;
  int exponent = 0;
  for (; p < written.ptr; ++p)
    exponent = exponent * 10 + (*p - '0');
  digits.Exponent = negative ? -exponent : exponent;
  return digits;
}

} // namespace

std::string FormatFloat(std::string_view format, double value, TNumberSeparators separators) {
  const TPicture picture = ParsePicture(format);
  if (std::isnan(value))
    return "NAN";
  if (std::isinf(value))
    return value < 0 ? "-INF" : "INF";

  const TDigits digits = DecimalDigits(std::fabs(value));
  // A place for a carry, then the digits of weights max(exponent, 0) down to 0 and those of the format's
  // decimals, rounded half away from zero on the magnitude at the last.
  const int top = std::max(digits.Exponent, 0);
  const int decimals = picture.RequiredDecimals + picture.OptionalDecimals;
  std::string run(static_cast<size_t>(top) + static_cast<size_t>(decimals) + 2, '0');
  for (int weight = top; weight >= -decimals; --weight)
    run[static_cast<size_t>(1 + top - weight)] = digits.At(weight);
  // Rounds on the decimal digits: 2.675 with "0.00" gives 2.68, though the double lies just under
  // 2.675. For 9.996 the run "0999" becomes "1000"; the spare leading '0' takes the carry and ends
  // the loop.
  if (digits.At(-(decimals + 1)) >= '5') {
    size_t i = run.size();
    while (run[--i] == '9')
      run[i] = '0';
    ++run[i];
  }
  const size_t integerEnd = static_cast<size_t>(top) + 2;
  size_t fractionEnd = run.size();
  // Only optional decimals lose trailing zeros: 1.5 with "0.0##" comes out as "1.5", and 1 as
  // "1.0".
  while (fractionEnd > integerEnd + static_cast<size_t>(picture.RequiredDecimals) &&
         run[fractionEnd - 1] == '0')
    --fractionEnd;
  const size_t firstSignificant = run.find_first_not_of('0');
  const bool zero = firstSignificant == std::string::npos;
  // Below 1 the first nonzero digit lies in the decimals, or there is none, so no integer digits
  // are taken. The padding then supplies them: 0.25 gives "0.25" with "0.00" but ".25" with
  // "#.00".
  const size_t integerStart = std::min(firstSignificant, integerEnd);
  const size_t integerCount = integerEnd - integerStart;
  const size_t padding = integerCount < static_cast<size_t>(picture.MinIntegerDigits)
                             ? picture.MinIntegerDigits - integerCount
                             : 0;

  std::string out;
  // A value that rounds to zero loses its sign: -0.004 with "0.00" gives "0.00".
  if (value < 0 && !zero)
    out += '-';
  const size_t written = padding + integerCount;
  for (size_t k = 0; k < written; ++k) {
    // Counts from the right and includes the padding: 1234567 has separators before its 2nd and
    // 5th digits, and 12 with ",0000" gives "0,012".
    if (picture.Grouping && k > 0 && (written - k) % 3 == 0)
      out += separators.Thousands;
    out += k < padding ? '0' : run[integerStart + k - padding];
  }
  if (fractionEnd > integerEnd) {
    out += separators.Decimal;
    out.append(run, integerEnd, fractionEnd - integerEnd);
  }
  if (out.empty() || out == "-")
    out = "0"; // a format of '#' only still writes a zero value as "0"
  return out;
}

// 2 gives ",0.00". Zero or less gives ",0.", which FormatFloat writes without a decimal separator.
std::string DecimalsFormat(int decimals) {
  return ",0." + std::string(decimals > 0 ? static_cast<size_t>(decimals) : 0, '0');
}

bool TryParseNumberText(std::string_view text, double& value, TNumberSeparators separators) {
  size_t begin = 0, end = text.size();
  while (begin < end && (text[begin] == ' ' || text[begin] == '\t'))
    ++begin;
  while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t'))
    --end;
  // Blank text counts as zero and succeeds.
  if (begin == end) {
    value = 0;
    return true;
  }
  std::string plain;
  bool seenDecimal = false, seenDigit = false;
  for (size_t i = begin; i < end; ++i) {
    const char c = text[i];
    if ((c == '-' || c == '+') && i == begin) {
      plain += c;
    } else if (c >= '0' && c <= '9') {
      plain += c;
      seenDigit = true;
    } else if (c == separators.Decimal && !seenDecimal) {
      plain += '.';
      // Thousands separators are dropped after the first digit and before the decimal one,
      // whatever the group size, so "1,2,34" reads as 1234 when ',' is that separator.
      seenDecimal = true;
    } else if (c == separators.Thousands && !seenDecimal && seenDigit) {
      continue;
    } else {
      return false;
    }
  }
  // Turns away a lone sign or decimal separator.
  if (!seenDigit)
    return false;
  return qorvan::TryTextToFloat(plain, '.', value);
}

} // namespace platform
