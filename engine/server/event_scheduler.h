#pragma once

// TEventScheduler: the server's scheduled events. A timer checks every event of the configuration once a
// minute; each event that is due runs on a thread of its own (at lower priority), which hands the
// event's name to the runner (the host's scheduled-event hook) and records the outcome: the last run
// in the configuration when the runner says it completed, and a log line either way.
//
// The scheduler owns every thread it starts: finished runs are joined at the next check, and Stop (also
// the destructor) stops the timer and joins every run, so nothing runs after its owner is gone. A run
// that is still going keeps its event from starting again. The clock is injectable for tests.
//
// Any thread may call. The configuration's lock guards the events; the scheduler's own lock only its
// list of threads.

#include "engine/runtime/date_time.h"
#include "engine/runtime/thread_timer.h"
#include "engine/server/server_configuration.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <thread>

namespace qorvan {

// Whether the event is due at `now` (local date-time) by its run type, windows, interval, days and
// months; never while it is in progress or for an unknown run type.
bool IsScheduledEventDue(const TConfigEventState& event, TDateTime now);

class TEventScheduler {
public:
  using TClock = std::function<TDateTime()>;
  // Log lines of runs: category (lcInformation, lcWarning, lcError) and text.
  using TLog = std::function<void(uint8_t category, const std::string& text)>;
  // Runs the event's work; sets `completed` when it is done. May raise.
  using TRunner = std::function<void(const std::string& eventName, bool& completed)>;

  static constexpr uint32_t kCheckIntervalMs = 60000;

  TEventScheduler(TConfiguration& configuration, TLog log, TRunner runner);
  ~TEventScheduler();
  TEventScheduler(const TEventScheduler&) = delete;
  TEventScheduler& operator=(const TEventScheduler&) = delete;

  // The time the checks and runs use (local time by default).
  void SetClock(TClock clock);
  // Checks every `intervalMs` from now on (at least 1 ms).
  void Start(uint32_t intervalMs = kCheckIntervalMs);
  // Stops the checks and waits for every run to end.
  void Stop();
  // One check now: starts every due event; returns how many were started.
  int32_t CheckScheduledEvents();
  // Starts a run of the event now (whether due or not); false when it is unknown or already running.
  bool RunScheduledEvent(const std::string& eventName);
  // Waits for the runs started so far to end (tests).
  void WaitForRuns();
  // Threads of runs not yet joined.
  int32_t RunThreadCount();

private:
  struct TRun {
    std::thread Thread;
    std::atomic<bool> Done{false};
  };
  void Execute(const std::string& eventName, TRun& run);
  // Joins finished runs; with `all`, every run.
  void Reap(bool all);
  TDateTime Now();

  TConfiguration& FConfiguration;
  TLog FLog;
  TRunner FRunner;
  std::mutex FClockLock;
  TClock FClock;
  std::mutex FRunsLock;
  std::list<TRun> FRuns;
  // Serialises Start, Stop and the checks, so that no check starts a run after Stop.
  std::recursive_mutex FControlLock;
  bool FStopped = false;
  TThreadTimer FTimer;
};

} // namespace qorvan
