// Flushing several files with one sync of their file system.

#include "engine/os/os_errors.h"
#include "engine/os/os_fault_injector.h"
#include "engine/os/os_file.h"
#include "engine/os/os_open_files.h"

#include <fcntl.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace qorvan {
namespace {

// A sync of the file system also waits for everything else on it that is not yet on the disk: it is
// used only while the whole system holds little such data, so that a commit never waits for a big
// file another program is writing.
constexpr int64_t kMostUnwrittenKiB = 16 * 1024;

// The kB value of the /proc/meminfo line starting with `label`, or -1.
int64_t MemInfoValue(const char* text, const char* label) {
  const char* line = std::strstr(text, label);
  return line != nullptr ? std::strtoll(line + std::strlen(label), nullptr, 10) : -1;
}

// Whether the text holds the line of `label` whole.
bool HasWholeLine(const char* text, const char* label) {
  const char* line = std::strstr(text, label);
  return line != nullptr && std::strchr(line + 1, '\n') != nullptr;
}

// /proc/meminfo, kept open for the process once opened: every commit reads it, and a read from its
// start gives the current figures. An open that fails (out of descriptors) is tried again next time.
int MemInfoHandle() {
  static std::atomic<int> kept{-1};
  const int known = kept.load(std::memory_order_acquire);
  if (known >= 0)
    return known;
  const int opened = ::open("/proc/meminfo", O_RDONLY | O_CLOEXEC);
  if (opened < 0)
    return -1;
  int expected = -1;
  if (kept.compare_exchange_strong(expected, opened, std::memory_order_acq_rel))
    return opened;
  ::close(opened); // another thread kept its own first
  return expected;
}

bool LittleUnwritten() {
  const int handle = MemInfoHandle();
  if (handle < 0)
    return false;
  // The two lines come early in the file: reading stops once both are in, which is the first read.
  constexpr const char* kDirty = "\nDirty:";
  constexpr const char* kWriteback = "\nWriteback:";
  char text[8192];
  size_t filled = 0;
  while (filled < sizeof text - 1) {
    const ssize_t got = ::pread(handle, text + filled, sizeof text - 1 - filled, static_cast<off_t>(filled));
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      break;
    filled += static_cast<size_t>(got);
    text[filled] = 0;
    if (HasWholeLine(text, kDirty) && HasWholeLine(text, kWriteback))
      break;
  }
  text[filled] = 0;
  const int64_t dirty = MemInfoValue(text, kDirty), writeback = MemInfoValue(text, kWriteback);
  return dirty >= 0 && writeback >= 0 && dirty + writeback <= kMostUnwrittenKiB;
}

// Whether the files all lie on one file system whose syncfs writes back every dirty file and then
// flushes the disk's cache before it returns. Others (network and user-space file systems among them)
// may answer a syncfs without making anything durable, so their files are flushed one by one. The
// table of open handles knows each file's device, and keeps the type's answer for the first handle
// from its first group flush on.
bool OneSyncedFileSystem(const int* handles, int count) {
  os_internal::OpenFileInfo first, other;
  if (!os_internal::FindOpenFile(handles[0], &first))
    return false;
  for (int i = 1; i < count; ++i)
    if (!os_internal::FindOpenFile(handles[i], &other) || other.dev != first.dev)
      return false;
  if (first.whole_system_sync >= 0)
    return first.whole_system_sync == 1;
  constexpr int64_t kExt4 = 0xEF53, kXfs = 0x58465342, kBtrfs = 0x9123683E;
  struct statfs system {};
  if (::fstatfs(handles[0], &system) != 0)
    return false;
  const int64_t type = static_cast<int64_t>(system.f_type);
  const bool syncs = type == kExt4 || type == kXfs || type == kBtrfs;
  os_internal::NoteWholeSystemSync(handles[0], first, syncs);
  return syncs;
}

} // namespace

int FlushOSFiles(const int* handles, int count) {
  if (count < 2 || !OneSyncedFileSystem(handles, count) || !LittleUnwritten()) {
    for (int i = 0; i < count; ++i)
      if (!FlushOSFile(handles[i]))
        return i;
    return -1;
  }
  // Each file still counts as flushed for the fault injector, so that a test's nth flush is the same
  // file whichever way the files go to the disk.
  for (int i = 0; i < count; ++i) {
    OSFault fault;
    if (OSFaultInjector::Hit(OSFaultOperation::kFlush, handles[i], fault)) {
      SetLastOSErrorFromErrno(fault.error);
      return i;
    }
  }
  if (OSFaultInjector::PowerOff()) {
    SetLastOSErrorFromErrno(EIO);
    return 0;
  }
  os_internal::CountFlushCall();
  while (::syncfs(handles[0]) != 0) {
    if (errno != EINTR) {
      SetLastOSErrorFromErrno(errno);
      return 0;
    }
  }
  for (int i = 0; i < count; ++i)
    OSFaultInjector::AfterFlush(handles[i]);
  return -1;
}

} // namespace qorvan
