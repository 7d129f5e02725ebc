// The temporary file of sorted runs and spilled entries (run_file.h).

#include "engine/tables/run_file.h"

#include "engine/os/error_codes.h"

namespace qorvan {

TRunFile::TRunFile(const TErrorContext& context) : FContext(context), FFile(CreateNamelessTempOSFile()) {
  if (!FFile.IsOpen())
    RaiseError(QORVAN_WRITEERR, FContext);
}

void TRunFile::Append(const uint8_t* bytes, size_t count) {
  if (WriteOSFileAt(FFile.Get(), bytes, static_cast<int>(count), FEnd) != static_cast<int>(count))
    RaiseError(QORVAN_WRITEERR, FContext);
  // Moved only after a full write: after a failed append End still gives the old position, and a
  // further append would write over the partial bytes.
  FEnd += static_cast<int64_t>(count);
}

// Takes its own offset and leaves FEnd alone, so reads may come between appends.
void TRunFile::ReadAt(uint8_t* bytes, size_t count, int64_t offset) {
  if (ReadOSFileAt(FFile.Get(), bytes, static_cast<int>(count), offset) != static_cast<int>(count))
    RaiseError(QORVAN_READERR, FContext);
}

} // namespace qorvan
