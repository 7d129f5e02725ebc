// Opening, creating, closing and transferring: the descriptor-level half of the file routines.
#include "engine/os/os_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <limits>
#include <string>

#include "engine/os/os_errors.h"
#include "engine/os/os_fault_injector.h"
#include "engine/os/os_file_view.h"
#include "engine/os/os_head_view.h"
#include "engine/os/os_open_files.h"
#include "engine/os/os_system.h"

namespace qorvan {

using namespace os_internal;

namespace {

constexpr mode_t kNewFileMode = 0660;

// Descriptors 0-2 are left to the standard streams even when a daemon closed them, so that a stray
// write to stdout never lands in a table.
int AwayFromStandardStreams(int fd) {
  if (fd > 2)
    return fd;
  int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  int err = errno;
  ::close(fd);
  errno = err;
  return moved;
}

int OpenDescriptor(const std::string& path, int flags, mode_t mode = 0) {
  OSFault fault;
  if (OSFaultInjector::HitOpen(path, fault)) {
    errno = fault.error;
    return -1;
  }
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, mode);
  } while (fd < 0 && errno == EINTR);
  return fd < 0 ? fd : AwayFromStandardStreams(fd);
}

int Fail(int fd, int os_error_code, int err) {
  if (fd >= 0)
    ::close(fd);
  SetLastOSError(os_error_code, err);
  return kInvalidOSHandle;
}

int FailErrno(int fd, int err) {
  if (fd >= 0)
    ::close(fd);
  SetLastOSErrorFromErrno(err);
  return kInvalidOSHandle;
}

// What Adopt asks of a descriptor: the file's write bit, and the share-mode lock to take (exclusive or
// shared; write_lock when the descriptor can hold a write lock).
struct TAdoptOptions {
  bool NeedsWriteBit = false;
  bool Exclusive = false;
  bool WriteLock = false;
};

// Checks a freshly opened descriptor (a regular file; writable when asked) and takes its share-mode
// lock; on failure closes it and sets the last error.
bool Adopt(int fd, const TAdoptOptions& options, struct stat* st) {
  int code = 0, err = 0;
  if (::fstat(fd, st) != 0)
    code = OSErrorFromErrno(err = errno);
  else if (!S_ISREG(st->st_mode))
    code = os_error::kAccessDenied, err = EISDIR;
  else if (options.NeedsWriteBit && !HasWriteBit(st->st_mode))
    code = os_error::kAccessDenied, err = EACCES;
  else if (TakeShareModeLock(fd, options.Exclusive, options.WriteLock))
    return true;
  ::close(fd);
  if (code != 0)
    SetLastOSError(code, err);
  return false;
}

} // namespace

int OpenOSFile(const std::string& name, const TOSFileOpenOptions& options) {
  const bool read_only = options.ReadOnly;
  if (!CheckOSFileName(name))
    return kInvalidOSHandle;
  FoundFile found = FindOSFile(name);
  if (found.state != FoundFileState::kFound)
    return kInvalidOSHandle;

  // A read-only handle still needs a writable descriptor to hold exclusive byte-range locks; it falls
  // back to a read-only descriptor only when the file cannot be opened for writing at all.
  int fd = OpenDescriptor(found.name, O_RDWR);
  bool write_lock = fd >= 0;
  if (fd < 0 && read_only && (errno == EACCES || errno == EROFS || errno == EPERM || errno == ETXTBSY))
    fd = OpenDescriptor(found.name, O_RDONLY);
  if (fd < 0)
    return FailErrno(fd, errno);

  struct stat st;
  if (!Adopt(fd, {.NeedsWriteBit = !read_only, .Exclusive = options.Exclusive, .WriteLock = write_lock}, &st))
    return kInvalidOSHandle;
  RegisterOpenFile(fd, OpenFileInfo{st.st_dev, st.st_ino, !read_only, write_lock});
  return fd;
}

int CreateOSFile(const std::string& name, const TOSFileCreateOptions& options) {
  const bool temporary = options.Temporary;
  if (!CheckOSFileName(name))
    return kInvalidOSHandle;
  FoundFile found = FindOSFile(name);
  if (found.state == FoundFileState::kAmbiguous)
    return kInvalidOSHandle;
  const std::string path = found.state == FoundFileState::kFound ? found.name : name;
  if (temporary && found.state == FoundFileState::kFound)
    return Fail(-1, os_error::kAlreadyExists, EEXIST);

  int fd = -1;
  bool created = false;
  // Create-new first so that we know whether the folder changed; an existing file is opened as it is
  // and truncated only once the share-mode lock shows nobody else has it open.
  for (int attempt = 0; attempt < 3 && fd < 0; ++attempt) {
    fd = OpenDescriptor(path, O_RDWR | O_CREAT | O_EXCL, kNewFileMode);
    if (fd >= 0) {
      created = true;
      break;
    }
    if (errno == ENOENT)
      return Fail(fd, os_error::kPathNotFound, ENOENT); // with O_CREAT only a folder can be missing
    if (errno != EEXIST || temporary)
      return FailErrno(fd, errno);
    fd = OpenDescriptor(path, O_RDWR);
    if (fd < 0 && errno != ENOENT)
      return FailErrno(fd, errno);
  }
  if (fd < 0)
    return FailErrno(fd, errno);

  struct stat st;
  if (!Adopt(fd, {.NeedsWriteBit = !created, .Exclusive = true, .WriteLock = true}, &st))
    return kInvalidOSHandle;
  if (!created && ::ftruncate(fd, 0) != 0)
    return FailErrno(fd, errno);
  if (created && options.SyncFolder)
    SyncFolderOf(path);
  RegisterOpenFile(fd, OpenFileInfo{st.st_dev, st.st_ino, true, true});
  return fd;
}

int CreateNamelessTempOSFile() {
  const std::string folder = GetTempDirectoryStr();
  int fd = OpenDescriptor(folder, O_RDWR | O_TMPFILE | O_EXCL, 0600);
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    // A file system without nameless files: a fresh name, dropped as soon as the file is open.
    static std::atomic<uint32_t> counter{0};
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
      const std::string path = folder + "nameless" + std::to_string(CurrentProcessID()) + "-" +
                               std::to_string(counter.fetch_add(1)) + ".tmp";
      fd = OpenDescriptor(path, O_RDWR | O_CREAT | O_EXCL, 0600);
      if (fd >= 0)
        ::unlink(path.c_str());
      else if (errno != EEXIST)
        break;
    }
  }
  if (fd < 0)
    return FailErrno(fd, errno);
  struct stat st;
  if (::fstat(fd, &st) != 0)
    return FailErrno(fd, errno);
  RegisterOpenFile(fd, OpenFileInfo{st.st_dev, st.st_ino, true, true});
  return fd;
}

namespace {
thread_local int64_t seek_and_size_calls = 0;
} // namespace

int64_t OSSeekAndSizeCalls() {
  return seek_and_size_calls;
}

int64_t OpenOSFileSize(int handle) {
  ++seek_and_size_calls;
  OSFault fault;
  if (OSFaultInjector::Hit(OSFaultOperation::kStat, handle, fault)) {
    SetLastOSErrorFromErrno(fault.error);
    return -1;
  }
  struct stat st;
  if (::fstat(handle, &st) != 0) {
    SetLastOSErrorFromErrno(errno);
    return -1;
  }
  return static_cast<int64_t>(st.st_size);
}

int64_t SeekOSFile(int handle, int origin, int64_t offset) {
  int whence;
  switch (origin) {
  case 0:
    whence = SEEK_SET;
    break;
  case 1:
    whence = SEEK_CUR;
    break;
  case 2:
    whence = SEEK_END;
    break;
  default:
    SetLastOSError(os_error::kInvalidParameter, EINVAL);
    return -1;
  }
  ++seek_and_size_calls;
  off_t position = ::lseek(handle, static_cast<off_t>(offset), whence);
  if (position < 0) {
    SetLastOSErrorFromErrno(errno);
    return -1;
  }
  return position;
}

namespace {

// The read and write loops; a negative offset transfers at the handle's position.
// pread without the C library's cancellation bracket: no thread of the engine is ever cancelled, and
// once the process runs a second thread (the flush helpers) the bracket's two atomic updates of the
// thread's state cost about as much as the rest of the call's user-space part. The offset goes in one
// register only where a long holds it.
ssize_t PositionedRead(int handle, void* buffer, size_t count, off_t offset) {
  if constexpr (sizeof(long) == sizeof(off_t))
    return static_cast<ssize_t>(::syscall(SYS_pread64, handle, buffer, count, offset));
  else
    return ::pread(handle, buffer, count, offset);
}

int ReadLoop(int handle, void* buffer, int count, int64_t offset, TOSHeadView* view = nullptr,
             TOSFileView* fileView = nullptr) {
  if (count < 0) {
    SetLastOSError(os_error::kInvalidParameter, EINVAL);
    return -1;
  }
  OSFault fault;
  if (OSFaultInjector::Hit(OSFaultOperation::kRead, handle, fault)) {
    if (fault.effect == OSFaultEffect::kFail) {
      SetLastOSErrorFromErrno(fault.error);
      return -1;
    }
    int64_t wanted = fault.short_count < 0 ? count / 2 : fault.short_count;
    count = static_cast<int>(wanted < count ? wanted : count);
  }
  if (view != nullptr && offset == 0 && view->ReadFirst(buffer, count))
    return count;
  if (fileView != nullptr && count <= kViewedReadBytes && fileView->Read(handle, buffer, count, offset))
    return count;
  auto* bytes = static_cast<char*>(buffer);
  int done = 0;
  while (done < count) {
    const size_t wanted = static_cast<size_t>(count - done);
    ssize_t n = offset < 0 ? ::read(handle, bytes + done, wanted)
                           : PositionedRead(handle, bytes + done, wanted, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR)
        continue;
      SetLastOSErrorFromErrno(errno);
      return -1;
    }
    if (n == 0)
      break;
    done += static_cast<int>(n);
  }
  return done;
}

// Writes the pieces one after another, at `offset` or (offset < 0) at the position, each system call
// taking as many of them as fit in mostPerCall bytes (0: no bound; a longer piece is cut between two
// calls).
int WritePiecesLoop(int handle, const OSWritePiece* pieces, int pieceCount, int64_t offset,
                    size_t mostPerCall) {
  OpenFileInfo info;
  if (!FindOpenFile(handle, &info))
    return -1;
  if (!info.writable) {
    SetLastOSError(os_error::kAccessDenied, EBADF);
    return -1;
  }
  int64_t total = 0;
  for (int i = 0; i < pieceCount; ++i)
    total += static_cast<int64_t>(pieces[i].count);
  if (pieceCount < 0 || total > std::numeric_limits<int>::max()) {
    SetLastOSError(os_error::kInvalidParameter, EINVAL);
    return -1;
  }
  const int count = static_cast<int>(total);
  if (!OSFaultInjector::BeforeChange(handle, count, offset)) {
    SetLastOSErrorFromErrno(EIO);
    return -1;
  }
  int limit = count;
  int fault_error = 0;
  OSFault fault;
  if (OSFaultInjector::Hit(OSFaultOperation::kWrite, handle, fault)) {
    int64_t wanted = fault.effect == OSFaultEffect::kFail ? 0
                     : fault.short_count < 0              ? count / 2
                                                          : fault.short_count;
    limit = static_cast<int>(wanted < count ? wanted : count);
    fault_error = fault.error;
  }
  // The pieces as the system takes them, cut at `limit` bytes.
  // A write of a few pieces (every plain write is one) keeps them on the stack: no allocation per write.
  constexpr int kPiecesOnStack = 8;
  iovec onStack[kPiecesOnStack];
  std::vector<iovec> onHeap;
  if (pieceCount > kPiecesOnStack)
    onHeap.resize(static_cast<size_t>(pieceCount));
  iovec* const vectors = pieceCount > kPiecesOnStack ? onHeap.data() : onStack;
  size_t vectorCount = 0;
  for (int i = 0, left = limit; i < pieceCount && left > 0; ++i) {
    const size_t take = std::min(pieces[i].count, static_cast<size_t>(left));
    if (take > 0)
      vectors[vectorCount++] = iovec{const_cast<void*>(pieces[i].bytes), take};
    left -= static_cast<int>(take);
  }
  const size_t most = mostPerCall == 0 ? std::numeric_limits<size_t>::max() : mostPerCall;
  int done = 0;
  size_t next = 0;
  while (done < limit) {
    // The pieces of this call, the last one cut where the call's bytes reach their most.
    size_t batch = 0, bytes = 0;
    while (next + batch < vectorCount && batch < IOV_MAX && bytes < most)
      bytes += vectors[next + batch++].iov_len;
    iovec& last = vectors[next + batch - 1];
    const size_t lastLength = last.iov_len;
    last.iov_len -= bytes > most ? bytes - most : 0;
    ssize_t n = offset < 0 ? ::writev(handle, vectors + next, static_cast<int>(batch))
                           : ::pwritev(handle, vectors + next, static_cast<int>(batch),
                                       static_cast<off_t>(offset + done));
    last.iov_len = lastLength;
    if (n < 0) {
      if (errno == EINTR)
        continue;
      SetLastOSErrorFromErrno(errno);
      return -1;
    }
    if (n == 0) {
      SetLastOSErrorFromErrno(ENOSPC);
      return -1;
    }
    done += static_cast<int>(n);
    // Past the pieces written whole; a piece written in part goes on from where the system stopped.
    for (size_t taken = static_cast<size_t>(n); taken > 0;) {
      iovec& piece = vectors[next];
      if (taken < piece.iov_len) {
        piece.iov_base = static_cast<char*>(piece.iov_base) + taken;
        piece.iov_len -= taken;
        break;
      }
      taken -= piece.iov_len;
      ++next;
    }
  }
  if (fault_error != 0) {
    SetLastOSErrorFromErrno(fault_error);
    return -1;
  }
  return done;
}

int WriteLoop(int handle, const void* buffer, int count, int64_t offset, size_t mostPerCall) {
  // A negative count is refused as a negative number of pieces is, after the handle's checks.
  const OSWritePiece piece{buffer, count < 0 ? 0 : static_cast<size_t>(count)};
  return WritePiecesLoop(handle, &piece, count < 0 ? -1 : 1, offset, mostPerCall);
}

bool ValidOffset(int64_t offset) {
  if (offset >= 0)
    return true;
  SetLastOSError(os_error::kInvalidParameter, EINVAL);
  return false;
}

} // namespace

int ReadOSFile(int handle, void* buffer, int count) {
  return ReadLoop(handle, buffer, count, -1);
}

int WriteOSFile(int handle, const void* buffer, int count, size_t mostPerCall) {
  return WriteLoop(handle, buffer, count, -1, mostPerCall);
}

int ReadOSFileAt(int handle, void* buffer, int count, int64_t offset) {
  return ValidOffset(offset) ? ReadLoop(handle, buffer, count, offset) : -1;
}

int ReadOSFileAt(int handle, TOSHeadView& view, void* buffer, int count, int64_t offset,
                 TOSFileView* fileView) {
  return ValidOffset(offset) ? ReadLoop(handle, buffer, count, offset, &view, fileView) : -1;
}

int WriteOSFileAt(int handle, const void* buffer, int count, int64_t offset, size_t mostPerCall) {
  return ValidOffset(offset) ? WriteLoop(handle, buffer, count, offset, mostPerCall) : -1;
}

int WriteOSFilePiecesAt(int handle, const OSWritePiece* pieces, int pieceCount, int64_t offset,
                        size_t mostPerCall) {
  return ValidOffset(offset) ? WritePiecesLoop(handle, pieces, pieceCount, offset, mostPerCall) : -1;
}

bool TruncateOSFile(int handle) {
  OpenFileInfo info;
  if (!FindOpenFile(handle, &info))
    return false;
  if (!info.writable) {
    SetLastOSError(os_error::kAccessDenied, EBADF);
    return false;
  }
  if (!OSFaultInjector::BeforeChange(handle, -1)) {
    SetLastOSErrorFromErrno(EIO);
    return false;
  }
  ++seek_and_size_calls;
  off_t position = ::lseek(handle, 0, SEEK_CUR);
  if (position < 0 || ::ftruncate(handle, position) != 0) {
    SetLastOSErrorFromErrno(errno);
    return false;
  }
  return true;
}

bool FlushOSFile(int handle) {
  os_internal::CountFlushCall();
  OSFault fault;
  if (OSFaultInjector::Hit(OSFaultOperation::kFlush, handle, fault)) {
    SetLastOSErrorFromErrno(fault.error);
    return false;
  }
  if (OSFaultInjector::PowerOff()) {
    SetLastOSErrorFromErrno(EIO);
    return false;
  }
  while (::fdatasync(handle) != 0) {
    if (errno != EINTR) {
      SetLastOSErrorFromErrno(errno);
      return false;
    }
  }
  OSFaultInjector::AfterFlush(handle);
  return true;
}

void StartOSFileWriteBack(int handle) {
#if defined(__linux__)
  // Only a hint: a failure here shows again, and is reported, at the flush that follows.
  (void)::sync_file_range(handle, 0, 0, SYNC_FILE_RANGE_WRITE);
#else
  (void)handle;
#endif
}

int OpenOSFileForFlush(int handle) {
  // Through the process's own link to the descriptor: the same file whatever its name is now, with an
  // open file description of its own, so that none of the handle's locks is shared with it.
  const std::string link = "/proc/self/fd/" + std::to_string(handle);
  const int fd = OpenDescriptor(link, O_RDONLY);
  if (fd < 0)
    return FailErrno(fd, errno);
  struct stat st;
  if (::fstat(fd, &st) != 0)
    return FailErrno(fd, errno);
  RegisterOpenFile(fd, OpenFileInfo{st.st_dev, st.st_ino, false, false});
  return fd;
}

} // namespace qorvan
