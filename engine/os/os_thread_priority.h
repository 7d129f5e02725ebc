#pragma once

// Thread priorities of the OS layer.

namespace qorvan {

// Gives the calling thread a lower than normal priority (work that must not slow the serving threads);
// best effort.
void LowerCurrentThreadPriority();

} // namespace qorvan
