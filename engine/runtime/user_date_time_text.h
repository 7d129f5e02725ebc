#pragma once

// Dates and times in the formats a user chooses for delimited import and export ("dd/mm/yyyy",
// "hh:mm:ss AM/PM", "hh:mm:ss.zzz"): the readers of the import side and the formatter of the export
// side, which writes every letter the readers understand so that exported text imports again.
//
// The readers raise EConvertError with "'<text>' is not a valid date", "... time" or "... date and
// time". The formatter takes names and AM/PM texts from the given format settings. Pure functions;
// any thread.

#include "engine/runtime/date_time.h"

#include <string>
#include <string_view>

namespace qorvan {

struct TLocaleSettings;

// The window for two-digit years: a year of one or two digits lands in the hundred years that end
// this many years after the current year minus the window (the platform default).
constexpr int32_t kTwoDigitYearCenturyWindow = 50;

// A date read with a format made of D, M and Y parts (either case) and one separator character.
// A year of at most two characters is placed by the window around currentYear.
TDateTime StrToDateWithFormat(std::string_view text, std::string_view dateFormat);
TDateTime StrToDateWithFormat(std::string_view text, std::string_view dateFormat, int32_t currentYear,
                              int32_t twoDigitYearWindow);

// A time read with a format made of H, M, S and Z parts, one separator character and an optional
// AM/PM marker that switches to the 12-hour clock. The result is a fraction of a day.
TDateTime StrToTimeWithFormat(std::string_view text, std::string_view timeFormat);

// A date and a time separated by the first blank of the text.
TDateTime StrToDateTimeWithFormat(std::string_view text, std::string_view dateFormat,
                                  std::string_view timeFormat);

// A date (midnight) and a time of day (a fraction) as one date-time, right also before 30 December 1899.
TDateTime CombineDateAndTime(TDateTime date, TDateTime time);

// Formats a date-time by a format text: d dd ddd dddd ddddd dddddd, m mm mmm mmmm (minutes right after
// an hour), yy yyyy, h hh, n nn, s ss, z zzz, am/pm a/p ampm, c t tt, quoted text in ' or ", and
// every other character as it stands. Raises EConvertError for a value that is no valid date-time.
std::string FormatUserDateTime(std::string_view format, TDateTime value, const TLocaleSettings& settings);

} // namespace qorvan
