/*
 * Checks the conversions between calendar dates, day numbers, time stamps and floating-point
 * date-time values. A date-time counts days from 30 December 1899, while a day number counts from
 * 1 January 0001 = 1, so the two differ by a constant. The tests go through both forms in both
 * directions, then cover refused input, rounding to the millisecond and the special reading of
 * negative values.
 */
#include "engine/runtime/date_time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/runtime/general_error.h"

namespace qorvan {
namespace date_time_test {

struct DateCase {
  int32_t year, month, day;
  double value;      // date-time at midnight
  int32_t dayNumber; // from 1 January 0001 = 1
  int32_t weekday;   // Sunday = 1
};

// In each row dayNumber is value + 693594, and weekday is dayNumber % 7 + 1. For 17 September
// 2024, 45552 + 693594 = 739146, which leaves 2 and so gives 3, a Tuesday.
const DateCase kDates[] = {
    {1899, 12, 30, 0, 693594, 7},    {1899, 12, 29, -1, 693593, 6},       {1900, 1, 1, 2, 693596, 2},
    {1900, 3, 1, 61, 693655, 5}, // 1900 is not a leap year
    {2000, 2, 29, 36585, 730179, 3}, {2000, 3, 1, 36586, 730180, 4},      {2024, 9, 17, 45552, 739146, 3},
    {1, 1, 1, -693593, 1, 2},        {9999, 12, 31, 2958465, 3652059, 6},
};

TEST(DateTime, DatesEncodeDecodeAndNumberTheirDays) {
  for (const DateCase& c : kDates) {
    SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month) + "-" + std::to_string(c.day));
    EXPECT_EQ(EncodeDate(c.year, c.month, c.day), c.value);
    EXPECT_EQ(DateToDayNumber(c.year, c.month, c.day), c.dayNumber);
    // Before 1899-12-30 a time of day is subtracted from the whole part (see NegativeValues... below).
    const TDateTime evening = c.value < 0 ? c.value - 0.75 : c.value + 0.75;
    int32_t y, m, d;
    // The whole part must be cut toward zero: -1.75 is 18:00 on 29 December 1899, and rounding
    // down would give the 28th.
    DecodeDate(evening, y, m, d);
    EXPECT_EQ(y, c.year);
    EXPECT_EQ(m, c.month);
    EXPECT_EQ(d, c.day);
    EXPECT_EQ(DateTimeToTimeStamp(c.value).Date, c.dayNumber);
    EXPECT_EQ(DayOfWeek(evening), c.weekday);
  }
}

TEST(DateTime, EveryDayNumberRoundTripsThroughItsDate) {
  // The step of 97 samples the range to keep the test short, and the asserts stop it at the first
  // bad day.
  for (int32_t n = kMinDayNumber; n <= kMaxDayNumber; n += 97) {
    int32_t y, m, d;
    DayNumberToDate(n, y, m, d);
    ASSERT_GE(d, 1);
    ASSERT_LE(d, DaysInMonth(y, m));
    ASSERT_EQ(DateToDayNumber(y, m, d), n);
  }
}

TEST(DateTime, InvalidDatesAndTimesAreRefused) {
  struct Bad {
    int32_t year, month, day;
  };
  const Bad kBadDates[] = {{0, 12, 31},   {10000, 1, 1}, {2023, 2, 29}, {1900, 2, 29},
                           {2024, 13, 1}, {2024, 0, 1},  {2024, 4, 31}, {2024, 1, 0}};
  for (const Bad& b : kBadDates) {
    // The 123 shows that a refused date leaves the output argument as it was.
    TDateTime value = 123;
    EXPECT_FALSE(TryEncodeDate(b.year, b.month, b.day, value)) << b.year << "-" << b.month << "-" << b.day;
    EXPECT_EQ(value, 123);
  }
  try {
    EncodeDate(2023, 2, 29);
    FAIL() << "no exception";
  } catch (const EGeneralError& e) {
    EXPECT_STREQ(e.what(), "Invalid argument to date encode");
  }
  TDateTime t;
  // Each call puts one part just outside its range, such as hour 24 or millisecond 1000.
  EXPECT_FALSE(TryEncodeTime(24, 0, 0, 0, t));
  EXPECT_FALSE(TryEncodeTime(0, 60, 0, 0, t));
  EXPECT_FALSE(TryEncodeTime(0, 0, 60, 0, t));
  EXPECT_FALSE(TryEncodeTime(0, 0, 0, 1000, t));
  EXPECT_FALSE(TryEncodeTime(-1, 0, 0, 0, t));
  EXPECT_THROW(EncodeTime(0, 0, 0, -1), EGeneralError);
}

TEST(DateTime, TimesRoundToTheMillisecondAndCarryIntoTheNextDay) {
  EXPECT_EQ(EncodeTime(12, 0, 0, 0), 0.5);
  int32_t h, mi, s, ms;
  DecodeTime(EncodeDate(2024, 1, 31) + EncodeTime(23, 59, 59, 999), h, mi, s, ms);
  EXPECT_EQ(h, 23);
  EXPECT_EQ(mi, 59);
  EXPECT_EQ(s, 59);
  EXPECT_EQ(ms, 999);
  // 23:59:59.9996 rounds to midnight of the next day.
  const TDateTime almost = EncodeDate(2024, 1, 31) + 86399999.6 / kMSecsPerDay;
  int32_t y, m, d;
  // The date must round the same way as the time. If it were merely cut, this value would read as
  // midnight on 31 January, a whole day too early.
  DecodeDate(almost, y, m, d);
  EXPECT_EQ(m, 2);
  EXPECT_EQ(d, 1);
  DecodeTime(almost, h, mi, s, ms);
  EXPECT_EQ(h + mi + s + ms, 0);
}

// Before 30 December 1899 the fraction still counts forward from midnight of the day.
TEST(DateTime, NegativeValuesKeepTheirTimeOfDay) {
  const TTimeStamp stamp = DateTimeToTimeStamp(-1.25);
  EXPECT_EQ(stamp.Date, kDateDelta - 1);
  EXPECT_EQ(stamp.Time, 6 * 3600000);
  EXPECT_EQ(TimeStampToDateTime(stamp), -1.25);
  EXPECT_EQ(DateOf(-1.25), -1.0);
  // TimeOf is positive even for a negative value, so adding DateOf and TimeOf gives -0.75 here,
  // not the original -1.25.
  EXPECT_EQ(TimeOf(-1.25), 0.25);
  // The time comes first in TTimeStamp: 18 hours is 0.75 of a day, and day 739146 is 45552.
  const TTimeStamp later = {18 * 3600000, 739146};
  EXPECT_EQ(TimeStampToDateTime(later), 45552.75);
}

TEST(DateTime, ValuesThatAreNotDateTimesRaise) {
  // NaN compares false with every bound, so a check that merely looks for values below or above
  // the range would let it through. The last two are finite but lie far outside the supported
  // years.
  const double kBad[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                         -std::numeric_limits<double>::infinity(), 1e12, -1e12};
  for (double bad : kBad) {
    EXPECT_THROW(DateTimeToTimeStamp(bad), EGeneralError) << bad;
    int32_t y, m, d;
    EXPECT_THROW(DecodeDate(bad, y, m, d), EGeneralError) << bad;
  }
}

} // namespace date_time_test
} // namespace qorvan
