#pragma once

// The engine's two lists of shared files, one of disk files and one of in-memory files, so that every
// session, cursor and transaction of the process that opens a name works on the same file object. The
// engine object owns one TSharedFileLists; the list operations are its file operations.
//
// Names are compared trimmed and without regard to case. Results: a handle (>= 1), 0 for success, or a
// negated engine code: -11010 (no such file), -11013 (in use) or an operating-system failure.
// Threads: every operation holds its list's section for its whole run, including the file object's
// create, open, close, rename or delete.

#include "engine/storage/shared_file.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qorvan {

// Which shared file a create or an open names and how: the in-memory list or a disk file, and the
// file's kind.
struct TSharedFileOptions {
  bool InMemory = false;
  // Not shared with other opens of the name.
  bool Exclusive = false;
  bool Temporary = false;
  bool Hidden = false;
};

// Which names GetFileNames lists and how it writes them.
struct TFileNameListOptions {
  bool InMemory = false;
  // An in-memory name keeps its folder.
  bool IncludePath = false;
  bool IncludeExtensions = false;
};

class TSharedFileLists {
public:
  TSharedFileLists();
  ~TSharedFileLists();

  // Binary search of a list for the name. Not found: indexPos is where it would be inserted.
  bool FindFile(const std::string& value, bool isMemory, int& indexPos);
  // An in-memory name must be listed; a disk name is listed or is a file on disk.
  bool FileExists(const std::string& value, bool isMemory, bool isHidden);
  // First free name TempDirectory + thread prefix + counter + extension.
  std::string GetTempFileName(const std::string& tempDirectory, const std::string& extension, bool isMemory,
                              bool isHidden);
  // Names matching the mask ("*" any run, no case). Disk names never carry a folder.
  void GetFileNames(const std::string& dirMask, std::vector<std::string>& list,
                    const TFileNameListOptions& options);

  // A create is exclusive: options.Exclusive is not asked.
  int32_t CreateFile(const std::string& value, TBaseFile*& newFile, const TSharedFileOptions& options);
  // On return isReadOnly tells whether the file could only be opened read-only.
  int32_t OpenFile(const std::string& value, TBaseFile*& newFile, bool& isMarkedReadOnly, bool& isReadOnly,
                   const TSharedFileOptions& options);
  // Returns the handle; frees a disk file (and a temporary one) at its last close.
  int32_t CloseFile(TBaseFile* existingFile, bool isMemory, int32_t fileHandle);
  int32_t RenameFile(const std::string& value, bool isMemory, const std::string& newName);
  // A temporary file is deleted without syncing its folder.
  int32_t DeleteFile(const std::string& value, bool isMemory, bool isTemporary = false);

  // Frees every shared file of both lists (the engine's reset). In-memory tables are lost.
  void Reset();

private:
  using TList = std::vector<std::unique_ptr<TBaseFile>>;
  TList& List(bool isMemory) { return isMemory ? FMemoryFileList : FPhysicalFileList; }
  std::recursive_mutex& Section(bool isMemory) {
    return isMemory ? FMemoryFileListSection : FPhysicalFileListSection;
  }
  int IndexOf(TBaseFile* file, bool isMemory);

  TList FPhysicalFileList;
  TList FMemoryFileList;
  std::recursive_mutex FPhysicalFileListSection;
  std::recursive_mutex FMemoryFileListSection;
};

} // namespace qorvan
