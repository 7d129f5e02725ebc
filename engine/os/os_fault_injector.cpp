#include "engine/os/os_fault_injector.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace qorvan {

namespace {
std::atomic<bool> armed{false};
std::mutex mutex;
OSFault current;
bool has_file = false;
std::string file_path; // an open fault's file that did not exist when armed
dev_t file_dev = 0;
ino_t file_ino = 0;
int matching_calls = 0;
int fired = 0;

// What a write or truncation replaced, kept until its file is flushed (power-loss mode).
struct UndoRecord {
  dev_t dev;
  ino_t ino;
  std::string path;
  int64_t offset;
  std::vector<char> bytes;
  int64_t old_size;
};
std::vector<UndoRecord> undo;
bool power_off = false;
bool cut_pending = false; // keep-seed mode: the nth write went through, the power goes before the next call

bool PowerLossMode() {
  return current.operation == OSFaultOperation::kWrite && current.effect == OSFaultEffect::kPowerLoss;
}

bool MatchesFile(const struct stat& st) {
  return !has_file || (st.st_dev == file_dev && st.st_ino == file_ino);
}

// Puts every file back as its last flush left it, newest change first (with a keep seed, only the
// changes the draw does not keep).
void CutPower() {
  std::mt19937 draw(current.keep_seed);
  for (auto record = undo.rbegin(); record != undo.rend(); ++record) {
    if (current.keep_seed != 0 && (draw() & 1) != 0)
      continue;
    int fd = ::open(record->path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
      continue; // deleted since: its folder entry went for good
    struct stat st;
    if (::fstat(fd, &st) == 0 && st.st_dev == record->dev && st.st_ino == record->ino) {
      if (!record->bytes.empty())
        (void)!::pwrite(fd, record->bytes.data(), record->bytes.size(), record->offset);
      (void)!::ftruncate(fd, record->old_size);
    }
    ::close(fd);
  }
  undo.clear();
  power_off = true;
}

} // namespace

bool OSFaultInjector::armed_flag() {
  return armed.load(std::memory_order_relaxed);
}

void OSFaultInjector::Arm(const OSFault& fault) {
  std::lock_guard<std::mutex> guard(mutex);
  current = fault;
  if (current.error == 0) {
    if (fault.operation == OSFaultOperation::kLock)
      current.error = EAGAIN;
    else if (fault.operation == OSFaultOperation::kOpen)
      current.error = EMFILE;
    else if (fault.operation == OSFaultOperation::kWrite && fault.effect == OSFaultEffect::kShort)
      current.error = ENOSPC;
    else
      current.error = EIO;
  }
  has_file = !fault.file.empty();
  bool file_found = true;
  if (has_file) {
    struct stat st;
    file_found = ::stat(fault.file.c_str(), &st) == 0;
    file_dev = file_found ? st.st_dev : 0;
    file_ino = file_found ? st.st_ino : 0;
  }
  file_path.clear();
  if (has_file && !file_found && fault.operation == OSFaultOperation::kOpen) {
    file_path = fault.file;
    file_found = true;
  }
  matching_calls = 0;
  fired = 0;
  undo.clear();
  power_off = false;
  cut_pending = false;
  armed.store(file_found, std::memory_order_relaxed);
}

void OSFaultInjector::Clear() {
  std::lock_guard<std::mutex> guard(mutex);
  armed.store(false, std::memory_order_relaxed);
  undo.clear();
  power_off = false;
  cut_pending = false;
}

int OSFaultInjector::Fired() {
  std::lock_guard<std::mutex> guard(mutex);
  return fired;
}

bool OSFaultInjector::HitSlow(OSFaultOperation operation, int handle, OSFault& fault) {
  std::lock_guard<std::mutex> guard(mutex);
  if (!armed.load(std::memory_order_relaxed) || current.operation != operation || PowerLossMode())
    return false;
  if (has_file) {
    struct stat st;
    if (::fstat(handle, &st) != 0 || st.st_dev != file_dev || st.st_ino != file_ino)
      return false;
  }
  return CountHit(fault);
}

bool OSFaultInjector::CountHit(OSFault& fault) {
  ++matching_calls;
  if (matching_calls < current.nth || (matching_calls > current.nth && !current.repeat))
    return false;
  ++fired;
  fault = current;
  return true;
}

bool OSFaultInjector::HitOpenSlow(const std::string& path, OSFault& fault) {
  std::lock_guard<std::mutex> guard(mutex);
  if (!armed.load(std::memory_order_relaxed) || current.operation != OSFaultOperation::kOpen)
    return false;
  if (has_file) {
    struct stat st;
    const bool same = file_path.empty()
                          ? ::stat(path.c_str(), &st) == 0 && st.st_dev == file_dev && st.st_ino == file_ino
                          : path == file_path;
    if (!same)
      return false;
  }
  return CountHit(fault);
}

bool OSFaultInjector::BeforeChangeSlow(int handle, int64_t count, int64_t offset) {
  std::lock_guard<std::mutex> guard(mutex);
  if (!armed.load(std::memory_order_relaxed) || !PowerLossMode())
    return true;
  if (cut_pending) {
    cut_pending = false;
    CutPower();
  }
  if (power_off)
    return false;
  struct stat st;
  if (::fstat(handle, &st) != 0)
    return true;
  if (count >= 0 && MatchesFile(st) && ++matching_calls == current.nth) {
    ++fired;
    // With a keep seed the write in flight may reach the disk in part: it goes through, and the power
    // goes before anything else happens.
    if (current.keep_seed == 0) {
      CutPower();
      return false;
    }
    cut_pending = true;
  }
  const off_t position = offset >= 0 ? static_cast<off_t>(offset) : ::lseek(handle, 0, SEEK_CUR);
  if (position < 0)
    return true;
  UndoRecord record{st.st_dev, st.st_ino, {}, position, {}, st.st_size};
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", handle);
  char path[4096];
  const ssize_t length = ::readlink(link, path, sizeof path - 1);
  if (length <= 0)
    return true;
  record.path.assign(path, static_cast<size_t>(length));
  // A write replaces [position, position + count) of what exists; a truncation drops the tail. With a
  // keep seed each 512-byte sector it touches is kept or put back on its own: a page the cache was
  // writing back when the power went may reach the disk in part.
  const int64_t end = count >= 0 ? std::min<int64_t>(position + count, st.st_size) : st.st_size;
  constexpr int64_t kSector = 512;
  int64_t from = position;
  do {
    const int64_t to = current.keep_seed != 0 ? std::min(end, (from / kSector + 1) * kSector) : end;
    UndoRecord piece = record;
    piece.offset = from;
    if (to > from) {
      piece.bytes.resize(static_cast<size_t>(to - from));
      const ssize_t got = ::pread(handle, piece.bytes.data(), piece.bytes.size(), from);
      piece.bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
    }
    undo.push_back(std::move(piece));
    from = to;
  } while (from < end);
  return true;
}

void OSFaultInjector::AfterFlushSlow(int handle) {
  std::lock_guard<std::mutex> guard(mutex);
  if (undo.empty())
    return;
  struct stat st;
  if (::fstat(handle, &st) != 0)
    return;
  std::erase_if(undo, [&](const UndoRecord& r) { return r.dev == st.st_dev && r.ino == st.st_ino; });
}

void OSFaultInjector::CutPowerNow() {
  std::lock_guard<std::mutex> guard(mutex);
  if (armed.load(std::memory_order_relaxed) && PowerLossMode() && !power_off) {
    if (!cut_pending)
      ++fired;
    cut_pending = false;
    CutPower();
  }
}

bool OSFaultInjector::PowerOffSlow() {
  std::lock_guard<std::mutex> guard(mutex);
  if (cut_pending) {
    cut_pending = false;
    CutPower();
  }
  return power_off;
}

} // namespace qorvan
