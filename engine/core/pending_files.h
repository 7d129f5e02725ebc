#pragma once

// Files written under temporary names beside their final names and moved into place together once
// whole, so that a failure part way never leaves a final name holding a half-written file. Used by
// backup (the backup file) and restore (the files of one table).

#include "engine/storage/engine_file.h"
#include "engine/storage/file_lists.h"

#include <string>
#include <vector>

namespace qorvan {

struct TPendingFile {
  std::string TempName;
  std::string FinalName;
};

class TPendingFiles {
public:
  TPendingFiles(TSharedFileLists& lists, bool isMemory) : FLists(lists), FIsMemory(isMemory) {}
  // Deletes the temporary files that were not committed.
  ~TPendingFiles();
  TPendingFiles(const TPendingFiles&) = delete;
  TPendingFiles& operator=(const TPendingFiles&) = delete;

  // A free temporary name in the folder of finalName, remembered as pending for it. The caller creates
  // the file right away (the name is only free until then).
  std::string Add(const std::string& finalName);

  // Moves each pending file over its final name. Files already at those names first move aside under
  // temporary names and are deleted once every move succeeded; when a move fails, what moved is moved
  // back and the error (a negated engine code of the file lists) is raised as that code with the final
  // name. Nothing is pending afterwards.
  void Commit();

private:
  TSharedFileLists& FLists;
  bool FIsMemory;
  std::vector<TPendingFile> FFiles;
};

// An engine file written under a temporary name whose errors name the file it will become.
class TPendingEngineFile : public TEngineFile {
public:
  TPendingEngineFile(TSharedFileLists& lists, std::string finalName)
      : TEngineFile(lists), FFinalName(std::move(finalName)) {}
  std::string ProperFileName() const override { return FFinalName; }

private:
  std::string FFinalName;
};

// The folder part of a path, with its trailing delimiter; empty for a bare name.
std::string FolderOfPath(const std::string& path);
// The part after the last delimiter.
std::string FileNameOfPath(const std::string& path);

} // namespace qorvan
