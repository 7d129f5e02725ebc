/*
 * Starts configured events when they fall due, each on its own thread. The timer drives
 * CheckScheduledEvents, which joins ended runs, tests each event's state against the clock and
 * hands the due ones to RunScheduledEvent. That marks the event as in progress and starts Execute,
 * which calls the runner, records the outcome and clears the mark. FControlLock orders starts
 * against Stop, while FRunsLock guards the list of runs.
 */
#include "engine/server/event_scheduler.h"

#include "engine/core/server_event_hooks.h"
#include "engine/os/os_thread_priority.h"
#include "engine/runtime/clock.h"
#include "engine/runtime/date_intervals.h"

#include <algorithm>

namespace qorvan {

namespace event_scheduler {

// Compared with the configured RunType by number (rtOnce is 0, rtMinute is 5), so reordering them
// would change the schedule of existing events.
enum TEventRunType : uint8_t { rtOnce, rtHourly, rtDaily, rtWeekly, rtMonthly, rtMinute };

// Times of day compared in milliseconds, dates as day numbers, each from its own value.
bool InTimeWindow(const TConfigEventValues& event, const TTimeStamp& now) {
  // Both ends are inclusive: a window ending at 09:00:00.000 is still open at that millisecond and
  // closed at the next.
  return now.Time >= DateTimeToTimeStamp(event.StartTime).Time &&
         now.Time <= DateTimeToTimeStamp(event.EndTime).Time;
}

bool InDateWindow(const TConfigEventValues& event, const TTimeStamp& now) {
  return now.Date >= DateTimeToTimeStamp(event.StartDate).Date &&
         now.Date <= DateTimeToTimeStamp(event.EndDate).Date;
}

std::string EventText(const std::string& name, const std::string& what) {
  return "Scheduled event " + name + " " + what;
}

} // namespace event_scheduler

using namespace event_scheduler;

bool IsScheduledEventDue(const TConfigEventState& state, TDateTime now) {
  if (state.InProgress)
    return false;
  const TConfigEventValues& event = state.Values;
  const TTimeStamp stamp = DateTimeToTimeStamp(now);
  auto windows = [&] { return InTimeWindow(event, stamp) && InDateWindow(event, stamp); };
  // An interval of 0 (given over the wire) would start the event at every check.
  const int64_t interval = std::max<int64_t>(event.Interval, 1);
  switch (event.RunType) {
  case rtOnce:
    // Execute calls ModifyEventLastRun only after a completed run.
    return state.LastRun == 0 && windows();
  case rtHourly:
    return WholeHoursBetween(state.LastRun, now) >= interval && windows();
  case rtDaily:
    return WholeDaysBetween(state.LastRun, now) >= interval && windows();
  case rtWeekly: {
    const int32_t today = DayOfWeek(now); // Sunday = 1
    // Days starts with Sunday at index 0, so a Wednesday, day 4, reads Days[3].
    return WholeWeeksBetween(state.LastRun, now) >= interval && event.Days[static_cast<size_t>(today - 1)] &&
           windows();
  }
  case rtMonthly: {
    // Day numbers are compared, not elapsed time, so an event last run at 23:00 may be due again
    // just after midnight. The interval plays no part here.
    if (stamp.Date <= DateTimeToTimeStamp(state.LastRun).Date || !InDateWindow(event, stamp))
      return false;
    int32_t year = 0, month = 0, day = 0;
    DecodeDate(now, year, month, day);
    if (!event.Months[static_cast<size_t>(month - 1)])
      return false;
    // A DayOfMonth from 1 to 31 must equal today's day, so 31 skips April; other values select a
    // weekday within the month.
    const bool dayMatches = event.DayOfMonth >= 1 && event.DayOfMonth <= 31
                                ? event.DayOfMonth == day
                                : IsNthWeekdayOfMonth(event.DayOfMonth, event.DayOfWeek, now);
    return dayMatches && InTimeWindow(event, stamp);
  }
  case rtMinute:
    return WholeMinutesBetween(state.LastRun, now) >= interval && windows();
  default:
    return false;
  }
}

TEventScheduler::TEventScheduler(TConfiguration& configuration, TLog log, TRunner runner)
    : FConfiguration(configuration), FLog(std::move(log)), FRunner(std::move(runner)) {
  FTimer.SetOnTimer([this](TThreadTimer*) { CheckScheduledEvents(); });
}

TEventScheduler::~TEventScheduler() {
  // Run threads and the timer callback use this object, so they must end before its members go.
  Stop();
}

void TEventScheduler::SetClock(TClock clock) {
  std::lock_guard guard(FClockLock);
  FClock = std::move(clock);
}

TDateTime TEventScheduler::Now() {
  std::lock_guard guard(FClockLock);
  return FClock ? FClock() : CurrentLocalDateTime();
}

void TEventScheduler::Start(uint32_t intervalMs) {
  std::lock_guard guard(FControlLock);
  FStopped = false;
  FTimer.SetInterval(std::max<uint32_t>(intervalMs, 1));
  FTimer.SetEnabled(true);
}

void TEventScheduler::Stop() {
  {
    std::lock_guard guard(FControlLock);
    FStopped = true;
  }
  // Outside the control lock: a check that runs now finishes first (it sees FStopped next time).
  FTimer.SetEnabled(false);
  // No run can be added by now: RunScheduledEvent tests FStopped under the control lock, so this
  // joins every one left.
  Reap(true);
}

int32_t TEventScheduler::CheckScheduledEvents() {
  Reap(false);
  int32_t started = 0;
  for (const std::string& name : FConfiguration.GetEventList()) {
    TConfigEventState state;
    if (!FConfiguration.GetEvent(name, state))
      continue;
    bool due = false;
    try {
      due = IsScheduledEventDue(state, Now());
    } catch (const std::exception&) {
      // A date that is no date: the event is never due.
    }
    if (due && RunScheduledEvent(name))
      ++started;
  }
  return started;
}

bool TEventScheduler::RunScheduledEvent(const std::string& eventName) {
  std::lock_guard control(FControlLock);
  if (FStopped)
    return false;
  TConfigEventState state;
  // The state is read again under the control lock, since another caller may have started the
  // event after the check found it due.
  if (!FConfiguration.GetEvent(eventName, state) || state.InProgress)
    return false;
  // Marked before the thread starts, so a check meanwhile cannot start it twice.
  FConfiguration.ModifyEventInProgress(eventName, true, Now());
  std::lock_guard guard(FRunsLock);
  // The thread keeps a reference to this list element, which stays valid while other runs are
  // added or removed and when Reap splices it away.
  TRun& run = FRuns.emplace_back();
  try {
    run.Thread = std::thread([this, eventName, &run] { Execute(eventName, run); });
  } catch (const std::exception& error) {
    // FRunsLock is still held, so the last element is the one just added. Without clearing the
    // mark too, the event would never be due again.
    FRuns.pop_back();
    FConfiguration.ModifyEventInProgress(eventName, false, 0);
    FLog(lcError, EventText(eventName, "error [" + std::string(error.what()) + "]"));
    return false;
  }
  return true;
}

void TEventScheduler::Execute(const std::string& eventName, TRun& run) {
  LowerCurrentThreadPriority();
  FLog(lcInformation, EventText(eventName, "started"));
  try {
    bool completed = false;
    if (FRunner)
      FRunner(eventName, completed);
    if (completed) {
      FConfiguration.ModifyEventLastRun(eventName);
      FLog(lcInformation, EventText(eventName, "completed"));
    } else {
      FLog(lcWarning, EventText(eventName, "did not complete"));
    }
  } catch (const std::exception& error) {
    FLog(lcError, EventText(eventName, "error [" + std::string(error.what()) + "]"));
  } catch (...) {
    FLog(lcError, EventText(eventName, "error [unknown failure]"));
  }
  // Cleared after the last run is recorded; the other way round, a check in between could start
  // the event again on its old last run.
  FConfiguration.ModifyEventInProgress(eventName, false, 0);
  run.Done = true;
}

void TEventScheduler::Reap(bool all) {
  std::list<TRun> ended;
  {
    std::lock_guard guard(FRunsLock);
    for (auto it = FRuns.begin(); it != FRuns.end();) {
      // Taken before the splice, after which `it` belongs to `ended` and would lead through that
      // list.
      auto next = std::next(it);
      if (all || it->Done)
        ended.splice(ended.end(), FRuns, it);
      it = next;
    }
  }
  // Joined without FRunsLock, so waiting for a long run does not block starts or RunThreadCount.
  for (TRun& run : ended)
    if (run.Thread.joinable())
      run.Thread.join();
}

void TEventScheduler::WaitForRuns() {
  // Unlike Stop, this leaves the timer on, so new runs may start meanwhile.
  Reap(true);
}

int32_t TEventScheduler::RunThreadCount() {
  std::lock_guard guard(FRunsLock);
  // Includes ended runs that no Reap has collected yet.
  return static_cast<int32_t>(FRuns.size());
}

} // namespace qorvan
