/*
 * Reads the steady clock for elapsed milliseconds and the system clock for the UTC date-time.
 */
#include "engine/core/clock.h"

#include <chrono>

namespace qorvan {

// The count wraps to 0 after 2^32 milliseconds, about 49.7 days, so measure intervals by unsigned
// subtraction.
uint32_t CurrentTicks() {
  const auto sinceBoot = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(sinceBoot).count());
}

TDateTime CurrentUTCDateTime() {
  // The system clock counts from 1 January 1970, which is date-time 25569.
  constexpr double kUnixEpoch = 25569.0;
  const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
  const int64_t msecs = std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count();
  // Noon on 2 January 1970 is 129,600,000 milliseconds, or 1.5 days, giving 25570.5.
  return kUnixEpoch + static_cast<double>(msecs) / kMSecsPerDay;
}

} // namespace qorvan
