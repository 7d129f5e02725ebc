#pragma once

// The mechanisms that make the engine faster without changing what it computes, and the environment
// variable that turns each of them off. Every switch is read here, once per process, and nowhere
// else: with any of them off the engine gives the same rows, pages and bytes, only more slowly, which
// is how a fault is traced to a mechanism and how the benchmarks weigh what each one buys.
//
// A variable set to anything but empty or "0" turns its mechanism off; QORVAN_SPEED_MECHANISMS_OFF
// turns them all off at once.

#include <span>

namespace qorvan {

enum class TSpeedMechanism {
  KeptMemory,      // large regions given back are kept for the next requests (large_regions.h)
  WorkerPool,      // sorts, hashes and page population run on the worker threads
  FileView,        // table files shared with other processes read through a mapped view
  LookupReadAhead, // rows told apart by a hash look-up bring in their slots ahead of the look-up
};

struct TSpeedMechanismSwitch {
  TSpeedMechanism Mechanism;
  const char* Variable; // the environment variable that turns it off
  const char* Name;     // as the benchmarks and the log print it
};

constexpr const char* kAllSpeedMechanismsOff = "QORVAN_SPEED_MECHANISMS_OFF";

// Every mechanism with its switch, in the order above.
std::span<const TSpeedMechanismSwitch> SpeedMechanismSwitches();

// Whether `mechanism` runs in this process (its switch, read at the first call, is not set).
bool SpeedMechanismOn(TSpeedMechanism mechanism);

} // namespace qorvan
