#pragma once

// What the lock file of a database folder needs of the database directory that owns it. The directory
// object implements it; it is called on the thread of the directory's session.

#include "engine/storage/file_lists.h"

#include <string>
#include <vector>

namespace qorvan {

class TLockFileHost {
public:
  virtual ~TLockFileHost() = default;

  // The database's name as error messages show it.
  virtual std::string ProperDataDirectoryName() const = 0;
  // The folder with its trailing separator; empty for the in-memory database.
  virtual std::string DataDirectoryFolder() const = 0;
  // True for the in-memory database: its lock file lives among the in-memory files.
  virtual bool IsMemoryDatabase() const = 0;
  // The names (without extension) of the tables in the folder, in listing order. May raise.
  virtual void ListTableNames(std::vector<std::string>& names) = 0;
  // The process's shared files, through which the lock file is opened.
  virtual TSharedFileLists& FileLists() = 0;
};

} // namespace qorvan
