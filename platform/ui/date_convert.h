#pragma once

// Dates between Qt and the engine. The engine's TDateTime counts days since 30 December 1899, the
// fraction being the time of day; the zero value is also the "no date" of the program: what an empty
// date edit gives and what a null date field reads as (TField::AsDateTime). So a null QDate goes to 0
// and 0 comes back as a null QDate, and so does any value outside 1/1/0001 .. 31/12/9999 (Qt dates past
// that range, NaN or infinite counts). Pure functions, any thread.

#include "engine/runtime/date_time.h"

#include <QDate>
#include <QDateTime>

namespace platform {

// The zero date, 30/12/1899: no date.
constexpr qorvan::TDateTime kNoDate = 0;

// Midnight of the date; kNoDate for a null, invalid or out-of-range date.
qorvan::TDateTime ToDateTime(const QDate& date);
// The day of the value (its time dropped); a null QDate for any value within the zero day.
QDate ToQDate(qorvan::TDateTime value);

// The local date and time, to the millisecond; kNoDate for a null or invalid one.
qorvan::TDateTime ToDateTime(const QDateTime& dateTime);
// A local date and time rounded to the millisecond; a null QDateTime for exactly kNoDate.
QDateTime ToQDateTime(qorvan::TDateTime value);

} // namespace platform
