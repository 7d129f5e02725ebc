/*
 * Checks a reader-writer lock held in one atomic integer: 0 is free, a positive value counts the
 * readers inside and -1 means a writer. A table first pins down the single-threaded transitions,
 * then threads race, wait and exclude one another on a shared word. The try calls take a number of
 * tries and a wait, and each successful one must be paired with the matching release to bring the
 * word back to 0.
 */
#include "engine/runtime/lock_word.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace qorvan {
namespace lock_word_test {

// A wait long enough that a call which sleeps when it should not would visibly hang the test.
constexpr uint32_t kLongWaitMs = 60000;

TEST(LockWord, SingleThreadRules) {
  // Each row sets the word to start, runs op once, then compares its result and the value left. In
  // the rows that fail, end equals start: a refused call must not disturb the word.
  struct Case {
    const char* what;
    int32_t start;
    bool (*op)(TLockWord&);
    bool result;
    int32_t end;
  };
  const Case kCases[] = {
      {"read on free", 0, [](TLockWord& w) { return TryReadLockWord(w, 1, kLongWaitMs); }, true, 1},
      {"read on readers", 3, [](TLockWord& w) { return TryReadLockWord(w, 1, kLongWaitMs); }, true, 4},
      {"read on writer", -1, [](TLockWord& w) { return TryReadLockWord(w, 1, kLongWaitMs); }, false, -1},
      {"write on free", 0, [](TLockWord& w) { return TryWriteLockWord(w, 1, kLongWaitMs); }, true, -1},
      {"write on reader", 1, [](TLockWord& w) { return TryWriteLockWord(w, 1, kLongWaitMs); }, false, 1},
      {"write on writer", -1, [](TLockWord& w) { return TryWriteLockWord(w, 1, kLongWaitMs); }, false, -1},
      {"zero tries", 0, [](TLockWord& w) { return TryWriteLockWord(w, 0, 0); }, false, 0},
      {"release reader", 2, ReleaseReadLockWord, true, 1},
      {"release reader of free", 0, ReleaseReadLockWord, false, 0},
      {"release reader of writer", -1, ReleaseReadLockWord, false, -1},
      {"release writer", -1, ReleaseWriteLockWord, true, 0},
      {"release writer of reader", 1, ReleaseWriteLockWord, false, 1},
      {"release writer of free", 0, ReleaseWriteLockWord, false, 0},
  };
  // The limit of 30 seconds is half of kLongWaitMs, so even one sleep among the rows would break
  // it.
  const auto started = std::chrono::steady_clock::now();
  for (const Case& c : kCases) {
    TLockWord word{c.start};
    EXPECT_EQ(c.op(word), c.result) << c.what;
    EXPECT_EQ(word.load(), c.end) << c.what;
  }
  // A single try never sleeps, even with a long wait.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
}

TEST(LockWord, CompareExchangeReturnsTheValueFound) {
  TLockWord word{5};
  // The new value comes before the expected one. Here 4 is expected but 5 is found, so nothing is
  // stored; the caller knows the swap happened when the returned value equals the one it expected.
  EXPECT_EQ(CompareExchangeInt(word, 7, 4), 5);
  EXPECT_EQ(word.load(), 5);
  EXPECT_EQ(CompareExchangeInt(word, 7, 5), 5);
  EXPECT_EQ(word.load(), 7);
}

TEST(LockWord, TwoReadersAtOnceBothGetIn) {
  TLockWord word{0};
  std::atomic<int> ready{0};
  // Each thread writes its own element and the main thread reads them after the joins, so plain
  // bools suffice.
  bool results[2] = {false, false};
  std::vector<std::thread> threads;
  for (int i = 0; i < 2; ++i) {
    threads.emplace_back([&, i] {
      ready.fetch_add(1);
      // Spins until both threads have arrived, which makes their attempts likely to collide.
      while (ready.load() < 2) {
      }
      // Two tries: a race lost to the other reader counts as one.
      results[i] = TryReadLockWord(word, 2, 0);
    });
  }
  for (auto& t : threads)
    t.join();
  EXPECT_TRUE(results[0]);
  EXPECT_TRUE(results[1]);
  EXPECT_EQ(word.load(), 2);
}

// A writer that waits gets the word once the reader leaves, and a reader waits out a writer.
TEST(LockWord, WaitersGetTheWordWhenItIsReleased) {
  TLockWord word{0};
  ASSERT_TRUE(TryReadLockWord(word, 1, 0));
  std::atomic<bool> writerIn{false};
  std::thread writer([&] { writerIn = TryWriteLockWord(word, kInfiniteLockTries, 1); });
  // Gives the writer time to start and fail a few tries. The check after it holds however the
  // threads are scheduled, since the reader is still inside.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(writerIn.load());
  EXPECT_TRUE(ReleaseReadLockWord(word));
  writer.join();
  EXPECT_TRUE(writerIn.load());
  // The writer's hold outlives its thread and is what the reader below has to wait for.
  EXPECT_EQ(word.load(), -1);

  std::atomic<bool> readerIn{false};
  std::thread reader([&] { readerIn = TryReadLockWord(word, kInfiniteLockTries, 1); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(readerIn.load());
  EXPECT_TRUE(ReleaseWriteLockWord(word));
  reader.join();
  EXPECT_TRUE(readerIn.load());
  EXPECT_EQ(word.load(), 1);
}

// Writers exclude everyone; readers may share. Each thread checks nobody conflicting is inside.
TEST(LockWord, WritersExcludeReadersAndEachOther) {
  TLockWord word{0};
  std::atomic<int> readersInside{0}, writersInside{0};
  std::atomic<bool> conflict{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        // Threads 0 and 2 write, 1 and 3 read. A reader looks for writers alone, as other readers
        // may be inside with it.
        if (t % 2 == 0) {
          ASSERT_TRUE(TryWriteLockWord(word, kInfiniteLockTries, 0));
          if (writersInside.fetch_add(1) != 0 || readersInside.load() != 0)
            conflict = true;
          // The count must drop before the release; otherwise the next holder could see the old
          // count and report a false conflict.
          writersInside.fetch_sub(1);
          ASSERT_TRUE(ReleaseWriteLockWord(word));
        } else {
          ASSERT_TRUE(TryReadLockWord(word, kInfiniteLockTries, 0));
          readersInside.fetch_add(1);
          if (writersInside.load() != 0)
            conflict = true;
          readersInside.fetch_sub(1);
          ASSERT_TRUE(ReleaseReadLockWord(word));
        }
      }
    });
  }
  for (auto& t : threads)
    t.join();
  EXPECT_FALSE(conflict.load());
  // A lost update in any acquire or release would leave a value other than 0.
  EXPECT_EQ(word.load(), 0);
}

} // namespace lock_word_test
} // namespace qorvan
