/*
 * Opens or creates a lock file and tries for an exclusive lock without waiting. The open
 * descriptor carries the lock until the destructor closes it, so the object must live as long as
 * the program.
 */
#include "app/core/single_instance.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quendor {

namespace {
constexpr const char* kLockName = "TarnwellQuendor9.OnlyOne.lock";
}

TSingleInstance::TSingleInstance(const std::string& fallbackFolder) {
  std::string folder;
  // An empty variable counts as unset.
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != '\0') {
    folder = runtime;
  } else {
    folder = fallbackFolder;
    if (!folder.empty() && folder.back() != '/')
      folder += '/';
    folder += ".run";
    ::mkdir(folder.c_str(), 0700);
  }
  Path_ = folder + "/" + kLockName;
  Descriptor_ = ::open(Path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (Descriptor_ < 0) {
    Acquired_ = true;
    return;
  }
  // Only EWOULDBLOCK means another holder; any other flock failure counts as acquired.
  Acquired_ = ::flock(Descriptor_, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
}

TSingleInstance::~TSingleInstance() {
  if (Descriptor_ >= 0)
    ::close(Descriptor_);
}

} // namespace quendor
