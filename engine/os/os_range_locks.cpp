// Byte-range locks and closing. Linux open-file-description locks keep other processes out and vanish
// with their holder; they do not conflict between ranges of one description, and the engine expects
// every handle, session and thread of the process to conflict like separate processes do. So the process
// keeps its own list of held ranges per file (device + inode) with the handle that holds each.
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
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

// Ranges of one handle with one length that follow one another, as a statement locking record after
// record takes them, are kept as one run: range k covers [start + k * unit, start + (k + 1) * unit).
// Every range keeps its own bounds, so unlocking still takes exactly what was locked, but holding
// thousands of record locks costs one entry instead of one allocation each.
struct HeldRun {
  int64_t start;
  int64_t unit;
  int64_t count;
  int handle;
  int64_t end() const { return start + unit * count - 1; }
  bool Continues(int owner, int64_t length) const { return handle == owner && unit == length; }
  // True when [from, to) starts and ends on bounds of this run's ranges.
  bool OnBounds(int64_t from, int64_t to) const {
    return from >= start && to <= end() + 1 && (from - start) % unit == 0 && (to - start) % unit == 0;
  }
};

using FileKey = std::pair<dev_t, ino_t>;

std::mutex ranges_mutex;
// Held runs of one file never overlap (an overlapping lock is refused), so keyed by their first byte
// only the run starting last at or before a new range's end can overlap it: one look-up per lock,
// however many records a transaction holds.
using FileRanges = std::map<int64_t, HeldRun>;

std::map<FileKey, FileRanges>& HeldRanges() {
  static auto* ranges = new std::map<FileKey, FileRanges>();
  return *ranges;
}

// The held ranges and lock type of each handle that has locked or unlocked, indexed by the handle: a
// table read lock taken and given back per operation then finds its file without asking the table of
// open handles and without a look-up by device and inode. A handle's entry lives until CloseOSFile, the
// only place a handle is closed, and goes with its file's entry when that one is erased.
struct HandleRanges {
  FileRanges* ranges = nullptr;
  bool write_lock = false;
};

std::vector<HandleRanges>& RangesByHandle() {
  static auto* byHandle = new std::vector<HandleRanges>();
  return *byHandle;
}

const HandleRanges* KnownHandle(int handle) {
  const auto& byHandle = RangesByHandle();
  if (handle < 0 || static_cast<size_t>(handle) >= byHandle.size() || byHandle[handle].ranges == nullptr)
    return nullptr;
  return &byHandle[handle];
}

void RememberHandle(int handle, FileRanges& ranges, bool writeLock) {
  auto& byHandle = RangesByHandle();
  if (static_cast<size_t>(handle) >= byHandle.size())
    byHandle.resize(static_cast<size_t>(handle) + 1);
  byHandle[handle] = HandleRanges{&ranges, writeLock};
}

// Every handle that points at a file's entry forgets it before the entry is erased.
void ForgetHandlesOf(const FileRanges& ranges) {
  for (HandleRanges& entry : RangesByHandle())
    if (entry.ranges == &ranges)
      entry = HandleRanges{};
}

// The node of the run released last, kept for the next lock: a table read lock taken and given back
// per operation then allocates nothing. A file's entry likewise stays until the file is closed.
FileRanges::node_type& SpareRangeNode() {
  static auto* node = new FileRanges::node_type();
  return *node;
}

void AddRun(FileRanges& ranges, FileRanges::iterator hint, const HeldRun& run) {
  if (FileRanges::node_type& spare = SpareRangeNode(); !spare.empty()) {
    spare.key() = run.start;
    spare.mapped() = run;
    ranges.insert(hint, std::move(spare));
    spare = FileRanges::node_type();
  } else {
    ranges.emplace_hint(hint, run.start, run);
  }
}

// Moves a run's first byte up or down to newStart; no other run lies between, so its place holds.
void MoveRunStart(FileRanges& ranges, FileRanges::iterator run, int64_t newStart, int64_t newCount) {
  auto next = std::next(run);
  FileRanges::node_type node = ranges.extract(run);
  node.key() = newStart;
  node.mapped().start = newStart;
  node.mapped().count = newCount;
  ranges.insert(next, std::move(node));
}

// Forgets the ranges [from, to) of one run (both on its bounds); what is left before and after stays.
void ForgetRanges(FileRanges& ranges, FileRanges::iterator run, int64_t from, int64_t to) {
  HeldRun& held = run->second;
  const int64_t before = (from - held.start) / held.unit;
  const int64_t after = (held.end() + 1 - to) / held.unit;
  if (before == 0 && after == 0) {
    SpareRangeNode() = ranges.extract(run);
  } else if (before == 0) {
    MoveRunStart(ranges, run, to, after);
  } else {
    held.count = before;
    if (after > 0)
      AddRun(ranges, std::next(run), HeldRun{to, held.unit, after, held.handle});
  }
}

// The run holding byte `offset`, or end().
FileRanges::iterator RunAt(FileRanges& ranges, int64_t offset) {
  auto after = ranges.upper_bound(offset);
  if (after == ranges.begin())
    return ranges.end();
  auto run = std::prev(after);
  return run->second.end() >= offset ? run : ranges.end();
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

// The held ranges of the file a handle is open on, created when the file holds none; null for a handle
// that is not open. Called with ranges_mutex held.
const HandleRanges* HandleRangesOf(int handle) {
  if (const HandleRanges* known = KnownHandle(handle))
    return known;
  OpenFileInfo info;
  if (!FindOpenFile(handle, &info))
    return nullptr;
  RememberHandle(handle, HeldRanges()[FileKey(info.dev, info.ino)], info.write_lock);
  return KnownHandle(handle);
}

} // namespace

int64_t OSRangeLockCalls() {
  return range_lock_calls;
}

namespace {

// Gives back [offset, offset + length) of this handle's locks with one call to the system; false with
// the error set when the system refused.
bool SystemUnlock(int handle, int64_t offset, int64_t length) {
  ++range_lock_calls;
  if (const int err = OfdLock(handle, F_UNLCK, offset, length); err != 0) {
    SetLastOSErrorFromErrno(err);
    return false;
  }
  return true;
}

// Locks `count` ranges of `unit` bytes each from `offset`, one after the other, with one call to the
// system, and keeps them as that many ranges of this handle.
bool LockRanges(int handle, int64_t unit, int64_t count, int64_t offset) {
  const int64_t length = count > 0 && unit <= INT64_MAX / count ? unit * count : -1;
  if (!ValidRange(length, offset))
    return false;
  OSFault fault;
  if (OSFaultInjector::Hit(OSFaultOperation::kLock, handle, fault)) {
    SetLastOSErrorFromErrno(fault.error);
    return false;
  }
  std::lock_guard<std::mutex> guard(ranges_mutex);
  const HandleRanges* held = HandleRangesOf(handle);
  if (held == nullptr)
    return false;
  const int64_t end = offset + length - 1;
  FileRanges& ranges = *held->ranges;
  // A statement locking record after record takes bytes below or above every range held: no search.
  auto after = ranges.empty() || end < ranges.begin()->first ? ranges.begin()
               : ranges.rbegin()->first <= end               ? ranges.end()
                                                             : ranges.upper_bound(end);
  const auto before = after == ranges.begin() ? ranges.end() : std::prev(after);
  if (before != ranges.end() && before->second.end() >= offset) {
    SetLastOSError(os_error::kLockViolation, EAGAIN);
    return false;
  }
  ++range_lock_calls;
  int err = OfdLock(handle, held->write_lock ? F_WRLCK : F_RDLCK, offset, length);
  if (err != 0) {
    if (err == EACCES)
      err = EAGAIN;
    SetLastOSErrorFromErrno(err);
    return false;
  }
  const bool extendsBefore =
      before != ranges.end() && before->second.end() + 1 == offset && before->second.Continues(handle, unit);
  const bool joinsAfter =
      after != ranges.end() && after->first == end + 1 && after->second.Continues(handle, unit);
  if (extendsBefore) {
    before->second.count += count;
    if (joinsAfter) {
      before->second.count += after->second.count;
      SpareRangeNode() = ranges.extract(after);
    }
  } else if (joinsAfter) {
    MoveRunStart(ranges, after, offset, after->second.count + count);
  } else {
    AddRun(ranges, after, HeldRun{offset, unit, count, handle});
  }
  return true;
}

} // namespace

bool LockOSFileRegion(int handle, int64_t length, int64_t offset) {
  return LockRanges(handle, length, 1, offset);
}

bool LockOSFileRegions(int handle, int64_t length, int64_t offset) {
  return LockRanges(handle, 1, length, offset);
}

bool UnlockOSFileRegion(int handle, int64_t length, int64_t offset) {
  std::lock_guard<std::mutex> guard(ranges_mutex);
  const HandleRanges* held = HandleRangesOf(handle);
  if (held == nullptr)
    return false;
  if (length > 0 && offset <= INT64_MAX - length) {
    FileRanges& ranges = *held->ranges;
    auto run = RunAt(ranges, offset);
    if (run != ranges.end() && run->second.Continues(handle, length) &&
        run->second.OnBounds(offset, offset + length)) {
      // The ranges of one handle never overlap, so unlocking these bytes leaves its others intact.
      if (!SystemUnlock(handle, offset, length))
        return false;
      ForgetRanges(ranges, run, offset, offset + length);
      return true;
    }
  }
  SetLastOSError(os_error::kNotLocked, ENOLCK);
  return false;
}

namespace {

// Runs `unlock` on the ranges held in the file `handle` is open on, under the list's mutex, once
// [offset, offset + length) is a range that can be locked at all; false when it is not, when the
// handle is not open, or when `unlock` answers false (158 unless it set another error).
template <class Unlock> bool UnlockInHeldRanges(int handle, int64_t length, int64_t offset, Unlock&& unlock) {
  if (!ValidRange(length, offset))
    return false;
  std::lock_guard<std::mutex> guard(ranges_mutex);
  const HandleRanges* held = HandleRangesOf(handle);
  if (held == nullptr)
    return false;
  SetLastOSError(os_error::kNotLocked, ENOLCK);
  return unlock(*held->ranges);
}

} // namespace

bool UnlockOSFileRegions(int handle, int64_t length, int64_t offset) {
  return UnlockInHeldRanges(handle, length, offset, [&](FileRanges& ranges) {
    const int64_t stop = offset + length;
    // The ranges must follow one another from the first byte to the last, all of this handle, and
    // the bytes must start and end on bounds of those ranges.
    const auto first = RunAt(ranges, offset);
    int64_t next = offset;
    bool whole = false;
    for (auto it = first; it != ranges.end() && it->first <= next && it->second.handle == handle; ++it) {
      const HeldRun& held = it->second;
      const int64_t to = std::min(stop, held.end() + 1);
      if (!held.OnBounds(next, to))
        break;
      next = to;
      if (next == stop) {
        whole = true;
        break;
      }
    }
    if (!whole || !SystemUnlock(handle, offset, length))
      return false;
    for (auto run = first; run != ranges.end() && run->first < stop;) {
      const auto following = std::next(run);
      const int64_t from = std::max(offset, run->first);
      ForgetRanges(ranges, run, from, std::min(stop, run->second.end() + 1));
      run = following;
    }
    return true;
  });
}

bool UnlockOSFileBytes(int handle, const int64_t* offsets, int count) {
  for (int i = 1; i < count; ++i)
    if (offsets[i] <= offsets[i - 1])
      count = 0;
  if (count < 1) {
    SetLastOSError(os_error::kInvalidParameter, EINVAL);
    return false;
  }
  const int64_t low = offsets[0], high = offsets[count - 1];
  return UnlockInHeldRanges(handle, high - low + 1, low, [&](FileRanges& ranges) {
    // Every run of this handle that reaches into [low, high] must lie inside it and consist of listed
    // bytes only: the listed bytes are then exactly what this handle holds there.
    std::vector<int64_t> runs;
    int64_t heldBytes = 0;
    int next = 0;
    auto run = RunAt(ranges, low);
    if (run == ranges.end())
      run = ranges.lower_bound(low);
    for (; run != ranges.end() && run->first <= high; ++run) {
      const HeldRun& holding = run->second;
      if (holding.handle != handle)
        continue;
      if (holding.start < low || holding.end() > high || holding.unit != 1)
        return false;
      while (next < count && offsets[next] < holding.start)
        ++next;
      // Listed offsets ascend without repeats, so a run's first and last byte being listed that
      // far apart means all of it is.
      const int64_t inside = holding.end() - holding.start + 1;
      if (next + inside > count || offsets[next] != holding.start ||
          offsets[next + inside - 1] != holding.end())
        return false;
      next += static_cast<int>(inside);
      heldBytes += inside;
      runs.push_back(holding.start);
    }
    if (heldBytes != count || !SystemUnlock(handle, low, high - low + 1))
      return false;
    for (const int64_t start : runs) {
      const auto at = ranges.find(start);
      ForgetRanges(ranges, at, start, at->second.end() + 1);
    }
    return true;
  });
}

bool os_internal::HandleHoldsRanges(int handle) {
  std::lock_guard<std::mutex> guard(ranges_mutex);
  const HandleRanges* known = KnownHandle(handle);
  if (known == nullptr)
    return false;
  for (const auto& entry : *known->ranges)
    if (entry.second.handle == handle)
      return true;
  return false;
}

bool CloseOSFile(int handle) {
  std::lock_guard<std::mutex> guard(ranges_mutex);
  OpenFileInfo info;
  if (!FindOpenFile(handle, &info))
    return false;
  // The number may be given out again for another file.
  if (static_cast<size_t>(handle) < RangesByHandle().size())
    RangesByHandle()[handle] = HandleRanges{};
  if (auto file = HeldRanges().find(FileKey(info.dev, info.ino)); file != HeldRanges().end()) {
    std::erase_if(file->second, [handle](const auto& held) { return held.second.handle == handle; });
    if (file->second.empty()) {
      ForgetHandlesOf(file->second);
      HeldRanges().erase(file);
    }
  }
  // Closing the descriptor releases its share-mode and range locks in the kernel.
  return UnregisterAndClose(handle);
}

} // namespace qorvan
