/*
 * Writes chosen tables of a database into a single backup file. BackupDatabase checks the names,
 * takes the transaction lock, writes the head and lets TBackupRun append the tables one after
 * another, each file preceded by an entry with its name and size. The output is a pending file
 * that takes the backup's place only after flush, close and commit. A standard exception raised
 * within the try becomes a log line and a false result.
 */
#include "engine/core/backup_restore.h"
#include "engine/core/backup_steps.h"
#include "engine/core/data_engine.h"
#include "engine/core/pending_files.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/clock.h"
#include "engine/storage/backup_file_format.h"

namespace qorvan {

namespace {

struct TBackupRun {
  TBackupHost& Host;
  TEngineFile& Out;
  uint8_t Compression;

  // One file of a table: its head was written by the caller; logs and copies it.
  void CopyFile(TEngineFile& file, const std::string& table, TBackupFileKind kind, int64_t size) {
    // Indexed by the enum's value, so the words must keep the order of TBackupFileKind: kData 0,
    // kIndex 1, kBlob 2.
    static constexpr const char* kLogWords[] = {" (data) ", " (index) ", " (BLOBs) "};
    Host.DoLog("Backing up table " + table + kLogWords[static_cast<int>(kind)] + std::to_string(size) +
               " bytes");
    TBackupCopyStep step(Host, table, kind);
    const TCopyProgress progress = step.Progress();
    const int32_t result =
        CopyToHandle(*file.BaseFile(), file.Handle(), *Out.BaseFile(), Out.Handle(), Compression, progress);
    // A failed read is the table file's fault, a failed write the backup file's.
    if (result < 0) {
      // A negative result is an error code with its sign turned: -QORVAN_READERR names the table
      // file, any other negative value names the backup file, and -result gives back the code to
      // raise.
      TErrorContext context;
      context.TableName =
          result == -static_cast<int32_t>(QORVAN_READERR) ? file.ProperFileName() : Out.ProperFileName();
      RaiseError(static_cast<uint16_t>(-result), context);
    }
  }

  void Table(const std::string& name) {
    Host.DoLog("Starting backup of table " + name);
    const std::unique_ptr<TBackupTable> table = Host.OpenBackupTable(name);
    TEngineFile& data = table->DataFile();
    // The size is taken once, before copying, and the same number goes into the entry and the log
    // line.
    TBackupFileEntry entry{FileNameOfPath(data.FileName()), data.GetSize()};
    // Only the data entry carries the BLOB field count; the index and BLOB entries hold just name
    // and size.
    WriteBackupDataEntry(Out, entry, table->BlobFieldCount());
    CopyFile(data, name, TBackupFileKind::kData, entry.Size);

    TEngineFile& index = table->IndexFile();
    entry = {FileNameOfPath(index.FileName()), index.GetSize()};
    WriteBackupFileEntry(Out, entry);
    CopyFile(index, name, TBackupFileKind::kIndex, entry.Size);

    if (table->BlobFieldCount() > 0) {
      // The section promises a BLOB file once the count is written: without one the backup is useless.
      if (!table->BlobFile()) {
        TErrorContext context;
        context.TableName = name + DataEngine().BlobExtension;
        RaiseError(QORVAN_OSENOENT, context);
      }
      TEngineFile& blob = *table->BlobFile();
      entry = {FileNameOfPath(blob.FileName()), blob.GetSize()};
      WriteBackupFileEntry(Out, entry);
      CopyFile(blob, name, TBackupFileKind::kBlob, entry.Size);
    }
    Host.DoLog("Backup of table " + name + " completed");
  }
};

} // namespace

bool BackupDatabase(TBackupHost& host, const std::string& backupName, const std::string& description,
                    uint8_t compression, const std::vector<std::string>& tables) {
  // Stands before the try, so a failure here reaches the caller as an exception instead of a false
  // result.
  host.CheckTransaction();
  const std::string database = host.ProperDataDirectoryName();
  host.DoLog("Backup of database " + database + " started at " + BackupNowText());
  try {
    TBackupHead head;
    head.Signature = DataEngine().SignatureDigest();
    head.Description = description;
    // Every name is checked before the lock is taken or a file is made, so one bad entry ends the
    // backup with nothing written.
    for (const std::string& entry : tables)
      head.TableNames.push_back(BackupTableName(entry));

    // Declaration order matters: on a failure the output file object is destroyed first, then the
    // pending list, and the lock is given back last.
    TBackupLockGuard lock(host, false);
    lock.Take();
    // The new file is written beside the old one and only replaces it once whole.
    TPendingFiles pending(host.FileLists(), false);
    TPendingEngineFile out(host.FileLists(), backupName);
    out.SetFileName(pending.Add(backupName));
    out.CreateFile();
    host.DoLog("Backup file " + backupName + " created");
    head.Created = CurrentLocalDateTime();
    WriteBackupHead(out, head);
    TBackupRun run{host, out, compression};
    for (const std::string& name : head.TableNames)
      run.Table(name);
    // Flush reports failure by its return value; raising here keeps Commit from being reached.
    if (!out.Flush()) {
      TErrorContext context;
      context.TableName = backupName;
      RaiseError(QORVAN_WRITEERR, context);
    }
    // Closed first, so this object no longer has the file open when Commit puts it in place.
    out.CloseFile();
    pending.Commit();
    lock.Release();
    host.DoLog("Backup of database " + database + " completed at " + BackupNowText());
    return true;
  } catch (const std::exception& error) {
    host.DoLog("Error during backup of database " + database + " - " + error.what());
    return false;
  }
}

} // namespace qorvan
