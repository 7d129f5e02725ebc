#pragma once

// Runs one engine's phases in a child process of its own, so that each run starts with the engine's
// settings untouched and its peak memory is its own. The child reports the phases' seconds and
// checksums, its resident memory just before the load and its high-water mark right after it, through
// a pipe; a child that fails reports its error text instead.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace qorvan::bench {

// Load, seek, range count, small transactions.
inline constexpr int kPhaseCount = 4;

struct TPhaseResult {
  double Seconds = 0;
  uint64_t Checksum = 0;
};

struct TRunResult {
  // A phase that did not run (an earlier one failed) stays empty.
  std::optional<TPhaseResult> Load, Seek, Range, Small;
  // Resident bytes before the load and the peak right after it (from /proc/self/status).
  int64_t RssBeforeLoad = 0, PeakAfterLoad = 0;
  // Start and end of each phase on the monotonic clock, in seconds (to cut a profile into phases).
  double PhaseStart[kPhaseCount] = {}, PhaseEnd[kPhaseCount] = {};
  // Heap allocations made during each phase (see allocation_count.h).
  uint64_t Allocations[kPhaseCount] = {};
  int Pid = 0;
  std::string Error;
};

// The phases as the child runs them; each returns its checksum.
struct TRunPhases {
  std::function<void()> Prepare;
  std::function<uint64_t()> Load, Seek, Range, Small;
};

// Forks, runs the phases in the child (Prepare untimed) and waits for it. Raises std::system_error
// when the process or the pipe cannot be made.
TRunResult RunInChild(const std::function<TRunPhases()>& makePhases);

} // namespace qorvan::bench
