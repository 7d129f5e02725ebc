#pragma once

// A disk file shared by every user in the process: one operating-system handle, opened at the first
// Open and closed at the last Close, with one file position for all logical handles (callers hold the
// file section across a seek and its transfer). Byte-range locks are the operating system's.
// Failures return as TBaseFile describes: negated engine codes (the OS error recorded as pending for
// the caller's RaiseError), -1 from Read and Write, false from Flush, Lock and Unlock.

#include "engine/storage/shared_file.h"

namespace qorvan {

class TPhysicalFile : public TBaseFile {
public:
  explicit TPhysicalFile(std::string fileName);
  ~TPhysicalFile() override;

  int64_t GetFileSize() override;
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

  bool IsOSFileOpen() const { return FPhysicalHandle >= 0; }

private:
  void CloseOSHandle();

  int FPhysicalHandle = -1;
};

} // namespace qorvan
