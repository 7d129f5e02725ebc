/*
 * Restores chosen tables of a database from a backup file. The backup is read once from front to
 * back: after the head comes one section per table, holding a data file, an index file and, if the
 * table has BLOB fields, a BLOB file. Every section must be consumed in full, by restoring or
 * skipping it, or the next would be read from the wrong position. Files are written under
 * temporary names and moved into place table by table, while the host's locks are held.
 */
#include "engine/core/backup_restore.h"
#include "engine/core/backup_steps.h"
#include "engine/core/data_engine.h"
#include "engine/core/pending_files.h"
#include "engine/os/error_codes.h"
#include "engine/os/os_file.h"
#include "engine/runtime/locale_compare.h"
#include "engine/runtime/path_names.h"
#include "engine/storage/backup_file_format.h"

namespace qorvan {

namespace {

// Holds references only, so the host, the backup file and the reader must outlive the run. In and
// Reader work on the same file and share its position.
struct TRestoreRun {
  TBackupHost& Host;
  TEngineFile& In;
  TBackupReader& Reader;

  // The requested name a section's data file stands for, empty when the section is not asked for.
  static std::string Requested(const std::vector<std::string>& names, const std::string& dataFileName) {
    // The extension is removed and case is ignored, and the caller's spelling of the name is
    // returned, so the restored files are named as requested.
    const std::string base = RemoveFileExt(dataFileName, DataEngine().DataExtension);
    for (const std::string& name : names)
      if (CompareTextIgnoreCase(name, base) == 0)
        return name;
    return {};
  }

  // The name of a table file in the folder: an existing file keeps its spelling.
  std::string FinalName(const std::string& fileName) const {
    const std::string name = Host.DataDirectoryFolder() + fileName;
    if (Host.IsMemoryDatabase())
      return name;
    const FoundFile found = FindOSFile(name);
    return found.state == FoundFileState::kFound ? found.name : name;
  }

  // The size comes from the backup, so the reader checks it before the position moves.
  void Skip(const TBackupFileEntry& entry) {
    Reader.CheckCopy(entry.Size);
    In.SkipFrom(In, entry.Size);
  }

  // Writes one file of the table under a temporary name that `pending` moves into place.
  void RestoreFile(TPendingFiles& pending, const TBackupFileEntry& entry, const std::string& table,
                   TBackupFileKind kind, const std::string& extension) {
    // Indexed by the numeric value of the file kind, so the order must match TBackupFileKind.
    static constexpr const char* kLogWords[] = {" (data) ", " (indexes) ", " (BLOBs) "};
    Host.DoLog("Restoring table " + table + kLogWords[static_cast<int>(kind)] + std::to_string(entry.Size) +
               " bytes");
    // The file is named after the requested table, never after the name stored in the backup.
    const std::string finalName = FinalName(table + extension);
    TPendingEngineFile file(Host.FileLists(), finalName);
    file.SetInMemory(Host.IsMemoryDatabase());
    // The file is created under the temporary name, leaving an existing table file untouched until
    // the commit.
    file.SetFileName(pending.Add(finalName));
    file.CreateFile();
    Reader.CheckCopy(entry.Size);
    TBackupCopyStep step(Host, table, kind);
    const TCopyProgress progress = step.Progress();
    const int32_t result =
        CopyFromHandle(*file.BaseFile(), file.Handle(), *In.BaseFile(), In.Handle(), entry.Size, progress);
    // A damaged copy or a failed read is the backup file's fault, a failed write the table file's.
    if (result == -static_cast<int32_t>(QORVAN_BADSIGNATURE))
      Reader.Invalid();
    // A negative result is an error code with its sign flipped, so it is negated again before
    // raising.
    if (result < 0) {
      TErrorContext context;
      context.TableName = result == -static_cast<int32_t>(QORVAN_READERR) ? In.FileName() : finalName;
      RaiseError(static_cast<uint16_t>(-result), context);
    }
    // Flushed and closed before the section's commit renames it, so a write error surfaces while
    // the old file is still in place.
    if (!file.Flush()) {
      TErrorContext context;
      context.TableName = finalName;
      RaiseError(QORVAN_WRITEERR, context);
    }
    file.CloseFile();
  }

  void Section(const std::vector<std::string>& names) {
    const TDataEngine& engine = DataEngine();
    int32_t blobFieldCount = 0;
    // Also sets blobFieldCount, which decides whether a third file belongs to this section.
    const TBackupFileEntry data = Reader.ReadDataEntry(blobFieldCount);
    const std::string table = Requested(names, data.FileName);
    if (table.empty()) {
      Skip(data);
      // Each entry is read only after the contents before it have been passed, since entries and
      // contents alternate in the file.
      Skip(Reader.ReadFileEntry());
      if (blobFieldCount > 0)
        Skip(Reader.ReadFileEntry());
      return;
    }
    Host.DoLog("Starting restore of table " + table);
    TPendingFiles pending(Host.FileLists(), Host.IsMemoryDatabase());
    RestoreFile(pending, data, table, TBackupFileKind::kData, engine.DataExtension);
    RestoreFile(pending, Reader.ReadFileEntry(), table, TBackupFileKind::kIndex, engine.IndexExtension);
    if (blobFieldCount > 0)
      RestoreFile(pending, Reader.ReadFileEntry(), table, TBackupFileKind::kBlob, engine.BlobExtension);
    // Reached only when all files of the table were written, so data, indexes and BLOBs are
    // replaced together. Tables committed earlier stay restored if a later one fails.
    pending.Commit();
    Host.DoLog("Restore of table " + table + " completed");
  }
};

} // namespace

bool RestoreDatabase(TBackupHost& host, const std::string& backupName,
                     const std::vector<std::string>& tables) {
  // Outside the try block, so an exception from this check reaches the caller instead of becoming
  // a false result.
  host.CheckTransaction();
  const std::string database = host.ProperDataDirectoryName();
  host.DoLog("Restore of database " + database + " started at " + BackupNowText());
  try {
    std::vector<std::string> names;
    for (const std::string& entry : tables)
      names.push_back(BackupTableName(entry));

    TBackupLockGuard transLock(host, false);
    // Taken before the backup is opened; the write lock is added only for the part that replaces
    // table files.
    transLock.Take();
    TEngineFile in(host.FileLists());
    in.SetFileName(backupName);
    in.SetExclusive(true);
    in.OpenFile();
    host.DoLog("Backup file " + backupName + " read");
    {
      TBackupLockGuard writeLock(host, true);
      writeLock.Take();
      TBackupReader reader(in, backupName);
      const TBackupHead head = reader.ReadHead();
      TRestoreRun run{host, in, reader};
      // Runs once per table in the backup, not per requested name; Section decides whether to
      // restore or skip.
      for (size_t i = 0; i < head.TableNames.size(); ++i)
        run.Section(names);
      writeLock.Release();
    }
    in.CloseFile();
    transLock.Release();
    host.DoLog("Restore of database " + database + " completed at " + BackupNowText());
    return true;
  } catch (const std::exception& error) {
    // The reason for a failure goes to the log only; the caller just gets false.
    host.DoLog("Error during restore of database " + database + " - " + error.what());
    return false;
  }
}

} // namespace qorvan
