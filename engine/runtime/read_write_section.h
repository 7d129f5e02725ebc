#pragma once

// A reader-writer section on one lock word: many readers or one writer. Waiters spin with sleeps of
// the given milliseconds until they get in, so it suits short holds only. Not re-entrant; any thread.

#include <cstdint>

#include "engine/runtime/lock_word.h"

namespace qorvan {

class TReadWriteSection {
public:
  TReadWriteSection() = default;
  TReadWriteSection(const TReadWriteSection&) = delete;
  TReadWriteSection& operator=(const TReadWriteSection&) = delete;

  // Wait (sleeping waitTime ms between tries) until no writer holds the section, then enter as a reader.
  bool BeginRead(uint32_t waitTime) { return TryReadLockWord(FValue, kInfiniteLockTries, waitTime); }
  bool EndRead() { return ReleaseReadLockWord(FValue); }
  // Wait until nobody holds the section, then enter as its writer.
  bool BeginWrite(uint32_t waitTime) { return TryWriteLockWord(FValue, kInfiniteLockTries, waitTime); }
  bool EndWrite() { return ReleaseWriteLockWord(FValue); }

private:
  TLockWord FValue{0};
};

} // namespace qorvan
