#pragma once

// One running copy of the program per user: a lock file that the first copy holds for its whole life
// (flock, so a copy that dies leaves nothing held). The lock lives in $XDG_RUNTIME_DIR or, when that is
// unset, in a private folder (0700) under the data folder.

#include <string>

namespace quendor {

class TSingleInstance {
public:
  // `fallbackFolder`: where the private folder goes when $XDG_RUNTIME_DIR is unset.
  explicit TSingleInstance(const std::string& fallbackFolder);
  ~TSingleInstance();
  TSingleInstance(const TSingleInstance&) = delete;
  TSingleInstance& operator=(const TSingleInstance&) = delete;

  // True when this copy holds the lock (it is the only one running); false when another copy holds
  // it. A lock file that cannot be made at all counts as held here: a missing runtime folder must not
  // keep the program from starting.
  bool Acquired() const { return Acquired_; }
  const std::string& LockPath() const { return Path_; }

private:
  int Descriptor_ = -1;
  bool Acquired_ = false;
  std::string Path_;
};

} // namespace quendor
