#pragma once

// The engine's literal text forms of dates, times, timestamps, booleans, floats and currency values:
// one fixed form, independent of the user's regional settings, used in SQL and filter literals, CAST,
// import and export, value conversion and table maintenance. Dates are yyyy-mm-dd, times hh:mm[:ss[.n]]
// with an optional AM / PM, numbers use a point. The readers raise EConvertError with the messages
// below (%s is the whole text given). Stateless and thread-safe.

#include "engine/runtime/date_time.h"
#include "engine/runtime/locale_settings.h"
#include "engine/runtime/numbers.h"

#include <string>
#include <string_view>

namespace qorvan {

// yyyy-mm-dd, the year padded to at least 4 digits ("2024-03-05", "0005-01-01").
std::string DateToAnsiStr(TDateTime value);

// hh:mm, then :ss when the seconds are not 0 and after that .n (milliseconds, unpadded: 7 ms is ".7")
// when the milliseconds are not 0 as well; unless militaryTime the hours run 12, 1 … 11 and " AM" or
// " PM" follows.
std::string TimeToAnsiStr(TDateTime value, bool militaryTime);

// The date form, a blank, the time form.
std::string DateTimeToAnsiStr(TDateTime value, bool militaryTime);

// Year, month and day as decimal integers separated by "-". "'%s' is not a valid date".
TDateTime AnsiStrToDate(std::string_view text);

// The first AM or PM in any case is removed (12-hour clock), blanks trimmed, then hours ":" minutes
// [":" seconds ["." milliseconds as a plain count]]. "'%s' is not a valid time".
TDateTime AnsiStrToTime(std::string_view text);

// Text with a blank: a date, the blank and a time; without: a time when it holds ":", else a date.
// "'%s' is not a valid date and time", also when only one part is bad.
TDateTime AnsiStrToDateTime(std::string_view text);

// "True" / "False"; reading accepts TRUE and FALSE in any case: "'%s' is not a valid boolean".
std::string BooleanToAnsiStr(bool value);
bool AnsiStrToBoolean(std::string_view text);

// The general float / currency text with a point ("4.43", "4.4", "4").
std::string FloatToAnsiStr(double value);
std::string CurrToAnsiStr(TCurrency value);

// Every point is read as the settings' decimal separator (the formats in force, passed in by the caller),
// which is accepted as well; bad text raises
// "'%s' is not a valid floating point value".
double AnsiStrToFloat(std::string_view text, const TLocaleSettings& settings = TLocaleSettings());
TCurrency AnsiStrToCurr(std::string_view text, const TLocaleSettings& settings = TLocaleSettings());

// Whether the readers above accept the text (point as the decimal separator, yyyy-mm-dd dates).
bool IsBooleanText(std::string_view text);
bool IsFloatText(std::string_view text);
bool IsCurrencyText(std::string_view text);
bool IsDateText(std::string_view text);
bool IsTimeText(std::string_view text);
bool IsDateTimeText(std::string_view text);

// Whether the text is a date, a date and time, or a time in the given formats: the short date's day,
// month and year in the order of ShortDateFormat separated by DateSeparator (two-digit years allowed);
// hours and minutes [and seconds [and "." milliseconds]] separated by TimeSeparator, with an optional
// AM / PM string (none when the settings have none).
bool IsLocalDateText(std::string_view text, const TLocaleSettings& settings = TLocaleSettings());
bool IsLocalDateTimeText(std::string_view text, const TLocaleSettings& settings = TLocaleSettings());
bool IsLocalTimeText(std::string_view text, const TLocaleSettings& settings = TLocaleSettings());

// The time of day (a fraction) of a text IsLocalTimeText accepts; any other text raises
// "'%s' is not a valid time".
TDateTime LocalStrToTime(std::string_view text, const TLocaleSettings& settings = TLocaleSettings());

} // namespace qorvan
