#pragma once

// The bracket of every public positioning and reading operation of a local cursor: the table read
// lock (strict change detection) or change detection first, the read lock given back at the end,
// also when the operation raises. Brackets nest; only the outermost one locks and unlocks. Pages read
// inside the bracket report cache misses to this cursor.

#include "engine/tables/data_cursor.h"

namespace qorvan {

class TCursorReadBracket {
public:
  explicit TCursorReadBracket(TDataCursor& cursor);
  ~TCursorReadBracket();
  TCursorReadBracket(const TCursorReadBracket&) = delete;
  TCursorReadBracket& operator=(const TCursorReadBracket&) = delete;

private:
  TDataCursor& FCursor;
};

} // namespace qorvan
