/*
 * Limits how many password checks run at once by queueing callers on a condition variable. Run
 * puts a ticket in the list, waits until Pick names it as the best and a place is free, then runs
 * the check on its own thread with the lock released. Tickets, running counts and arrival numbers
 * share FLock, and Pick must be called with it held.
 */
#include "engine/server/password_checks.h"

#include <algorithm>

namespace qorvan {

namespace {

bool Before(int32_t priority, uint64_t arrival, int32_t otherPriority, uint64_t otherArrival) {
  return priority != otherPriority ? priority < otherPriority : arrival < otherArrival;
}

} // namespace

std::list<TPasswordChecks::TTicket>::iterator TPasswordChecks::Pick(bool worst) {
  // Arrivals differ, so of two tickets exactly one comes before the other.
  auto picked = FWaiting.end();
  // With `worst` false a ticket replaces the pick when it comes before it, with `worst` true when
  // it comes after. Tickets already pushed out are passed over.
  for (auto it = FWaiting.begin(); it != FWaiting.end(); ++it)
    if (!it->PushedOut && (picked == FWaiting.end() ||
                           Before(it->Priority, it->Arrival, picked->Priority, picked->Arrival) != worst))
      picked = it;
  return picked;
}

bool TPasswordChecks::Run(const std::string& key, int32_t priority, TClock::time_point deadline,
                          const TPasswordCheckLimits& limits, const std::function<void()>& check,
                          const std::atomic<bool>* stop) {
  const int32_t maxRunning = std::max(1, limits.MaxRunning);
  std::unique_lock lock(FLock);
  auto running = FRunningByKey.find(key);
  // The priority is fixed here, on arrival. With 2 checks running and 1 attempt waiting for the
  // same key, a given priority of 0 becomes 3.
  priority += running == FRunningByKey.end() ? 0 : running->second;
  int32_t waiting = 1; // the newcomer
  for (const TTicket& other : FWaiting)
    if (!other.PushedOut) {
      ++waiting;
      priority += other.Key == key ? 1 : 0;
    }
  auto ticket = FWaiting.insert(FWaiting.end(), TTicket{key, priority, FArrivals++});
  // `waiting` includes the newcomer, so a limit of 0 still admits an attempt while a place is
  // free.
  if (waiting > std::max(0, limits.MaxWaiting) && FRunning >= maxRunning) {
    // The queue is full: the worst of all, the newcomer included, does not wait.
    auto worst = Pick(true);
    // Only marked, because the thread that owns the ticket still holds an iterator to it and
    // erases it on waking.
    worst->PushedOut = true;
    if (worst == ticket) {
      FWaiting.erase(ticket);
      return false;
    }
    FWake.notify_all();
  }
  // Waits in short steps so that a stop request is seen without anyone notifying.
  for (;;) {
    if (ticket->PushedOut || (stop && stop->load()) || TClock::now() >= deadline) {
      FWaiting.erase(ticket);
      FWake.notify_all();
      return false;
    }
    if (FRunning < maxRunning && Pick(false) == ticket)
      break;
    FWake.wait_until(lock, std::min(deadline, TClock::now() + std::chrono::milliseconds(50)));
  }
  FWaiting.erase(ticket);
  ++FRunning;
  ++FRunningByKey[key];
  lock.unlock();
  // The destructor gives the place back even when the check raises. It wakes every waiter, since
  // only the thread with the best ticket may go on.
  struct TDone {
    TPasswordChecks& Owner;
    const std::string& Key;
    ~TDone() {
      std::lock_guard guard(Owner.FLock);
      --Owner.FRunning;
      if (--Owner.FRunningByKey[Key] <= 0)
        Owner.FRunningByKey.erase(Key);
      Owner.FWake.notify_all();
    }
  } done{*this, key};
  check();
  return true;
}

int32_t TPasswordChecks::Running() const {
  std::lock_guard guard(FLock);
  return FRunning;
}

int32_t TPasswordChecks::Waiting() const {
  std::lock_guard guard(FLock);
  return static_cast<int32_t>(
      std::count_if(FWaiting.begin(), FWaiting.end(), [](const TTicket& t) { return !t.PushedOut; }));
}

} // namespace qorvan
