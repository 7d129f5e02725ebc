#pragma once

// Where the byte-range locks that coordinate sessions and processes lie, and the two ways of taking
// one: a whole range with bounded retries, or one byte at a random slot of an area (readers). Nothing
// is ever written in these ranges; they lie far beyond the files' contents and act as named mutexes.
//
// Lock file (k is a table's slot number, 1 to kMaxLockFileTables; [a, b) is a up to b - 1):
//   content lock area        [FileLockByte - 65535, FileLockByte)
//   transaction byte of k    TransLockByte - k
//   database transaction     [TransLockByte - 4096, TransLockByte)   every transaction byte
//   read/write area of k     [ReadLockByte - k * 65535, ReadLockByte - (k - 1) * 65535)
//   transaction write lock   [WriteLockByte - 4096 * 65535, WriteLockByte)   every read/write area
//   journal lock             the byte just below the transaction write lock
// Data file of a table:
//   record n (from 1)        RecordLockByte - n
//   table lock               [RecordLockByte - RecordLockRange, RecordLockByte)   every record byte
//   semaphore n (1 to 1024)  SemaphoreLockByte - n
//
// A slot is 1 to 65534; the byte locked is area start + slot - 1, so the last byte of an area is never
// a reader's. The routines never raise; any thread may call them.

#include "engine/storage/engine_file.h"
#include "engine/storage/lock_layout.h"

#include <cstdint>
#include <functional>

namespace qorvan {

inline constexpr int32_t kMaxLockFileTables = 4096;
inline constexpr uint16_t kMaxLockSlot = 65534;

inline int64_t ContentLockStart(const TLockLayout& l) {
  return l.FileLockByte - l.FileLockRange;
}
inline int64_t TableTransLockByte(const TLockLayout& l, int32_t tableID) {
  return l.TransLockByte - tableID;
}
inline int64_t DatabaseTransLockStart(const TLockLayout& l) {
  return l.TransLockByte - l.TransLockRange;
}
inline int64_t TableAreaStart(const TLockLayout& l, int32_t tableID) {
  return l.ReadLockByte - static_cast<int64_t>(tableID) * l.ReadLockRange;
}
inline int64_t TransWriteLockStart(const TLockLayout& l) {
  return l.WriteLockByte - l.TransWriteLockRange;
}
// Held by whoever writes or rolls back the folder's rollback journal.
inline int64_t JournalLockByte(const TLockLayout& l) {
  return TransWriteLockStart(l) - 1;
}
inline int64_t RecordLockOffset(const TLockLayout& l, int32_t recordNumber) {
  return l.RecordLockByte - recordNumber;
}
inline int64_t TableLockStart(const TLockLayout& l) {
  return l.RecordLockByte - l.RecordLockRange;
}
inline int64_t SemaphoreLockOffset(const TLockLayout& l, int32_t semaphore) {
  return l.SemaphoreLockByte - semaphore;
}

// A uniformly drawn slot, 1 to kMaxLockSlot (a draw of 0 counts as 1).
uint16_t DrawLockSlot();

// Locks [start, start + length) in `file`: tries, and after each failure counts it, gives up when the
// count exceeds `retries` and otherwise sleeps `waitMs` and tries again (at most retries + 1 tries).
bool LockRangeWithRetries(TEngineFile& file, int32_t retries, int32_t waitMs, int64_t length, int64_t start);

// Locks one byte of the area that starts at areaStart at a random slot, drawing a new slot after each
// failed try; the same retry rule. On success `slot` holds the slot taken. `beforeWait`, when given,
// runs once, before the first wait.
bool LockSlotWithRetries(TEngineFile& file, uint16_t& slot, int32_t retries, int32_t waitMs,
                         int64_t areaStart, const std::function<void()>& beforeWait = {});

// The byte of `slot` in the area that starts at areaStart.
inline int64_t SlotOffset(int64_t areaStart, uint16_t slot) {
  return areaStart + slot - 1;
}

} // namespace qorvan
