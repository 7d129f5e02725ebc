#include "engine/storage/physical_file.h"

#include "engine/os/os_errors.h"
#include "engine/os/os_file.h"
#include "engine/runtime/engine_error.h"

namespace qorvan {

namespace {
// The engine code of the OS layer's last failure; its errno becomes the pending OS error number that
// the caller's RaiseError carries.
int32_t OSFailure() {
  SetPendingOSError(LastOSErrno());
  return OSErrorToEngineError();
}
} // namespace

TPhysicalFile::TPhysicalFile(std::string fileName) : TBaseFile(std::move(fileName)) {
}

TPhysicalFile::~TPhysicalFile() {
  CloseOSHandle();
}

void TPhysicalFile::CloseOSHandle() {
  if (FPhysicalHandle >= 0)
    CloseOSFile(FPhysicalHandle);
  FPhysicalHandle = -1;
}

int64_t TPhysicalFile::GetFileSize() {
  std::lock_guard guard(FFileSection);
  if (FPhysicalHandle < 0)
    return 0;
  const int64_t size = SeekOSFile(FPhysicalHandle, 2, 0);
  return size < 0 ? 0 : size;
}

int32_t TPhysicalFile::CreateNew() {
  std::lock_guard guard(FFileSection);
  CloseOSHandle();
  // A temporary file dies with its session: the folder entry is not worth a folder sync.
  FPhysicalHandle = CreateOSFile(FFileName, FTemporary, FHidden, /*sync_folder=*/!FTemporary);
  if (FPhysicalHandle < 0)
    return -OSFailure();
  FReadOnly = false;
  FMarkedReadOnly = false;
  return TBaseFile::CreateNew();
}

int32_t TPhysicalFile::Open() {
  std::lock_guard guard(FFileSection);
  if (FUseCount == 0 || FPhysicalHandle < 0) {
    FMarkedReadOnly = false;
    const int state = FileReadOnlyState(FFileName);
    if (state < 0)
      return -OSFailure();
    if (state == 1) {
      FReadOnly = true;
      FMarkedReadOnly = true;
    }
    FPhysicalHandle = OpenOSFile(FFileName, FReadOnly, FExclusive, FTemporary, FHidden);
    if (FPhysicalHandle < 0 && !FReadOnly) {
      const int32_t failure = OSFailure();
      FPhysicalHandle = OpenOSFile(FFileName, true, FExclusive, FTemporary, FHidden);
      if (FPhysicalHandle < 0) {
        OSFailure();
        return -failure;
      }
      FReadOnly = true;
    } else if (FPhysicalHandle < 0) {
      return -OSFailure();
    }
  }
  return TBaseFile::Open();
}

void TPhysicalFile::Close(int32_t fileHandle) {
  std::lock_guard guard(FFileSection);
  TBaseFile::Close(fileHandle);
  if (FUseCount == 0)
    CloseOSHandle();
}

int32_t TPhysicalFile::Rename(const std::string& newName) {
  if (!RenameOSFile(FFileName, newName))
    return -OSFailure();
  return TBaseFile::Rename(newName);
}

int32_t TPhysicalFile::Delete() {
  if (!DeleteOSFile(FFileName, /*sync_folder=*/!FTemporary))
    return -OSFailure();
  return 0;
}

int32_t TPhysicalFile::Read(int32_t, void* buffer, int32_t numBytes) {
  std::lock_guard guard(FFileSection);
  if (FPhysicalHandle < 0)
    return -1;
  const int count = ReadOSFile(FPhysicalHandle, buffer, numBytes);
  if (count < 0)
    OSFailure();
  return count;
}

int32_t TPhysicalFile::Write(int32_t, const void* buffer, int32_t numBytes) {
  std::lock_guard guard(FFileSection);
  if (FPhysicalHandle < 0)
    return -1;
  if (numBytes == 0) {
    if (!TruncateOSFile(FPhysicalHandle)) {
      OSFailure();
      return -1;
    }
    return 0;
  }
  const int count = WriteOSFile(FPhysicalHandle, buffer, numBytes);
  if (count < 0)
    OSFailure();
  return count;
}

int32_t TPhysicalFile::ReadAt(int32_t, int64_t offset, void* buffer, int32_t numBytes) {
  std::lock_guard guard(FFileSection);
  if (FPhysicalHandle < 0)
    return -1;
  const int count = ReadOSFileAt(FPhysicalHandle, buffer, numBytes, offset);
  if (count < 0)
    OSFailure();
  return count;
}

int32_t TPhysicalFile::WriteAt(int32_t, int64_t offset, const void* buffer, int32_t numBytes) {
  std::lock_guard guard(FFileSection);
  if (FPhysicalHandle < 0)
    return -1;
  if (numBytes == 0)
    return 0;
  const int count = WriteOSFileAt(FPhysicalHandle, buffer, numBytes, offset);
  if (count < 0)
    OSFailure();
  return count;
}

bool TPhysicalFile::Flush(int32_t) {
  std::lock_guard guard(FFileSection);
  if (FPhysicalHandle < 0 || !FlushOSFile(FPhysicalHandle)) {
    OSFailure();
    return false;
  }
  return true;
}

int TPhysicalFile::OSHandle() {
  std::lock_guard guard(FFileSection);
  return FPhysicalHandle;
}

int64_t TPhysicalFile::Seek(int32_t, int64_t position, int from) {
  std::lock_guard guard(FFileSection);
  if (FPhysicalHandle < 0)
    return 0;
  return SeekOSFile(FPhysicalHandle, from, position);
}

bool TPhysicalFile::Lock(int64_t offset, int64_t lockLength) {
  return FPhysicalHandle >= 0 && LockOSFileRegion(FPhysicalHandle, lockLength, offset);
}

bool TPhysicalFile::Unlock(int64_t offset, int64_t lockLength) {
  return FPhysicalHandle >= 0 && UnlockOSFileRegion(FPhysicalHandle, lockLength, offset);
}

} // namespace qorvan
