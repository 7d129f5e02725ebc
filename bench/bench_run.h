#pragma once

// Small pieces the side-by-side benchmarks share: the machine load printed beside their figures, the
// median of a phase's rounds, and a positive whole number from the command line.

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace qorvan::bench {

inline void PrintLoad() {
  double load[3] = {0, 0, 0};
  if (getloadavg(load, 3) == 3)
    std::printf("machine load (1, 5, 15 min): %.2f %.2f %.2f\n", load[0], load[1], load[2]);
}

inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// True with `value` set when `text` is a whole number above 0 and nothing else.
inline bool ParsePositive(const char* text, int32_t& value) {
  const char* end = text + std::strlen(text);
  const auto [ptr, error] = std::from_chars(text, end, value);
  return error == std::errc() && ptr == end && value > 0;
}

} // namespace qorvan::bench
