/*
 * Converts dates, times, booleans, floats and currency amounts to and from literal text, in a
 * fixed form (year-month-day, colons, a decimal point) and, for reading, also by the user's locale
 * settings. Parsing is done by quiet Try functions that answer false on bad text; the converting
 * functions wrap them and raise a convert error quoting the text, while the Is...Text functions
 * keep the verdict and drop the value. Fixed and locale times share one parser and differ only in
 * the separator and the AM / PM markers handed to it. No state is kept between calls.
 */
#include "engine/runtime/literal_text.h"

#include "engine/runtime/convert_error.h"
#include "engine/runtime/cp1252.h"
#include "engine/runtime/text_routines.h"

#include <limits>
#include <vector>

namespace qorvan {
namespace {

constexpr const char* kDateError = "'%s' is not a valid date";
constexpr const char* kTimeError = "'%s' is not a valid time";
constexpr const char* kDateTimeError = "'%s' is not a valid date and time";
constexpr const char* kBooleanError = "'%s' is not a valid boolean";
constexpr const char* kFloatError = "'%s' is not a valid floating point value";

// Parses in 64 bits first so that a number beyond the 32-bit range is refused instead of wrapping:
// 2147483648 gives false. The output is written only on success.
bool TryIntPart(std::string_view text, int32_t& value) {
  int64_t wide = 0;
  if (!TryStrToInt64(text, wide) || wide < std::numeric_limits<int32_t>::min() ||
      wide > std::numeric_limits<int32_t>::max())
    return false;
  value = static_cast<int32_t>(wide);
  return true;
}

std::string AsciiUpper(std::string_view text) {
  std::string result(text);
  for (char& c : result)
    c = AsciiUpperChar(c);
  return result;
}

std::string TwoDigits(int32_t value) {
  return PadLeftStr(std::to_string(value), 2, '0');
}

// A date before 30 December 1899 has a negative whole part but a time that still counts forward.
TDateTime CombineDateAndTime(TDateTime date, TDateTime time) {
  return date >= 0 ? date + time : date - time;
}

// Removes the first case-insensitive occurrence of `marker` (a non-empty AM / PM string) from `text`.
bool RemoveMarker(std::string& text, std::string_view marker) {
  // An empty marker would be found at position 0 of whatever text is given, so a locale without AM
  // / PM strings would put every time on the 12-hour clock.
  if (marker.empty())
    return false;
  // Uppercasing goes character by character and keeps the length, so a position found in the
  // uppercased copy is the same position in the original text.
  const size_t at = AsciiUpper(text).find(AsciiUpper(marker));
  if (at == std::string::npos)
    return false;
  text.erase(at, marker.size());
  return true;
}

// Hours, minutes [, seconds [. milliseconds]] with the given separator, on the 12-hour clock when
// asked; false for anything that is not a time of day.
bool TryTimeParts(std::string_view text, char separator, bool twelveHour, bool pm, TDateTime& value) {
  const size_t first = text.find(separator);
  if (first == std::string_view::npos)
    return false;
  int32_t hour = 0, minute = 0, second = 0, msec = 0;
  if (!TryIntPart(text.substr(0, first), hour))
    return false;
  // From here a second separator decides the form: without one, all that remains is the minutes,
  // and seconds and milliseconds stay 0.
  const std::string_view rest = text.substr(first + 1);
  const size_t next = rest.find(separator);
  if (next == std::string_view::npos) {
    if (!TryIntPart(rest, minute))
      return false;
  } else {
    if (!TryIntPart(rest.substr(0, next), minute))
      return false;
    const std::string_view seconds = rest.substr(next + 1);
    // What follows the point is a whole number of milliseconds, not a decimal fraction:
    // "10:20:30.5" is 5 milliseconds. TimeToAnsiStr writes them unpadded in the same sense, so the
    // two agree. The point is fixed here, whatever the separator.
    const size_t dot = seconds.find('.');
    if (dot == std::string_view::npos) {
      if (!TryIntPart(seconds, second))
        return false;
    } else if (!TryIntPart(seconds.substr(0, dot), second) || !TryIntPart(seconds.substr(dot + 1), msec)) {
      return false;
    }
  }
  if (twelveHour) {
    // Twelve is the exception on the 12-hour clock: 12 AM is hour 0 and 12 PM stays 12, while
    // other PM hours move up by 12, so 3 PM is 15. The range is not checked here; the parts go to
    // TryEncodeTime as they are.
    if (hour == 12)
      hour = pm ? 12 : 0;
    else if (pm)
      hour += 12;
  }
  return TryEncodeTime(hour, minute, second, msec, value);
}

bool TryAnsiDate(std::string_view text, TDateTime& value) {
  const size_t first = text.find('-');
  if (first == std::string_view::npos)
    return false;
  const std::string_view rest = text.substr(first + 1);
  const size_t second = rest.find('-');
  if (second == std::string_view::npos)
    return false;
  int32_t year = 0, month = 0, day = 0;
  return TryIntPart(text.substr(0, first), year) && TryIntPart(rest.substr(0, second), month) &&
         TryIntPart(rest.substr(second + 1), day) && TryEncodeDate(year, month, day, value);
}

bool TryAnsiTime(std::string_view text, TDateTime& value) {
  // Works on a copy because the marker is cut out before parsing: "03:15 PM" becomes "03:15 ", and
  // the blank left behind is trimmed below. Without a marker the hour is read on the 24-hour
  // clock.
  std::string work(text);
  bool twelveHour = false;
  bool pm = false;
  if (RemoveMarker(work, "AM")) {
    twelveHour = true;
  } else if (RemoveMarker(work, "PM")) {
    twelveHour = true;
    pm = true;
  }
  return TryTimeParts(TrimBlanks(work), ':', twelveHour, pm, value);
}

bool TryAnsiDateTime(std::string_view text, TDateTime& value) {
  // Only the first blank divides date from time, so in "2024-05-06 03:15 PM" the whole "03:15 PM"
  // reaches the time parser with its marker. Without a blank, a colon tells a lone time from a
  // lone date.
  const size_t blank = text.find(' ');
  if (blank == std::string_view::npos) {
    if (text.find(':') != std::string_view::npos)
      return TryAnsiTime(text, value);
    return TryAnsiDate(text, value);
  }
  TDateTime date = 0, time = 0;
  if (!TryAnsiDate(text.substr(0, blank), date) || !TryAnsiTime(text.substr(blank + 1), time))
    return false;
  // Assigned only once both halves have parsed, so a bad time does not leave a bare date in the
  // caller's variable.
  value = CombineDateAndTime(date, time);
  return true;
}

// The whole text must be the word, in either case; blanks around it are not trimmed and make it
// fail.
bool TryAnsiBoolean(std::string_view text, bool& value) {
  const std::string upper = AsciiUpper(text);
  if (upper == "TRUE" || upper == "FALSE") {
    value = upper == "TRUE";
    return true;
  }
  return false;
}

// Points become the user's separator, so both read as the decimal point.
std::string PointsToSeparator(std::string_view text, char separator) {
  // With a comma as the user's separator, "1.5" turns into "1,5" and then reads the same as a
  // typed "1,5".
  std::string result(text);
  for (char& c : result)
    if (c == '.')
      c = separator;
  return result;
}

// Only checks the date: the encoded value is dropped, and the caller learns just whether the three
// parts make a valid one.
bool TryLocalDate(std::string_view text, const TLocaleSettings& settings) {
  // The order of day, month and year as the short date format first names them.
  std::string order;
  for (char c : settings.ShortDateFormat) {
    const char lower = AsciiLowerChar(c);
    // Repeated letters count once, so "dd/MM/yyyy" gives "dmy" and "M/d/yy" gives "mdy".
    if ((lower == 'd' || lower == 'm' || lower == 'y') && order.find(lower) == std::string::npos)
      order.push_back(lower);
  }
  // A format that does not name all three parts falls back to month, day, year; this also
  // guarantees that order[i] exists for each of the three parts below.
  if (order.size() != 3)
    order = "mdy";
  std::vector<std::string> parts;
  SplitString(TrimBlanks(text), std::string(1, settings.DateSeparator), parts);
  if (parts.size() != 3)
    return false;
  int32_t year = 0, month = 0, day = 0;
  for (size_t i = 0; i < 3; ++i) {
    int32_t number = 0;
    if (parts[i].empty() || !TryIntPart(parts[i], number))
      return false;
    if (order[i] == 'd')
      day = number;
    else if (order[i] == 'm')
      month = number;
    else
      year = parts[i].size() <= 2 && number >= 0 ? 2000 + number : number;
  }
  TDateTime value = 0;
  return TryEncodeDate(year, month, day, value);
}

bool TryLocalTime(std::string_view text, const TLocaleSettings& settings, TDateTime& value) {
  std::string work(text);
  bool twelveHour = false;
  bool pm = false;
  if (RemoveMarker(work, settings.TimeAMString)) {
    twelveHour = true;
  } else if (RemoveMarker(work, settings.TimePMString)) {
    twelveHour = true;
    pm = true;
  }
  return TryTimeParts(TrimBlanks(work), settings.TimeSeparator, twelveHour, pm, value);
}

} // namespace

std::string DateToAnsiStr(TDateTime value) {
  int32_t year = 0, month = 0, day = 0;
  DecodeDate(value, year, month, day);
  return PadLeftStr(std::to_string(year), 4, '0') + "-" + TwoDigits(month) + "-" + TwoDigits(day);
}

std::string TimeToAnsiStr(TDateTime value, bool militaryTime) {
  int32_t hour = 0, minute = 0, second = 0, msec = 0;
  DecodeTime(value, hour, minute, second, msec);
  bool pm = false;
  // Midnight and noon both show as 12, told apart by the marker: hour 0 gives "12:00 AM", hour 12
  // gives "12:00 PM" and hour 13 gives "01:00 PM". TryTimeParts undoes exactly this mapping.
  if (!militaryTime) {
    pm = hour >= 12;
    if (pm)
      hour -= 12;
    if (hour == 0)
      hour = 12;
  }
  std::string text = TwoDigits(hour) + ":" + TwoDigits(minute);
  if (second != 0) {
    text += ':';
    text += TwoDigits(second);
    if (msec != 0) {
      text += '.';
      text += std::to_string(msec);
    }
  }
  if (!militaryTime)
    text += pm ? " PM" : " AM";
  return text;
}

std::string DateTimeToAnsiStr(TDateTime value, bool militaryTime) {
  return DateToAnsiStr(value) + " " + TimeToAnsiStr(value, militaryTime);
}

TDateTime AnsiStrToDate(std::string_view text) {
  TDateTime value = 0;
  if (!TryAnsiDate(text, value))
    RaiseConvertError(kDateError, text);
  return value;
}

TDateTime AnsiStrToTime(std::string_view text) {
  TDateTime value = 0;
  if (!TryAnsiTime(text, value))
    RaiseConvertError(kTimeError, text);
  return value;
}

TDateTime LocalStrToTime(std::string_view text, const TLocaleSettings& settings) {
  TDateTime value = 0;
  if (!TryLocalTime(text, settings, value))
    RaiseConvertError(kTimeError, text);
  return value;
}

TDateTime AnsiStrToDateTime(std::string_view text) {
  TDateTime value = 0;
  if (!TryAnsiDateTime(text, value))
    RaiseConvertError(kDateTimeError, text);
  return value;
}

std::string BooleanToAnsiStr(bool value) {
  return value ? "True" : "False";
}

bool AnsiStrToBoolean(std::string_view text) {
  bool value = false;
  if (!TryAnsiBoolean(text, value))
    RaiseConvertError(kBooleanError, text);
  return value;
}

std::string FloatToAnsiStr(double value) {
  return FloatToGeneralText(value, '.');
}

std::string CurrToAnsiStr(TCurrency value) {
  return CurrencyToText(value, '.');
}

// Accepts both the point and the user's own separator. The error quotes the text as it was given,
// not the copy with its points replaced.
double AnsiStrToFloat(std::string_view text, const TLocaleSettings& settings) {
  double value = 0;
  if (!TryTextToFloat(PointsToSeparator(text, settings.DecimalSeparator), settings.DecimalSeparator, value))
    RaiseConvertError(kFloatError, text);
  return value;
}

// Reads separators as AnsiStrToFloat does and reports failure with the same floating point
// message.
TCurrency AnsiStrToCurr(std::string_view text, const TLocaleSettings& settings) {
  TCurrency value = 0;
  if (!TryTextToCurrency(PointsToSeparator(text, settings.DecimalSeparator), settings.DecimalSeparator,
                         value))
    RaiseConvertError(kFloatError, text);
  return value;
}

bool IsBooleanText(std::string_view text) {
  bool value = false;
  return TryAnsiBoolean(text, value);
}

// Reads with the point as the decimal separator and takes no locale settings, unlike
// AnsiStrToFloat, which also accepts the user's separator.
bool IsFloatText(std::string_view text) {
  double value = 0;
  return TryTextToFloat(text, '.', value);
}

bool IsCurrencyText(std::string_view text) {
  TCurrency value = 0;
  return TryTextToCurrency(text, '.', value);
}

bool IsDateText(std::string_view text) {
  TDateTime value = 0;
  return TryAnsiDate(text, value);
}

bool IsTimeText(std::string_view text) {
  TDateTime value = 0;
  return TryAnsiTime(text, value);
}

bool IsDateTimeText(std::string_view text) {
  TDateTime value = 0;
  return TryAnsiDateTime(text, value);
}

bool IsLocalDateText(std::string_view text, const TLocaleSettings& settings) {
  return TryLocalDate(text, settings);
}

bool IsLocalTimeText(std::string_view text, const TLocaleSettings& settings) {
  TDateTime value = 0;
  return TryLocalTime(text, settings, value);
}

bool IsLocalDateTimeText(std::string_view text, const TLocaleSettings& settings) {
  // Trimmed before the search, since a leading blank would otherwise be taken for the one between
  // date and time and leave the date empty.
  const std::string_view trimmed = TrimBlanks(text);
  const size_t blank = trimmed.find(' ');
  TDateTime value = 0;
  // A single word passes as either a date or a time alone; with a blank, both halves must be
  // valid.
  if (blank == std::string_view::npos)
    return TryLocalDate(trimmed, settings) || TryLocalTime(trimmed, settings, value);
  return TryLocalDate(trimmed.substr(0, blank), settings) &&
         TryLocalTime(trimmed.substr(blank + 1), settings, value);
}

} // namespace qorvan
