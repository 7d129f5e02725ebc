/*
 * Checks arithmetic on date-time values, which are counts of days with the time of day as a
 * fraction. Dates are built from calendar parts and compared with counts worked out by hand,
 * chosen where a unit is almost complete or where a year changes. The last test checks the tick
 * counter and the current UTC time against the system clock.
 */
#include "engine/runtime/date_intervals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>

#include "engine/runtime/clock.h"

namespace qorvan {
namespace date_intervals_test {

// Adding the time is right only from 30 December 1899 on, because in earlier values the time of
// day is subtracted. The one earlier date used here, 1 January 0001, is at midnight.
TDateTime At(int32_t y, int32_t mo, int32_t d, int32_t h = 0, int32_t mi = 0, int32_t s = 0, int32_t ms = 0) {
  return EncodeDate(y, mo, d) + EncodeTime(h, mi, s, ms);
}

TEST(DateIntervals, WholeUnitsTruncateTowardZero) {
  // These are 800 ms apart, so no whole second has passed although the calendar day changed.
  const TDateTime lateNight = At(2024, 3, 9, 23, 59, 59, 600);
  const TDateTime nextMorning = At(2024, 3, 10, 0, 0, 0, 400);
  EXPECT_EQ(WholeSecondsBetween(lateNight, nextMorning), 0);
  EXPECT_EQ(WholeSecondsBetween(nextMorning, lateNight), 0);
  EXPECT_EQ(WholeSecondsBetween(At(2024, 3, 10, 0, 0, 2), At(2024, 3, 10)), -2);
  EXPECT_EQ(WholeSecondsBetween(lateNight, At(2024, 3, 10, 0, 0, 0, 600)), 1);

  EXPECT_EQ(WholeDaysBetween(At(2024, 1, 1, 10), At(2024, 1, 3, 9)), 1); // 47 hours
  // Minus 47 hours is about -1.96 days; rounding down instead of toward zero would give -2.
  EXPECT_EQ(WholeDaysBetween(At(2024, 1, 3, 9), At(2024, 1, 1, 10)), -1);
  EXPECT_EQ(WholeWeeksBetween(At(2024, 1, 1), At(2024, 1, 14)), 1); // 13 days
  EXPECT_EQ(WholeWeeksBetween(At(2024, 1, 1), At(2024, 1, 15)), 2);
  // 119 seconds hold one whole minute, although the minute fields differ by two.
  EXPECT_EQ(WholeMinutesBetween(At(2024, 1, 1, 0, 0, 59), At(2024, 1, 1, 0, 2, 58)), 1);
  EXPECT_EQ(WholeHoursBetween(At(2023, 12, 31, 23, 30), At(2024, 1, 1, 1, 29)), 1);
  // Across 30 December 1899 the negative values count their time of day forward.
  EXPECT_EQ(WholeHoursBetween(-1.25, 0.25), 24);
  // Spans longer than 32 bits of seconds do not overflow.
  EXPECT_EQ(WholeSecondsBetween(At(1, 1, 1), At(9999, 12, 31)), int64_t{3652058} * 86400);
}

TEST(DateIntervals, MillisecondCountsSplitIntoParts) {
  // A year counts as a fixed 365 days, 31536000000 ms, so this is one year, one day and 5 ms.
  const int64_t m = 31536000000 + 86400000 + 5;
  EXPECT_EQ(YearsFromMSecs(m), 1);
  EXPECT_EQ(DaysFromMSecs(m), 1);
  EXPECT_EQ(HoursFromMSecs(m), 0);
  EXPECT_EQ(MSecsFromMSecs(m), 5);

  // Each part below the years is at its highest value, so one more millisecond would make three
  // years. Without LL, 364 * 86400000 would overflow a 32-bit int.
  const int64_t mixed = 2 * 31536000000 + 364 * 86400000LL + 23 * 3600000LL + 59 * 60000 + 58 * 1000 + 999;
  EXPECT_EQ(YearsFromMSecs(mixed), 2);
  EXPECT_EQ(DaysFromMSecs(mixed), 364);
  EXPECT_EQ(HoursFromMSecs(mixed), 23);
  EXPECT_EQ(MinsFromMSecs(mixed), 59);
  EXPECT_EQ(SecsFromMSecs(mixed), 58);
  EXPECT_EQ(MSecsFromMSecs(mixed), 999);
}

TEST(DateIntervals, IsoWeeksAndDaysOfTheYear) {
  struct Case {
    TDateTime date;
    int32_t week;
  };
  const Case kWeeks[] = {
      {At(2021, 1, 1, 15), 53}, // a Friday: still the last week of 2020
      {At(2021, 1, 3), 53},     {At(2021, 1, 4), 1}, {At(2024, 12, 31, 23, 59), 1}, {At(2024, 12, 29), 52},
      {At(2020, 12, 31), 53},   {At(2026, 1, 1), 1}, {At(2024, 1, 1), 1},           {At(2027, 1, 3), 53},
  };
  for (const Case& c : kWeeks)
    EXPECT_EQ(ISOWeekNumber(c.date), c.week) << c.date;

  // Week 1 is the week that holds 4 January. In 2020 that day was a Saturday, so the ISO year
  // began on Monday 30 December 2019.
  EXPECT_EQ(StartOfISOYear(2021), At(2021, 1, 4));
  EXPECT_EQ(StartOfISOYear(2020), At(2019, 12, 30));
  EXPECT_EQ(StartOfISOYear(2024), At(2024, 1, 1));
  EXPECT_EQ(StartOfISOYear(2026), At(2025, 12, 29));

  EXPECT_EQ(ISODayOfWeek(At(2024, 9, 15)), 7); // Sunday
  EXPECT_EQ(ISODayOfWeek(At(2024, 9, 16)), 1);
  EXPECT_EQ(DayOfYearNumber(At(2024, 1, 1, 23)), 1);
  EXPECT_EQ(DayOfYearNumber(At(2024, 12, 31)), 366);
  EXPECT_EQ(DayOfYearNumber(At(2023, 3, 1)), 60);
}

TEST(DateIntervals, NthWeekdayOfMonth) {
  struct Case {
    int32_t occurrence, weekday;
    TDateTime date;
    bool expected;
  };
  // Weekdays count from Sunday = 1. A third occurrence falls on days 15 to 21, so Tuesday the 17th
  // matches while the 10th and the 24th do not.
  const Case kCases[] = {
      {kThirdOccurrence, 3, At(2024, 9, 17, 10), true},
      {kThirdOccurrence, 3, At(2024, 9, 10), false},
      {kThirdOccurrence, 3, At(2024, 9, 24), false},
      {kLastOccurrence, 6, At(2024, 9, 27), true},
      {kLastOccurrence, 6, At(2024, 9, 20), false},
      {kFirstOccurrence, 1, At(2024, 9, 1), true}, // the 1st itself
      {kFourthOccurrence, 2, At(2024, 9, 23), true},
      {kSecondOccurrence, 4, At(2024, 12, 11), true},
      {kLastOccurrence, 3, At(2024, 12, 31), true}, // December's length from January of the next year
      {kLastOccurrence, 5, At(2024, 2, 29), true},  // leap day
      {31, 3, At(2024, 9, 17), false},              // unknown codes
      {37, 3, At(2024, 9, 17), false},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(IsNthWeekdayOfMonth(c.occurrence, c.weekday, c.date), c.expected)
        << c.occurrence << " " << c.weekday << " " << c.date;
}

TEST(Clock, TicksWrapAndUtcIsNow) {
  // The counter needs 296 ticks to wrap to 0 and then runs 200 more, which unsigned subtraction
  // gives as 496.
  EXPECT_EQ(TicksElapsed(0xFFFFFFFFu - 295, 200), 496u);
  EXPECT_EQ(TicksElapsed(1000, 1500), 500u);

  const TDateTime now = CurrentUTCDateTime();
  // 25569 is the date-time value of 1 January 1970, where time() starts counting.
  const double fromTime = 25569.0 + static_cast<double>(std::time(nullptr)) / 86400.0;
  EXPECT_LT(std::fabs(now - fromTime), 5.0 / 86400.0);

  const uint32_t before = CurrentTicks();
  const uint32_t after = CurrentTicks();
  EXPECT_LT(TicksElapsed(before, after), 1000u);
}

} // namespace date_intervals_test
} // namespace qorvan
