/*
 * Replaces a group of files together by renaming. Add reserves a temporary name, the caller writes
 * that file, and Commit moves the old files aside, the new ones in and then deletes the old. When
 * Commit fails its entries stay listed, so the destructor still removes the temporary files.
 */
#include "engine/core/pending_files.h"

#include "engine/runtime/engine_error.h"

namespace qorvan {

namespace {

constexpr const char* kTempExtension = ".tmp";

} // namespace

std::string FolderOfPath(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string FileNameOfPath(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

TPendingFiles::~TPendingFiles() {
  for (const TPendingFile& file : FFiles)
    if (FLists.FileExists(file.TempName, FIsMemory, false))
      FLists.DeleteFile(file.TempName, FIsMemory);
}

std::string TPendingFiles::Add(const std::string& finalName) {
  std::string temp = FLists.GetTempFileName(FolderOfPath(finalName), kTempExtension, FIsMemory, false);
  FFiles.push_back({temp, finalName});
  return temp;
}

void TPendingFiles::Commit() {
  struct TAside {
    std::string FinalName, AsideName;
  };
  std::vector<TAside> aside;
  // Counts the new files that have reached their final names. If the third rename fails it is 2,
  // and the handler undoes files 1 and 0 only.
  size_t moved = 0;
  try {
    for (const TPendingFile& file : FFiles) {
      if (!FLists.FileExists(file.FinalName, FIsMemory, false))
        continue;
      std::string name =
          FLists.GetTempFileName(FolderOfPath(file.FinalName), kTempExtension, FIsMemory, false);
      if (const int32_t result = FLists.RenameFile(file.FinalName, FIsMemory, name); result < 0)
        RaiseFileError(static_cast<uint16_t>(-result), file.FinalName);
      aside.push_back({file.FinalName, std::move(name)});
    }
    for (; moved < FFiles.size(); ++moved) {
      const TPendingFile& file = FFiles[moved];
      if (const int32_t result = FLists.RenameFile(file.TempName, FIsMemory, file.FinalName); result < 0)
        RaiseFileError(static_cast<uint16_t>(-result), file.FinalName);
    }
  } catch (...) {
    // Put everything back as it was; the temporary files are deleted by the destructor.
    while (moved > 0) {
      --moved;
      // The new files must leave the final names before the old ones can return to them. Results
      // are ignored here, so the error that started the rollback is the one raised.
      FLists.RenameFile(FFiles[moved].FinalName, FIsMemory, FFiles[moved].TempName);
    }
    for (const TAside& file : aside)
      FLists.RenameFile(file.AsideName, FIsMemory, file.FinalName);
    throw;
  }
  // From here the new files stand. Forgetting them keeps the destructor from deleting a file that
  // has since been given one of these temporary names.
  FFiles.clear();
  for (const TAside& file : aside)
    FLists.DeleteFile(file.AsideName, FIsMemory);
}

} // namespace qorvan
