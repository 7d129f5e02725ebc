#pragma once

// The clock readings the engine times itself with. Any thread.

#include <cstdint>

#include "engine/runtime/date_time.h"

namespace qorvan {

// Milliseconds since the system started, as 32 bits: wraps around after about 49.7 days.
uint32_t CurrentTicks();

// Milliseconds since the system started, read at the system tick's resolution (a few milliseconds)
// for a fraction of CurrentTicks' cost: for durations that are reported, never for waits or time-outs,
// so that timing a statement run many times a second costs next to nothing.
int64_t CoarseTicks();

// Milliseconds from the tick count `earlier` to `later`, right across one wrap-around.
inline uint32_t TicksElapsed(uint32_t earlier, uint32_t later) {
  return later - earlier;
}

// The current date and time in UTC.
TDateTime CurrentUTCDateTime();

// The current date and time in the system's local time zone (milliseconds kept).
TDateTime CurrentLocalDateTime();

} // namespace qorvan
