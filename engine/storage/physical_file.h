#pragma once

// A disk file shared by every user in the process: one operating-system handle, opened at the first
// Open and closed at the last Close, with one file position for all logical handles (callers hold the
// file section across a seek and its transfer). Byte-range locks are the operating system's.
// Failures return as TBaseFile describes: negated engine codes (the OS error recorded as pending for
// the caller's RaiseError), -1 from Read and Write, false from Flush, Lock and Unlock.
//
// A temporary file is created here, lives in its session's private folder and is deleted at its last
// close: nothing but this object writes it, so from its creation on it keeps its size (and the
// position its transfers leave) as it goes, and TrackedSize answers without a system call. Any failed
// transfer or a position it cannot follow drops that knowledge until the file is created again.
//
// A temporary file (a query's canned result, a cache) holds its bytes in memory from its creation
// until they would pass kHeldTemporaryBytes: a result of a few rows never touches the file system,
// neither at its creation nor at its deletion. Past that it moves into a file with no name in the
// private folder, which vanishes when closed; either way its name is never a file on disk, and its
// byte-range locks are this object's own list.

#include "engine/os/os_file_view.h"
#include "engine/os/os_head_view.h"
#include "engine/storage/shared_file.h"

#include <atomic>
#include <vector>

namespace qorvan {

class TPhysicalFile : public TBaseFile {
public:
  explicit TPhysicalFile(std::string fileName);
  ~TPhysicalFile() override;

  int64_t GetFileSize() override;
  int64_t TrackedSize() override;
  int32_t CreateNew() override;
  int32_t Open() override;
  void Close(int32_t fileHandle) override;
  int32_t Rename(const std::string& newName) override;
  int32_t Delete() override;
  int32_t Read(int32_t fileHandle, void* buffer, int32_t numBytes) override;
  int32_t Write(int32_t fileHandle, const void* buffer, int32_t numBytes) override;
  // One positioned transfer each (no seek).
  int32_t ReadAt(int32_t fileHandle, int64_t offset, void* buffer, int32_t numBytes) override;
  int32_t WriteAt(int32_t fileHandle, int64_t offset, const void* buffer, int32_t numBytes) override;
  bool Flush(int32_t fileHandle) override;
  int OSHandle() override;
  int64_t Seek(int32_t fileHandle, int64_t position, int from) override;
  bool Lock(int64_t offset, int64_t lockLength) override;
  bool Unlock(int64_t offset, int64_t lockLength) override;
  bool LockRun(int64_t offset, int64_t lockLength) override;
  bool UnlockRun(int64_t offset, int64_t lockLength) override;
  bool UnlockBytes(const std::vector<int64_t>& offsets) override;

  bool IsOSFileOpen() const { return FPhysicalHandle >= 0; }
  // Whether the file's bytes are in memory still.
  bool HoldsBytes() const { return FHeld; }
  static constexpr int64_t kHeldTemporaryBytes = 1024 * 1024;

protected:
  void ForgetTrackedSize() override;

private:
  void CloseOSHandle();
  // The held bytes (physical_file_held.cpp). Reads and writes at `offset`, moving the position when
  // `moves` (as Read and Write do).
  int32_t ReadHeld(int64_t offset, void* buffer, int32_t numBytes, bool moves);
  int32_t WriteHeld(int64_t offset, const void* buffer, int32_t numBytes, bool moves);
  int64_t SeekHeld(int64_t position, int from);
  // Before a write of `numBytes` at `offset`: true when the bytes stay held or moved into a file with
  // no name (FHeld then false); false, with the OS failure pending, when that file could not be made.
  bool HoldsAfterWrite(int64_t offset, int32_t numBytes);
  void DropHeldBytes();
  // Closes the header view and the file's view; the next read of the header tries to make one again.
  void ForgetHeadView();
  // The bookkeeping of a temporary file's size after a transfer moved `count` bytes (< 0: failed).
  void TrackPositionedWrite(int64_t offset, int64_t count);
  void TrackWrite(int64_t count);
  void TrackTruncate(bool done);

  int FPhysicalHandle = -1;
  // The file's first page, viewed from the first read of its header on: the header is read again at
  // every lock, and through the view that costs no call to the system. Tried once per handle.
  TOSHeadView FHeadView;
  bool FHeadViewTried = false;
  // The whole file, for the small reads of a file shared with other processes (a temporary file is
  // read in long runs): each a copy from memory instead of a call to the system while it covers them.
  // Both views are the file view of speed_switches.h: switched off, neither is made.
  TOSFileView FFileView;
  // Both -1 while unknown; the size is only ever known for a temporary file while it is open. The size
  // is changed under the file section and read without it (TrackedSize).
  std::atomic<int64_t> FTrackedSize{-1};
  // A shared open of a table file: its last close keeps the descriptor for the next open of the name
  // (os_idle_files.h), opened read-only or not as FIdleReadOnly says.
  bool FKeepsIdleHandle = false;
  bool FHeld = false;
  std::vector<uint8_t> FHeldBytes;
  // Made held, so never a file under its name; its locks stay in TBaseFile's list for its life.
  bool FNameless = false;
  bool FPrivateLocks = false;
  bool FIdleReadOnly = false;
  int64_t FTrackedPosition = -1;
};

} // namespace qorvan
