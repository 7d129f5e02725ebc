#pragma once

// The sixteen tables of the data folder: their names in the program's order, and their creation in a
// new folder with the columns and indexes the program reads and writes (locale 1046, Portuguese of
// Brazil). A new folder gets exactly one settings row with its defaults and no user.

#include <QStringList>
#include <string>
#include <utility>
#include <vector>

namespace quendor {

class TDM;

// "T01_USUA", "T02_ACES", "T03_CONF", ... "T22_EMP2", in the order every listing of the tables uses.
const QStringList& DataTableNames();

// The definition of `column` of `table` as a new folder creates it, e.g. "T04_Peso FLOAT DEFAULT 0", so
// that the upgrade adds a column to an older folder's table exactly as a new folder has it. Names are
// compared without regard to case; an unknown one is a programming error (std::logic_error).
std::string ColumnDefinition(const std::string& table, const std::string& column);

// The indexes a new folder gives `table`, as the reorganisation rebuilds them: the column of its primary
// index (empty for T03_CONF, which has no key) and each secondary index as name and column. Names are
// compared without regard to case; an unknown one is a programming error (std::logic_error).
struct TTableIndexes {
  std::string PrimaryColumn;
  std::vector<std::pair<std::string, std::string>> Secondary;
};
TTableIndexes TableIndexes(const std::string& table);

// Creates each table whose data file the data folder lacks (the database must be connected); when
// T03_CONF is created, its one row of defaults is inserted. Tables that exist are left as they are.
// Engine failures reach the caller; a table created before the failure stays.
void CreateMissingTables(TDM& dm);

} // namespace quendor
