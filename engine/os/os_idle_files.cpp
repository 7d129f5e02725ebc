/*
 * Moves entries between a mutex-guarded list and local lists, so that unmapping and closing happen
 * after the mutex is released. KeepIdleOSFile puts a descriptor at the front and pushes out those
 * at the back; TakeIdleOSFile unlinks the first entry of that name and puts it through the checks
 * of a new open before handing it over. An entry that fails a check is closed and not put back, so
 * a caller told kNone opens the file itself.
 */
#include "engine/os/os_idle_files.h"

#include "engine/os/os_errors.h"
#include "engine/os/os_fault_injector.h"
#include "engine/os/os_open_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <list>
#include <mutex>

namespace qorvan {

using namespace os_internal;

namespace {

struct TIdleEntry {
  std::string Name;
  bool ReadOnly = false;
  TIdleOSFile File;
};

std::mutex idle_files_mutex;
// Newest first.
std::list<TIdleEntry>& IdleFiles() {
  // Allocated once and never deleted, so code that still runs while static objects are destroyed
  // finds a valid list.
  static auto* files = new std::list<TIdleEntry>();
  return *files;
}

// Destroying an entry does not close its descriptor, which is a plain int, so an entry that is
// dropped with an open descriptor has to pass through here first.
void CloseEntry(TIdleEntry& entry) {
  entry.File.HeadView.Close();
  entry.File.FileView.Close();
  if (entry.File.Handle >= 0)
    CloseOSFile(entry.File.Handle);
  entry.File.Handle = kInvalidOSHandle;
}

template <class TPredicate> void CloseWhere(TPredicate matches) {
  std::list<TIdleEntry> closing;
  {
    std::lock_guard guard(idle_files_mutex);
    auto& files = IdleFiles();
    for (auto at = files.begin(); at != files.end();) {
      // Fetched before the splice, which moves the node into `closing`; stepping on from `at`
      // afterwards would walk the wrong list.
      auto next = std::next(at);
      if (matches(*at))
        closing.splice(closing.end(), files, at);
      at = next;
    }
  }
  for (TIdleEntry& entry : closing)
    CloseEntry(entry);
}

} // namespace

void KeepIdleOSFile(const std::string& name, const TOSFileOpenOptions& options, TIdleOSFile& file) {
  TIdleEntry entry;
  entry.Name = name;
  entry.ReadOnly = options.ReadOnly;
  entry.File = TIdleOSFile{};
  // The swap leaves kInvalidOSHandle with the caller, so `file` no longer owns the descriptor
  // whether it is kept or closed below.
  std::swap(entry.File.Handle, file.Handle);
  entry.File.HeadView = std::move(file.HeadView);
  entry.File.HeadViewTried = file.HeadViewTried;
  entry.File.FileView = std::move(file.FileView);
  file.HeadViewTried = false;
  if (entry.File.Handle < 0)
    return;
  // Only a plain shared open is kept; one holding byte-range locks closes, which drops them.
  if (options.Exclusive || options.Temporary || HandleHoldsRanges(entry.File.Handle) ||
      OfdLock(entry.File.Handle, F_UNLCK, kShareModeLockOffset, 1) != 0) {
    CloseEntry(entry);
    return;
  }
  std::list<TIdleEntry> evicted;
  {
    std::lock_guard guard(idle_files_mutex);
    auto& files = IdleFiles();
    // Listed only after the share-mode lock was given back: another thread may take the entry as
    // soon as the mutex is free.
    files.push_front(std::move(entry));
    while (files.size() > kMostIdleOSFiles)
      evicted.splice(evicted.end(), files, std::prev(files.end()));
  }
  for (TIdleEntry& old : evicted)
    CloseEntry(old);
}

TIdleTake TakeIdleOSFile(const std::string& name, const TOSFileOpenOptions& options, TIdleOSFile& file) {
  if (options.Exclusive || options.Temporary)
    return TIdleTake::kNone;
  // Once spliced out, the entry belongs to this call alone, so the system calls below run without
  // the mutex and no other thread can be handed the same descriptor.
  std::list<TIdleEntry> taken;
  {
    std::lock_guard guard(idle_files_mutex);
    auto& files = IdleFiles();
    for (auto at = files.begin(); at != files.end(); ++at) {
      if (at->Name == name) {
        taken.splice(taken.end(), files, at);
        break;
      }
    }
  }
  if (taken.empty())
    return TIdleTake::kNone;
  TIdleEntry& entry = taken.front();
  if (entry.ReadOnly != options.ReadOnly) {
    CloseEntry(entry);
    return TIdleTake::kNone;
  }
  // The test seam sees this as the open it stands for.
  OSFault fault;
  if (OSFaultInjector::HitOpen(name, fault)) {
    CloseEntry(entry);
    SetLastOSErrorFromErrno(fault.error != 0 ? fault.error : EMFILE);
    return TIdleTake::kFailed;
  }
  OpenFileInfo info;
  if (!FindOpenFile(entry.File.Handle, &info)) {
    // The number is not in the table of open files, so it may stand for something else by now;
    // clearing it makes CloseEntry drop the views only.
    entry.File.Handle = kInvalidOSHandle;
    CloseEntry(entry);
    return TIdleTake::kNone;
  }
  // The share-mode lock first: from then on the file this descriptor holds cannot be deleted or renamed,
  // so a name that names it now keeps naming it.
  // Then the position goes back to the start, where a new open has it.
  struct stat status {};
  if (!TakeShareModeLock(entry.File.Handle, false, info.write_lock) || ::lstat(name.c_str(), &status) != 0 ||
      !S_ISREG(status.st_mode) || status.st_dev != info.dev || status.st_ino != info.ino ||
      ::lseek(entry.File.Handle, 0, SEEK_SET) != 0) {
    CloseEntry(entry);
    return TIdleTake::kNone;
  }
  // A file cut shorter than its views while it was closed is viewed anew when read.
  if (status.st_size < entry.File.HeadView.Covered() || status.st_size < entry.File.FileView.Covered()) {
    entry.File.HeadView.Close();
    // Lets the next reader try a head view again instead of taking the earlier attempt as final.
    entry.File.HeadViewTried = false;
    entry.File.FileView.Close();
  }
  file.Handle = entry.File.Handle;
  entry.File.Handle = kInvalidOSHandle;
  file.HeadView = std::move(entry.File.HeadView);
  file.HeadViewTried = entry.File.HeadViewTried;
  file.FileView = std::move(entry.File.FileView);
  return TIdleTake::kTaken;
}

void CloseIdleOSFile(const std::string& name) {
  CloseWhere([&name](const TIdleEntry& entry) { return entry.Name == name; });
}

void CloseIdleOSFilesIn(const std::string& folder) {
  // A plain prefix test: "/a/" also matches "/a/b/c", while "/a" without its separator would match
  // "/ab" too.
  CloseWhere(
      [&folder](const TIdleEntry& entry) { return entry.Name.compare(0, folder.size(), folder) == 0; });
}

void CloseIdleOSFiles() {
  CloseWhere([](const TIdleEntry&) { return true; });
}

size_t IdleOSFileCount() {
  std::lock_guard guard(idle_files_mutex);
  return IdleFiles().size();
}

} // namespace qorvan
