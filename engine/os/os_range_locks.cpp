// Byte-range locks and closing. Linux open-file-description locks keep other processes out and vanish
// with their holder; they do not conflict between ranges of one description, and the engine expects
// every handle, session and thread of the process to conflict like separate processes do. So the process
// keeps its own list of held ranges per file (device + inode) with the handle that holds each.
#include <fcntl.h>

#include <cerrno>
#include <iterator>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/os/os_errors.h"
#include "engine/os/os_fault_injector.h"
#include "engine/os/os_file.h"
#include "engine/os/os_open_files.h"

namespace qorvan {

using namespace os_internal;

namespace {

struct HeldRange {
  int64_t start;
  int64_t length;
  int handle;
  int64_t end() const { return start + length - 1; }
};

using FileKey = std::pair<dev_t, ino_t>;

std::mutex ranges_mutex;
// Held ranges of one file never overlap (an overlapping lock is refused), so keyed by their first
// byte only the range starting last at or before a new range's end can overlap it: one look-up per
// lock, however many records a transaction holds.
using FileRanges = std::map<int64_t, HeldRange>;

std::map<FileKey, FileRanges>& HeldRanges() {
  static auto* ranges = new std::map<FileKey, FileRanges>();
  return *ranges;
}

// The node of the range unlocked last, kept for the next lock: a table read lock taken and given back
// per operation then allocates nothing. A file's entry likewise stays until the file is closed.
FileRanges::node_type& SpareRangeNode() {
  static auto* node = new FileRanges::node_type();
  return *node;
}

thread_local int64_t range_lock_calls = 0;

// Offsets up to 2^63 - 2: the last byte carries share modes.
bool ValidRange(int64_t length, int64_t offset) {
  if (length <= 0 || offset < 0 || length > kShareModeLockOffset - offset) {
    SetLastOSError(os_error::kInvalidParameter, EINVAL);
    return false;
  }
  return true;
}

// The entry of held ranges of the file a handle is open on (end() when the file holds none); false for
// a handle that is not open. Called with ranges_mutex held.
bool FindHeldRanges(int handle, std::map<FileKey, FileRanges>::iterator& file) {
  OpenFileInfo info;
  if (!FindOpenFile(handle, &info))
    return false;
  file = HeldRanges().find(FileKey(info.dev, info.ino));
  return true;
}

} // namespace

int64_t OSRangeLockCalls() {
  return range_lock_calls;
}

bool LockOSFileRegion(int handle, int64_t length, int64_t offset) {
  if (!ValidRange(length, offset))
    return false;
  OSFault fault;
  if (OSFaultInjector::Hit(OSFaultOperation::kLock, handle, fault)) {
    SetLastOSErrorFromErrno(fault.error);
    return false;
  }
  std::lock_guard<std::mutex> guard(ranges_mutex);
  OpenFileInfo info;
  if (!FindOpenFile(handle, &info))
    return false;
  const int64_t end = offset + length - 1;
  auto& ranges = HeldRanges()[FileKey(info.dev, info.ino)];
  // A statement locking record after record takes bytes below or above every range held: no search.
  auto after = ranges.empty() || end < ranges.begin()->first ? ranges.begin()
               : ranges.rbegin()->first <= end               ? ranges.end()
                                                             : ranges.upper_bound(end);
  if (after != ranges.begin() && std::prev(after)->second.end() >= offset) {
    SetLastOSError(os_error::kLockViolation, EAGAIN);
    return false;
  }
  ++range_lock_calls;
  int err = OfdLock(handle, info.write_lock ? F_WRLCK : F_RDLCK, offset, length);
  if (err != 0) {
    if (err == EACCES)
      err = EAGAIN;
    SetLastOSErrorFromErrno(err);
    return false;
  }
  if (FileRanges::node_type& spare = SpareRangeNode(); !spare.empty()) {
    spare.key() = offset;
    spare.mapped() = HeldRange{offset, length, handle};
    ranges.insert(after, std::move(spare));
    spare = FileRanges::node_type();
  } else {
    ranges.emplace_hint(after, offset, HeldRange{offset, length, handle});
  }
  return true;
}

bool UnlockOSFileRegion(int handle, int64_t length, int64_t offset) {
  std::lock_guard<std::mutex> guard(ranges_mutex);
  std::map<FileKey, FileRanges>::iterator file;
  if (!FindHeldRanges(handle, file))
    return false;
  if (file != HeldRanges().end()) {
    auto& ranges = file->second;
    auto it = ranges.find(offset);
    if (it != ranges.end() && it->second.handle == handle && it->second.length == length) {
      // The ranges of one handle never overlap, so unlocking these bytes leaves its others intact.
      ++range_lock_calls;
      int err = OfdLock(handle, F_UNLCK, offset, length);
      if (err != 0) {
        SetLastOSErrorFromErrno(err);
        return false;
      }
      SpareRangeNode() = ranges.extract(it);
      return true;
    }
  }
  SetLastOSError(os_error::kNotLocked, ENOLCK);
  return false;
}

bool UnlockOSFileRegions(int handle, int64_t length, int64_t offset) {
  if (!ValidRange(length, offset))
    return false;
  std::lock_guard<std::mutex> guard(ranges_mutex);
  std::map<FileKey, FileRanges>::iterator file;
  if (!FindHeldRanges(handle, file))
    return false;
  if (file != HeldRanges().end()) {
    auto& ranges = file->second;
    const auto first = ranges.find(offset);
    // The ranges must follow one another from the first byte to the last, all of this handle.
    int64_t next = offset;
    auto it = first;
    for (; it != ranges.end() && it->first == next && it->second.handle == handle; ++it)
      next = it->second.end() + 1;
    if (first != ranges.end() && next == offset + length) {
      ++range_lock_calls;
      int err = OfdLock(handle, F_UNLCK, offset, length);
      if (err != 0) {
        SetLastOSErrorFromErrno(err);
        return false;
      }
      ranges.erase(first, it);
      return true;
    }
  }
  SetLastOSError(os_error::kNotLocked, ENOLCK);
  return false;
}

bool CloseOSFile(int handle) {
  std::lock_guard<std::mutex> guard(ranges_mutex);
  std::map<FileKey, FileRanges>::iterator file;
  if (!FindHeldRanges(handle, file))
    return false;
  if (file != HeldRanges().end()) {
    std::erase_if(file->second, [handle](const auto& held) { return held.second.handle == handle; });
    if (file->second.empty())
      HeldRanges().erase(file);
  }
  // Closing the descriptor releases its share-mode and range locks in the kernel.
  return UnregisterAndClose(handle);
}

} // namespace qorvan
