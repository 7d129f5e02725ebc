#pragma once

// TPasswordChecks: password checks run a few at a time. Each check of a slow hash takes much memory
// and a core for a noticeable time, so a flood of logins must wait its turn instead of running at once.
//
// Run waits until fewer than the running limit are checking and no better attempt waits, then runs the
// check on the calling thread. Waiting attempts are ordered by priority (lower first), then by arrival.
// An attempt's priority is what the caller gives (the throttle's count of refusals behind it) plus the
// attempts of the same key (the peer's address) already waiting or running: one address that sends many
// logins at once waits behind addresses that send few. At most the queue limit wait: a newcomer that finds
// the queue full either pushes out the waiting attempt with the worst priority, when its own is better, or is
// turned away. An attempt pushed out, turned away, past its deadline or asked to stop is not checked.
// Any thread may call.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <string>

namespace qorvan {

struct TPasswordCheckLimits {
  // Checks that run at once.
  int32_t MaxRunning = 4;
  // Attempts that may wait for a free place.
  int32_t MaxWaiting = 256;
};

class TPasswordChecks {
public:
  using TClock = std::chrono::steady_clock;

  // True when `check` ran; false when the attempt was turned away, pushed out, its deadline passed or
  // `stop` became true while it waited.
  bool Run(const std::string& key, int32_t priority, TClock::time_point deadline,
           const TPasswordCheckLimits& limits, const std::function<void()>& check,
           const std::atomic<bool>* stop = nullptr);
  // Checks running and attempts waiting now, for tests.
  int32_t Running() const;
  int32_t Waiting() const;

private:
  struct TTicket {
    std::string Key;
    int32_t Priority;
    uint64_t Arrival;
    bool PushedOut = false;
  };
  // The waiting ticket that goes next (best priority, earliest arrival), or with `worst` the one that
  // would go last; end() when none waits.
  std::list<TTicket>::iterator Pick(bool worst);

  mutable std::mutex FLock;
  std::condition_variable FWake;
  std::list<TTicket> FWaiting;
  int32_t FRunning = 0;
  std::map<std::string, int32_t> FRunningByKey;
  uint64_t FArrivals = 0;
};

} // namespace qorvan
