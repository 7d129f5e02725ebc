#pragma once

// Internal to the OS layer: the process's table of open handles and the helpers the file routines share.
// Not for callers outside os_*.cpp.

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace qorvan::os_internal {

// Offset of the byte whose lock carries a handle's share mode. Byte-range locks must stay below it.
inline constexpr int64_t kShareModeLockOffset = INT64_MAX;

struct OpenFileInfo {
  dev_t dev = 0;
  ino_t ino = 0;
  bool writable = false;   // opened for writing on the caller's request
  bool write_lock = false; // the descriptor can carry write locks
  // Whether a sync of the file's file system makes it durable: unknown (-1) until a group flush asks
  // once, then kept for as long as the descriptor is open (a file system in use stays mounted).
  int8_t whole_system_sync = -1;
};

void RegisterOpenFile(int fd, const OpenFileInfo& info);
// False with last error 6 when the handle is not open.
bool FindOpenFile(int fd, OpenFileInfo* info);
// Keeps the answer of OpenFileInfo::whole_system_sync for handle `fd` while it is still the file `asked`
// names (nothing when the handle was closed, or given to another file, meanwhile).
void NoteWholeSystemSync(int fd, const OpenFileInfo& asked, bool syncs);
// Removes the entry and closes the descriptor while the table is held, so the number cannot be given
// out again before the entry is gone. False when the handle is not in the table.
bool UnregisterAndClose(int fd);

// Takes the share-mode lock of an open descriptor: a read lock when shared, a write lock when exclusive.
// On failure sets the last error (32 when another handle holds a conflicting lock) and returns false.
bool TakeShareModeLock(int fd, bool exclusive, bool can_write_lock);

// The read-only attribute of the system the engine came from is a file without any write bit.
inline bool HasWriteBit(mode_t mode) {
  return (mode & 0222) != 0;
}

// Checks a name on its way to the system: at most 260 bytes, no NUL. Sets the last error when not.
bool CheckOSFileName(const std::string& name);

// The folder part of a path ("." when it has none) and its last component.
std::string FolderOf(const std::string& path);
std::string LastComponent(const std::string& path);

// Makes a change to a folder's entries durable; best effort.
void SyncFolderOf(const std::string& path);
// Counts one call to the system that forces data to the disk (see OSFlushCalls).
void CountFlushCall();

// Whether the handle holds any byte-range lock of the process's list.
bool HandleHoldsRanges(int handle);

// OFD lock call (never waits): type F_RDLCK, F_WRLCK or F_UNLCK. Returns 0 or an errno.
int OfdLock(int fd, short type, int64_t start, int64_t length);

} // namespace qorvan::os_internal
