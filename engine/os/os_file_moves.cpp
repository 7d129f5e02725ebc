// Deleting and renaming. Both are refused while any handle has the file open: they first take the
// share-mode byte for writing through a descriptor of their own, which every open handle keeps locked.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "engine/os/os_errors.h"
#include "engine/os/os_fault_injector.h"
#include "engine/os/os_file.h"
#include "engine/os/os_idle_files.h"
#include "engine/os/os_open_files.h"

namespace qorvan {

using namespace os_internal;

namespace {

// Holds a descriptor carrying the share-mode write lock while a name is changed.
class NotInUseClaim {
public:
  ~NotInUseClaim() {
    if (fd_ >= 0)
      ::close(fd_);
  }

  // False with the last error set when the file is read-only, open elsewhere, or cannot be opened. The
  // lookup that found the file has its mode already when it found the exact name.
  bool Take(const FoundFile& found) {
    const std::string& path = found.name;
    struct stat st;
    st.st_mode = static_cast<mode_t>(found.mode);
    if (found.mode == 0 && ::lstat(path.c_str(), &st) != 0)
      return Failed(SetLastOSErrorFromErrno(errno));
    if (!S_ISREG(st.st_mode))
      return true; // links and folders carry no share mode
    if (!HasWriteBit(st.st_mode))
      return Failed(SetLastOSErrorFromErrno(EACCES));
    do {
      fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0)
      return Failed(SetLastOSErrorFromErrno(errno));
    return TakeShareModeLock(fd_, true, true);
  }

  int fd() const { return fd_; }

private:
  static bool Failed(int) { return false; }
  int fd_ = -1;
};

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return ::lstat(a.c_str(), &sa) == 0 && ::lstat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

} // namespace

bool DeleteOSFile(const std::string& name, bool sync_folder) {
  if (!CheckOSFileName(name))
    return false;
  FoundFile found = FindOSFile(name);
  if (found.state != FoundFileState::kFound)
    return false;
  // A descriptor kept idle does not stand in the way, but has no reason to hold the old file.
  CloseIdleOSFile(name);
  CloseIdleOSFile(found.name);
  NotInUseClaim claim;
  if (!claim.Take(found))
    return false;
  if (::unlink(found.name.c_str()) != 0) {
    SetLastOSErrorFromErrno(errno);
    return false;
  }
  if (sync_folder)
    SyncFolderOf(found.name);
  return true;
}

bool RenameOSFile(const std::string& old_name, const std::string& new_name) {
  if (!CheckOSFileName(old_name) || !CheckOSFileName(new_name))
    return false;
  FoundFile source = FindOSFile(old_name);
  if (source.state != FoundFileState::kFound)
    return false;
  if (source.name == new_name)
    return true;
  // The new name must be free in every spelling, unless that spelling is the file itself (a rename
  // that only changes case).
  FoundFile target = FindOSFile(new_name);
  if (target.state == FoundFileState::kAmbiguous ||
      (target.state == FoundFileState::kFound && !SameFile(source.name, target.name))) {
    SetLastOSError(os_error::kAlreadyExists, EEXIST);
    return false;
  }
  CloseIdleOSFile(old_name);
  CloseIdleOSFile(source.name);
  NotInUseClaim claim;
  if (!claim.Take(source))
    return false;
  OSFault fault;
  if (claim.fd() >= 0 && OSFaultInjector::Hit(OSFaultOperation::kRename, claim.fd(), fault)) {
    SetLastOSErrorFromErrno(fault.error);
    return false;
  }
  if (::renameat2(AT_FDCWD, source.name.c_str(), AT_FDCWD, new_name.c_str(), RENAME_NOREPLACE) != 0) {
    // File systems without no-replace renames: the name was checked free just above.
    if (errno != EINVAL || ::rename(source.name.c_str(), new_name.c_str()) != 0) {
      SetLastOSErrorFromErrno(errno);
      return false;
    }
  }
  SyncFolderOf(new_name);
  if (FolderOf(new_name) != FolderOf(source.name))
    SyncFolderOf(source.name);
  return true;
}

} // namespace qorvan
