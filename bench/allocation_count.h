#pragma once

// Counts the heap allocations of the process it is linked into: every C++ allocation (the global
// operator new is replaced) and, once CountSqliteAllocations has run, every SQLite allocation (its
// allocator is wrapped). The benchmark reads the count before and after each phase of an engine's
// child process.

#include <cstdint>

namespace qorvan::bench {

uint64_t AllocationCount();
// Routes SQLite's allocations through the counter; must run before SQLite is first used. False when
// SQLite is already initialised (its allocations then go uncounted).
bool CountSqliteAllocations();

} // namespace qorvan::bench
