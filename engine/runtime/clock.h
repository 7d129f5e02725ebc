#pragma once

// The clock readings the engine times itself with. Any thread.

#include <cstdint>

#include "engine/runtime/date_time.h"

namespace qorvan {

// Milliseconds since the system started, as 32 bits: wraps around after about 49.7 days.
uint32_t CurrentTicks();

// Milliseconds from the tick count `earlier` to `later`, right across one wrap-around.
inline uint32_t TicksElapsed(uint32_t earlier, uint32_t later) {
  return later - earlier;
}

// The current date and time in UTC.
TDateTime CurrentUTCDateTime();

// The current date and time in the system's local time zone (milliseconds kept).
TDateTime CurrentLocalDateTime();

} // namespace qorvan
