/*
 * Renames a file over another name while its own descriptor holds the source's share-mode lock,
 * then syncs the folders whose entries changed; a separate routine narrows an open file's
 * permissions to its owner.
 */
#include "engine/os/os_file_replace.h"

#include "engine/os/os_errors.h"
#include "engine/os/os_fault_injector.h"
#include "engine/os/os_file.h"
#include "engine/os/os_open_files.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qorvan {

using namespace os_internal;

bool ReplaceOSFile(const std::string& old_name, const std::string& new_name) {
  if (!CheckOSFileName(old_name) || !CheckOSFileName(new_name))
    return false;
  FoundFile source = FindOSFile(old_name);
  if (source.state != FoundFileState::kFound)
    return false;
  // The share-mode write lock on the source proves that no handle has it open.
  int fd = -1;
  do {
    fd = ::open(source.name.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    SetLastOSErrorFromErrno(errno);
    return false;
  }
  bool done = TakeShareModeLock(fd, true, true);
  OSFault fault;
  if (done && OSFaultInjector::Hit(OSFaultOperation::kRename, fd, fault)) {
    // A fault that carries no error number still has to report a failure, so it becomes EIO.
    SetLastOSErrorFromErrno(fault.error != 0 ? fault.error : EIO);
    done = false;
  }
  // Plain rename replaces an existing target, where RenameOSFile refuses one. The descriptor is
  // closed only afterwards, so the lock spans the rename.
  if (done && ::rename(source.name.c_str(), new_name.c_str()) != 0) {
    SetLastOSErrorFromErrno(errno);
    done = false;
  }
  ::close(fd);
  if (!done)
    return false;
  SyncFolderOf(new_name);
  // A move between folders also removes an entry from the old one, which needs its own sync.
  if (FolderOf(new_name) != FolderOf(source.name))
    SyncFolderOf(source.name);
  return true;
}

bool MakeOSFilePrivate(int handle) {
  if (::fchmod(handle, S_IRUSR | S_IWUSR) != 0) {
    SetLastOSErrorFromErrno(errno);
    return false;
  }
  return true;
}

} // namespace qorvan
