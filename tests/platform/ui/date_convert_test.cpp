/*
 * Checks the conversions between Qt's dates and the engine's day numbers, where the whole part
 * counts days from 30 December 1899 and the fraction is the time of day. Tables of cases run both
 * ways, so each pair tests the two directions against each other, and separate tests cover values
 * that give no date.
 */
#include "platform/ui/date_convert.h"

#include <QTime>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace platform {
namespace date_convert_test {

TEST(DateConvert, DaysCountFromTheEnginesDayZeroBothWays) {
  struct Case {
    QDate date;
    double days;
  } cases[] = {
      {QDate(2024, 2, 29), 45351},    {QDate(2001, 1, 1), 36892},   {QDate(1900, 1, 1), 2},
      {QDate(1899, 12, 29), -1},      {QDate(1600, 3, 1), -109511}, {QDate(1, 1, 1), -693593},
      {QDate(9999, 12, 31), 2958465},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date.toString("dd/MM/yyyy").toStdString());
    // Whole day numbers are exact in a double, so plain equality is enough here.
    EXPECT_EQ(ToDateTime(c.date), c.days);
    EXPECT_EQ(ToQDate(c.days), c.date);
    // the time is dropped; before day zero the fraction still counts forward from midnight
    EXPECT_EQ(ToQDate(c.days < 0 ? c.days - 0.75 : c.days + 0.75), c.date);
    EXPECT_EQ(ToDateTime(c.date), qorvan::EncodeDate(c.date.year(), c.date.month(), c.date.day()));
  }
}

TEST(DateConvert, NoDateIsTheZeroDayAndWhatLiesOutsideTheCalendar) {
  // Year 10000 is a valid QDate, but lies past the last day the engine's calendar accepts.
  for (const QDate& date :
       {QDate(), QDate(2023, 2, 31), QDate(0, 1, 1), QDate(-5, 1, 1), QDate(10000, 1, 1)}) {
    SCOPED_TRACE(date.toString().toStdString());
    EXPECT_EQ(ToDateTime(date), kNoDate);
  }
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The two finite limits are one day beyond the range: 2958465 is 31 December 9999 and -693593 is
  // 1 January of year 1.
  for (double value : {0.0, 0.5, -0.25, nan, inf, -inf, 2958466.0, -693594.0, 1e300, -1e300}) {
    SCOPED_TRACE(value);
    EXPECT_FALSE(ToQDate(value).isValid());
  }
  EXPECT_EQ(ToDateTime(QDate(1899, 12, 30)), kNoDate); // the zero day itself cannot be told apart
}

TEST(DateConvert, DateAndTimeToTheMillisecond) {
  // The whole part picks the day and the size of the fraction gives the time: -1.25 is day -1, 29
  // December, plus 0.25 x 24 = 6 hours.
  struct Case {
    QDateTime dateTime;
    double days;
  } cases[] = {
      {QDateTime(QDate(2024, 2, 29), QTime(18, 0)), 45351.75},
      {QDateTime(QDate(1899, 12, 29), QTime(6, 0)), -1.25}, // before day zero the time still runs forward
      {QDateTime(QDate(1899, 12, 30), QTime(12, 0)), 0.5},
      {QDateTime(QDate(2001, 1, 1), QTime(0, 0, 0, 1)), 36892 + 1.0 / 86400000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dateTime.toString().toStdString());
    EXPECT_DOUBLE_EQ(ToDateTime(c.dateTime), c.days);
    EXPECT_EQ(ToQDateTime(c.days), c.dateTime);
  }
  // The value is about 0.009 milliseconds short of midnight, so rounding carries it from 29
  // February into the next day.
  EXPECT_EQ(ToQDateTime(45351.9999999999), QDateTime(QDate(2024, 3, 1), QTime(0, 0))); // rounded up
  EXPECT_FALSE(ToQDateTime(kNoDate).isValid());
  EXPECT_FALSE(ToQDateTime(std::numeric_limits<double>::quiet_NaN()).isValid());
  EXPECT_FALSE(ToQDateTime(1e12).isValid());
  EXPECT_EQ(ToDateTime(QDateTime()), kNoDate);
}

} // namespace date_convert_test
} // namespace platform
