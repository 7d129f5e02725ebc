/*
 * Converts both ways between engine day counts and Qt dates by way of a stamp, which is a day
 * number plus the milliseconds of that day. Values bound for Qt pass one range check before the
 * stamp becomes a calendar day, and dates coming from Qt have their year checked before a day
 * number is computed. Whatever fails a check ends as the null or zero date.
 */
#include "platform/ui/date_convert.h"

#include <QTime>
#include <cmath>

namespace platform {

namespace {

// The engine's day number and milliseconds of a value, or false when it names no supported day. The
// bounds keep DateTimeToTimeStamp, which raises past 32-bit day numbers, away from such values.
bool Stamp(qorvan::TDateTime value, qorvan::TTimeStamp& stamp) {
  constexpr double kLowest = qorvan::kMinDayNumber - qorvan::kDateDelta - 1.0;
  constexpr double kHighest = qorvan::kMaxDayNumber - qorvan::kDateDelta + 1.0;
  if (!std::isfinite(value) || value <= kLowest || value >= kHighest)
    return false;
  stamp = qorvan::DateTimeToTimeStamp(value);
  // Rounding to the millisecond can carry a time just before midnight into the next day, so the
  // range is checked again on the resulting day.
  return stamp.Date >= qorvan::kMinDayNumber && stamp.Date <= qorvan::kMaxDayNumber;
}

QDate DayOf(const qorvan::TTimeStamp& stamp) {
  int32_t year = 0, month = 0, day = 0;
  qorvan::DayNumberToDate(stamp.Date, year, month, day);
  return QDate(year, month, day);
}

bool DayNumber(const QDate& date, int32_t& dayNumber) {
  if (!date.isValid() || date.year() < 1 || date.year() > 9999)
    return false;
  dayNumber = qorvan::DateToDayNumber(date.year(), date.month(), date.day());
  return true;
}

} // namespace

qorvan::TDateTime ToDateTime(const QDate& date) {
  int32_t dayNumber = 0;
  if (!DayNumber(date, dayNumber))
    return kNoDate;
  return qorvan::TimeStampToDateTime({0, dayNumber});
}

QDate ToQDate(qorvan::TDateTime value) {
  qorvan::TTimeStamp stamp;
  if (!Stamp(value, stamp) || stamp.Date == qorvan::kDateDelta)
    return QDate();
  return DayOf(stamp);
}

qorvan::TDateTime ToDateTime(const QDateTime& dateTime) {
  int32_t dayNumber = 0;
  if (!dateTime.isValid() || !DayNumber(dateTime.date(), dayNumber))
    return kNoDate;
  return qorvan::TimeStampToDateTime({dateTime.time().msecsSinceStartOfDay(), dayNumber});
}

QDateTime ToQDateTime(qorvan::TDateTime value) {
  qorvan::TTimeStamp stamp;
  // Exactly zero is refused, not the whole zero day: 0.5 gives noon on 30/12/1899 here, while
  // ToQDate(0.5) is null.
  if (value == kNoDate || !Stamp(value, stamp))
    return QDateTime();
  return QDateTime(DayOf(stamp), QTime::fromMSecsSinceStartOfDay(stamp.Time));
}

} // namespace platform
