#pragma once

// Forcing several engine files to the disk: what a commit does with every file it wrote before the
// commit may count.

#include "engine/storage/engine_file.h"

#include <vector>

namespace qorvan {

// Forces the files to the disk and returns the first that failed, its OS error pending for the
// caller's RaiseError, or null when all are on the disk. The files after a failure may be left: the
// commit fails, and its rollback flushes every file it puts back.
//
// Files on one local file system go to the disk with one sync of it (FlushOSFiles): a commit of
// several files then waits for the disk's cache to be emptied once, not once per file. Flushed one
// by one side by side on helper threads instead, each still emptied the cache, and a small commit
// lost more to waking the helpers than the disk gained.
TEngineFile* FlushEngineFiles(const std::vector<TEngineFile*>& files);

} // namespace qorvan
