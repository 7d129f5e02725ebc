/*
 * Keeps the files the engine shares in two lists, one for disk files and one for memory files,
 * each sorted by name and guarded by a section of its own. Creating or opening finds or makes the
 * entry and hands out a plain pointer and a handle; the list stays the owner. Closing the last
 * handle drops a disk file from its list, while a memory file stays unless it is temporary. Names
 * are found by binary search, so an insertion must go where that search pointed.
 */
#include "engine/storage/file_lists.h"

#include "engine/os/error_codes.h"
#include "engine/os/os_file.h"
#include "engine/os/os_idle_files.h"
#include "engine/os/os_system.h"
#include "engine/runtime/pattern_match.h"
#include "engine/storage/field_value_rules.h"
#include "engine/storage/physical_file.h"

#include <algorithm>

namespace qorvan {

namespace {

std::string Trimmed(const std::string& text) {
  size_t first = 0, last = text.size();
  while (first < last && static_cast<uint8_t>(text[first]) <= ' ')
    ++first;
  while (last > first && static_cast<uint8_t>(text[last - 1]) <= ' ')
    --last;
  return text.substr(first, last - first);
}

// The dot must come after the last separator: "data.v2/orders" is returned whole, since its dot
// belongs to the folder, and "data.v2/orders.dat" loses ".dat".
std::string WithoutExtension(const std::string& name) {
  const size_t slash = name.find_last_of("/\\");
  const size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return name;
  return name.substr(0, dot);
}

} // namespace

TSharedFileLists::TSharedFileLists() = default;

TSharedFileLists::~TSharedFileLists() {
  Reset();
}

// Destroys the listed files whatever their use count, so pointers handed out earlier are no longer
// valid. The sections are taken one after the other, not nested.
void TSharedFileLists::Reset() {
  {
    std::lock_guard guard(FPhysicalFileListSection);
    FPhysicalFileList.clear();
  }
  CloseIdleOSFiles();
  std::lock_guard guard(FMemoryFileListSection);
  FMemoryFileList.clear();
}

// The caller must hold the list's section, and the position holds good only until the list
// changes. On a miss it is where the name belongs: in A, C, E a search for D tries C, then E, and
// ends with position 2.
bool TSharedFileLists::FindFile(const std::string& value, bool isMemory, int& indexPos) {
  TList& list = List(isMemory);
  int low = 0, high = static_cast<int>(list.size()) - 1;
  while (low <= high) {
    const int mid = (low + high) / 2;
    const int order = CompareListNames(list[mid]->FileName(), value);
    if (order == 0) {
      indexPos = mid;
      return true;
    }
    if (order < 0)
      low = mid + 1;
    else
      high = mid - 1;
  }
  indexPos = low;
  return false;
}

// Compares addresses without following the pointer, so a pointer to a file that has left the list
// gives -1 instead of a read of freed memory. CloseFile relies on this and tests the index first.
int TSharedFileLists::IndexOf(TBaseFile* file, bool isMemory) {
  TList& list = List(isMemory);
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].get() == file)
      return static_cast<int>(i);
  return -1;
}

bool TSharedFileLists::FileExists(const std::string& value, bool isMemory, bool) {
  std::lock_guard guard(Section(isMemory));
  int pos;
  if (FindFile(value, isMemory, pos))
    return true;
  // Hidden files are plain files here: the lookup is the same with or without the hidden flag.
  return !isMemory && OSFileExists(value);
}

// Tries numbers from 0 upwards until a name is free, with up to five leading digits of the thread
// ID in front: for thread 1234567 and ".tmp" first 123450.tmp, then 123451.tmp. The name is not
// reserved, and the extension must bring its own dot.
std::string TSharedFileLists::GetTempFileName(const std::string& tempDirectory, const std::string& extension,
                                              bool isMemory, bool isHidden) {
  const std::string prefix = std::to_string(CurrentThreadID()).substr(0, 5);
  std::string folder = Trimmed(tempDirectory);
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\')
    folder += '/';
  for (uint64_t counter = 0;; ++counter) {
    std::string candidate = folder + prefix + std::to_string(counter) + extension;
    if (!FileExists(candidate, isMemory, isHidden))
      return candidate;
  }
}

void TSharedFileLists::GetFileNames(const std::string& dirMask, std::vector<std::string>& list,
                                    const TFileNameListOptions& options) {
  const bool isMemory = options.InMemory;
  const bool includePath = options.IncludePath;
  const bool includeExtensions = options.IncludeExtensions;
  list.clear();
  if (!isMemory) {
    ListFiles(list, dirMask, includeExtensions);
    return;
  }
  std::lock_guard guard(FMemoryFileListSection);
  for (const auto& file : FMemoryFileList) {
    const std::string& name = file->FileName();
    if (!MatchWildcardMask(name, dirMask, false, false))
      continue;
    const size_t slash = name.find_last_of("/\\");
    std::string folder = slash == std::string::npos ? std::string() : name.substr(0, slash);
    std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    if (!includeExtensions)
      base = WithoutExtension(base);
    // The folder keeps the separator the name has, so a listed name finds its file again.
    list.push_back(includePath && !folder.empty() ? name.substr(0, slash + 1) + base : base);
  }
}

int32_t TSharedFileLists::CreateFile(const std::string& value, TBaseFile*& newFile,
                                     const TSharedFileOptions& options) {
  const bool isMemory = options.InMemory;
  const bool isTemporary = options.Temporary;
  const bool isHidden = options.Hidden;
  std::lock_guard guard(Section(isMemory));
  newFile = nullptr;
  TList& list = List(isMemory);
  int pos;
  TBaseFile* file;
  std::unique_ptr<TBaseFile> created;
  if (FindFile(value, isMemory, pos)) {
    file = list[pos].get();
    if (file->UseCount() > 0)
      return -static_cast<int32_t>(QORVAN_OSEACCES);
  } else {
    if (isMemory)
      created = std::make_unique<TMemoryFile>(value);
    else
      created = std::make_unique<TPhysicalFile>(value);
    file = created.get();
  }
  file->SetExclusive(true);
  file->SetTemporary(isTemporary);
  file->SetHidden(isHidden);
  const int32_t result = file->CreateNew();
  if (result < 0) {
    if (!created && !isMemory) // a listed disk file that could not be created anew leaves the list
      list.erase(list.begin() + pos);
    return result;
  }
  // Inserted after CreateNew succeeded, so a failure frees the new object and leaves the list as
  // it was. The position is still right because the section has been held since the search.
  if (created)
    list.insert(list.begin() + pos, std::move(created));
  newFile = file;
  return result;
}

int32_t TSharedFileLists::OpenFile(const std::string& value, TBaseFile*& newFile, bool& isMarkedReadOnly,
                                   bool& isReadOnly, const TSharedFileOptions& options) {
  const bool isMemory = options.InMemory;
  const bool isExclusive = options.Exclusive;
  const bool isTemporary = options.Temporary;
  const bool isHidden = options.Hidden;
  std::lock_guard guard(Section(isMemory));
  newFile = nullptr;
  TList& list = List(isMemory);
  int pos;
  TBaseFile* file;
  std::unique_ptr<TBaseFile> created;
  if (FindFile(value, isMemory, pos)) {
    file = list[pos].get();
    if (file->UseCount() > 0) {
      // Sharing needs both sides to agree: neither the earlier opener nor this one may be
      // exclusive. The flags set by the first opener stay in force.
      if (file->Exclusive() || isExclusive)
        return -static_cast<int32_t>(QORVAN_OSEACCES);
    } else {
      file->SetExclusive(isExclusive);
      file->SetTemporary(isTemporary);
      file->SetHidden(isHidden);
    }
  } else {
    // Memory files are not made by opening, so an unlisted one does not exist; for a disk file
    // Open decides.
    if (isMemory)
      return -static_cast<int32_t>(QORVAN_OSENOENT);
    created = std::make_unique<TPhysicalFile>(value);
    file = created.get();
    file->SetExclusive(isExclusive);
    file->SetTemporary(isTemporary);
    file->SetHidden(isHidden);
  }
  // isReadOnly is a request going in and the actual state coming out. For a file already open the
  // request is ignored.
  if (file->UseCount() == 0)
    file->SetReadOnly(isReadOnly);
  const int32_t result = file->Open();
  if (result < 0)
    return result;
  isMarkedReadOnly = file->MarkedReadOnly();
  isReadOnly = file->ReadOnly();
  if (created)
    list.insert(list.begin() + pos, std::move(created));
  newFile = file;
  return result;
}

int32_t TSharedFileLists::CloseFile(TBaseFile* existingFile, bool isMemory, int32_t fileHandle) {
  std::lock_guard guard(Section(isMemory));
  const int index = IndexOf(existingFile, isMemory);
  if (index < 0 || existingFile->UseCount() == 0)
    return -static_cast<int32_t>(QORVAN_OSENOENT);
  existingFile->Close(fileHandle);
  // Erasing destroys the object, so the caller's pointer is dead afterwards. A memory file that is
  // not temporary stays listed for a later OpenFile.
  if (existingFile->UseCount() == 0) {
    TList& list = List(isMemory);
    if (existingFile->Temporary()) {
      existingFile->Delete();
      list.erase(list.begin() + index);
    } else if (!isMemory) {
      list.erase(list.begin() + index);
    }
  }
  return 0;
}

int32_t TSharedFileLists::RenameFile(const std::string& value, bool isMemory, const std::string& newName) {
  std::lock_guard guard(Section(isMemory));
  TList& list = List(isMemory);
  int pos, newPos;
  if (FindFile(newName, isMemory, newPos))
    return -static_cast<int32_t>(QORVAN_OSEACCES);
  if (FindFile(value, isMemory, pos)) {
    if (list[pos]->UseCount() > 0)
      return -static_cast<int32_t>(QORVAN_OSEACCES);
    const int32_t result = list[pos]->Rename(newName);
    if (result < 0)
      return result;
    std::unique_ptr<TBaseFile> file = std::move(list[pos]);
    // The order matters: the moved-out slot is null and must be gone before the search reads
    // names. The position also shifts: renaming A to D in A, B, C gives 2 once A is removed, not
    // 3.
    list.erase(list.begin() + pos);
    FindFile(newName, isMemory, newPos);
    list.insert(list.begin() + newPos, std::move(file));
    return 0;
  }
  if (isMemory)
    return -static_cast<int32_t>(QORVAN_OSENOENT);
  return TPhysicalFile(value).Rename(newName);
}

int32_t TSharedFileLists::DeleteFile(const std::string& value, bool isMemory, bool isTemporary) {
  std::lock_guard guard(Section(isMemory));
  TList& list = List(isMemory);
  int pos;
  if (FindFile(value, isMemory, pos)) {
    if (list[pos]->UseCount() > 0)
      return -static_cast<int32_t>(QORVAN_OSEACCES);
    list[pos]->SetTemporary(isTemporary);
    const int32_t result = list[pos]->Delete();
    // A failed delete returns before the erase, so the file stays listed and can be tried again.
    if (result < 0)
      return result;
    list.erase(list.begin() + pos);
    return 0;
  }
  if (isMemory)
    return -static_cast<int32_t>(QORVAN_OSENOENT);
  TPhysicalFile file(value);
  file.SetTemporary(isTemporary);
  return file.Delete();
}

} // namespace qorvan
