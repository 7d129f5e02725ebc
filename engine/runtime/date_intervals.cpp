/*
 * Measures the distance between two date-times in whole units, splits millisecond counts into
 * parts, and works out days of the year, ISO weeks and monthly weekday occurrences. Date-times are
 * first turned into timestamps, so differences are whole-number arithmetic on rounded
 * milliseconds. The week code relies on day numbers, whose remainder by 7 gives the weekday. No
 * state is kept between calls.
 */
#include "engine/runtime/date_intervals.h"

namespace qorvan {
namespace {

constexpr int64_t kMSecsPerYear = 365 * kMSecsPerDay;

// The exact span in milliseconds; every unit below is this divided and truncated toward zero, which
// is the same as adding the day and the millisecond differences as real numbers and truncating.
int64_t MSecsBetween(TDateTime earlier, TDateTime later) {
  const TTimeStamp e = DateTimeToTimeStamp(earlier);
  const TTimeStamp l = DateTimeToTimeStamp(later);
  // Widening before the subtraction keeps the difference of two 32-bit day numbers from
  // overflowing. The time difference may be negative and then takes back part of a day.
  return (static_cast<int64_t>(l.Date) - e.Date) * kMSecsPerDay + (static_cast<int64_t>(l.Time) - e.Time);
}

int32_t DayNumber(TDateTime value) {
  return DateTimeToTimeStamp(value).Date;
}

} // namespace

int64_t WholeSecondsBetween(TDateTime earlier, TDateTime later) {
  return MSecsBetween(earlier, later) / 1000;
}
int64_t WholeMinutesBetween(TDateTime earlier, TDateTime later) {
  return MSecsBetween(earlier, later) / 60000;
}
int64_t WholeHoursBetween(TDateTime earlier, TDateTime later) {
  return MSecsBetween(earlier, later) / 3600000;
}
int64_t WholeDaysBetween(TDateTime earlier, TDateTime later) {
  return MSecsBetween(earlier, later) / kMSecsPerDay;
}
int64_t WholeWeeksBetween(TDateTime earlier, TDateTime later) {
  return MSecsBetween(earlier, later) / (7 * kMSecsPerDay);
}

// The parts add up again: 90,061,001 ms splits into 0 years, 1 day, 1 hour, 1 minute, 1 second and
// 1 ms. Minutes and smaller parts need no year or day remainder, since both spans are whole hours.
int64_t YearsFromMSecs(int64_t msecs) {
  return msecs / kMSecsPerYear;
}
int64_t DaysFromMSecs(int64_t msecs) {
  return msecs % kMSecsPerYear / kMSecsPerDay;
}
int64_t HoursFromMSecs(int64_t msecs) {
  return msecs % kMSecsPerYear % kMSecsPerDay / 3600000;
}
int64_t MinsFromMSecs(int64_t msecs) {
  return msecs % 3600000 / 60000;
}
int64_t SecsFromMSecs(int64_t msecs) {
  return msecs % 60000 / 1000;
}
int32_t MSecsFromMSecs(int64_t msecs) {
  return static_cast<int32_t>(msecs % 1000);
}

int32_t ISODayOfWeek(TDateTime value) {
  const int32_t day = DayOfWeek(value); // Sunday = 1
  return day == 1 ? 7 : day - 1;
}

int32_t DayOfYearNumber(TDateTime value) {
  int32_t year, month, day;
  DecodeDate(value, year, month, day);
  return DayNumber(value) - DateToDayNumber(year, 1, 1) + 1;
}

TDateTime StartOfISOYear(int32_t year) {
  const int32_t january1 = DateToDayNumber(year, 1, 1);
  // Day number 1 was a Monday, so Mondays are the day numbers n with n mod 7 = 1.
  const int32_t toMonday = static_cast<int32_t>(((1 - static_cast<int64_t>(january1)) % 7 + 7) % 7);
  int32_t monday = january1 + toMonday;
  // A first Monday after 4 January means that day's week began a Monday earlier. 2020 starts on a
  // Wednesday, so toMonday is 5 and 6 January goes back to 30 December 2019.
  if (monday > january1 + 3)
    monday -= 7;
  return static_cast<double>(monday - kDateDelta);
}

int32_t ISOWeekNumber(TDateTime value) {
  int32_t year, month, day;
  DecodeDate(value, year, month, day);
  const double date = DateOf(value);
  const double thisYear = StartOfISOYear(year);
  const double nextYear = StartOfISOYear(year + 1);
  double start;
  if (date >= nextYear)
    start = nextYear;
  else if (date >= thisYear)
    start = thisYear;
  else
    start = StartOfISOYear(year - 1);
  // 1 January 2021 lies before 4 January, where ISO year 2021 starts, so it counts from 30
  // December 2019: n is 369, and 369 / 7 + 1 gives week 53.
  const int32_t n = static_cast<int32_t>(date - start) + 1;
  return n % 7 == 0 ? n / 7 : n / 7 + 1;
}

bool IsNthWeekdayOfMonth(int32_t occurrence, int32_t weekday, TDateTime value) {
  if (occurrence < kFirstOccurrence || occurrence > kLastOccurrence)
    return false;
  int32_t year, month, day;
  DecodeDate(value, year, month, day);
  const int32_t first = DateToDayNumber(year, month, 1);
  const int32_t length = DaysInMonth(year, month);
  // Weekday (Sunday = 1) of a day number: day number 1 was a Monday (2).
  auto weekdayOf = [](int32_t dayNumber) { return static_cast<int32_t>((dayNumber % 7 + 7) % 7) + 1; };
  if (occurrence == kLastOccurrence) {
    // Scanning back from the end of the month, the first match is the last occurrence, so it
    // settles the answer either way.
    for (int32_t d = length; d >= 1; --d)
      if (weekdayOf(first + d - 1) == weekday)
        return d == day;
    return false;
  }
  const int32_t wanted = occurrence - kFirstOccurrence + 1;
  int32_t seen = 0;
  for (int32_t d = 1; d <= length; ++d) {
    if (weekdayOf(first + d - 1) == weekday && ++seen == wanted)
      return d == day;
  }
  // Reached when weekday is outside 1 .. 7: a month has at least 28 days, so a real weekday occurs
  // four times and the loop returns.
  return false;
}

} // namespace qorvan
