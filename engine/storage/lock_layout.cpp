/*
 * Derives the size limits and lock positions by working down from one top byte, so the ranges must
 * be set before the positions subtracted from them.
 */
#include "engine/storage/lock_layout.h"

namespace qorvan {

TLockLayout ComputeLockLayout(bool largeFileSupport) {
  TLockLayout layout;
  int64_t top;
  if (largeFileSupport) {
    layout.MaximumFileSize = 128'000'000'000;
    layout.MaximumNumRecords = 1'000'000'000;
    top = INT64_MAX;
  } else {
    layout.MaximumFileSize = 4'000'000'000;
    layout.MaximumNumRecords = 200'000'000;
    top = UINT32_MAX;
  }
  layout.FileLockByte = top;
  layout.RecordLockByte = top;
  layout.FileLockRange = 65'535;
  layout.TransLockRange = 4'096;
  layout.ReadLockRange = 65'535;
  layout.WriteLockRange = 65'535;
  layout.TransWriteLockRange = layout.TransLockRange * layout.WriteLockRange;
  layout.RecordLockRange = layout.MaximumNumRecords;
  // Without large files this is 4294967295 - 65535 = 4294901760, and ReadLockByte becomes
  // 4294897664.
  layout.TransLockByte = layout.FileLockByte - layout.FileLockRange;
  layout.ReadLockByte = layout.TransLockByte - layout.TransLockRange;
  layout.WriteLockByte = layout.ReadLockByte;
  layout.TransWriteLockByte = layout.ReadLockByte;
  // Without large files this gives 4094967295, still above the 4000000000 of MaximumFileSize.
  layout.SemaphoreLockByte = layout.RecordLockByte - layout.RecordLockRange;
  layout.SemaphoreLockRange = 1'024;
  return layout;
}

} // namespace qorvan
