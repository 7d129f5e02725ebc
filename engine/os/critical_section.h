#pragma once

// Critical sections: the engine's ordinary mutual exclusion, re-entrant for the thread that holds
// one. Only the holding thread may leave it, once per enter. Engine objects keep one by value or
// through AllocateSection; SectionLock holds one for a scope.

#include <memory>
#include <mutex>

namespace qorvan {

class TCriticalSection {
public:
  void Enter() { mutex_.lock(); }
  void Leave() { mutex_.unlock(); }
  bool TryEnter() { return mutex_.try_lock(); }

private:
  std::recursive_mutex mutex_;
};

// A new section owned by the caller; FreeSection destroys it and clears the caller's reference.
inline std::unique_ptr<TCriticalSection> AllocateSection() {
  return std::make_unique<TCriticalSection>();
}
inline void FreeSection(std::unique_ptr<TCriticalSection>& section) {
  section.reset();
}

inline void EnterSection(TCriticalSection& section) {
  section.Enter();
}
inline void LeaveSection(TCriticalSection& section) {
  section.Leave();
}

// Enters a section for the lifetime of the object.
class SectionLock {
public:
  explicit SectionLock(TCriticalSection& section) : section_(section) { section_.Enter(); }
  ~SectionLock() { section_.Leave(); }
  SectionLock(const SectionLock&) = delete;
  SectionLock& operator=(const SectionLock&) = delete;

private:
  TCriticalSection& section_;
};

} // namespace qorvan
