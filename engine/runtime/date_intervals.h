#pragma once

// Interval arithmetic on date-times, the split of a millisecond count into calendar-free parts, ISO
// week numbering and the monthly weekday test of scheduled events. Pure functions; any thread.
// Routines that take a date-time raise EGeneralError("Invalid date-time value") for one that is not
// finite or out of range (see date_time.h).

#include <cstdint>

#include "engine/runtime/date_time.h"

namespace qorvan {

// Whole units from `earlier` to `later`: the exact difference truncated toward zero, negative when
// `earlier` is the later of the two. Computed on the millisecond timestamps of both values.
int64_t WholeSecondsBetween(TDateTime earlier, TDateTime later);
int64_t WholeMinutesBetween(TDateTime earlier, TDateTime later);
int64_t WholeHoursBetween(TDateTime earlier, TDateTime later);
int64_t WholeDaysBetween(TDateTime earlier, TDateTime later);
int64_t WholeWeeksBetween(TDateTime earlier, TDateTime later);

// The parts of a millisecond count: whole years of exactly 365 days, then days, hours, minutes,
// seconds and the milliseconds left (0 .. 999). The count is meant to be 0 or more.
int64_t YearsFromMSecs(int64_t msecs);
int64_t DaysFromMSecs(int64_t msecs);
int64_t HoursFromMSecs(int64_t msecs);
int64_t MinsFromMSecs(int64_t msecs);
int64_t SecsFromMSecs(int64_t msecs);
int32_t MSecsFromMSecs(int64_t msecs);

// Monday = 1 … Sunday = 7.
int32_t ISODayOfWeek(TDateTime value);
// 1 for 1 January; the time of day is ignored.
int32_t DayOfYearNumber(TDateTime value);
// Midnight of the Monday of the week that holds 4 January of `year`.
TDateTime StartOfISOYear(int32_t year);
// 1 … 53: the ISO week of the date (1 January 2021 is in week 53 of 2020).
int32_t ISOWeekNumber(TDateTime value);

// Occurrence codes of monthly scheduled events.
constexpr int32_t kFirstOccurrence = 32;
constexpr int32_t kSecondOccurrence = 33;
constexpr int32_t kThirdOccurrence = 34;
constexpr int32_t kFourthOccurrence = 35;
constexpr int32_t kLastOccurrence = 36;

// True when `value` is the given occurrence of `weekday` (Sunday = 1) in its month; false for any other
// occurrence code.
bool IsNthWeekdayOfMonth(int32_t occurrence, int32_t weekday, TDateTime value);

} // namespace qorvan
