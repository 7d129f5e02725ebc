// Scheduled events: when each run type is due, what a run records and logs, and that no thread of the
// scheduler outlives its stop.

#include "server_fixture.h"

#include "engine/core/server_event_hooks.h"
#include "engine/runtime/date_time.h"
#include "engine/server/event_handlers.h"
#include "engine/server/event_scheduler.h"

#include <condition_variable>
#include <fstream>
#include <map>

namespace qorvan::test {
namespace event_scheduler_test {

// The date makes the whole days of a TDateTime and the time of day its fraction, so the two are
// added. At(2026, 3, 2, 12) is the day number of 2 March 2026 plus 0.5.
TDateTime At(int32_t year, int32_t month, int32_t day, int32_t hour = 0, int32_t minute = 0,
             int32_t second = 0, int32_t msec = 0) {
  return EncodeDate(year, month, day) + EncodeTime(hour, minute, second, msec);
}

// Asks IsScheduledEventDue directly with a hand-made event state and a given moment, so no clock,
// thread or configuration takes part. A row differs from a neighbour in one or two values, which
// places the exact edge of a rule.
TEST(EventScheduler, EachRunTypeIsDueByItsIntervalWindowsDaysAndMonths) {
  // The order gives the stored numbers 0 to 5. Other tests in this file pass them bare: 0 for
  // once, 5 for by the minute.
  enum : uint8_t { rtOnce, rtHourly, rtDaily, rtWeekly, rtMonthly, rtMinute };
  struct Case {
    const char* Name;
    uint8_t RunType;
    uint16_t Interval;
    // Zero stands for an event that has not run yet.
    TDateTime LastRun;
    TDateTime Now;
    bool Due;
    // Up to 31 it is a plain day, and it is not moved to the end of a shorter month: 31 is not due
    // on 30 April. With a day of the week, 33 picks the second one in the month and 36 the last.
    uint8_t DayOfMonth = 0;
    // Counted from 1 for Sunday: 2 is Monday and 6 is Friday, so codes 36 and 6 are due on 27
    // March 2026 but not on 20 March.
    uint8_t DayOfWeek = 0;
    bool InProgress = false;
  };
  // Windows: 1 March 2026 to 31 December 2026, 08:00 to 17:00 (the time values carry other dates);
  // weekly on Monday and Wednesday; monthly in every month but June. 2 March 2026 is a Monday.
  const Case cases[] = {
      {"once, never run", rtOnce, 1, 0, At(2026, 3, 2, 9), true},
      {"once, run before", rtOnce, 1, At(2026, 3, 2, 9), At(2026, 4, 2, 9), false},
      {"once, in progress", rtOnce, 1, 0, At(2026, 3, 2, 9), false, 0, 0, true},
      {"window opens at 08:00:00.000", rtOnce, 1, 0, At(2026, 3, 2, 8), true},
      {"window not yet open at 07:59:59.999", rtOnce, 1, 0, At(2026, 3, 2, 7, 59, 59, 999), false},
      {"window still open at 17:00:00.000", rtOnce, 1, 0, At(2026, 3, 2, 17), true},
      {"window closed at 17:00:00.001", rtOnce, 1, 0, At(2026, 3, 2, 17, 0, 0, 1), false},
      {"before the first date", rtOnce, 1, 0, At(2026, 2, 28, 9), false},
      {"on the last date", rtOnce, 1, 0, At(2026, 12, 31, 16), true},
      {"after the last date", rtOnce, 1, 0, At(2027, 1, 1, 9), false},
      {"hourly, 1h59m of 2h", rtHourly, 2, At(2026, 3, 2, 9), At(2026, 3, 2, 10, 59), false},
      {"hourly, 2h of 2h", rtHourly, 2, At(2026, 3, 2, 9), At(2026, 3, 2, 11), true},
      {"hourly, interval 0 counts as 1", rtHourly, 0, At(2026, 3, 2, 9), At(2026, 3, 2, 9, 59), false},
      {"daily, yesterday 10:00, now 09:59", rtDaily, 1, At(2026, 3, 2, 10), At(2026, 3, 3, 9, 59), false},
      {"daily, yesterday 10:00, now 10:00", rtDaily, 1, At(2026, 3, 2, 10), At(2026, 3, 3, 10), true},
      {"daily, never run, closed window", rtDaily, 1, 0, At(2026, 3, 3, 18), false},
      {"weekly, ran Monday, now Wednesday", rtWeekly, 1, At(2026, 3, 2, 9), At(2026, 3, 4, 9), false},
      {"weekly, a week later on Wednesday", rtWeekly, 1, At(2026, 3, 2, 9), At(2026, 3, 11, 9), true},
      {"weekly, a week later on Tuesday", rtWeekly, 1, At(2026, 3, 2, 9), At(2026, 3, 10, 9), false},
      {"monthly, day 31 in April", rtMonthly, 1, 0, At(2026, 4, 30, 9), false, 31},
      {"monthly, day 31 in May", rtMonthly, 1, 0, At(2026, 5, 31, 9), true, 31},
      {"monthly, day 31 in a month not chosen", rtMonthly, 1, 0, At(2026, 6, 30, 9), false, 30},
      {"monthly, last Friday", rtMonthly, 1, 0, At(2026, 3, 27, 9), true, 36, 6},
      {"monthly, a Friday not the last", rtMonthly, 1, 0, At(2026, 3, 20, 9), false, 36, 6},
      {"monthly, second Monday", rtMonthly, 1, 0, At(2026, 3, 9, 9), true, 33, 2},
      {"monthly, already run today", rtMonthly, 12, At(2026, 3, 27, 8), At(2026, 3, 27, 9), false, 36, 6},
      {"monthly, run yesterday, any interval", rtMonthly, 12, At(2026, 5, 30, 9), At(2026, 5, 31, 9), true,
       31},
      {"monthly, outside the time window", rtMonthly, 1, 0, At(2026, 5, 31, 18), false, 31},
      {"monthly, day code 0", rtMonthly, 1, 0, At(2026, 5, 31, 9), false, 0},
      {"every 5 minutes, 4:59 passed", rtMinute, 5, At(2026, 3, 2, 9), At(2026, 3, 2, 9, 4, 59), false},
      {"every 5 minutes, 5:00 passed", rtMinute, 5, At(2026, 3, 2, 9), At(2026, 3, 2, 9, 5), true},
      {"an unknown run type", 9, 1, 0, At(2026, 3, 2, 9), false},
  };
  for (const Case& c : cases) {
    TConfigEventState event;
    event.Values.RunType = c.RunType;
    event.Values.Interval = c.Interval;
    // The added 0.9 of a day is 21:36, so the start date carries a time of day as well.
    event.Values.StartDate = EncodeDate(2026, 3, 1) + 0.9;
    // This is midnight at the start of 31 December, yet the row for 16:00 on that day expects the
    // event to be due: the last date counts as a whole day.
    event.Values.EndDate = EncodeDate(2026, 12, 31);
    // The window is taken from the time of day alone. If the date part were compared too, a start
    // in 2030 would lie after the moments in the table and nothing would be due.
    event.Values.StartTime = EncodeDate(2030, 1, 1) + EncodeTime(8, 0, 0, 0);
    event.Values.EndTime = EncodeDate(1999, 5, 5) + EncodeTime(17, 0, 0, 0);
    // Here the days are indexed from 0 for Sunday, so positions 1 and 3 are Monday and Wednesday.
    // DayOfWeek counts the same days from 1.
    event.Values.Days = {false, true, false, true, false, false, false};
    event.Values.Months.fill(true);
    // Months are indexed from 0, so position 5 is June.
    event.Values.Months[5] = false;
    event.Values.DayOfMonth = c.DayOfMonth;
    event.Values.DayOfWeek = c.DayOfWeek;
    event.LastRun = c.LastRun;
    event.InProgress = c.InProgress;
    EXPECT_EQ(IsScheduledEventDue(event, c.Now), c.Due) << c.Name;
  }
}

// Reads the kernel's count of this process's threads from the "Threads:" line of Linux's status
// file. The number follows the eight characters of the label, and stoi skips the blank between
// them. Without such a line the result is -1.
int32_t ProcessThreads() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("Threads:", 0) == 0)
      return std::stoi(line.substr(8));
  return -1;
}

// A scheduler on an in-memory configuration, with a fixed clock, its log and a runner the test steers.
struct TSchedulerFixture {
  // The clock takes the lock on each reading, because the scheduler's threads may ask for the time
  // while the test changes it with SetNow.
  TSchedulerFixture() {
    scheduler.SetClock([this] {
      std::lock_guard guard(lock);
      return now;
    });
  }
  void SetNow(TDateTime value) {
    std::lock_guard guard(lock);
    now = value;
  }
  // Returns a copy made under the lock, so the caller can sort it or compare it while runs go on
  // logging.
  std::vector<std::string> Log() {
    std::lock_guard guard(lock);
    return log;
  }
  // The event is open through all of 2026 until the last millisecond of the day. A failed
  // ASSERT_TRUE leaves this helper but not the test that called it.
  void AddEvent(const std::string& name, uint8_t runType) {
    TConfigEventValues values;
    values.RunType = runType;
    values.Interval = 1;
    values.StartDate = EncodeDate(2026, 1, 1);
    values.EndDate = EncodeDate(2026, 12, 31);
    values.EndTime = EncodeTime(23, 59, 59, 999);
    ASSERT_TRUE(configuration.AddEvent(name, values));
  }
  // Uses EXPECT_TRUE because the ASSERT macros return without a value and so cannot stand in a
  // function that returns one.
  TDateTime LastRun(const std::string& name) {
    TConfigEventState state;
    EXPECT_TRUE(configuration.GetEvent(name, state));
    return state.LastRun;
  }

  // Guards the time, the log, the behaviours, the release flag and the holding count, which the
  // scheduler's callbacks use from its own threads.
  std::mutex lock;
  // Notified when a line is logged, when a run begins to hold and when the test releases it.
  std::condition_variable changed;
  TDateTime now = At(2026, 3, 2, 9);
  std::vector<std::string> log;
  // What the runner does per event: "done", "not done", "raise", "hold" (waits for release).
  std::map<std::string, std::string> behaviour;
  bool release = false;
  // Counts the runs that have entered the hold and is not lowered afterwards, so a value of 1
  // shows that no second run was started.
  int32_t holding = 0;
  TConfiguration configuration;
  // Declared last so that it is destroyed first: its callbacks use the lock, the log and the other
  // members above, which must still exist while a run ends.
  TEventScheduler scheduler{configuration,
                            [this](uint8_t category, const std::string& text) {
                              std::lock_guard guard(lock);
                              log.push_back(std::to_string(category) + " " + text);
                              changed.notify_all();
                            },
                            [this](const std::string& name, bool& completed) {
                              // A unique_lock is needed because the hold below waits on it. The
                              // wait gives the mutex up, so the clock, the log and the test can
                              // still take it during a held run.
                              std::unique_lock guard(lock);
                              // An event without an entry gets an empty string here, which counts
                              // as completed like "done".
                              const std::string what = behaviour[name];
                              if (what == "raise")
                                throw std::runtime_error("disk full");
                              if (what == "hold") {
                                ++holding;
                                changed.notify_all();
                                changed.wait(guard, [this] { return release; });
                              }
                              // A run released from its hold completes as well.
                              completed = what != "not done";
                            }};
};

TEST(EventScheduler, ARunRecordsItsStartWhenCompletedAndLogsEveryOutcome) {
  TSchedulerFixture fixture;
  fixture.AddEvent("Backup", 0);
  fixture.AddEvent("Export", 0);
  fixture.AddEvent("Purge", 0);
  fixture.behaviour = {{"Backup", "done"}, {"Export", "not done"}, {"Purge", "raise"}};
  // The result is the number of runs started, not of runs completed. The runs go on by themselves,
  // so WaitForRuns has to come before their results are read.
  EXPECT_EQ(fixture.scheduler.CheckScheduledEvents(), 3);
  fixture.scheduler.WaitForRuns();
  // The recorded time is the fixed clock's. Export and Purge keep 0, which is what leaves them due
  // at the next check.
  EXPECT_EQ(fixture.LastRun("Backup"), At(2026, 3, 2, 9));
  EXPECT_EQ(fixture.LastRun("Export"), 0);
  EXPECT_EQ(fixture.LastRun("Purge"), 0);
  std::vector<std::string> log = fixture.Log();
  // The runs log from different threads, so the order of their lines is not fixed. Sorting makes
  // the comparison below independent of it.
  std::sort(log.begin(), log.end());
  EXPECT_EQ(
      log, (std::vector<std::string>{"0 Scheduled event Backup completed", "0 Scheduled event Backup started",
                                     "0 Scheduled event Export started", "0 Scheduled event Purge started",
                                     "1 Scheduled event Export did not complete",
                                     "2 Scheduled event Purge error [disk full]"}));
  // A run once that completed is never due again; the others are tried again at the next check.
  fixture.SetNow(At(2026, 3, 2, 9, 1));
  EXPECT_EQ(fixture.scheduler.CheckScheduledEvents(), 2);
  fixture.scheduler.WaitForRuns();
  TConfigEventState state;
  ASSERT_TRUE(fixture.configuration.GetEvent("Export", state));
  // The mark must be cleared after a run that did not complete too, or the event would count as in
  // progress and never be due again.
  EXPECT_FALSE(state.InProgress);
}

TEST(EventScheduler, ARunStillGoingIsNotStartedAgainAndStopJoinsEveryThread) {
  // Taken before the fixture exists, so that any thread the scheduler adds shows up in the later
  // counts.
  const int32_t threadsBefore = ProcessThreads();
  {
    TSchedulerFixture fixture;
    fixture.AddEvent("Long", 5);
    fixture.behaviour = {{"Long", "hold"}};
    fixture.scheduler.Start(5); // the timer checks every 5 ms
    {
      std::unique_lock guard(fixture.lock);
      // The predicate also covers a run that was already holding before the wait began, and the
      // time limit turns a scheduler that never starts one into a failure instead of a hang.
      ASSERT_TRUE(fixture.changed.wait_for(guard, std::chrono::milliseconds(test::HangGuardMs()),
                                           [&] { return fixture.holding == 1; }));
    }
    fixture.SetNow(At(2026, 3, 2, 10)); // due again by its interval, but still running
    // Long enough for about ten checks of the 5 ms timer, each of which could wrongly start a
    // second run.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(fixture.holding, 1);
    EXPECT_EQ(fixture.scheduler.RunThreadCount(), 1);
    // The release has to come from another thread, since Stop blocks this one until the held run
    // ends. The delay gives Stop time to be waiting already.
    std::thread releaser([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      std::lock_guard guard(fixture.lock);
      fixture.release = true;
      fixture.changed.notify_all();
    });
    fixture.scheduler.Stop(); // returns only after the run has ended
    EXPECT_EQ(fixture.scheduler.RunThreadCount(), 0);
    EXPECT_EQ(fixture.Log().back(), "0 Scheduled event Long completed");
    // Joined before the threads are counted, or the releaser itself could be in the count.
    releaser.join();
    EXPECT_FALSE(fixture.scheduler.RunScheduledEvent("Long")); // nothing starts after the stop
    // Compared while the scheduler still exists, which shows that Stop ended the threads and not
    // the destructor.
    EXPECT_EQ(ProcessThreads(), threadsBefore);
  }
  EXPECT_EQ(ProcessThreads(), threadsBefore);
}

TEST(EventScheduler, TheServerRunsTheHandlerRegisteredUnderAnEventsNameOnItsOwnClock) {
  TConfiguration::SetFastPasswordHashes(true);
  DataEngine().IsServer = true;
  std::mutex lock;
  std::vector<std::string> ran;
  TScheduledEventHandlers handlers;
  // Registered in lower case while the event is added as "Nightly": the lookup ignores case, and
  // the handler is given the name as the configuration holds it.
  handlers.Register("nightly", [&](const std::string& name) {
    std::lock_guard guard(lock);
    ran.push_back(name);
    return true;
  });
  handlers.Install();
  {
    TDataServer server(TServerSettings{});
    server.SetClock([] { return At(2026, 3, 2, 9); });
    TConfigEventValues values;
    values.RunType = 0;
    values.StartDate = EncodeDate(2026, 1, 1);
    values.EndDate = EncodeDate(2026, 12, 31);
    values.EndTime = EncodeTime(23, 0, 0, 0);
    ASSERT_TRUE(server.Configuration().AddEvent("Nightly", values));
    ASSERT_TRUE(server.Configuration().AddEvent("rm -rf x", values)); // a name, never a command
    // Both events are due and are started. The lack of a handler shows in the outcome of the
    // second run, not in this count.
    EXPECT_EQ(server.Scheduler().CheckScheduledEvents(), 2);
    server.Scheduler().WaitForRuns();
    TConfigEventState state;
    ASSERT_TRUE(server.Configuration().GetEvent("Nightly", state));
    EXPECT_EQ(state.LastRun, At(2026, 3, 2, 9));
    ASSERT_TRUE(server.Configuration().GetEvent("rm -rf x", state));
    EXPECT_EQ(state.LastRun, 0); // no handler: it did not complete
  }
  // The hook belongs to the engine of the whole process, while the handlers and the lock and list
  // they capture are locals of this test, so it is cleared before they go.
  DataEngine().ServerHooks().SetServerScheduledEventCallback(nullptr);
  EXPECT_EQ(ran, std::vector<std::string>{"Nightly"});
}

} // namespace event_scheduler_test
} // namespace qorvan::test
