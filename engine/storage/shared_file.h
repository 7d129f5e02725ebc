#pragma once

// Shared files: every file the engine has open exists once per process as a TBaseFile, found by name
// in the engine's file lists. Each user (a table file of a session, a backup, a copy) holds a logical
// handle on it; the shared file does the transfers, byte-range locks and size bookkeeping for all.
//
// Results follow the engine's file-level convention: operations returning int32_t give a handle (> 0)
// or 0 on success and a negated engine error code on failure; Read and Write give the bytes moved or
// -1 on an operating-system failure; Flush, Lock and Unlock give false. Nothing here raises.
//
// Threads: any thread may call any operation. The file section (re-entrant) serialises handles,
// positions, size and transfers; a caller that seeks and then transfers holds it across both with
// LockFileSection/UnlockFileSection. The lock section guards the list of held byte ranges.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qorvan {

class TBaseFile {
public:
  explicit TBaseFile(std::string fileName);
  virtual ~TBaseFile();
  TBaseFile(const TBaseFile&) = delete;
  TBaseFile& operator=(const TBaseFile&) = delete;

  // Size as this object knows it; a disk file asks the operating system.
  virtual int64_t GetFileSize();
  // The size known without asking the operating system, or -1 when it is not known. Only a file no
  // one else writes can keep its size as it is written (see TPhysicalFile).
  virtual int64_t TrackedSize() { return -1; }
  // A new handle on an empty file.
  virtual int32_t CreateNew();
  // A new handle (numbers count up from 1 and are never reused by this object).
  virtual int32_t Open();
  // Drops the handle; one that is not open is ignored.
  virtual void Close(int32_t fileHandle);
  virtual int32_t Rename(const std::string& newName);
  virtual int32_t Delete();
  // Reads at the handle's position; returns the count read (0 for a handle that is not open).
  virtual int32_t Read(int32_t fileHandle, void* buffer, int32_t numBytes);
  // Writes at the handle's position; 0 bytes ends the file there.
  virtual int32_t Write(int32_t fileHandle, const void* buffer, int32_t numBytes);
  virtual bool Flush(int32_t fileHandle);
  // The operating-system handle Flush forces to the disk; -1 when there is none (a file kept in
  // memory, whose Flush has nothing to do, or a disk file that is not open).
  virtual int OSHandle() { return -1; }
  // Read and Write at `offset` (0 bytes write nothing). The handle's position afterwards is not
  // defined: callers that go on at the position seek first.
  virtual int32_t ReadAt(int32_t fileHandle, int64_t offset, void* buffer, int32_t numBytes);
  virtual int32_t WriteAt(int32_t fileHandle, int64_t offset, const void* buffer, int32_t numBytes);
  // From 0: start, 1: current, 2: end. Returns the new position, 0 for a handle that is not open.
  virtual int64_t Seek(int32_t fileHandle, int64_t position, int from);
  // Non-waiting byte-range lock of [offset, offset + length - 1]; false when it conflicts.
  virtual bool Lock(int64_t offset, int64_t lockLength);
  // Frees the range that starts at offset (its length is not compared).
  virtual bool Unlock(int64_t offset, int64_t lockLength);
  // Locks each byte of [offset, offset + length - 1] as a range of its own, all or none; false when
  // any of them conflicts.
  virtual bool LockRun(int64_t offset, int64_t lockLength);
  // Frees at once the ranges that fill [offset, offset + length - 1] one after the other; false,
  // nothing freed, when they leave a gap or run past it.
  virtual bool UnlockRun(int64_t offset, int64_t lockLength);
  // Frees at once the one-byte ranges at `offsets` (ascending) when this file holds nothing else
  // between the first and the last; false, nothing freed, otherwise (and here, where the ranges are
  // only this object's list, always: the caller frees them one by one).
  virtual bool UnlockBytes(const std::vector<int64_t>& offsets) {
    (void)offsets;
    return false;
  }

  void LockFileSection() { FFileSection.lock(); }
  void UnlockFileSection() { FFileSection.unlock(); }

  const std::string& FileName() const { return FFileName; }
  void SetFileName(const std::string& name) { FFileName = name; }
  bool Exclusive() const { return FExclusive; }
  void SetExclusive(bool value) { FExclusive = value; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value) { FReadOnly = value; }
  bool MarkedReadOnly() const { return FMarkedReadOnly; }
  bool Temporary() const { return FTemporary; }
  void SetTemporary(bool value) {
    FTemporary = value;
    if (!value)
      ForgetTrackedSize();
  }
  bool Hidden() const { return FHidden; }
  void SetHidden(bool value) { FHidden = value; }
  uint16_t UseCount() const { return FUseCount; }
  // The position of an open handle, -1 when it is not open.
  int64_t HandlePosition(int32_t fileHandle);

protected:
  struct THandleEntry {
    int32_t Handle;
    int64_t Position;
  };
  struct TRangeEntry {
    int64_t Start, End, Length;
  };

  THandleEntry* FindHandle(int32_t fileHandle);
  // Called when the file stops being one that only this object writes.
  virtual void ForgetTrackedSize() {}

  std::mutex FLockSection;
  std::recursive_mutex FFileSection;
  bool FExclusive = false;
  bool FReadOnly = false;
  bool FMarkedReadOnly = false;
  bool FTemporary = false;
  bool FHidden = false;
  std::string FFileName;
  int64_t FFileSize = 0;
  std::vector<TRangeEntry> FLocksList;
  uint16_t FUseCount = 0;
  std::vector<THandleEntry> FHandlesList;
  int32_t FLastHandle = 0;
};

// A file of the in-memory database: its bytes live in 64 KB pieces, zero-filled when added, and stay
// until the file is deleted (or the engine resets).
class TMemoryFile : public TBaseFile {
public:
  static constexpr int64_t kPieceSize = 65536;

  explicit TMemoryFile(std::string fileName);

  int32_t CreateNew() override;
  int32_t Read(int32_t fileHandle, void* buffer, int32_t numBytes) override;
  int32_t Write(int32_t fileHandle, const void* buffer, int32_t numBytes) override;

  // 0 frees every piece; otherwise grows (never shrinks) to the next multiple of 64 KB.
  void ResizeFileBuffer(int64_t newSize);
  int64_t FileBufferSize() const { return FFileBufferSize; }

private:
  void ZeroRange(int64_t from, int64_t to);

  std::vector<std::unique_ptr<uint8_t[]>> FFileBuffers;
  int64_t FFileBufferSize = 0;
};

} // namespace qorvan
