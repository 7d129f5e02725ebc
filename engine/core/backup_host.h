#pragma once

// What backup and restore need of the database they work on. The database directory implements
// TBackupHost; backup_restore.h runs the work against it. Everything is called on the thread of the
// directory's session.

#include "engine/storage/engine_file.h"
#include "engine/storage/file_lists.h"

#include <memory>
#include <string>

namespace qorvan {

// One table held open for the length of its backup section; the object closes it when it goes, also
// after a failure. The files are open and positioned nowhere in particular.
class TBackupTable {
public:
  virtual ~TBackupTable() = default;
  virtual TEngineFile& DataFile() = 0;
  virtual TEngineFile& IndexFile() = 0;
  // Null when the table has no BLOB fields.
  virtual TEngineFile* BlobFile() = 0;
  virtual int32_t BlobFieldCount() const = 0;
};

class TBackupHost {
public:
  virtual ~TBackupHost() = default;

  // A database on a server, and the server's location for error messages.
  virtual bool IsRemote() const = 0;
  virtual std::string RemoteName() const = 0;
  // The database's name in log lines and error messages.
  virtual std::string ProperDataDirectoryName() const = 0;
  // The folder with its trailing delimiter; empty for the in-memory database.
  virtual std::string DataDirectoryFolder() const = 0;
  virtual bool IsMemoryDatabase() const = 0;
  // The process's shared files, through which backup files and table files are opened.
  virtual TSharedFileLists& FileLists() = 0;
  // The reporting step of copies, in percent.
  virtual int ProgressPercent() const = 0;

  // Commits a running transaction of the directory (force flush, locks released).
  virtual void CheckTransaction() = 0;
  // The database transaction lock and the transaction write lock; raise 10229 / 10230.
  virtual void TransLock() = 0;
  virtual void TransUnlock() = 0;
  virtual void TransWriteLock() = 0;
  virtual void TransWriteUnlock() = 0;

  // Opens a table of the database (shared, with header checks) for copying its files; raises what an
  // open raises.
  virtual std::unique_ptr<TBackupTable> OpenBackupTable(const std::string& tableName) = 0;

  // Hand a step of a copy, or a log line, to the installed callback; nothing when none is installed.
  virtual void DoSteppedProgress(const std::string& stepText, int percent) = 0;
  virtual void DoLog(const std::string& logText) = 0;
};

// Opens a table's files directly from its folder: the data file (its header gives the BLOB field
// count), the index file, and the BLOB file when there are BLOB fields; shared, read-only. Raises 11010
// for a missing file, 12036 for a data file too short to hold a header, and what an open raises.
std::unique_ptr<TBackupTable> OpenBackupTableFiles(TSharedFileLists& lists, const std::string& folder,
                                                   bool isMemory, const std::string& tableName);

} // namespace qorvan
