#pragma once

// The engine's size limits and the byte-range lock layout that the lock file and the table files use.
// Every value is fixed by whether large files are supported.
//
//   top byte T: 2^63-1 with large files, 2^32-1 without
//   FileLockByte = RecordLockByte = T
//   TransLockByte = T - FileLockRange
//   ReadLockByte = WriteLockByte = TransWriteLockByte = TransLockByte - TransLockRange
//   SemaphoreLockByte = T - MaximumNumRecords

#include <cstdint>

namespace qorvan {

struct TLockLayout {
  int64_t MaximumFileSize = 0;
  int32_t MaximumNumRecords = 0;
  int64_t FileLockByte = 0;
  int64_t RecordLockByte = 0;
  int64_t FileLockRange = 0;
  int64_t TransLockRange = 0;
  int64_t ReadLockRange = 0;
  int64_t WriteLockRange = 0;
  int64_t TransWriteLockRange = 0;
  int64_t RecordLockRange = 0;
  int64_t TransLockByte = 0;
  int64_t ReadLockByte = 0;
  int64_t WriteLockByte = 0;
  int64_t TransWriteLockByte = 0;
  int64_t SemaphoreLockByte = 0;
  int64_t SemaphoreLockRange = 0;
};

// The limits and lock layout for the given large-file setting.
TLockLayout ComputeLockLayout(bool largeFileSupport);

} // namespace qorvan
