#include "engine/storage/physical_file.h"

#include "engine/os/os_errors.h"
#include "engine/os/os_file.h"
#include "engine/os/os_idle_files.h"
#include "engine/runtime/engine_error.h"
#include "engine/runtime/speed_switches.h"

#include <algorithm>
#include <cerrno>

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

void TPhysicalFile::ForgetHeadView() {
  FHeadView.Close();
  FHeadViewTried = false;
  FFileView.Close();
}

void TPhysicalFile::CloseOSHandle() {
  DropHeldBytes();
  ForgetHeadView();
  if (FPhysicalHandle >= 0)
    CloseOSFile(FPhysicalHandle);
  FPhysicalHandle = -1;
  ForgetTrackedSize();
}

int64_t TPhysicalFile::TrackedSize() {
  // Only CreateNew of a temporary file starts the tracking, and closing the handle or the file ceasing
  // to be temporary ends it: a known size is this process's own open temporary file's, and asking for
  // it needs no file section.
  return FTrackedSize.load(std::memory_order_acquire);
}

void TPhysicalFile::ForgetTrackedSize() {
  std::lock_guard guard(FFileSection);
  if (FHeld)
    return; // the bytes held are the file: their size is known
  FTrackedSize = FTrackedPosition = -1;
}

void TPhysicalFile::TrackPositionedWrite(int64_t offset, int64_t count) {
  if (count < 0)
    FTrackedSize = FTrackedPosition = -1; // a failed write may have moved part of its bytes
  else if (FTrackedSize >= 0)
    FTrackedSize = std::max(FTrackedSize.load(), offset + count);
}

void TPhysicalFile::TrackWrite(int64_t count) {
  if (count < 0 || FTrackedPosition < 0) {
    FTrackedSize = FTrackedPosition = -1;
    return;
  }
  FTrackedPosition += count;
  if (FTrackedSize >= 0)
    FTrackedSize = std::max(FTrackedSize.load(), FTrackedPosition);
}

void TPhysicalFile::TrackTruncate(bool done) {
  if (!done || FTrackedPosition < 0)
    FTrackedSize = FTrackedPosition = -1;
  else if (FTrackedSize >= 0)
    FTrackedSize = FTrackedPosition;
}

int64_t TPhysicalFile::GetFileSize() {
  std::lock_guard guard(FFileSection);
  if (FHeld)
    return static_cast<int64_t>(FHeldBytes.size());
  if (FPhysicalHandle < 0)
    return 0;
  const int64_t size = OpenOSFileSize(FPhysicalHandle);
  // A size taken as 0 would let a copy stop short or a limit check pass: the failure is the answer.
  if (size < 0)
    RaiseFileError(static_cast<uint16_t>(OSFailure()), FFileName);
  return size;
}

int32_t TPhysicalFile::CreateNew() {
  std::lock_guard guard(FFileSection);
  CloseOSHandle();
  FKeepsIdleHandle = false;
  FNameless = FPrivateLocks = FTemporary;
  if (FTemporary) {
    // A temporary file never takes over a file of its name, though it would leave it untouched.
    if (OSNameTaken(FFileName)) {
      SetLastOSError(os_error::kAlreadyExists, EEXIST);
      return -OSFailure();
    }
    // Only this object reads and writes it: it lives in memory until it outgrows kHeldTemporaryBytes.
    FHeld = true;
    FTrackedSize = FTrackedPosition = 0;
    FReadOnly = false;
    FMarkedReadOnly = false;
    return TBaseFile::CreateNew();
  }
  // A temporary file dies with its session: the folder entry is not worth a folder sync.
  FPhysicalHandle =
      CreateOSFile(FFileName, {.Temporary = FTemporary, .Hidden = FHidden, .SyncFolder = !FTemporary});
  if (FPhysicalHandle < 0)
    return -OSFailure();
  FReadOnly = false;
  FMarkedReadOnly = false;
  if (FTemporary)
    FTrackedSize = FTrackedPosition = 0;
  return TBaseFile::CreateNew();
}

int32_t TPhysicalFile::Open() {
  std::lock_guard guard(FFileSection);
  if ((FUseCount == 0 || FPhysicalHandle < 0) && !FHeld) {
    ForgetTrackedSize(); // an existing file: someone else may have written it
    FNameless = FPrivateLocks = false;
    FMarkedReadOnly = false;
    FKeepsIdleHandle = false;
    const int state = FileReadOnlyState(FFileName);
    if (state < 0)
      return -OSFailure();
    if (state == 1) {
      FReadOnly = true;
      FMarkedReadOnly = true;
    }
    TOSFileOpenOptions options{
        .ReadOnly = FReadOnly, .Exclusive = FExclusive, .Temporary = FTemporary, .Hidden = FHidden};
    // The descriptor the last close of this name kept, when there is one.
    CloseOSHandle();
    TIdleOSFile idle;
    const TIdleTake take = TakeIdleOSFile(FFileName, options, idle);
    if (take == TIdleTake::kFailed)
      return -OSFailure();
    if (take == TIdleTake::kTaken) {
      FPhysicalHandle = idle.Handle;
      FHeadView = std::move(idle.HeadView);
      FHeadViewTried = idle.HeadViewTried;
      FFileView = std::move(idle.FileView);
    } else {
      FPhysicalHandle = OpenOSFile(FFileName, options);
      if (FPhysicalHandle < 0 && !FReadOnly) {
        const int32_t failure = OSFailure();
        options.ReadOnly = true;
        FPhysicalHandle = OpenOSFile(FFileName, options);
        if (FPhysicalHandle < 0) {
          OSFailure();
          return -failure;
        }
        FReadOnly = true;
      } else if (FPhysicalHandle < 0) {
        return -OSFailure();
      }
    }
    FKeepsIdleHandle = !FExclusive && !FTemporary;
    FIdleReadOnly = options.ReadOnly;
  }
  return TBaseFile::Open();
}

void TPhysicalFile::Close(int32_t fileHandle) {
  std::lock_guard guard(FFileSection);
  TBaseFile::Close(fileHandle);
  if (FUseCount > 0)
    return;
  if (FKeepsIdleHandle && FPhysicalHandle >= 0 && !FExclusive && !FTemporary) {
    // The next open of this name in the process takes the descriptor and its views back.
    TIdleOSFile idle;
    idle.Handle = FPhysicalHandle;
    idle.HeadView = std::move(FHeadView);
    idle.HeadViewTried = FHeadViewTried;
    idle.FileView = std::move(FFileView);
    FPhysicalHandle = -1;
    FHeadViewTried = false;
    KeepIdleOSFile(FFileName,
                   {.ReadOnly = FIdleReadOnly, .Exclusive = false, .Temporary = false, .Hidden = FHidden},
                   idle);
  }
  FKeepsIdleHandle = false;
  CloseOSHandle();
}

int32_t TPhysicalFile::Rename(const std::string& newName) {
  if (!RenameOSFile(FFileName, newName))
    return -OSFailure();
  return TBaseFile::Rename(newName);
}

int32_t TPhysicalFile::Delete() {
  if (FNameless) {
    // Its bytes were never under its name: nothing on disk to delete.
    FNameless = false;
    return 0;
  }
  ForgetTrackedSize();
  if (!DeleteOSFile(FFileName, /*sync_folder=*/!FTemporary))
    return -OSFailure();
  return 0;
}

int32_t TPhysicalFile::Read(int32_t, void* buffer, int32_t numBytes) {
  std::lock_guard guard(FFileSection);
  if (FHeld)
    return ReadHeld(FTrackedPosition, buffer, numBytes, true);
  if (FPhysicalHandle < 0)
    return -1;
  const int count = ReadOSFile(FPhysicalHandle, buffer, numBytes);
  if (count < 0) {
    OSFailure();
    FTrackedPosition = -1;
  } else if (FTrackedPosition >= 0) {
    FTrackedPosition += count;
  }
  return count;
}

int32_t TPhysicalFile::Write(int32_t, const void* buffer, int32_t numBytes) {
  std::lock_guard guard(FFileSection);
  if (FHeld && !HoldsAfterWrite(FTrackedPosition, numBytes))
    return -1;
  if (FHeld)
    return WriteHeld(FTrackedPosition, buffer, numBytes, true);
  if (FPhysicalHandle < 0)
    return -1;
  if (numBytes == 0) {
    const bool done = TruncateOSFile(FPhysicalHandle);
    TrackTruncate(done);
    // The view covers what the file held when it was made: a shorter file gets a new one.
    ForgetHeadView();
    if (!done) {
      OSFailure();
      return -1;
    }
    return 0;
  }
  const int count = WriteOSFile(FPhysicalHandle, buffer, numBytes, kInPlaceFileWriteBytes);
  TrackWrite(count);
  if (count < 0)
    OSFailure();
  return count;
}

int32_t TPhysicalFile::ReadAt(int32_t, int64_t offset, void* buffer, int32_t numBytes) {
  std::lock_guard guard(FFileSection);
  if (FHeld)
    return ReadHeld(offset, buffer, numBytes, false);
  if (FPhysicalHandle < 0)
    return -1;
  // A temporary file is this process's alone: nobody else changes its header. With the file view
  // switched off neither view is made, so every read is a call to the system and no view installs
  // the bus-error handler.
  const bool viewed = !FTemporary && SpeedMechanismOn(TSpeedMechanism::FileView);
  if (offset == 0 && !FHeadViewTried && viewed) {
    FHeadViewTried = true;
    FHeadView.Open(FPhysicalHandle, numBytes);
  }
  const int count =
      ReadOSFileAt(FPhysicalHandle, FHeadView, buffer, numBytes, offset, viewed ? &FFileView : nullptr);
  if (count < 0)
    OSFailure();
  return count;
}

int32_t TPhysicalFile::WriteAt(int32_t, int64_t offset, const void* buffer, int32_t numBytes) {
  std::lock_guard guard(FFileSection);
  if (FHeld && numBytes > 0 && !HoldsAfterWrite(offset, numBytes))
    return -1;
  if (FHeld)
    return numBytes == 0 ? 0 : WriteHeld(offset, buffer, numBytes, false);
  if (FPhysicalHandle < 0)
    return -1;
  if (numBytes == 0)
    return 0;
  const int count = WriteOSFileAt(FPhysicalHandle, buffer, numBytes, offset, kInPlaceFileWriteBytes);
  TrackPositionedWrite(offset, count);
  if (count < 0)
    OSFailure();
  return count;
}

bool TPhysicalFile::Flush(int32_t) {
  std::lock_guard guard(FFileSection);
  if (FHeld)
    return true; // nothing of it is on a disk, nor needs to be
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
  if (FHeld)
    return SeekHeld(position, from);
  if (FPhysicalHandle < 0)
    return 0;
  const int64_t reached = SeekOSFile(FPhysicalHandle, from, position);
  FTrackedPosition = reached < 0 ? -1 : reached;
  return reached;
}

bool TPhysicalFile::Lock(int64_t offset, int64_t lockLength) {
  // A file made held is this process's alone: its ranges stay in this object's list.
  if (FPrivateLocks)
    return TBaseFile::Lock(offset, lockLength);
  return FPhysicalHandle >= 0 && LockOSFileRegion(FPhysicalHandle, lockLength, offset);
}

bool TPhysicalFile::Unlock(int64_t offset, int64_t lockLength) {
  // A file made held is this process's alone: its ranges stay in this object's list.
  if (FPrivateLocks)
    return TBaseFile::Unlock(offset, lockLength);
  return FPhysicalHandle >= 0 && UnlockOSFileRegion(FPhysicalHandle, lockLength, offset);
}

bool TPhysicalFile::LockRun(int64_t offset, int64_t lockLength) {
  // A file made held is this process's alone: its ranges stay in this object's list.
  if (FPrivateLocks)
    return TBaseFile::LockRun(offset, lockLength);
  return FPhysicalHandle >= 0 && LockOSFileRegions(FPhysicalHandle, lockLength, offset);
}

bool TPhysicalFile::UnlockRun(int64_t offset, int64_t lockLength) {
  // A file made held is this process's alone: its ranges stay in this object's list.
  if (FPrivateLocks)
    return TBaseFile::UnlockRun(offset, lockLength);
  return FPhysicalHandle >= 0 && UnlockOSFileRegions(FPhysicalHandle, lockLength, offset);
}

bool TPhysicalFile::UnlockBytes(const std::vector<int64_t>& offsets) {
  if (FPrivateLocks)
    return TBaseFile::UnlockBytes(offsets);
  return FPhysicalHandle >= 0 && !offsets.empty() && offsets.size() <= INT32_MAX &&
         UnlockOSFileBytes(FPhysicalHandle, offsets.data(), static_cast<int>(offsets.size()));
}

} // namespace qorvan
