#include "platform/data/number_format.h"

#include "engine/runtime/numbers.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace platform {
namespace {

struct TPicture {
  bool Grouping = false;
  int MinIntegerDigits = 0;
  int RequiredDecimals = 0;
  int OptionalDecimals = 0;
};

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

// |value| as decimal digits split at the decimal point, taken to 15 significant digits.
void DecimalDigits(double magnitude, std::string& integerDigits, std::string& fractionDigits) {
  // d.dddddddddddddde[+-]x, as printf's "%.14e" writes it (correctly rounded), without its cost.
  char buffer[64];
  const auto written =
      std::to_chars(buffer, buffer + sizeof buffer - 1, magnitude, std::chars_format::scientific, 14);
  *written.ptr = '\0';
  std::string digits;
  const char* p = buffer;
  for (; *p != 'e'; ++p)
    if (*p != '.')
      digits += *p;
  const int exponent = std::atoi(p + 1);
  // digits[0] has weight 10^exponent.
  if (exponent >= 0) {
    if (static_cast<int>(digits.size()) <= exponent + 1) {
      integerDigits = digits + std::string(exponent + 1 - digits.size(), '0');
      fractionDigits.clear();
    } else {
      integerDigits = digits.substr(0, exponent + 1);
      fractionDigits = digits.substr(exponent + 1);
    }
  } else {
    integerDigits = "0";
    fractionDigits = std::string(-exponent - 1, '0') + digits;
  }
}

// Adds one unit in the last place of `integerDigits` + `fractionDigits`.
void CarryUp(std::string& integerDigits, std::string& fractionDigits) {
  for (size_t i = fractionDigits.size(); i-- > 0;) {
    if (fractionDigits[i] != '9') {
      ++fractionDigits[i];
      return;
    }
    fractionDigits[i] = '0';
  }
  for (size_t i = integerDigits.size(); i-- > 0;) {
    if (integerDigits[i] != '9') {
      ++integerDigits[i];
      return;
    }
    integerDigits[i] = '0';
  }
  integerDigits.insert(integerDigits.begin(), '1');
}

std::string Grouped(const std::string& digits, char separator) {
  std::string out;
  const size_t n = digits.size();
  for (size_t i = 0; i < n; ++i) {
    if (i > 0 && (n - i) % 3 == 0)
      out += separator;
    out += digits[i];
  }
  return out;
}

} // namespace

std::string FormatFloat(std::string_view format, double value, TNumberSeparators separators) {
  const TPicture picture = ParsePicture(format);
  if (std::isnan(value))
    return "NAN";
  if (std::isinf(value))
    return value < 0 ? "-INF" : "INF";

  std::string integerDigits, fractionDigits;
  DecimalDigits(std::fabs(value), integerDigits, fractionDigits);

  const size_t decimals = static_cast<size_t>(picture.RequiredDecimals + picture.OptionalDecimals);
  if (fractionDigits.size() > decimals) {
    const bool up = fractionDigits[decimals] >= '5'; // half away from zero on the magnitude
    fractionDigits.resize(decimals);
    if (up)
      CarryUp(integerDigits, fractionDigits);
  }
  fractionDigits.resize(decimals, '0');
  while (fractionDigits.size() > static_cast<size_t>(picture.RequiredDecimals) &&
         fractionDigits.back() == '0')
    fractionDigits.pop_back();

  size_t firstSignificant = integerDigits.find_first_not_of('0');
  const bool zero =
      firstSignificant == std::string::npos && fractionDigits.find_first_not_of('0') == std::string::npos;
  integerDigits =
      firstSignificant == std::string::npos ? std::string() : integerDigits.substr(firstSignificant);
  if (static_cast<int>(integerDigits.size()) < picture.MinIntegerDigits)
    integerDigits.insert(0, picture.MinIntegerDigits - integerDigits.size(), '0');

  std::string out;
  if (value < 0 && !zero)
    out += '-';
  out += picture.Grouping ? Grouped(integerDigits, separators.Thousands) : integerDigits;
  if (!fractionDigits.empty()) {
    out += separators.Decimal;
    out += fractionDigits;
  }
  if (out.empty() || out == "-")
    out = "0"; // a format of '#' only still writes a zero value as "0"
  return out;
}

std::string DecimalsFormat(int decimals) {
  return ",0." + std::string(decimals > 0 ? static_cast<size_t>(decimals) : 0, '0');
}

bool TryParseNumberText(std::string_view text, double& value, TNumberSeparators separators) {
  size_t begin = 0, end = text.size();
  while (begin < end && (text[begin] == ' ' || text[begin] == '\t'))
    ++begin;
  while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t'))
    --end;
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
      seenDecimal = true;
    } else if (c == separators.Thousands && !seenDecimal && seenDigit) {
      continue;
    } else {
      return false;
    }
  }
  if (!seenDigit)
    return false;
  return qorvan::TryTextToFloat(plain, '.', value);
}

} // namespace platform
