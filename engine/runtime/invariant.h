#pragma once

// Invariants the engine relies on, checked in the debug build (the test build) the way model engines
// assert theirs: the shape of a page the index file serves, the buffer cache's chains and use counts,
// a lock a routine assumes held. A broken invariant is a fault of the engine itself, never of its
// input: files and peers are checked by the code that reads them, which raises the engine's errors.
// So a check that fails ends the process at once, loudly, with the invariant's name and where it was
// checked, instead of letting the damage spread into a file. The release build compiles every check
// out: the condition is not evaluated there (and must have no effect the code relies on).

namespace qorvan {

// Writes "QORVAN invariant broken: <what> (<file>:<line>)" to the standard error and aborts.
[[noreturn]] void InvariantBroken(const char* what, const char* file, int line) noexcept;

} // namespace qorvan

#if !defined(NDEBUG) && !defined(QORVAN_CHECK_INVARIANTS)
#define QORVAN_CHECK_INVARIANTS 1
#endif

#if defined(QORVAN_CHECK_INVARIANTS) && QORVAN_CHECK_INVARIANTS
#define QORVAN_INVARIANT(condition, what)                                                                    \
  ((condition) ? static_cast<void>(0) : ::qorvan::InvariantBroken(what, __FILE__, __LINE__))
#else
// Not evaluated: sizeof keeps the names in use, so a release build warns of nothing a check alone reads.
#define QORVAN_INVARIANT(condition, what) static_cast<void>(sizeof(static_cast<bool>(condition)))
#endif
