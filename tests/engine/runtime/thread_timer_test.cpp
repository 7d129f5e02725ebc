/*
 * Checks when a timer has a thread, where its handler runs and what stopping it waits for. A
 * thread exists only while the timer is enabled and has both a nonzero interval and a handler,
 * whichever is set last. Handlers report through a shared tick counter, so the tests wait for real
 * calls instead of guessing at times. The short sleeps only leave room for a tick that should not
 * come.
 */
#include "engine/runtime/thread_timer.h"

#include "tests/support/test_scale.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace qorvan {
namespace thread_timer_test {

using namespace std::chrono_literals;

// Counts handler calls and lets the test wait for a number of them.
struct Ticks {
  // Guards count and thread, which the timer's thread writes while the test waits.
  std::mutex mutex;
  std::condition_variable changed;
  int count = 0;
  std::thread::id thread;

  void Tick() {
    std::lock_guard<std::mutex> lock(mutex);
    ++count;
    thread = std::this_thread::get_id();
    changed.notify_all();
  }
  bool WaitFor(int wanted) {
    std::unique_lock<std::mutex> lock(mutex);
    // The count is tested before sleeping too, so ticks that came before this call are not missed;
    // false means the time limit passed.
    return changed.wait_for(lock, std::chrono::milliseconds(qorvan::test::HangGuardMs()),
                            [&] { return count >= wanted; });
  }
  int Count() {
    std::lock_guard<std::mutex> lock(mutex);
    return count;
  }
};

TEST(ThreadTimer, FiresRepeatedlyOnItsOwnThreadAndStopsWhenDisabled) {
  // The handler holds its own share of the counter, so the counter lives as long as any copy of
  // the handler.
  auto ticks = std::make_shared<Ticks>();
  TThreadTimer timer;
  EXPECT_EQ(timer.GetInterval(), 1000u);
  EXPECT_FALSE(timer.GetEnabled());
  timer.SetInterval(2);
  timer.SetOnTimer([ticks](TThreadTimer*) { ticks->Tick(); });
  EXPECT_FALSE(timer.Running()); // not enabled yet
  timer.SetEnabled(true);
  EXPECT_TRUE(timer.Running());
  ASSERT_TRUE(ticks->WaitFor(3));
  EXPECT_NE(ticks->thread, std::this_thread::get_id());

  timer.SetEnabled(false);
  EXPECT_FALSE(timer.Running());
  // Sampled after the timer was disabled, so ticks from before that are already in the number and
  // any later one shows as a difference.
  const int stopped = ticks->Count();
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(ticks->Count(), stopped);
}

TEST(ThreadTimer, NoThreadWithoutIntervalOrHandler) {
  auto ticks = std::make_shared<Ticks>();
  TThreadTimer timer;
  timer.SetEnabled(true);
  EXPECT_FALSE(timer.Running()); // no handler
  // Now the handler is there but the interval is 0, which on its own keeps the thread from
  // starting.
  timer.SetInterval(0);
  timer.SetOnTimer([ticks](TThreadTimer*) { ticks->Tick(); });
  EXPECT_FALSE(timer.Running());
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(ticks->Count(), 0);
  // The timer is already enabled and has its handler, so changing the interval is what starts the
  // thread.
  timer.SetInterval(1);
  EXPECT_TRUE(timer.Running());
  EXPECT_TRUE(ticks->WaitFor(1));
}

// Nothing runs once the timer is gone: its destructor waits for a running handler to finish.
TEST(ThreadTimer, DestructionWaitsForTheHandler) {
  std::atomic<bool> inHandler{false}, handlerDone{false};
  {
    // The inner block ends the timer's life before the check below it, which is what puts the
    // destructor under test.
    TThreadTimer timer;
    timer.SetInterval(1);
    timer.SetOnTimer([&](TThreadTimer*) {
      inHandler = true;
      std::this_thread::sleep_for(30ms);
      handlerDone = true;
    });
    timer.SetEnabled(true);
    // Without this wait the timer could be destroyed before its first tick, and handlerDone would
    // stay false.
    while (!inHandler)
      std::this_thread::yield();
  }
  EXPECT_TRUE(handlerDone.load());
}

TEST(ThreadTimer, HandlerMayDisableItsOwnTimer) {
  auto ticks = std::make_shared<Ticks>();
  TThreadTimer timer;
  timer.SetInterval(1);
  // The tick comes after the handler has disabled its timer, so the test never races the handler's
  // own change of the timer with the destructor's.
  timer.SetOnTimer([ticks](TThreadTimer* sender) {
    // This runs on the timer's own thread, so disabling must not wait for the handler to end, or
    // it would wait for itself.
    sender->SetEnabled(false);
    ticks->Tick();
  });
  timer.SetEnabled(true);
  ASSERT_TRUE(ticks->WaitFor(1));
  std::this_thread::sleep_for(20ms);
  // With an interval of 1 ms, the 20 ms sleep would have brought more ticks had the timer gone on.
  EXPECT_EQ(ticks->Count(), 1);
  EXPECT_FALSE(timer.Running());
}

TEST(ThreadTimer, DestructorWaitsForAHandlerThatStoppedItsOwnTimer) {
  auto ticks = std::make_shared<Ticks>();
  auto handlerDone = std::make_shared<std::atomic<bool>>(false);
  {
    TThreadTimer timer;
    timer.SetInterval(1);
    timer.SetOnTimer([ticks, handlerDone](TThreadTimer* sender) {
      sender->SetEnabled(false);
      // Ticking before the sleep lets the test leave the block while the handler still has about
      // 50 ms to run. The destructor then has to wait for it although the timer is already
      // disabled.
      ticks->Tick();
      std::this_thread::sleep_for(50ms);
      handlerDone->store(true);
    });
    timer.SetEnabled(true);
    ASSERT_TRUE(ticks->WaitFor(1));
  }
  EXPECT_TRUE(handlerDone->load());
}

TEST(TimerThread, StopBeforeStartAndTwiceIsHarmless) {
  TThreadTimer timer;
  TTimerThread thread(&timer, 5);
  EXPECT_EQ(thread.Interval(), 5u);
  EXPECT_EQ(thread.Timer(), &timer);
  // The thread was never started, so Stop must return with nothing to wait for, and the destructor
  // follows two such calls.
  thread.Stop();
  thread.Stop();
}

} // namespace thread_timer_test
} // namespace qorvan
