/*
 * Converts currency values to and from packed decimals, and decodes the old decimal form. Writing
 * works on the decimal text of the magnitude in 1/10,000 units, which is cut or padded to the
 * wanted scale and packed right-aligned. Both readers collect digits and a scale instead, and
 * leave rounding and the range check to the currency text reader.
 */
#include "engine/runtime/bcd.h"

#include "engine/runtime/convert_error.h"

#include <cstring>

namespace qorvan {
namespace {

uint8_t NibbleAt(const uint8_t* bcd, int index) {
  const uint8_t byte = bcd[kBcdDigitsOffset + index / 2];
  return index % 2 == 0 ? byte >> 4 : byte & 0x0F;
}

void PutNibble(uint8_t* bcd, int index, uint8_t digit) {
  uint8_t& byte = bcd[kBcdDigitsOffset + index / 2];
  byte = index % 2 == 0 ? static_cast<uint8_t>((byte & 0x0F) | (digit << 4))
                        : static_cast<uint8_t>((byte & 0xF0) | digit);
}

// Reads "[-]digits e-exponent" exactly, as the currency reader does.
TCurrency ScaledDigitsToCurrency(bool negative, const std::string& digits, int decimals) {
  // With digits "1235", 2 decimals and the negative flag the text is "-1235e-2", so -12.35. Empty
  // digits stand for zero.
  const std::string text =
      (negative ? "-" : "") + (digits.empty() ? std::string("0") : digits) + "e-" + std::to_string(decimals);
  TCurrency value = 0;
  if (!TryTextToCurrency(text, '.', value))
    throw EConvertError("BCD overflow");
  return value;
}

} // namespace

void CurrencyToBcd(TCurrency value, int decimals, uint8_t* bcd) {
  // Precision and sign are written last, so a throw below leaves an all-zero buffer, which reads
  // back as 0.
  std::memset(bcd, 0, kBcdValueSize);
  constexpr int kPrecision = 32;
  if (decimals < 0 || decimals > kPrecision)
    throw EConvertError("BCD overflow");
  const TCurrency rounded = decimals < 4 ? RoundCurrency(decimals, value) : value;
  // Negating as unsigned keeps the lowest 64-bit value from overflowing.
  const uint64_t magnitude =
      rounded < 0 ? 0 - static_cast<uint64_t>(rounded) : static_cast<uint64_t>(rounded);
  // The digits of the magnitude in 1/10,000 units, then cut or extended to `decimals` decimals.
  std::string digits = std::to_string(magnitude);
  // With 2 decimals, 12.35 is "123500" here and becomes "1235"; a text too short to cut becomes
  // empty, meaning zero.
  if (decimals <= 4)
    digits.resize(digits.size() > static_cast<size_t>(4 - decimals) ? digits.size() - (4 - decimals) : 0);
  else
    digits.append(static_cast<size_t>(decimals - 4), '0');
  if (digits.size() > static_cast<size_t>(kPrecision))
    throw EConvertError("BCD overflow");
  const int first = kPrecision - static_cast<int>(digits.size());
  for (size_t i = 0; i < digits.size(); ++i)
    PutNibble(bcd, first + static_cast<int>(i), static_cast<uint8_t>(digits[i] - '0'));
  bcd[kBcdPrecisionOffset] = kPrecision;
  bcd[kBcdSignScaleOffset] =
      static_cast<uint8_t>(decimals | (magnitude != 0 && rounded < 0 ? kBcdSignBit : 0));
}

TCurrency BcdToCurrency(const uint8_t* bcd) {
  const int precision = bcd[kBcdPrecisionOffset];
  if (precision == 0)
    return 0;
  const int scale = bcd[kBcdSignScaleOffset] & kBcdScaleMask;
  if (precision > kBcdMaxDigits || scale > precision)
    throw EConvertError("Invalid BCD value");
  std::string digits;
  for (int i = 0; i < precision; ++i) {
    const uint8_t digit = NibbleAt(bcd, i);
    if (digit > 9)
      throw EConvertError("Invalid BCD value");
    // Leading zeros are dropped, so a zero value ends with no digits.
    if (!digits.empty() || digit != 0)
      digits.push_back(static_cast<char>('0' + digit));
  }
  return ScaledDigitsToCurrency((bcd[kBcdSignScaleOffset] & kBcdSignBit) != 0, digits, scale);
}

TCurrency DecodeOldDecimal(int64_t v) {
  std::string digits = std::to_string(v);
  const bool negative = digits[0] == '-';
  if (negative)
    digits.erase(0, 1);
  // -251 has become "251" by now: 1 decimal, rest "25", so -2.5. A single digit leaves an empty
  // rest and gives 0.
  const int decimals = digits.back() - '0';
  digits.pop_back();
  return ScaledDigitsToCurrency(negative, digits, decimals);
}

} // namespace qorvan
