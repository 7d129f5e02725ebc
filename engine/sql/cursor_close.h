#pragma once

// Closes a statement's target cursor when a step ends, also on errors.

#include "engine/tables/data_cursor.h"

namespace qorvan {

class TCursorClose {
public:
  explicit TCursorClose(TDataCursor& cursor) : FCursor(cursor) {}
  ~TCursorClose() {
    if (FCursor.IsOpen())
      FCursor.CloseCursor(false);
  }
  TCursorClose(const TCursorClose&) = delete;
  TCursorClose& operator=(const TCursorClose&) = delete;

private:
  TDataCursor& FCursor;
};

} // namespace qorvan
