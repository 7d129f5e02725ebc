// Finding files by name without regard to case, their attributes and ages, and folder listings.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <memory>

#include "engine/os/os_errors.h"
#include "engine/os/os_file.h"
#include "engine/os/os_open_files.h"

namespace qorvan {

using namespace os_internal;

namespace {

// Upper case of a Windows-1252 character, as file names compare on the system the engine came from.
unsigned char FoldCase(unsigned char c) {
  if (c >= 'a' && c <= 'z')
    return static_cast<unsigned char>(c - 32);
  // Accented letters sit 32 above their capitals as ASCII letters do. 0xF7 is the division sign:
  // without the exception it would fold to 0xD7, the multiplication sign, and two different names
  // would compare equal.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
    return static_cast<unsigned char>(c - 32);
  // These lower-case letters lie outside the regular block: three are 16 above their capital (0x9A
  // gives 0x8A), and 0xFF pairs with 0x9F.
  switch (c) {
  case 0x9A:
  case 0x9C:
  case 0x9E:
    return static_cast<unsigned char>(c - 16);
  case 0xFF:
    return 0x9F;
  default:
    return c;
  }
}

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldCase(static_cast<unsigned char>(a[i])) != FoldCase(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// '*' matches any run, '?' one character, the rest without regard to case.
bool WildcardMatch(const char* pattern, const char* name) {
  // `star` is the last '*' seen and `resume` the place in the name where its run currently ends.
  // On a mismatch that run takes one more character and matching restarts behind the star. With
  // "a*bc" and "abbc", 'c' fails against the second 'b', the run grows to "b", and "bc" then fits.
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*name) {
    if (*pattern == '*') {
      star = pattern++;
      resume = name;
    } else if (*pattern == '?' || (*pattern && FoldCase(static_cast<unsigned char>(*pattern)) ==
                                                   FoldCase(static_cast<unsigned char>(*name)))) {
      ++pattern;
      ++name;
    } else if (star) {
      pattern = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  // Stars left over match an empty run; any other rest of the pattern means the name was too
  // short.
  while (*pattern == '*')
    ++pattern;
  return *pattern == '\0';
}

bool MaskMatches(const std::string& mask, const std::string& name) {
  if (mask == "*.*" || WildcardMatch(mask.c_str(), name.c_str()))
    return true;
  // "name.*" also finds "name" with no extension at all.
  if (mask.size() >= 2 && mask.compare(mask.size() - 2, 2, ".*") == 0 && name.find('.') == std::string::npos)
    return WildcardMatch(mask.substr(0, mask.size() - 2).c_str(), name.c_str());
  return false;
}

// Closes the folder on every way out of a scan; unique_ptr does not call it for a null pointer, so
// a failed opendir needs no special case.
struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

} // namespace

// The exact spelling is tried first and wins even when other spellings exist. Only the last
// component is then searched without regard to case; the folder part must be spelled as it is on
// disk.
FoundFile FindOSFile(const std::string& name) {
  FoundFile result;
  if (!CheckOSFileName(name))
    return result;
  struct stat st;
  // lstat does not follow links, so a link whose target is gone still counts as found.
  if (::lstat(name.c_str(), &st) == 0) {
    result.state = FoundFileState::kFound;
    result.name = name;
    result.mode = static_cast<uint32_t>(st.st_mode);
    return result;
  }
  int err = errno;
  const std::string base = LastComponent(name);
  // Only a missing name is worth a scan. Other errors are reported as they are, and an empty last
  // component leaves nothing to look for.
  if (err != ENOENT || base.empty()) {
    SetLastOSErrorFromErrno(err);
    return result;
  }
  const std::string folder = FolderOf(name);
  std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
  if (!dir) {
    SetLastOSError(errno == ENOENT ? os_error::kPathNotFound : OSErrorFromErrno(errno), errno);
    return result;
  }
  int candidates = 0;
  std::string match;
  while (dirent* entry = ::readdir(dir.get())) {
    if (SameIgnoringCase(entry->d_name, base)) {
      ++candidates;
      match = entry->d_name;
    }
  }
  if (candidates == 0) {
    SetLastOSError(os_error::kFileNotFound, ENOENT);
  } else if (candidates > 1) {
    // Asked for "data.db" with only "Data.db" and "DATA.DB" present, there is no ground to pick
    // one, so no name is returned.
    result.state = FoundFileState::kAmbiguous;
    SetLastOSError(os_error::kInvalidName, ENOTUNIQ);
  } else {
    result.state = FoundFileState::kFound;
    // Keeps the caller's folder part and swaps in the spelling on disk: "dir/data.db" keeps its
    // first 11 - 7 = 4 characters, "dir/". The mode is not filled in on this path, which is why
    // NotInUseClaim::Take looks it up itself.
    result.name = name.substr(0, name.size() - base.size()) + match;
  }
  return result;
}

// Gives 1 for read-only, 0 for writable and -1 on failure. Every failure is reported as file not
// found, replacing the error the lookup set.
int FileReadOnlyState(const std::string& name) {
  FoundFile found = FindOSFile(name);
  struct stat st;
  if (found.state != FoundFileState::kFound || ::stat(found.name.c_str(), &st) != 0) {
    SetLastOSError(os_error::kFileNotFound, ENOENT);
    return -1;
  }
  return HasWriteBit(st.st_mode) ? 0 : 1;
}

int32_t FileDOSAge(const std::string& name) {
  FoundFile found = FindOSFile(name);
  struct stat st;
  if (found.state != FoundFileState::kFound)
    return -1;
  if (::stat(found.name.c_str(), &st) != 0) {
    SetLastOSErrorFromErrno(errno);
    return -1;
  }
  if (S_ISDIR(st.st_mode))
    return -1;
  std::tm local;
  time_t seconds = st.st_mtim.tv_sec;
  if (!::localtime_r(&seconds, &local))
    return -1;
  // The year gets seven bits counted from 1980, so 1980 + 127 = 2107 is the last that fits.
  int year = local.tm_year + 1900;
  if (year < 1980 || year > 2107)
    return -1;
  // Date in the high half, time in the low half, seconds halved to fit five bits. 2024-03-15
  // 10:30:20 gives 0x586F and 0x53CA. From 2044 on the top bit is set and the result is negative,
  // so callers must compare with -1 itself; month 15 does not exist, so no real date gives -1.
  uint32_t date = static_cast<uint32_t>(((year - 1980) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
  uint32_t time = static_cast<uint32_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
  return static_cast<int32_t>((date << 16) | time);
}

bool OSFileExists(const std::string& name) {
  return FileDOSAge(name) != -1;
}

int64_t OSFileSize(const std::string& name) {
  FoundFile found = FindOSFile(name);
  struct stat st;
  if (found.state != FoundFileState::kFound)
    return -1;
  if (::stat(found.name.c_str(), &st) != 0) {
    SetLastOSErrorFromErrno(errno);
    return -1;
  }
  return S_ISDIR(st.st_mode) ? -1 : static_cast<int64_t>(st.st_size);
}

TOSFileId OSFileIdOf(int handle) {
  // The table of open handles took the identity when the file was opened: no call to the system.
  OpenFileInfo open;
  if (handle >= 0 && FindOpenFile(handle, &open))
    return {static_cast<uint64_t>(open.dev), static_cast<uint64_t>(open.ino), true};
  // A descriptor missing from the table is asked directly; both ways yield the same device and
  // inode pair, so the identities can be compared.
  struct stat byHandle;
  if (handle < 0 || ::fstat(handle, &byHandle) != 0)
    return {};
  return {static_cast<uint64_t>(byHandle.st_dev), static_cast<uint64_t>(byHandle.st_ino), true};
}

// Looks at the exact spelling only; folders and dangling links also take a name.
bool OSNameTaken(const std::string& name) {
  struct stat status;
  return CheckOSFileName(name) && ::lstat(name.c_str(), &status) == 0;
}

bool OSFileIsAt(const TOSFileId& id, const std::string& name) {
  struct stat byName;
  if (!id.Known || ::stat(name.c_str(), &byName) != 0)
    return false;
  // Inode numbers are unique only within one file system, so the device must match too.
  return static_cast<uint64_t>(byName.st_dev) == id.Device &&
         static_cast<uint64_t>(byName.st_ino) == id.Number;
}

void ListFiles(std::vector<std::string>& list, const std::string& mask, bool with_extension) {
  list.clear();
  const std::string pattern = LastComponent(mask);
  const std::string folder = FolderOf(mask);
  std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
  if (!dir) {
    SetLastOSErrorFromErrno(errno);
    return;
  }
  while (dirent* entry = ::readdir(dir.get())) {
    std::string name = entry->d_name;
    // The leading dot rules out "." and ".." along with hidden files, whatever the mask says.
    if (name.empty() || name[0] == '.' || !MaskMatches(pattern, name))
      continue;
    bool regular = entry->d_type == DT_REG;
    // Some file systems do not report a type, and a link has to be followed: one to a regular file
    // is listed, one to a folder or to nothing is not.
    if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
      struct stat st;
      regular = ::stat((folder + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
    }
    if (!regular)
      continue;
    // Cut only after the mask has seen the full name. Just the last extension goes, so "a.tar.gz"
    // becomes "a.tar", and "a.db" and "a.txt" both yield "a", listed twice.
    if (!with_extension) {
      size_t dot = name.rfind('.');
      if (dot != std::string::npos)
        name.erase(dot);
    }
    list.push_back(std::move(name));
  }
  // readdir promises no order; this one goes by bytes, so "Z" comes before "a".
  std::sort(list.begin(), list.end());
}

} // namespace qorvan
