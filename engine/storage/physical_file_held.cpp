// A temporary file's bytes while they are held in memory, and their move into a file with no name once
// they outgrow the allowance.

#include "engine/os/os_errors.h"
#include "engine/os/os_file.h"
#include "engine/runtime/engine_error.h"
#include "engine/storage/physical_file.h"

#include <algorithm>
#include <cstring>

namespace qorvan {

int32_t TPhysicalFile::ReadHeld(int64_t offset, void* buffer, int32_t numBytes, bool moves) {
  if (offset < 0 || numBytes < 0)
    return -1;
  const int64_t size = static_cast<int64_t>(FHeldBytes.size());
  const int32_t count = offset >= size ? 0 : static_cast<int32_t>(std::min<int64_t>(numBytes, size - offset));
  if (count > 0)
    std::memcpy(buffer, FHeldBytes.data() + offset, static_cast<size_t>(count));
  if (moves)
    FTrackedPosition = offset + count;
  return count;
}

int32_t TPhysicalFile::WriteHeld(int64_t offset, const void* buffer, int32_t numBytes, bool moves) {
  if (offset < 0 || numBytes < 0)
    return -1;
  if (numBytes == 0) {
    if (!moves)
      return 0;
    // Zero bytes at the position end the file there.
    FHeldBytes.resize(static_cast<size_t>(offset));
  } else {
    const size_t end = static_cast<size_t>(offset) + static_cast<size_t>(numBytes);
    if (end > FHeldBytes.size())
      FHeldBytes.resize(end); // a gap reads as zeros, as in a file
    std::memcpy(FHeldBytes.data() + offset, buffer, static_cast<size_t>(numBytes));
  }
  FTrackedSize = static_cast<int64_t>(FHeldBytes.size());
  if (moves)
    FTrackedPosition = offset + numBytes;
  return numBytes;
}

int64_t TPhysicalFile::SeekHeld(int64_t position, int from) {
  int64_t base = 0;
  if (from == 1)
    base = FTrackedPosition;
  else if (from == 2)
    base = static_cast<int64_t>(FHeldBytes.size());
  else if (from != 0)
    return -1;
  if (position < 0 && base < -position)
    return -1;
  FTrackedPosition = base + position;
  return FTrackedPosition;
}

bool TPhysicalFile::HoldsAfterWrite(int64_t offset, int32_t numBytes) {
  if (offset < 0 || numBytes < 0 || offset + numBytes <= kHeldTemporaryBytes)
    return true;
  // Too large to hold: the bytes so far go into a file of their own, and this write after them.
  const int handle = CreateNamelessTempOSFile();
  if (handle < 0) {
    SetPendingOSError(LastOSErrno());
    return false;
  }
  const int64_t size = static_cast<int64_t>(FHeldBytes.size());
  if (size > 0 && WriteOSFileAt(handle, FHeldBytes.data(), static_cast<int>(size), 0,
                                kInPlaceFileWriteBytes) != static_cast<int>(size)) {
    SetPendingOSError(LastOSErrno());
    CloseOSFile(handle);
    return false;
  }
  if (SeekOSFile(handle, 0, FTrackedPosition) != FTrackedPosition) {
    SetPendingOSError(LastOSErrno());
    CloseOSFile(handle);
    return false;
  }
  DropHeldBytes();
  FPhysicalHandle = handle;
  return true;
}

void TPhysicalFile::DropHeldBytes() {
  if (!FHeld)
    return;
  FHeld = false;
  std::vector<uint8_t>().swap(FHeldBytes);
}

} // namespace qorvan
