#pragma once

// The process's open descriptors: the most it may hold (the soft RLIMIT_NOFILE), raising that to the hard
// limit, and how many it holds now. A server serving many sessions at once needs more than the usual
// default soft limit of 1,024, and must see how close it is to the limit before it lets another in.

#include <cstdint>

namespace qorvan {

// Raises the soft limit to the hard one (a hard limit without end to the system's most per process) and
// gives the soft limit it runs with afterwards; the one it had when the raise is refused.
int64_t RaiseOpenDescriptorLimit();
// The soft limit now; INT64_MAX when there is none.
int64_t OpenDescriptorLimit();
// Descriptors the process holds now (-1 when they cannot be counted).
int32_t OpenDescriptorCount();

} // namespace qorvan
