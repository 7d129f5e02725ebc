#pragma once

// A table name as a caller writes it ("STOCK", "stock.dat", "/data/shop/STOCK", SQL "shop\STOCK"), cut
// where it enters the engine into the folder or database it names and the table's own name. No layer
// cuts a name by itself: an entry that takes a name as text (a statement, a component, a cursor, a
// directory) goes through MakeTableName, and what a cursor hands down is already its result. Stateless
// and thread-safe.

#include <string>
#include <string_view>
#include <utility>

namespace qorvan {

struct TTableName {
  // What the caller wrote before the table's own name, up to and including the last /, \ or drive
  // colon, with every \ made the native /; empty when the text names no folder.
  std::string Folder;
  // The table's own name (see MakeTableName and SplitTableName).
  std::string Name;

  bool HasFolder() const { return !Folder.empty(); }
  // The folder as a path to open: blanks and the delimiters at its end removed ("/" gives "").
  std::string FolderPath() const;
  // The folder as a database name: blanks and the delimiters at both ends removed.
  std::string DatabaseName() const;
};

// The cut alone: Folder as above, Name the rest as written (the component layer keeps it so).
TTableName SplitTableName(std::string_view text);

// The engine's value of a caller's name: Folder as above; Name the text after the last / or \ (a colon
// there stays in it, and no plain name holds one), its data extension (".dat", given by the caller)
// removed ignoring case. Name keeps its length, so that a check sees a name too long; a cursor cuts it.
TTableName MakeTableName(std::string_view text, std::string_view dataExtension);

// A name already cut (a cursor's own name, a directory's key): no folder, Name as given.
inline TTableName CutTableName(std::string name) {
  return {{}, std::move(name)};
}

} // namespace qorvan
