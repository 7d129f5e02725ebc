#pragma once

// Lock words: a 32-bit integer shared between threads as a lock-free reader-writer lock. 0 is free,
// n > 0 is held by n readers, -1 by one writer. Readers and a writer change it only by atomic
// compare-exchange; the writer releases it with a plain store since nobody else changes a word that
// holds -1. A waiting caller sleeps only while the word is held in the conflicting mode. Lock words
// are not re-entrant and do not know their holders: a caller releases only what it took.

#include <atomic>
#include <cstdint>

namespace qorvan {

using TLockWord = std::atomic<int32_t>;

// The largest count of tries: for callers that wait until they get the lock.
constexpr uint32_t kInfiniteLockTries = 4294967295u;

// Stores `newValue` when the word holds `expected`; returns the value found either way.
int32_t CompareExchangeInt(TLockWord& word, int32_t newValue, int32_t expected);

// Up to `tries` attempts to add a reader. A race lost to another reader retries at once (it still
// counts); while a writer holds the word the caller sleeps `waitMs` between attempts, and never
// when `tries` is 1. True when the reader was added.
bool TryReadLockWord(TLockWord& word, uint32_t tries, uint32_t waitMs);

// Removes one reader. False (and nothing changed) when the word holds no reader.
bool ReleaseReadLockWord(TLockWord& word);

// Up to `tries` attempts to take a free word for a writer, sleeping `waitMs` between attempts while it
// is held (never when `tries` is 1). True when taken.
bool TryWriteLockWord(TLockWord& word, uint32_t tries, uint32_t waitMs);

// Frees a word held by a writer. False (and nothing changed) when it is not held by a writer.
bool ReleaseWriteLockWord(TLockWord& word);

} // namespace qorvan
