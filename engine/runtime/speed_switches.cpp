#include "engine/runtime/speed_switches.h"

#include <array>
#include <cstdlib>
#include <cstring>

namespace qorvan {

namespace {

constexpr std::array<TSpeedMechanismSwitch, 4> kSpeedSwitches{{
    {TSpeedMechanism::KeptMemory, "QORVAN_NO_KEPT_MEMORY", "kept memory"},
    {TSpeedMechanism::WorkerPool, "QORVAN_NO_WORKER_POOL", "worker pool"},
    {TSpeedMechanism::FileView, "QORVAN_NO_FILE_VIEW", "file view"},
    {TSpeedMechanism::LookupReadAhead, "QORVAN_NO_LOOKUP_READ_AHEAD", "look-up read-ahead"},
}};

bool SwitchSet(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
}

// Read once: a mechanism must not change its mind halfway through a process (memory kept by one
// setting would be given back by another).
struct TSpeedSettings {
  std::array<bool, kSpeedSwitches.size()> On{};
  TSpeedSettings() {
    const bool allOff = SwitchSet(kAllSpeedMechanismsOff);
    for (size_t i = 0; i < kSpeedSwitches.size(); ++i)
      On[i] = !allOff && !SwitchSet(kSpeedSwitches[i].Variable);
  }
};

} // namespace

std::span<const TSpeedMechanismSwitch> SpeedMechanismSwitches() {
  return kSpeedSwitches;
}

bool SpeedMechanismOn(TSpeedMechanism mechanism) {
  static const TSpeedSettings settings;
  for (size_t i = 0; i < kSpeedSwitches.size(); ++i)
    if (kSpeedSwitches[i].Mechanism == mechanism)
      return settings.On[i];
  return true;
}

} // namespace qorvan
