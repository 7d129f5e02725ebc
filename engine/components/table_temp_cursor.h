#pragma once

// The cursor a table operation works on: the table's own while it is open, else one made for the
// operation and released with the guard (the table's implementation files only).

#include "engine/components/table.h"
#include "engine/tables/data_cursor.h"

namespace qorvan {

// The table's own cursor while open, else a cursor of its own on the database, which the table holds
// for the guard's lifetime under the given database-use flag.
class TQORVANTable::TTempCursor {
public:
  TTempCursor(TQORVANTable& table, int flag, bool exclusive, bool open) : FUse(table, flag) {
    if (table.FCursor) {
      FCursor = table.FCursor;
      return;
    }
    FOwned = table.MakeCursor(exclusive, open);
    FCursor = FOwned.get();
  }
  TDataCursor& operator*() const { return *FCursor; }
  TDataCursor* operator->() const { return FCursor; }

private:
  TDBFlagUse FUse; // declared first: released after the cursor
  std::unique_ptr<TDataCursor> FOwned;
  TDataCursor* FCursor = nullptr;
};

} // namespace qorvan
