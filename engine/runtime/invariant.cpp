#include "engine/runtime/invariant.h"

#include <cstdio>
#include <cstdlib>

namespace qorvan {

void InvariantBroken(const char* what, const char* file, int line) noexcept {
  // stdio rather than streams: nothing here may allocate or raise on the way out.
  std::fprintf(stderr, "QORVAN invariant broken: %s (%s:%d)\n", what, file, line);
  std::fflush(stderr);
  std::abort();
}

} // namespace qorvan
