#pragma once

// The brackets of a cursor's operations.
//
// The bracket of every public positioning and reading operation of a local cursor: the table read
// lock (strict change detection) or change detection first, the read lock given back at the end,
// also when the operation raises. Brackets nest; only the outermost one locks and unlocks. Pages read
// inside the bracket report cache misses to this cursor. The outermost bracket also reads a current
// record that a range change left unread, unless the operation is itself a range change.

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
