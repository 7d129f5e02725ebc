#pragma once

// Flushing several files at once. A commit must have every file it wrote on the disk before it
// counts; flushed one after the other, each file waits for the disk on its own, while flushed side by
// side the disk settles them together. FlushOSFilesTogether flushes the first handle on the calling
// thread and the others on helper threads, and returns when all are done.
//
// The helpers are a small process-wide set of threads, started on first need and stopped and joined
// when the process ends; a forked child never uses its parent's helpers but starts its own. When no
// helper can be started the files are flushed one after the other on the calling thread.
// Threads: any thread may call it, several at once.

#include <vector>

namespace qorvan {

// fdatasync of every handle (through FlushOSFile: the fault injector applies). Returns the position in
// `handles` of the first one that failed, with its error as the calling thread's last OS error, or -1
// when every file is on the disk. Every handle is flushed even when one fails.
int FlushOSFilesTogether(const std::vector<int>& handles);

} // namespace qorvan
