#pragma once

// Forcing several engine files to the disk at once: what a commit does with every file it wrote
// before the commit may count.

#include "engine/storage/engine_file.h"

#include <vector>

namespace qorvan {

// Flushes every file as TEngineFile::Flush does, the disk files side by side (FlushOSFilesTogether)
// and the others one by one. Returns the first file that failed (its OS error pending for the
// caller's RaiseError, as after a failed Flush) or null when all are on the disk.
TEngineFile* FlushEngineFiles(const std::vector<TEngineFile*>& files);

} // namespace qorvan
