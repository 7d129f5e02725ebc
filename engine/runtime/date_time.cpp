/*
 * Converts between calendar dates, day numbers, timestamps and the double date-time. Calendar work
 * goes through DaysFromCivil and its inverse CivilFromDays, both in 64-bit integers. The routines
 * that take a date-time apart first call DateTimeToTimeStamp, so they share its rounding and its
 * range check. In a negative date-time the sign applies to the day part while the time still runs
 * forward, so both timestamp conversions handle that case separately.
 */
#include "engine/runtime/date_time.h"

#include <cmath>

#include "engine/runtime/general_error.h"

namespace qorvan {
namespace {

// Day numbers are computed in 64 bits and from 1 March of a year, so that leap days end the year.
// Days from 1 January 1970 to a civil date, for any year.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  // January and February count as months 10 and 11 of the year before, so 1 January 1970 is worked
  // out within 1969.
  y -= m <= 2;
  // Integer division truncates toward zero; shifting negative years makes it round down, which
  // keeps yearOfEra in 0 .. 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yearOfEra = y - era * 400;
  // With March as month 0, (153 * month + 2) / 5 is the number of days before the month: 0, 31, 61
  // and so on.
  const int64_t dayOfYear = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

void CivilFromDays(int64_t z, int64_t& y, int64_t& m, int64_t& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t dayOfEra = z - era * 146097;
  // Takes out the leap days so that dividing by 365 gives the year. The last term matters on the
  // final day of a 400-year era: 146096 - 100 + 4 - 1 = 145999 gives year 399, where 146000 would
  // give 400.
  const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t mp = (5 * dayOfYear + 2) / 153;
  d = dayOfYear - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = yearOfEra + era * 400 + (m <= 2);
}

// Day number of 1 January 1970 minus one: DaysFromCivil(1, 1, 1) is -719162.
constexpr int64_t kCivilToDayNumber = 719163;

// Date-times beyond this many days either side of 1899 cannot give a 32-bit day number.
constexpr double kMaxDays = 2147483647.0 - kDateDelta;

} // namespace

bool IsLeapYear(int32_t year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int32_t DaysInMonth(int32_t year, int32_t month) {
  static const int32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12)
    return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

int32_t DateToDayNumber(int32_t year, int32_t month, int32_t day) {
  return static_cast<int32_t>(DaysFromCivil(year, month, day) + kCivilToDayNumber);
}

void DayNumberToDate(int32_t dayNumber, int32_t& year, int32_t& month, int32_t& day) {
  int64_t y, m, d;
  CivilFromDays(static_cast<int64_t>(dayNumber) - kCivilToDayNumber, y, m, d);
  year = static_cast<int32_t>(y);
  month = static_cast<int32_t>(m);
  day = static_cast<int32_t>(d);
}

bool TryEncodeDate(int32_t year, int32_t month, int32_t day, TDateTime& value) {
  // The month needs no test of its own: DaysInMonth returns 0 for a bad one, so no day passes. On
  // failure value is left untouched.
  if (year < 1 || year > 9999 || day < 1 || day > DaysInMonth(year, month))
    return false;
  value = static_cast<double>(DateToDayNumber(year, month, day) - kDateDelta);
  return true;
}

TDateTime EncodeDate(int32_t year, int32_t month, int32_t day) {
  TDateTime value;
  if (!TryEncodeDate(year, month, day, value))
    throw EGeneralError("Invalid argument to date encode");
  return value;
}

bool TryEncodeTime(int32_t hour, int32_t minute, int32_t second, int32_t msec, TDateTime& value) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 ||
      msec > 999)
    return false;
  value = ((hour * 3600000.0) + minute * 60000.0 + second * 1000.0 + msec) / kMSecsPerDay;
  return true;
}

TDateTime EncodeTime(int32_t hour, int32_t minute, int32_t second, int32_t msec) {
  TDateTime value;
  if (!TryEncodeTime(hour, minute, second, msec, value))
    throw EGeneralError("Invalid argument to time encode");
  return value;
}

TTimeStamp DateTimeToTimeStamp(TDateTime value) {
  if (!std::isfinite(value) || std::fabs(value) >= kMaxDays)
    throw EGeneralError("Invalid date-time value");
  // Rounding before the split lets a time that rounds up to midnight carry into the day number.
  const int64_t msecs = std::llround(value * kMSecsPerDay);
  TTimeStamp stamp;
  // The time is taken from the absolute value because a remainder keeps the sign of a negative
  // count. For -1.25, msecs is -108,000,000: Time becomes 21,600,000 (06:00) and Date 693594 - 1.
  stamp.Time = static_cast<int32_t>((msecs < 0 ? -msecs : msecs) % kMSecsPerDay);
  stamp.Date = static_cast<int32_t>(kDateDelta + msecs / kMSecsPerDay);
  return stamp;
}

TDateTime TimeStampToDateTime(const TTimeStamp& stamp) {
  const double days = static_cast<double>(stamp.Date) - kDateDelta;
  const double time = static_cast<double>(stamp.Time) / kMSecsPerDay;
  // Before day 0 the time is subtracted, to mirror the split above: day -1 at 06:00 gives -1.25.
  // Adding it would give -0.75, which reads as 18:00 on 30 December 1899.
  return days < 0 ? days - time : days + time;
}

void DecodeDate(TDateTime value, int32_t& year, int32_t& month, int32_t& day) {
  DayNumberToDate(DateTimeToTimeStamp(value).Date, year, month, day);
}

void DecodeTime(TDateTime value, int32_t& hour, int32_t& minute, int32_t& second, int32_t& msec) {
  int32_t ms = DateTimeToTimeStamp(value).Time;
  hour = ms / 3600000;
  ms %= 3600000;
  minute = ms / 60000;
  ms %= 60000;
  second = ms / 1000;
  msec = ms % 1000;
}

TDateTime DateOf(TDateTime value) {
  return static_cast<double>(DateTimeToTimeStamp(value).Date) - kDateDelta;
}

TDateTime TimeOf(TDateTime value) {
  return DateTimeToTimeStamp(value).Time / static_cast<double>(kMSecsPerDay);
}

int32_t DayOfWeek(TDateTime value) {
  // Day number 1 (1 January 0001) was a Monday.
  const int32_t dayNumber = DateTimeToTimeStamp(value).Date;
  // Adding 7 and taking the remainder again handles day numbers below 1: day 0 gives 1 (Sunday)
  // and day -1 gives 7 (Saturday).
  return static_cast<int32_t>(((static_cast<int64_t>(dayNumber) % 7) + 7) % 7) + 1;
}

} // namespace qorvan
