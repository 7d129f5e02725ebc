#pragma once

// The engine's date-time value and its conversions. A date-time is a double counting days since
// 30 December 1899; the fraction is the time of day. Before that day the whole part counts back and
// the fraction still counts forward from midnight (-1.25 is 29 December 1899, 06:00). The calendar is
// the proleptic Gregorian one; dates run from 1 January 0001 to 31 December 9999.
//
// The interval routines split a date-time into a timestamp: a day number counted from 1 January of
// year 1 (that day is 1) and the milliseconds since midnight. All routines are pure and thread-safe.

#include <cstdint>

namespace qorvan {

using TDateTime = double;

constexpr int64_t kMSecsPerDay = 86400000;
constexpr int32_t kSecsPerDay = 86400;
// The day number of 30 December 1899, the date-time value 0.
constexpr int32_t kDateDelta = 693594;
// Day numbers of the first and last supported dates (1 January 0001 and 31 December 9999).
constexpr int32_t kMinDayNumber = 1;
constexpr int32_t kMaxDayNumber = 3652059;

struct TTimeStamp {
  int32_t Time = 0; // milliseconds since midnight, 0 .. 86,399,999
  int32_t Date = 0; // day number, 1 January 0001 = 1
};

bool IsLeapYear(int32_t year);
// The days of a month (28 to 31); 0 for a month outside 1 .. 12.
int32_t DaysInMonth(int32_t year, int32_t month);

// Day numbers of calendar dates. The conversion is valid for any year, including those before year 1
// (which give day numbers of 0 or less); callers that take dates from outside check them first.
int32_t DateToDayNumber(int32_t year, int32_t month, int32_t day);
void DayNumberToDate(int32_t dayNumber, int32_t& year, int32_t& month, int32_t& day);

// A date at midnight. The Try form returns false for a date outside 1/1/0001 .. 31/12/9999 or a day
// that its month does not have; EncodeDate raises EGeneralError("Invalid argument to date encode").
bool TryEncodeDate(int32_t year, int32_t month, int32_t day, TDateTime& value);
TDateTime EncodeDate(int32_t year, int32_t month, int32_t day);

// A time of day as a fraction of a day. Hours 0..23, minutes and seconds 0..59, ms 0..999; anything
// else is refused (EGeneralError "Invalid argument to time encode").
bool TryEncodeTime(int32_t hour, int32_t minute, int32_t second, int32_t msec, TDateTime& value);
TDateTime EncodeTime(int32_t hour, int32_t minute, int32_t second, int32_t msec);

// The parts of a date-time, rounded to the nearest millisecond first (so 23:59:59.9996 is the next day).
// Raise EGeneralError("Invalid date-time value") for a value that is not a finite date-time.
void DecodeDate(TDateTime value, int32_t& year, int32_t& month, int32_t& day);
void DecodeTime(TDateTime value, int32_t& hour, int32_t& minute, int32_t& second, int32_t& msec);

// Date-time and timestamp, both ways. DateTimeToTimeStamp rounds to the nearest millisecond and raises
// EGeneralError("Invalid date-time value") when the value is NaN, infinite or its day number would not
// fit 32 bits.
TTimeStamp DateTimeToTimeStamp(TDateTime value);
TDateTime TimeStampToDateTime(const TTimeStamp& stamp);

// The date part (midnight of the same day) and the time part (a fraction 0 <= t < 1).
TDateTime DateOf(TDateTime value);
TDateTime TimeOf(TDateTime value);

// Sunday = 1 … Saturday = 7.
int32_t DayOfWeek(TDateTime value);

} // namespace qorvan
