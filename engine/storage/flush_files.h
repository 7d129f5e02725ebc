#pragma once

// Forcing several engine files to the disk: what a commit does with every file it wrote before the
// commit may count.

#include "engine/storage/engine_file.h"

#include <vector>

namespace qorvan {

// Flushes the files one after the other (TEngineFile::Flush) and returns the first that failed, its
// OS error pending for the caller's RaiseError, or null when all are on the disk. The files after a
// failure are left: the commit fails, and its rollback flushes every file it puts back.
//
// A commit starts each file's writes on their way to the disk as soon as its last write is out, so
// the first flush mostly waits for the disk and the others find little left to do. Flushed side by
// side on helper threads instead, a small commit lost more to waking the helpers than the disk gained.
TEngineFile* FlushEngineFiles(const std::vector<TEngineFile*>& files);

} // namespace qorvan
