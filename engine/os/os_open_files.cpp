/*
 * Records what is known of each open descriptor under its number, and supplies the lock, name and
 * folder helpers of the file routines. Look-ups share table_mutex and copy the entry out, so a
 * caller's copy stays usable but can go stale; changes hold the mutex alone. OfdLock returns its
 * errno, which TakeShareModeLock turns into the last OS error.
 */
#include "engine/os/os_open_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "engine/os/os_errors.h"
#include "engine/os/os_file.h"

namespace qorvan::os_internal {

namespace {
std::shared_mutex table_mutex;
std::unordered_map<int, OpenFileInfo>& Table() {
  static auto* table = new std::unordered_map<int, OpenFileInfo>();
  return *table;
}
} // namespace

void RegisterOpenFile(int fd, const OpenFileInfo& info) {
  std::unique_lock<std::shared_mutex> guard(table_mutex);
  Table()[fd] = info;
}

bool FindOpenFile(int fd, OpenFileInfo* info) {
  std::shared_lock<std::shared_mutex> guard(table_mutex);
  auto it = Table().find(fd);
  if (it == Table().end()) {
    SetLastOSError(os_error::kInvalidHandle, EBADF);
    return false;
  }
  *info = it->second;
  return true;
}

void NoteWholeSystemSync(int fd, const OpenFileInfo& asked, bool syncs) {
  std::unique_lock<std::shared_mutex> guard(table_mutex);
  auto it = Table().find(fd);
  if (it != Table().end() && it->second.dev == asked.dev && it->second.ino == asked.ino)
    it->second.whole_system_sync = syncs ? 1 : 0;
}

bool UnregisterAndClose(int fd) {
  std::unique_lock<std::shared_mutex> guard(table_mutex);
  if (Table().erase(fd) == 0)
    return false;
  ::close(fd);
  return true;
}

int OfdLock(int fd, short type, int64_t start, int64_t length) {
  struct flock lock;
  // Open-file-description lock calls require l_pid to be zero, which this clearing provides.
  std::memset(&lock, 0, sizeof lock);
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(start);
  lock.l_len = static_cast<off_t>(length);
  // A call interrupted by a signal is repeated; a conflicting lock comes back at once as an errno,
  // since F_OFD_SETLK does not wait.
  while (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
    if (errno != EINTR)
      return errno;
  }
  return 0;
}

bool TakeShareModeLock(int fd, bool exclusive, bool can_write_lock) {
  // A descriptor that cannot write cannot hold a write lock; its exclusive open then only keeps
  // writers out.
  short type = exclusive && can_write_lock ? F_WRLCK : F_RDLCK;
  int err = OfdLock(fd, type, kShareModeLockOffset, 1);
  if (err == 0)
    return true;
  // Either errno can report a lock held through another open description, so both become a sharing
  // violation; other errors keep their own translation.
  if (err == EAGAIN || err == EACCES)
    SetLastOSError(os_error::kSharingViolation, err);
  else
    SetLastOSErrorFromErrno(err);
  return false;
}

bool CheckOSFileName(const std::string& name) {
  if (name.size() > kMaxOSFileName) {
    SetLastOSError(os_error::kFilenameTooLong, ENAMETOOLONG);
    return false;
  }
  // The system reads a name only up to its first NUL, so one with a NUL inside would reach a
  // different, shorter path.
  if (name.find('\0') != std::string::npos) {
    SetLastOSError(os_error::kInvalidName, EINVAL);
    return false;
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  // "a/b" gives "a", "/b" gives "/" and "b" gives ".", so the result can always be opened as a
  // folder path and is never empty for these forms.
  size_t slash = path.rfind('/');
  if (slash == std::string::npos)
    return ".";
  if (slash == 0)
    return "/";
  return path.substr(0, slash);
}

std::string LastComponent(const std::string& path) {
  size_t slash = path.rfind('/');
  // A path ending in a slash gives an empty string.
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

namespace {
std::atomic<int64_t> flush_calls{0};
} // namespace

void CountFlushCall() {
  // Relaxed order is enough: the number is only a count, and no other data is published through
  // it.
  flush_calls.fetch_add(1, std::memory_order_relaxed);
}

void SyncFolderOf(const std::string& path) {
  int fd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return;
  CountFlushCall();
  ::fsync(fd);
  ::close(fd);
}

} // namespace qorvan::os_internal

namespace qorvan {

int64_t OSFlushCalls() {
  return os_internal::flush_calls.load(std::memory_order_relaxed);
}

} // namespace qorvan
