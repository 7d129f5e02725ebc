#pragma once

// Work that splits into parts independent of each other (ranges of a sort, groups of records to
// digest), run side by side on the process's worker threads (worker_pool.h): the caller's thread takes
// parts too, and the call returns when every part is done. Any thread may call, also from inside a
// part. On a machine with one processor to run on, with the worker pool off, or for one part,
// everything runs on the caller's thread, in part order.
//
// A part must touch only what no other part touches. The first exception a part throws is thrown
// again by the call once every part started has stopped (parts not started by then are not run).

#include <cstddef>
#include <functional>

namespace qorvan {

// The threads RunParts uses at most when the worker pool is on: the processors this process may run
// on, up to a bound.
unsigned PartThreads();

// Runs `work(part)` for every part in [0, parts).
void RunParts(size_t parts, const std::function<void(size_t part)>& work);

// Cuts [0, count) into `parts` spans of about equal length and runs `work(part, first, last)` for
// each as RunParts does.
void RunSpans(size_t count, size_t parts,
              const std::function<void(size_t part, size_t first, size_t last)>& work);

} // namespace qorvan
