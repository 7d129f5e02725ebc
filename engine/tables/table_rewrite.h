#pragma once

// The two ends of a table rewrite (alter, optimise): the temporary location where the new table is
// built, and the swap that puts the finished table in the old one's place.
//
// The swap never loses the table. A new table built in another folder is first moved beside the old
// one (renamed, or, when the rename fails, as on another file system, copied and flushed); then the
// old files take the backup extensions, the new files take the table's names, and only then are the
// backups deleted when they are not to be kept. A failure before the new files are all in place puts
// every file back where it was, so the table opens with its old contents; a failure after that leaves
// the new table in place. Errors: the file errors of the renames, copies and deletes (9217, 9218,
// 11013, the OS errors), raised naming the table.

#include <string>

namespace qorvan {

class TDataDirectory;

// Opens the temporary location of a rewrite of a table in `tableDirectory`: "Temp" in the in-memory
// database for an in-memory table, the table's own folder when the engine keeps temporary tables
// there, else the session's private folder. Closes it again when it goes.
class TRewriteLocation {
public:
  explicit TRewriteLocation(TDataDirectory& tableDirectory);
  ~TRewriteLocation();
  TRewriteLocation(const TRewriteLocation&) = delete;
  TRewriteLocation& operator=(const TRewriteLocation&) = delete;

  TDataDirectory& Directory() const { return *FDirectory; }
  // A table name (no extension) that names no table there yet.
  std::string NewTableName() const;

private:
  TDataDirectory* FDirectory;
};

struct TSwapOptions {
  // Delete the old files once the new ones are in place instead of keeping them as backups.
  bool SuppressBackups = false;
  // The old files take the upgrade extensions instead of the backup ones.
  bool UpgradeBackups = false;
};

// Puts the closed table `newTableName` of `newDirectory` in place of the closed table `tableName` of
// `tableDirectory` as described above.
void SwapInRewrittenTable(TDataDirectory& tableDirectory, const std::string& tableName,
                          TDataDirectory& newDirectory, const std::string& newTableName,
                          const TSwapOptions& options);

// Deletes whatever files of the table `tableName` exist in `directory` (a stopped rewrite's new
// table); failures are left unreported, since the table they belong to is thrown away.
void DiscardTableFiles(TDataDirectory& directory, const std::string& tableName);

} // namespace qorvan
