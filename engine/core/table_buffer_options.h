#pragma once

// What the buffer calls of a shared table (TDataTable) and its cursors are made with: which of the
// table's three file headers a call concerns, and how a flush or a drop of the caches goes. Named
// values, so a caller writes `{.ForceHeaders = {.Data = true}}` instead of a row of true and false;
// a default-made value asks for nothing extra.

namespace qorvan {

// One switch per file of a table: the data file, the index file and the BLOB file.
struct TTableHeaders {
  bool Data = false;
  bool Index = false;
  bool Blob = false;
  bool Any() const { return Data || Index || Blob; }
};

// How TDataTable::FlushBuffers writes the table's changes.
struct TTableFlushOptions {
  // Caches resize to the engine's buffer limits afterwards.
  bool AdjustBuffers = false;
  // Headers written even when nothing announced a change to them (in a transaction only their update
  // stamps move).
  TTableHeaders ForceHeaders{};
  // Written files go to the disk (fdatasync) even when the session does not force its flushes.
  bool ForceOSFlush = false;
};

// How FreeBuffers drops every unwritten buffer of a table.
struct TFreeBuffersOptions {
  // Caches resize to the engine's buffer limits.
  bool AdjustBuffers = false;
  // The files' headers are read again.
  bool ReadHeaders = false;
  // The index definitions are read again (with the index header).
  bool ReadIndexes = false;
};

} // namespace qorvan
