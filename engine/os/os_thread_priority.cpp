#include "engine/os/os_thread_priority.h"

#include <cerrno>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace qorvan {

void LowerCurrentThreadPriority() {
  // On Linux a nice value belongs to one thread, named by its thread ID.
  constexpr int kBelowNormal = 5;
  const auto thread = static_cast<id_t>(::syscall(SYS_gettid));
  errno = 0;
  int current = ::getpriority(PRIO_PROCESS, thread);
  if (current == -1 && errno != 0)
    return;
  ::setpriority(PRIO_PROCESS, thread, current + kBelowNormal);
}

} // namespace qorvan
