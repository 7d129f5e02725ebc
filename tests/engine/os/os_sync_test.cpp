/*
 * Checks the critical section and the auto-reset event with real threads. The section has to count
 * its holder's enters and keep other threads out until the last leave. The event has to hold one
 * signal until one wait uses it up.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/os/critical_section.h"
#include "engine/os/os_errors.h"
#include "engine/os/os_event.h"

namespace qorvan {
namespace os_sync_test {

// TryEnter runs on other threads because the holder itself would be let in again. Each thread is
// joined before the next leave, so its result belongs to a known number of enters.
TEST(CriticalSection, ReentrantForItsHolderAndExclusiveForOthers) {
  auto section = AllocateSection();
  EnterSection(*section);
  EnterSection(*section); // the holder enters again
  std::atomic<bool> other_entered{false};
  std::thread other([&] {
    other_entered = section->TryEnter();
    if (other_entered)
      section->Leave();
  });
  other.join();
  EXPECT_FALSE(other_entered);
  LeaveSection(*section);
  std::thread still_held([&] { other_entered = section->TryEnter(); });
  still_held.join();
  EXPECT_FALSE(other_entered) << "one leave of two enters keeps it held";
  LeaveSection(*section);
  FreeSection(section);
  EXPECT_EQ(section, nullptr);
}

TEST(CriticalSection, SerialisesIncrementsFromManyThreads) {
  TCriticalSection section;
  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        SectionLock lock(section);
        // The counter is not atomic, so a lost update would leave it below 4 * 20000 = 80000.
        counter = counter + 1;
      }
    });
  for (auto& thread : threads)
    thread.join();
  EXPECT_EQ(counter, 80000);
}

TEST(AutoResetEvent, OneSignalReleasesOneWait) {
  auto event = CreateAutoResetEvent();
  EXPECT_EQ(WaitForEvent(event.get(), 0), kWaitTimedOut) << "created unsignalled";
  EXPECT_TRUE(SignalEvent(event.get()));
  EXPECT_TRUE(SignalEvent(event.get())); // signals do not add up
  EXPECT_EQ(WaitForEvent(event.get(), 0), kWaitSignalled);
  EXPECT_EQ(WaitForEvent(event.get(), 10), kWaitTimedOut) << "reset by the wait it released";
  CloseEventHandle(event);
  EXPECT_EQ(event, nullptr);
  // Closing has set the pointer to null, so this wait gets a null event and must fail at once.
  EXPECT_EQ(WaitForEvent(event.get(), 0), kWaitFailed);
  EXPECT_EQ(LastOSError(), os_error::kInvalidHandle);
}

TEST(AutoResetEvent, WakesAThreadWaitingWithoutLimit) {
  auto event = CreateAutoResetEvent();
  std::atomic<int> result{-1};
  std::thread waiter([&] { result = WaitForEvent(event.get(), kInfiniteWait); });
  // The signal may come before the wait begins; it stays set until then, so no sleep is needed.
  SignalEvent(event.get());
  waiter.join();
  EXPECT_EQ(result, kWaitSignalled);
  EXPECT_EQ(WaitForEvent(event.get(), 0), kWaitTimedOut);
}

} // namespace os_sync_test
} // namespace qorvan
