/*
 * Converts delimited-file values in place, between text and the stored form, in one caller-owned
 * buffer. Each public conversion passes over types it does not handle, checks that the buffer can
 * hold the stored value, and takes its input out of the buffer before writing the result over it.
 * Exceptions from parsing or formatting stop here and become False, with a zeroed value after a
 * failed import and an empty text after a failed export. The four number helpers are the
 * exception: the two readers raise on bad text, and their callers here catch it.
 */
#include "engine/runtime/import_export_values.h"

#include "engine/runtime/bcd.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/convert_error.h"
#include "engine/runtime/data_types.h"
#include "engine/runtime/date_time.h"
#include "engine/runtime/literal_text.h"
#include "engine/runtime/locale_settings.h"
#include "engine/runtime/user_date_time_text.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qorvan {

namespace {

// Stops at the first zero byte or at size, so a text that fills the buffer without a terminator is
// not read past its end.
std::string BufferText(const uint8_t* buffer, size_t size) {
  const char* text = reinterpret_cast<const char*>(buffer);
  return std::string(text, strnlen(text, size));
}

// Keeps one byte for the terminator: a 34-byte buffer takes at most 33 characters, and longer text
// is cut without any signal to the caller.
void WriteText(uint8_t* buffer, size_t size, std::string_view text) {
  if (size == 0)
    return;
  const size_t length = std::min(text.size(), size - 1);
  std::memcpy(buffer, text.data(), length);
  buffer[length] = 0;
}

bool IsDateTimeType(uint8_t type) {
  return type == dtDate || type == dtTime || type == dtTimeStamp;
}

// Stores a parsed date-time as the stored form of its type.
void PutDateTimeValue(uint8_t* buffer, uint8_t dataType, TDateTime value) {
  // A timestamp joins both parts into one count of milliseconds: day 2 at 1000 ms becomes 2 *
  // 86,400,000 + 1000 = 172,801,000. The product is formed in 64 bits because 25 days of
  // milliseconds already exceed a 32-bit integer.
  const TTimeStamp stamp = DateTimeToTimeStamp(value);
  if (dataType == dtDate)
    PutInt32(buffer, stamp.Date);
  else if (dataType == dtTime)
    PutInt32(buffer, stamp.Time);
  else
    PutDouble(buffer, static_cast<double>(static_cast<int64_t>(stamp.Date) * kMSecsPerDay + stamp.Time));
}

// Clears no more than the stored value's own bytes, so text beyond them may remain; the constant
// False lets callers fail in one return statement.
bool FailWithZero(uint8_t* buffer, size_t valueSize, size_t bufferSize) {
  std::memset(buffer, 0, std::min(valueSize, bufferSize));
  return false;
}

bool FailWithEmptyText(uint8_t* buffer, size_t bufferSize) {
  if (bufferSize > 0)
    buffer[0] = 0;
  return false;
}

std::string ReplaceChar(std::string text, char from, char to) {
  std::replace(text.begin(), text.end(), from, to);
  return text;
}

} // namespace

// With ',' as decimalChar and '.' in the settings, "3,5" is parsed as "3.5". The error message
// quotes the text after this replacement, not as the user wrote it.
double UserTextToFloat(std::string_view text, char decimalChar, const TLocaleSettings& settings) {
  const std::string local = ReplaceChar(std::string(text), decimalChar, settings.DecimalSeparator);
  double value = 0;
  if (!TryTextToFloat(local, settings.DecimalSeparator, value))
    RaiseConvertError("'%s' is not a valid floating point value", local);
  return value;
}

// Parses straight to currency, without passing through a double, for the BCD import.
TCurrency UserTextToCurr(std::string_view text, char decimalChar, const TLocaleSettings& settings) {
  const std::string local = ReplaceChar(std::string(text), decimalChar, settings.DecimalSeparator);
  TCurrency value = 0;
  if (!TryTextToCurrency(local, settings.DecimalSeparator, value))
    RaiseConvertError("'%s' is not a valid floating point value", local);
  return value;
}

// The replacement runs over the finished text, so the number is first formatted wholly under the
// settings: 3.5 written as "3.5" becomes "3,5" for decimalChar ','.
std::string FloatToUserText(double value, char decimalChar, const TLocaleSettings& settings) {
  return ReplaceChar(FloatToGeneralText(value, settings.DecimalSeparator), settings.DecimalSeparator,
                     decimalChar);
}

std::string CurrToUserText(TCurrency value, char decimalChar, const TLocaleSettings& settings) {
  return ReplaceChar(CurrencyToText(value, settings.DecimalSeparator), settings.DecimalSeparator,
                     decimalChar);
}

bool ImportDateTimeValue(uint8_t* buffer, uint8_t dataType, std::string_view dateFormat,
                         std::string_view timeFormat, size_t bufferSize) {
  if (!IsDateTimeType(dataType))
    return true;
  const size_t valueSize = dataType == dtTimeStamp ? 8 : 4;
  // Too small a buffer fails before anything is touched, so here the text stays in place instead
  // of being zeroed.
  if (bufferSize < valueSize)
    return false;
  try {
    // The copy is needed because the stored value is written over the same bytes the text came
    // from.
    const std::string text = BufferText(buffer, bufferSize);
    TDateTime value;
    if (dataType == dtDate)
      value = StrToDateWithFormat(text, dateFormat);
    else if (dataType == dtTime)
      value = StrToTimeWithFormat(text, timeFormat);
    else
      value = StrToDateTimeWithFormat(text, dateFormat, timeFormat);
    PutDateTimeValue(buffer, dataType, value);
    return true;
  } catch (const std::exception&) {
    return FailWithZero(buffer, valueSize, bufferSize);
  }
}

bool ExportDateTimeValue(uint8_t* buffer, uint8_t dataType, std::string_view dateFormat,
                         std::string_view timeFormat, const TLocaleSettings& settings, size_t bufferSize) {
  if (!IsDateTimeType(dataType))
    return true;
  // This checks room for the stored value, not for the text: a date in a 4-byte buffer is exported
  // as its first 3 characters and still gives True.
  if (bufferSize < (dataType == dtTimeStamp ? 8u : 4u))
    return false;
  try {
    std::string text;
    if (dataType == dtDate) {
      const int32_t day = GetInt32(buffer);
      // Day numbers outside the supported range are refused before they reach the date conversion.
      if (day < kMinDayNumber || day > kMaxDayNumber)
        return FailWithEmptyText(buffer, bufferSize);
      text = FormatUserDateTime(dateFormat, TimeStampToDateTime({0, day}), settings);
    } else if (dataType == dtTime) {
      const int32_t ms = GetInt32(buffer);
      if (ms < 0 || ms >= kMSecsPerDay)
        return FailWithEmptyText(buffer, bufferSize);
      // A stored time has no date, so day 1 is supplied to form a complete date-time for the
      // formatter.
      text = FormatUserDateTime(timeFormat, TimeStampToDateTime({ms, 1}), settings);
    } else {
      // Rounds to whole milliseconds first, so a small fraction in the stored double cannot shift
      // the split into day and time.
      const double ms = std::round(GetDouble(buffer));
      // The range runs from the start of day 1 up to, but not including, the day after
      // kMaxDayNumber. The negated form also rejects NaN, for which both comparisons are false,
      // and the test must precede the cast because converting an out-of-range double to an integer
      // is undefined.
      if (!(ms >= kMSecsPerDay && ms < static_cast<double>(kMSecsPerDay) * (kMaxDayNumber + 1.0)))
        return FailWithEmptyText(buffer, bufferSize);
      // Undoes the packing done on import: 172,801,000 gives remainder 1000 as the time and
      // quotient 2 as the day.
      const int64_t whole = static_cast<int64_t>(ms);
      const TDateTime value = TimeStampToDateTime(
          {static_cast<int32_t>(whole % kMSecsPerDay), static_cast<int32_t>(whole / kMSecsPerDay)});
      text = FormatUserDateTime(dateFormat, value, settings) + " " +
             FormatUserDateTime(timeFormat, value, settings);
    }
    WriteText(buffer, bufferSize, text);
    return true;
  } catch (const std::exception&) {
    return FailWithEmptyText(buffer, bufferSize);
  }
}

bool ImportNumberValue(uint8_t* buffer, uint8_t dataType, uint8_t decimals, char decimalChar,
                       const TLocaleSettings& settings, size_t bufferSize) {
  if (dataType != dtFloat && dataType != dtBcd)
    return true;
  // The text must sit in a buffer big enough for the binary result, however short the text itself
  // is.
  const size_t valueSize = dataType == dtFloat ? 8 : kBcdValueSize;
  if (bufferSize < valueSize)
    return false;
  try {
    const std::string text = BufferText(buffer, bufferSize);
    if (dataType == dtFloat)
      PutDouble(buffer, UserTextToFloat(text, decimalChar, settings));
    else
      CurrencyToBcd(UserTextToCurr(text, decimalChar, settings), decimals, buffer);
    return true;
  } catch (const std::exception&) {
    return FailWithZero(buffer, valueSize, bufferSize);
  }
}

bool ExportNumberValue(uint8_t* buffer, uint8_t dataType, char decimalChar, const TLocaleSettings& settings,
                       size_t bufferSize) {
  if (dataType != dtFloat && dataType != dtBcd)
    return true;
  if (bufferSize < (dataType == dtFloat ? 8u : static_cast<size_t>(kBcdValueSize)))
    return false;
  try {
    // The number is read and formatted into a separate string before WriteText overwrites it.
    const std::string text = dataType == dtFloat
                                 ? FloatToUserText(GetDouble(buffer), decimalChar, settings)
                                 : CurrToUserText(BcdToCurrency(buffer), decimalChar, settings);
    WriteText(buffer, bufferSize, text);
    return true;
  } catch (const std::exception&) {
    return FailWithEmptyText(buffer, bufferSize);
  }
}

// Follows the same steps as ImportDateTimeValue and stores the same forms, but takes no user
// formats, so the result does not depend on the import's settings.
bool ConvertDateTimeLiteral(uint8_t* buffer, uint8_t dataType, size_t bufferSize) {
  if (!IsDateTimeType(dataType))
    return true;
  const size_t valueSize = dataType == dtTimeStamp ? 8 : 4;
  if (bufferSize < valueSize)
    return false;
  try {
    const std::string text = BufferText(buffer, bufferSize);
    TDateTime value;
    if (dataType == dtDate)
      value = AnsiStrToDate(text);
    else if (dataType == dtTime)
      value = AnsiStrToTime(text);
    else
      value = AnsiStrToDateTime(text);
    PutDateTimeValue(buffer, dataType, value);
    return true;
  } catch (const std::exception&) {
    // Text that cannot be parsed leaves a zeroed value, so callers must test the result rather
    // than the buffer: for a time, 0 is also what midnight stores.
    return FailWithZero(buffer, valueSize, bufferSize);
  }
}

} // namespace qorvan
