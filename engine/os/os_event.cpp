/*
 * Builds an auto-reset event from a flag, a mutex and a condition variable; the free functions add
 * handling of null events.
 */
#include "engine/os/os_event.h"

#include <cerrno>
#include <chrono>

#include "engine/os/os_errors.h"

namespace qorvan {

void TAutoResetEvent::Signal() {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    set_ = true;
  }
  // Notifying after the unlock spares the woken thread a wait for the mutex.
  signalled_.notify_one();
}

int TAutoResetEvent::Wait(uint32_t ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  auto is_set = [this] { return set_; };
  // The predicate ignores spurious wakeups and sees a signal sent earlier, so a wait of 0 ms just
  // polls.
  if (ms == kInfiniteWait)
    signalled_.wait(lock, is_set);
  else if (!signalled_.wait_for(lock, std::chrono::milliseconds(ms), is_set))
    return kWaitTimedOut;
  // Cleared under the lock, so one signal releases one waiter.
  set_ = false;
  return kWaitSignalled;
}

std::unique_ptr<TAutoResetEvent> CreateAutoResetEvent() {
  return std::make_unique<TAutoResetEvent>();
}

bool SignalEvent(TAutoResetEvent* event) {
  if (!event) {
    SetLastOSError(os_error::kInvalidHandle, EBADF);
    return false;
  }
  event->Signal();
  return true;
}

int WaitForEvent(TAutoResetEvent* event, uint32_t ms) {
  if (!event) {
    SetLastOSError(os_error::kInvalidHandle, EBADF);
    return kWaitFailed;
  }
  return event->Wait(ms);
}

void CloseEventHandle(std::unique_ptr<TAutoResetEvent>& event) {
  event.reset();
}

} // namespace qorvan
