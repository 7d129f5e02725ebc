/*
 * Computes the EXTRACT parts, the conversions of milliseconds to intervals, the current date, time
 * and timestamp, and new GUIDs. EvaluateDateTimeFunction picks the group by operator range,
 * evaluates the argument where there is one, and writes the result into the function token. Dates
 * are day numbers, times are milliseconds since midnight, and a timestamp is a double holding day
 * number times milliseconds per day plus the time. SplitSource takes that form apart, and
 * CURTIMESTAMP builds it.
 */
#include "engine/expr/builtin_functions.h"
#include "engine/expr/exp_values.h"
#include "engine/expr/float_fault.h"
#include "engine/expr/function_groups.h"
#include "engine/os/os_system.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/date_intervals.h"
#include "engine/runtime/date_time.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>

namespace qorvan {
namespace {

struct TDateTimeParts {
  int32_t DayNumber = 0; // 0 for a time: no date parts
  int32_t MSecsOfDay = 0;
  bool HasDate = false;
  bool HasTime = false;
};

// Rounds down where C++ division rounds toward zero, so -1 ms falls on day -1 and not on day 0.
// The divisor must not be zero.
int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// Brings the date and time types to one form. Any other type sets neither flag, and its parts then
// come out as 0.
TDateTimeParts SplitSource(const TExpToken& source) {
  TDateTimeParts parts;
  switch (source.DataType) {
  case dtDate:
    parts.DayNumber = GetInt32(source.Value());
    parts.HasDate = true;
    break;
  case dtTime:
    // Wraps a time into one day: 90000000 ms becomes 3600000 (01:00), and -1 becomes 86399999.
    parts.MSecsOfDay = static_cast<int32_t>(GetInt32(source.Value()) -
                                            FloorDiv(GetInt32(source.Value()), kMSecsPerDay) * kMSecsPerDay);
    parts.HasTime = true;
    break;
  case dtTimeStamp: {
    const double ms = std::round(GetDouble(source.Value()));
    // Written as a negated test so that NaN fails it too. The limit lies below the int64_t
    // maximum, which keeps the cast below defined.
    if (!(std::fabs(ms) < 9.0e18))
      RaiseInvalidFloatOperation();
    const int64_t whole = static_cast<int64_t>(ms);
    const int64_t day = FloorDiv(whole, kMSecsPerDay);
    // A value that passed the first limit can still give a day number too large for 32 bits.
    if (day < INT32_MIN || day > INT32_MAX)
      RaiseInvalidFloatOperation();
    parts.DayNumber = static_cast<int32_t>(day);
    parts.MSecsOfDay = static_cast<int32_t>(whole - day * kMSecsPerDay);
    parts.HasDate = parts.HasTime = true;
    break;
  }
  default:
    break;
  }
  return parts;
}

int32_t DatePart(TExpOperator op, int32_t dayNumber) {
  int32_t year = 0, month = 0, day = 0;
  DayNumberToDate(dayNumber, year, month, day);
  // The week and day-of-year helpers take a TDateTime, whose day count is offset from the engine's
  // day number by kDateDelta.
  const TDateTime value = static_cast<TDateTime>(dayNumber) - kDateDelta;
  switch (op) {
  case eoEXTRACTYEAR:
    return year;
  case eoEXTRACTMONTH:
    return month;
  case eoEXTRACTWEEK:
    return ISOWeekNumber(value);
  case eoEXTRACTDAY:
    return day;
  case eoEXTRACTDAYOFWEEK:
    return ISODayOfWeek(value);
  default: // eoEXTRACTDAYOFYEAR
    return DayOfYearNumber(value);
  }
}

// Expects milliseconds within one day: 3723004 (01:02:03.004) gives 1, 2, 3 and 4 for the four
// operators.
int32_t TimePart(TExpOperator op, int32_t msecs) {
  switch (op) {
  case eoEXTRACTHOUR:
    return msecs / 3600000;
  case eoEXTRACTMINUTE:
    return msecs / 60000 % 60;
  case eoEXTRACTSECOND:
    return msecs / 1000 % 60;
  default: // eoEXTRACTMSECOND
    return msecs % 1000;
  }
}

// A missing argument leaves the token as it is, and a NULL one gives NULL. The number is cut
// toward zero before conversion, so 1999.9 counts as 1999 ms.
void IntervalFromMSecs(TExpToken& token, const TExpToken* argument) {
  if (argument == nullptr)
    return;
  if (argument->IsNull) {
    SetTokenNullZeroed(token);
    return;
  }
  const long double x = std::trunc(GetFloatValue(argument->DataType, argument->Value()));
  // 2 to the power of 63 is the first value that no longer fits int64_t.
  if (std::isnan(x) || std::fabs(x) >= 9223372036854775808.0L)
    RaiseInvalidFloatOperation();
  const int64_t msecs = static_cast<int64_t>(x);
  int64_t value = 0;
  switch (token.TokenOperator) {
  case eoMSECSYEARS:
    value = YearsFromMSecs(msecs);
    break;
  case eoMSECSDAYS:
    value = DaysFromMSecs(msecs);
    break;
  case eoMSECSHOURS:
    value = HoursFromMSecs(msecs);
    break;
  case eoMSECSMINS:
    value = MinsFromMSecs(msecs);
    break;
  case eoMSECSSECS:
    value = SecsFromMSecs(msecs);
    break;
  default:
    value = MSecsFromMSecs(msecs);
    break;
  }
  PutFixed32(token.Value(), static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

// The local date as a day number and the local milliseconds since midnight.
void LocalNow(int32_t& dayNumber, int32_t& msecs) {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  // Taken from the same clock reading as the seconds, so the two belong to the same instant.
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  dayNumber = DateToDayNumber(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  // A leap second is reported as 60; holding it at 59 keeps the result below a full day.
  msecs = ((local.tm_hour * 60 + local.tm_min) * 60 + std::min(local.tm_sec, 59)) * 1000 +
          static_cast<int32_t>(millis < 0 ? 0 : millis);
}

} // namespace

// A part the source lacks gives 0, not NULL: the hour of a date is 0, and so is the year of a
// time.
void ExtractDateTimePart(const TExpToken& source, TExpToken& result) {
  if (source.IsNull) {
    SetTokenNullZeroed(result);
    return;
  }
  const TExpOperator op = result.TokenOperator;
  const TDateTimeParts parts = SplitSource(source);
  // Relies on the date operators standing together in the enum, from eoEXTRACTYEAR to
  // eoEXTRACTDAYOFYEAR.
  const bool datePart = op >= eoEXTRACTYEAR && op <= eoEXTRACTDAYOFYEAR;
  int32_t value = 0;
  if (datePart && parts.HasDate)
    value = DatePart(op, parts.DayNumber);
  else if (!datePart && parts.HasTime)
    value = TimePart(op, parts.MSecsOfDay);
  PutInt32(result.Value(), value);
}

// Returns false, with the token untouched, for an operator that does not belong here. The range
// tests depend on the enum order, so a new operator must be placed inside its group.
bool EvaluateDateTimeFunction(TExpToken& token, const TEvaluationContext& context) {
  const TExpOperator op = token.TokenOperator;
  if (op >= eoEXTRACTYEAR && op <= eoEXTRACTMSECOND) {
    if (TExpToken* source = EvaluateArgument(token, 0, context))
      ExtractDateTimePart(*source, token);
    return true;
  }
  if (op >= eoMSECSYEARS && op <= eoMSECSMSECS) {
    IntervalFromMSecs(token, EvaluateArgument(token, 0, context));
    return true;
  }
  int32_t dayNumber = 0, msecs = 0;
  switch (op) {
  // The clock is read on each evaluation, so two tokens, or two rows, can see different times.
  case eoCURDATE:
    LocalNow(dayNumber, msecs);
    PutInt32(token.Value(), dayNumber);
    return true;
  case eoCURTIME:
    LocalNow(dayNumber, msecs);
    PutInt32(token.Value(), msecs);
    return true;
  case eoCURTIMESTAMP:
    LocalNow(dayNumber, msecs);
    PutDouble(token.Value(), static_cast<double>(dayNumber) * kMSecsPerDay + msecs);
    return true;
  case eoCURGUID:
    SetTokenText(token, NewGUIDStr(), false);
    return true;
  default:
    return false;
  }
}

} // namespace qorvan
