// A remote statement's result cursor: opened and refreshed from the statement's replies, with no
// request of its own.

#include "engine/tables/remote_cursor.h"

#include "engine/core/data_directory.h"
#include "engine/tables/data_cursor.h"

namespace qorvan {

namespace remote_cursor_result {
constexpr int kCursorInfoValues = 10;
// The table description starts with the one-byte read-only flag; the cursor information with the
// four-byte record number.
constexpr size_t kFlagSize = 1;
} // namespace remote_cursor_result

void TRemoteCursor::OpenResultSet(TFrameReader& reply) {
  using namespace remote_cursor_result;
  TDataCursor& cursor = FCursor;
  cursor.FRemoteID = reply.Int32();
  cursor.SetTableName(reply.String());
  cursor.SetExclusive(reply.Bool());
  cursor.SetTemporary(reply.Bool());
  cursor.SetResultSet(reply.Bool());
  cursor.SetSourceTable(reply.Bool());
  TFrameReader ahead = reply;
  const bool described = ahead.Next().size() == kFlagSize;
  if (described)
    ReadTableInfo(reply);
  else
    FTable = SharedTable(cursor);
  if (!FTable)
    RaiseShortReply();
  if (described)
    ShareTable(cursor, FTable);
  cursor.FIsOpen = true;
  try {
    ApplyTable();
    ahead = reply;
    for (int value = 0; value < kCursorInfoValues; ++value)
      ahead.Next();
    cursor.FIndexPos = ahead.Byte();
    cursor.LoadIndexDescription();
    ReadCursorInfo(reply);
    reply.Byte();
  } catch (...) {
    cursor.FIsOpen = false;
    FTable.reset();
    throw;
  }
}

void TRemoteCursor::RefreshResultSet(TFrameReader& reply) {
  // The server emptied and filled the result again: what the client held of it is gone.
  FreeAllBlobs(true, true);
  FRangeInEffect = false;
  FCursor.FRemoteRangeInEffect = false;
  FLocalValid = false;
  FLastCode = 0;
  ReadCursorInfo(reply);
}

void TRemoteCursor::ForgetServerCursor() {
  FCursor.FRemoteID = 0;
}

} // namespace qorvan
