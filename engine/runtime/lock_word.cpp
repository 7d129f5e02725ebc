/*
 * Implements a reader-writer lock on one atomic integer. Takers and leaving readers change the
 * word by compare-exchange against the value they expect, so a change made in between makes the
 * attempt fail instead of being overwritten. Acquire and release ordering lets the next holder see
 * what the previous writer wrote.
 */
#include "engine/runtime/lock_word.h"

#include <chrono>
#include <thread>

namespace qorvan {
namespace {

constexpr int32_t kWriterHeld = -1;

void SleepMs(uint32_t waitMs) {
  if (waitMs == 0)
    std::this_thread::yield();
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
}

} // namespace

int32_t CompareExchangeInt(TLockWord& word, int32_t newValue, int32_t expected) {
  // On failure the exchange writes the value it found into `expected`, and on success leaves it as
  // is. The result therefore equals the caller's expected value exactly when the store took place.
  word.compare_exchange_strong(expected, newValue, std::memory_order_acq_rel, std::memory_order_acquire);
  return expected;
}

bool TryReadLockWord(TLockWord& word, uint32_t tries, uint32_t waitMs) {
  for (uint32_t attempt = 1; attempt <= tries; ++attempt) {
    const int32_t current = word.load(std::memory_order_acquire);
    if (current >= 0) {
      // A full count is not raised, as one more would overflow; the attempt is simply used up.
      if (current != INT32_MAX && CompareExchangeInt(word, current + 1, current) == current)
        return true;
    } else if (tries > 1 && attempt < tries) {
      SleepMs(waitMs);
    }
    if (attempt == tries)
      break; // keeps the counter from wrapping when tries is the largest count
  }
  return false;
}

bool ReleaseReadLockWord(TLockWord& word) {
  for (uint32_t attempt = 1; attempt <= kInfiniteLockTries; ++attempt) {
    const int32_t current = word.load(std::memory_order_acquire);
    if (current <= 0)
      return false;
    // Fails when another reader came or went since the load: of two readers leaving at 2, one
    // stores 1 and the other reloads and stores 0.
    if (CompareExchangeInt(word, current - 1, current) == current)
      return true;
    std::this_thread::yield();
    if (attempt == kInfiniteLockTries)
      break;
  }
  return false;
}

bool TryWriteLockWord(TLockWord& word, uint32_t tries, uint32_t waitMs) {
  for (uint32_t attempt = 1; attempt <= tries; ++attempt) {
    if (CompareExchangeInt(word, kWriterHeld, 0) == 0)
      return true;
    if (tries > 1 && attempt < tries)
      SleepMs(waitMs);
    if (attempt == tries)
      break;
  }
  return false;
}

bool ReleaseWriteLockWord(TLockWord& word) {
  if (word.load(std::memory_order_acquire) != kWriterHeld)
    return false;
  word.store(0, std::memory_order_release);
  return true;
}

} // namespace qorvan
