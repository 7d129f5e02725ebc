#pragma once

// The brackets of a cursor's operations.
//
// The bracket of every public positioning and reading operation of a local cursor: the table read
// lock (strict change detection) or change detection first, the read lock given back at the end,
// also when the operation raises. Brackets nest; only the outermost one locks and unlocks. Pages read
// inside the bracket report cache misses to this cursor. The outermost bracket also reads a current
// record that a range change left unread, unless the operation is itself a range change.

#include "engine/core/data_session.h"
#include "engine/tables/data_cursor.h"

namespace qorvan {

class TCursorReadBracket {
public:
  enum class TPendingRecord { Load, Keep };
  explicit TCursorReadBracket(TDataCursor& cursor, TPendingRecord pending = TPendingRecord::Load);
  ~TCursorReadBracket();
  TCursorReadBracket(const TCursorReadBracket&) = delete;
  TCursorReadBracket& operator=(const TCursorReadBracket&) = delete;

private:
  TDataCursor& FCursor;
};

// A run of read operations of a cursor (the steps and look-ups of a statement's walk over its
// tables): the table read lock that an operation takes at its first cache miss stays past the
// operation's end, so the next ones of the run read their blocks without taking it again and without
// a look at the file's header; no other session can commit to the table meanwhile, so what the cache
// holds stays what the files hold. The lock goes back after every `operations` operations that kept
// it and when the run ends, so writers get their turn; the next miss takes it again and looks for
// their changes then. A run inside another on the same cursor adds nothing. Only for operations that
// change nothing: a write bracket of the session on the table would meet its own read lock.
class TReadLockRun final : private TKeptReadLock {
public:
  TReadLockRun(TDataCursor& cursor, int32_t operations);
  ~TReadLockRun();
  TReadLockRun(const TReadLockRun&) = delete;
  TReadLockRun& operator=(const TReadLockRun&) = delete;
  // Gives the lock back now, unless an operation is under way (before the host gets control: its
  // callback may write to the table); the run goes on.
  void GiveBack();

private:
  // The session gives the lock back before it waits for another lock.
  void GiveBackKeptReadLock() override { GiveBack(); }

  TDataCursor& FCursor;
  bool FOwnsRun = false;
};

// The bracket of a record write (append, modify, delete): inside a transaction only change detection
// (the transaction's locks keep other writers out), otherwise the table write lock, given back at the
// end also when the write raises; a shared table then first drops what the failed write left changed
// in its cache (the headers and index definitions read again).
class TCursorWriteBracket {
public:
  explicit TCursorWriteBracket(TDataCursor& cursor);
  ~TCursorWriteBracket();
  TCursorWriteBracket(const TCursorWriteBracket&) = delete;
  TCursorWriteBracket& operator=(const TCursorWriteBracket&) = delete;

private:
  TDataCursor& FCursor;
  int FExceptions; // exceptions in flight when the bracket began
  bool FLocked = false;
};

} // namespace qorvan
