#include "engine/runtime/clock.h"

#include <algorithm>
#include <chrono>
#include <ctime>

#include <time.h>

namespace qorvan {

uint32_t CurrentTicks() {
  const auto sinceBoot = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(sinceBoot).count());
}

int64_t CoarseTicks() {
  timespec now{};
  // Both count from the system's start; the fine clock answers where the coarse one is missing.
  if (clock_gettime(CLOCK_MONOTONIC_COARSE, &now) != 0)
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

TDateTime CurrentUTCDateTime() {
  // The system clock counts from 1 January 1970, which is date-time 25569.
  constexpr double kUnixEpoch = 25569.0;
  const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
  const int64_t msecs = std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count();
  return kUnixEpoch + static_cast<double>(msecs) / kMSecsPerDay;
}

TDateTime CurrentLocalDateTime() {
  std::timespec now{};
  std::timespec_get(&now, TIME_UTC);
  std::tm local{};
  localtime_r(&now.tv_sec, &local);
  // A leap second (tm_sec 60) has no date-time form: it counts as the second before.
  return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
         EncodeTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59),
                    static_cast<int32_t>(now.tv_nsec / 1000000));
}

} // namespace qorvan
