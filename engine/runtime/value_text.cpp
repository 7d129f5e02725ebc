/*
 * Turns zero-terminated text into typed values and back, in the caller's buffer. TextToValue
 * copies the text out, parses it and writes the binary value over it; ValueToText decodes the
 * value, builds the text in a string and writes it back through WriteText. A False result leaves
 * the buffer untouched, and parse errors travel up as exceptions, so the caller must handle both.
 */
#include "engine/runtime/value_text.h"

#include "engine/runtime/bcd.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/data_types.h"
#include "engine/runtime/date_time.h"
#include "engine/runtime/literal_text.h"

#include <cmath>
#include <cstring>

namespace qorvan {

namespace {

// Stops at the terminator or at size, so a text that fills its field without a terminator is still
// read within bounds. The view points into the buffer and is valid only until that is overwritten.
std::string_view BufferText(const uint8_t* buffer, size_t size) {
  const char* text = reinterpret_cast<const char*>(buffer);
  return std::string_view(text, strnlen(text, size));
}

void WriteText(uint8_t* buffer, size_t room, std::string_view text) {
  if (room == 0)
    return;
  // One byte is kept for the terminator: with room 5, "False" is stored as "Fals".
  const size_t length = std::min(text.size(), room - 1);
  std::memcpy(buffer, text.data(), length);
  buffer[length] = 0;
}

// The date-time of a day number at midnight, and of a count of milliseconds from day 0.
TDateTime DayToDateTime(int32_t dayNumber) {
  return TimeStampToDateTime({0, dayNumber});
}

} // namespace

// The value counts ten-thousandths. For −12345 and 2 decimals, rounding gives −12300, the whole
// part is 1, the fraction "2300" is cut to "23", and the text is "-1.23"; with 6 decimals it is
// "-1.234500".
std::string CurrencyToFixedText(TCurrency value, uint8_t decimals, char decimalSeparator) {
  // Rounding comes before the sign and the digits are taken, so a carry reaches the whole part
  // (0.9999 with 2 decimals gives 1.00) and a value that rounds to zero gets no minus sign.
  if (decimals < 4)
    value = RoundCurrency(decimals, value);
  const bool negative = value < 0;
  // Digits of the magnitude without overflow for the most negative value.
  const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  const uint64_t whole = magnitude / kCurrencyScale;
  std::string fraction = std::to_string(magnitude % kCurrencyScale);
  // Restores the leading zeros that to_string drops: a remainder of 45 means .0045, not .45.
  fraction.insert(0, 4 - fraction.size(), '0');
  std::string text = negative && magnitude != 0 ? "-" : "";
  text += std::to_string(whole);
  if (decimals > 0) {
    text += decimalSeparator;
    if (decimals <= 4)
      text += fraction.substr(0, decimals);
    else
      text += fraction + std::string(decimals - 4u, '0');
  }
  return text;
}

bool TextToValue(uint8_t targetType, uint8_t targetDecimals, uint8_t* buffer, uint16_t sourceSize,
                 const TLocaleSettings& settings) {
  // An own copy, since the value is written over the same bytes.
  const std::string text(BufferText(buffer, sourceSize));
  switch (targetType) {
  case dtDate:
    PutInt32(buffer, DateTimeToTimeStamp(AnsiStrToDate(text)).Date);
    return true;
  case dtBoolean:
    PutFixed16(buffer, AnsiStrToBoolean(text) ? 1 : 0);
    return true;
  case dtSmallInt:
  case dtWord:
    // Parsed as a 32-bit integer, then cut to its low 16 bits: "70000" is stored as 4464.
    PutFixed16(buffer, static_cast<uint16_t>(static_cast<uint32_t>(AnsiStrToInt(text))));
    return true;
  case dtInteger:
    PutInt32(buffer, AnsiStrToInt(text));
    return true;
  case dtLargeInt: {
    int64_t value = 0;
    // This reader reports bad text by its result and not by an exception; ConvertDataValue treats
    // both as failure.
    if (!TryStrToInt64(text, value))
      return false;
    PutInt64(buffer, value);
    return true;
  }
  case dtFloat:
    PutDouble(buffer, AnsiStrToFloat(text, settings));
    return true;
  case dtBcd: {
    TCurrency value = 0;
    if (!TryTextToCurrency(text, settings.DecimalSeparator, value))
      return false;
    CurrencyToBcd(value, targetDecimals, buffer);
    return true;
  }
  case dtTime:
    PutInt32(buffer, DateTimeToTimeStamp(AnsiStrToTime(text)).Time);
    return true;
  case dtTimeStamp: {
    const TTimeStamp stamp = DateTimeToTimeStamp(AnsiStrToDateTime(text));
    // Widened to 64 bits before multiplying, because days times milliseconds exceeds 32 bits.
    PutDouble(buffer, static_cast<double>(static_cast<int64_t>(stamp.Date) * kMSecsPerDay + stamp.Time));
    return true;
  }
  default:
    return false;
  }
}

bool ValueToText(uint8_t sourceType, uint8_t sourceDecimals, uint8_t* buffer, size_t room,
                 const TLocaleSettings& settings) {
  std::string text;
  switch (sourceType) {
  case dtDate: {
    const int32_t day = GetInt32(buffer);
    if (day < kMinDayNumber || day > kMaxDayNumber)
      return false;
    text = DateToAnsiStr(DayToDateTime(day));
    break;
  }
  case dtBoolean:
    text = BooleanToAnsiStr(GetFixed16(buffer) != 0);
    break;
  case dtSmallInt:
    text = IntToAnsiStr(GetInt16(buffer));
    break;
  case dtWord:
    text = IntToAnsiStr(GetFixed16(buffer));
    break;
  case dtInteger:
    text = IntToAnsiStr(GetInt32(buffer));
    break;
  case dtLargeInt:
    text = LargeIntToAnsiStr(GetInt64(buffer));
    break;
  case dtFloat:
    // Takes no settings, so the chosen decimal separator shows up only in BCD text.
    text = FloatToAnsiStr(GetDouble(buffer));
    break;
  case dtBcd:
    text = CurrencyToFixedText(BcdToCurrency(buffer), sourceDecimals, settings.DecimalSeparator);
    break;
  case dtTime: {
    const int32_t ms = GetInt32(buffer);
    if (ms < 0 || ms >= kMSecsPerDay)
      return false;
    text = TimeToAnsiStr(TimeStampToDateTime({ms, kDateDelta}), true);
    break;
  }
  case dtTimeStamp: {
    // Rounded before the split into day and time, so that a fraction carries into the next day:
    // 86399999.6 becomes 86400000, which is day 1 at midnight and just passes the lower bound.
    const double ms = std::round(GetDouble(buffer));
    if (!(ms >= kMSecsPerDay && ms < static_cast<double>(kMSecsPerDay) * (kMaxDayNumber + 1.0)))
      return false;
    const int64_t whole = static_cast<int64_t>(ms);
    const TTimeStamp stamp{static_cast<int32_t>(whole % kMSecsPerDay),
                           static_cast<int32_t>(whole / kMSecsPerDay)};
    text = DateTimeToAnsiStr(TimeStampToDateTime(stamp), true);
    break;
  }
  default:
    return false;
  }
  // Text that is too long is cut and still counts as success.
  WriteText(buffer, room, text);
  return true;
}

} // namespace qorvan
