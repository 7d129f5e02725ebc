// The temporary location of a rewrite and the swap of its files (table_rewrite.h).

#include "engine/tables/table_rewrite.h"

#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/best_effort.h"
#include "engine/runtime/engine_error.h"
#include "engine/runtime/path_names.h"
#include "engine/storage/file_copy.h"
#include "engine/storage/file_lists.h"

#include <array>
#include <vector>

namespace qorvan {

namespace {

// The two arrays run in parallel: the same position in both means the same kind of file, in the
// order data, index, BLOB.
struct TFileKinds {
  std::array<std::string, 3> Extensions, BackupExtensions;
};

TFileKinds FileKinds(bool upgradeBackups = false) {
  const TDataEngine& engine = DataEngine();
  if (upgradeBackups)
    return {{engine.DataExtension, engine.IndexExtension, engine.BlobExtension},
            {engine.DataUpgradeExtension, engine.IndexUpgradeExtension, engine.BlobUpgradeExtension}};
  return {{engine.DataExtension, engine.IndexExtension, engine.BlobExtension},
          {engine.DataBackupExtension, engine.IndexBackupExtension, engine.BlobBackupExtension}};
}

// Does the file operations of one table through the shared file lists and turns their negative
// results into raised errors. A result of -9217 raises 9217 with the table and database names.
class TFileMoves {
public:
  TFileMoves(TDataDirectory& directory, const std::string& tableName)
      : FLists(directory.FileLists()), FMemory(directory.InMemory()) {
    FContext.TableName = tableName;
    FContext.DatabaseName = directory.ProperDataDirectoryName();
  }

  bool Exists(const std::string& name) { return FLists.FileExists(name, FMemory, false); }

  void Check(int32_t result) const {
    if (result < 0)
      RaiseError(static_cast<uint16_t>(-result), FContext);
  }

  void Rename(const std::string& from, const std::string& to) { Check(FLists.RenameFile(from, FMemory, to)); }
  void Delete(const std::string& name) { Check(FLists.DeleteFile(name, FMemory)); }

  // Renames, or when that fails copies the file whole, flushes the copy and deletes the original.
  void Move(const std::string& from, const std::string& to) {
    // The plain RenameFile result is tested here instead of calling Rename, because a failure must
    // lead to the copy and not to an error.
    if (FLists.RenameFile(from, FMemory, to) >= 0)
      return;
    if (Exists(to))
      Delete(to);
    try {
      CopyFlushed(from, to);
    } catch (...) {
      // Removes the partial copy. The result of the deletion is ignored so that the first error is
      // the one the caller sees.
      if (Exists(to))
        FLists.DeleteFile(to, FMemory);
      throw;
    }
    // The original goes after the copy is complete and flushed, so a whole file exists at every
    // moment.
    Delete(from);
  }

private:
  // Each way out closes whatever handles were opened before an error is raised.
  void CopyFlushed(const std::string& from, const std::string& to) {
    TBaseFile* source = nullptr;
    bool marked = false, readOnly = false;
    const int32_t sourceHandle =
        FLists.OpenFile(from, source, marked, readOnly, {.InMemory = FMemory, .Exclusive = true});
    Check(sourceHandle);
    TBaseFile* target = nullptr;
    const int32_t targetHandle = FLists.CreateFile(to, target, {.InMemory = FMemory});
    if (targetHandle < 0) {
      // Check raises, so the source has to be closed ahead of it.
      FLists.CloseFile(source, FMemory, sourceHandle);
      Check(targetHandle);
    }
    int32_t result = 0;
    try {
      source->Seek(sourceHandle, 0, 0);
      result = CopyToHandle(*source, sourceHandle, *target, targetHandle, 0);
      // A failed flush is turned into a negative code so that it takes the same path as a failed
      // copy. The result is checked after both files are closed.
      if (result >= 0 && !target->Flush(targetHandle))
        result = -static_cast<int32_t>(QORVAN_WRITEERR);
    } catch (...) {
      FLists.CloseFile(target, FMemory, targetHandle);
      FLists.CloseFile(source, FMemory, sourceHandle);
      throw;
    }
    FLists.CloseFile(target, FMemory, targetHandle);
    FLists.CloseFile(source, FMemory, sourceHandle);
    Check(result);
  }

  TSharedFileLists& FLists;
  bool FMemory;
  TErrorContext FContext;
};

// Undo steps are run last first and never raise: they only try to put files back.
class TUndoList {
public:
  void Add(std::function<void()> step) { FSteps.push_back(std::move(step)); }
  // The order matters because a name must be vacated before its former owner can return: the new
  // data file leaves the table's name first, then the old one takes it back from the backup name.
  void Run() {
    for (auto step = FSteps.rbegin(); step != FSteps.rend(); ++step) {
      BestEffortCleanup([&] { (*step)(); });
    }
    FSteps.clear();
  }
  void Forget() { FSteps.clear(); }

private:
  std::vector<std::function<void()>> FSteps;
};

// Strips the temporary extension first and the data extension second, so a name ending in both
// loses both, and each kind of file can then add its own.
std::string BaseName(const std::string& name) {
  const TDataEngine& engine = DataEngine();
  return RemoveFileExt(RemoveFileExt(name, engine.DataTempExtension), engine.DataExtension);
}

} // namespace

TRewriteLocation::TRewriteLocation(TDataDirectory& tableDirectory) {
  TDataSession& session = tableDirectory.DataSession();
  if (tableDirectory.InMemory())
    FDirectory = session.OpenDataDirectory(kMemoryDataDirectoryName, "Temp");
  else if (DataEngine().TempTablesInDataDirectory)
    FDirectory = session.OpenDataDirectory(tableDirectory.Name(), tableDirectory.Directory());
  else
    FDirectory = session.OpenDataDirectory("Temp", session.PrivateDirectory());
}

// The close is best effort because an exception leaving a destructor would end the program.
TRewriteLocation::~TRewriteLocation() {
  BestEffortCleanup([&] { FDirectory->DataSession().CloseDataDirectory(FDirectory); });
}

std::string TRewriteLocation::NewTableName() const {
  return BaseName(FDirectory->GetTempDataTableName());
}

// Runs in stages, each with its own undo steps: moving the new files beside the old ones, then
// exchanging the names. Backups are deleted after the last rename, when nothing needs undoing any
// more.
void SwapInRewrittenTable(TDataDirectory& tableDirectory, const std::string& tableName,
                          TDataDirectory& newDirectory, const std::string& newTableName,
                          const TSwapOptions& options) {
  const TFileKinds kinds = FileKinds(options.UpgradeBackups);
  TFileMoves files(tableDirectory, tableName);
  const std::string oldBase = tableDirectory.Directory() + BaseName(tableName);
  std::string stagedBase = newDirectory.Directory() + BaseName(newTableName);
  TUndoList undo;
  // The old table's object must not hold its files open while they are renamed.
  tableDirectory.CloseUnusedDataTables();
  newDirectory.CloseUnusedDataTables();
  // A journal's log names the files it wrote: the names change only once it is done.
  tableDirectory.CheckpointJournal();
  newDirectory.CheckpointJournal();

  // 1. The new files beside the old ones.
  if (&newDirectory != &tableDirectory && newDirectory.Directory() != tableDirectory.Directory()) {
    // A fresh temporary name of the table's own folder is used, because the new table's name was
    // chosen for another folder.
    const std::string besideBase =
        tableDirectory.Directory() + BaseName(tableDirectory.GetTempDataTableName());
    try {
      for (const std::string& extension : kinds.Extensions) {
        // A kind may be missing, such as the BLOB file of a table without BLOB fields.
        if (!files.Exists(stagedBase + extension))
          continue;
        files.Move(stagedBase + extension, besideBase + extension);
        // Recorded after the move succeeds, so undo touches just the files that really moved. The
        // names are copied into the step because the loop variables are gone by the time it runs.
        undo.Add(
            [&files, from = besideBase + extension, to = stagedBase + extension] { files.Move(from, to); });
      }
    } catch (...) {
      undo.Run();
      throw;
    }
    undo.Forget();
    stagedBase = besideBase;
  }

  // 2. The old files take the backup names; 3. the new files take the table's names.
  std::vector<std::string> backups;
  try {
    // All old files are set aside before any new one comes in. An old BLOB file is thus moved away
    // even if the new table has none, and cannot be left under the table's name.
    for (size_t kind = 0; kind < kinds.Extensions.size(); ++kind) {
      const std::string current = oldBase + kinds.Extensions[kind];
      const std::string backup = oldBase + kinds.BackupExtensions[kind];
      if (!files.Exists(current))
        continue;
      // Frees the backup name, which an earlier rewrite may have left in use.
      if (files.Exists(backup))
        files.Delete(backup);
      files.Rename(current, backup);
      backups.push_back(backup);
      undo.Add([&files, current, backup] { files.Rename(backup, current); });
    }
    for (const std::string& extension : kinds.Extensions) {
      const std::string staged = stagedBase + extension;
      if (!files.Exists(staged))
        continue;
      files.Rename(staged, oldBase + extension);
      undo.Add([&files, staged, target = oldBase + extension] { files.Rename(target, staged); });
    }
  } catch (...) {
    // Undoes the renames in reverse, so the new files leave the table's names before the old files
    // return to them.
    undo.Run();
    throw;
  }
  undo.Forget();

  // 4. The new table is whole in its place: only now may the old files go.
  if (options.SuppressBackups)
    for (const std::string& backup : backups)
      files.Delete(backup);
}

void DiscardTableFiles(TDataDirectory& directory, const std::string& tableName) {
  TFileMoves files(directory, tableName);
  const std::string base = directory.Directory() + BaseName(tableName);
  for (const std::string& extension : FileKinds().Extensions) {
    // Each file has its own guard, so a failure on one does not keep the others from being
    // deleted.
    BestEffortCleanup([&] {
      if (files.Exists(base + extension))
        files.Delete(base + extension);
    });
  }
}

} // namespace qorvan
