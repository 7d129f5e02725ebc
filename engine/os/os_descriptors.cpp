#include "engine/os/os_descriptors.h"

#include <dirent.h>
#include <sys/resource.h>

#include <cstdio>
#include <limits>

namespace qorvan {

namespace {

int64_t AsLimit(rlim_t value) {
  return value == RLIM_INFINITY || value > static_cast<rlim_t>(std::numeric_limits<int64_t>::max())
             ? std::numeric_limits<int64_t>::max()
             : static_cast<int64_t>(value);
}

// The most descriptors the kernel gives one process (fs.nr_open): the ceiling of a hard limit that has none.
rlim_t SystemMostPerProcess() {
  rlim_t most = 1 << 20;
  if (FILE* file = std::fopen("/proc/sys/fs/nr_open", "re")) {
    unsigned long long value = 0;
    if (std::fscanf(file, "%llu", &value) == 1 && value > 0)
      most = static_cast<rlim_t>(value);
    std::fclose(file);
  }
  return most;
}

} // namespace

int64_t RaiseOpenDescriptorLimit() {
  struct rlimit limit;
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
    return -1;
  const rlim_t wanted = limit.rlim_max == RLIM_INFINITY ? SystemMostPerProcess() : limit.rlim_max;
  if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= wanted)
    return AsLimit(limit.rlim_cur);
  struct rlimit raised = limit;
  raised.rlim_cur = wanted;
  if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
    return AsLimit(wanted);
  return AsLimit(limit.rlim_cur);
}

int64_t OpenDescriptorLimit() {
  struct rlimit limit;
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
    return std::numeric_limits<int64_t>::max();
  return AsLimit(limit.rlim_cur);
}

int32_t OpenDescriptorCount() {
  // The folder's own descriptor, opened by opendir, is one of its entries; "." and ".." are not.
  DIR* folder = ::opendir("/proc/self/fd");
  if (folder == nullptr)
    return -1;
  int32_t count = 0;
  while (const dirent* entry = ::readdir(folder))
    if (entry->d_name[0] != '.')
      ++count;
  ::closedir(folder);
  return count > 0 ? count - 1 : 0;
}

} // namespace qorvan
