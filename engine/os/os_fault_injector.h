#pragma once

// The OS layer's one test seam: makes a chosen read, write, flush, lock or size query of the file routines
// fail or come up short, or a chosen rename or open fail, so that the layers above can test their failure
// paths against real files. Only tests arm it; when nothing is armed each routine pays one relaxed atomic
// load.
//
// A fault fires on the Nth call of its operation (counted from arming) among the calls that match its
// file (any file when none is given), once or on every later matching call. Arming and clearing are
// thread-safe; the counts are process-wide.

#include <cstdint>
#include <string>

namespace qorvan {

// kRename hits a rename of the matching file (by its old name's file); kStat hits a size query of an open
// file; kOpen hits the opening or creation of a file (of the matching one: the file at that path when it
// exists, else the path itself), as when the process has no descriptor left (EMFILE by default).
enum class OSFaultOperation { kRead, kWrite, kFlush, kLock, kRename, kStat, kOpen };

enum class OSFaultEffect {
  kFail,      // the call transfers nothing and fails with `error`
  kShort,     // read: returns only `short_count` bytes, as at the end of the file; write: writes only
              // `short_count` bytes and then fails with `error` (ENOSPC by default). Flush and lock fail.
  kPowerLoss, // write only: from arming, every write and truncation is remembered until its file is
              // flushed; the nth write puts every file back as its last flush left it, is dropped, and
              // from then on every write, truncation and flush fails (EIO) until Clear: the machine
              // lost its power and the disk holds only what was synced.
};

struct OSFault {
  OSFaultOperation operation = OSFaultOperation::kWrite;
  OSFaultEffect effect = OSFaultEffect::kFail;
  int nth = 1;         // the first matching call to hit is the nth (1 = the next one)
  bool repeat = false; // keep firing on every matching call after the nth
  std::string file;    // only calls on this file (any handle of it); empty = any file
  int error = 0; // errno to report; 0 = EIO (ENOSPC for a short write, EAGAIN for a lock, EMFILE for an open)
  int64_t short_count = -1; // bytes a short transfer moves; -1 = half the request
  // Power loss: 0 puts back every change made since its file's last flush; otherwise each 512-byte sector
  // of each of them, chosen at random from this seed, either stays or is put back, as a disk that
  // wrote part of its cache back, in no particular order, before the power went; the nth write is
  // then the one in flight: it goes through (as much of it as the draw keeps) and the power goes at
  // the next write, truncation or flush.
  uint32_t keep_seed = 0;
};

class OSFaultInjector {
public:
  // Replaces whatever was armed. A fault on a file that does not exist never fires, but an open fault
  // on a path that does not exist yet fires at its creation.
  static void Arm(const OSFault& fault);
  static void Clear();
  // How many times the last armed fault fired (still readable after Clear).
  static int Fired();

  // For the file routines: whether `operation` on `handle` hits the armed fault; fills `fault` then.
  static bool Hit(OSFaultOperation operation, int handle, OSFault& fault) {
    return armed_flag() && HitSlow(operation, handle, fault);
  }
  // For the open routines: whether opening or creating `path` hits the armed fault; fills `fault` then.
  static bool HitOpen(const std::string& path, OSFault& fault) {
    return armed_flag() && HitOpenSlow(path, fault);
  }
  // For the power-loss mode: called before a write of `count` bytes at `offset` (-1: at the handle's
  // position) and before a truncation at the handle's position (count -1), and after a successful
  // flush. False when the power is off (the call must then fail with EIO without touching the file).
  static bool BeforeChange(int handle, int64_t count, int64_t offset = -1) {
    return !armed_flag() || BeforeChangeSlow(handle, count, offset);
  }
  // Loses the power now (power-loss mode armed): every file goes back as its last flush left it.
  static void CutPowerNow();
  static void AfterFlush(int handle) {
    if (armed_flag())
      AfterFlushSlow(handle);
  }
  // Whether the power is off (flushes fail).
  static bool PowerOff() { return armed_flag() && PowerOffSlow(); }

private:
  static bool armed_flag();
  static bool HitSlow(OSFaultOperation operation, int handle, OSFault& fault);
  static bool HitOpenSlow(const std::string& path, OSFault& fault);
  // Counts a matching call; whether it is one the armed fault hits (called under the lock).
  static bool CountHit(OSFault& fault);
  static bool BeforeChangeSlow(int handle, int64_t count, int64_t offset);
  static void AfterFlushSlow(int handle);
  static bool PowerOffSlow();
};

// Arms a fault for the lifetime of the object.
class ScopedOSFault {
public:
  explicit ScopedOSFault(const OSFault& fault) { OSFaultInjector::Arm(fault); }
  ~ScopedOSFault() { OSFaultInjector::Clear(); }
  ScopedOSFault(const ScopedOSFault&) = delete;
  ScopedOSFault& operator=(const ScopedOSFault&) = delete;
};

} // namespace qorvan
