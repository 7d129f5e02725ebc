#pragma once
// What the table files need of the engine object: the engine signature, buffer limits, the lock layout
// and the compression hooks. The storage layer sits below the engine object, so it reaches them through
// this interface; the engine object implements it and `StorageEnvironment()` is defined beside it.
// Callers may use it from any thread; the values are the engine's settings at the time of the call.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/runtime/md5.h"
#include "engine/storage/lock_layout.h"

namespace qorvan {

// The two limits a file's growth is checked against, for every new block.
struct TFileLimits {
  int64_t MaximumFileSize = 0;
  int32_t MaximumNumRecords = 0;
};

struct TStorageBufferLimits {
  int32_t MaxDataBufferSize = 0, MaxDataBufferCount = 0;
  int32_t MaxIndexBufferSize = 0, MaxIndexBufferCount = 0;
  int32_t MaxBlobBufferSize = 0, MaxBlobBufferCount = 0;
};

class TStorageEnvironment {
public:
  virtual ~TStorageEnvironment() = default;
  // The digest of the engine signature that table headers, backups and streams carry.
  virtual const TMD5Digest& SignatureDigest() const = 0;
  virtual TStorageBufferLimits BufferLimits() const = 0;
  // The engine's lock layout once it is initialised; before that, the layout its settings give.
  virtual TLockLayout FileLockLayout() const = 0;
  // The size limits of FileLockLayout() without copying the rest of the layout.
  virtual TFileLimits FileLimits() const = 0;
  // The engine's compression hooks (raise the engine error on failure).
  virtual std::vector<uint8_t> CompressBlock(const uint8_t* in, size_t inBytes, int level) const = 0;
  virtual std::vector<uint8_t> DecompressBlock(const uint8_t* in, size_t inBytes,
                                               size_t maxOutBytes) const = 0;
};

// The engine object of the process.
TStorageEnvironment& StorageEnvironment();

} // namespace qorvan
