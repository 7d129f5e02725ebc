#pragma once

// Auto-reset events: one signal releases exactly one wait (a signal with nobody waiting is kept for the
// next wait; signals do not add up). Any thread may signal or wait. The owner frees it with
// CloseEventHandle once no thread waits on it any more.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace qorvan {

// Wait time meaning "until signalled".
inline constexpr uint32_t kInfiniteWait = 0xFFFFFFFFu;

// Results of WaitForEvent.
inline constexpr int kWaitAbandoned = 0;
inline constexpr int kWaitSignalled = 1;
inline constexpr int kWaitTimedOut = 2;
inline constexpr int kWaitFailed = 3;

class TAutoResetEvent {
public:
  void Signal();
  // kWaitSignalled when a signal arrived (and was consumed) within `ms`, else kWaitTimedOut.
  int Wait(uint32_t ms);

private:
  std::mutex mutex_;
  std::condition_variable signalled_;
  bool set_ = false;
};

// A new unsignalled event owned by the caller.
std::unique_ptr<TAutoResetEvent> CreateAutoResetEvent();

// Sets the event; false for a missing event.
bool SignalEvent(TAutoResetEvent* event);

// Waits up to `ms` (kInfiniteWait: without limit): kWaitSignalled, kWaitTimedOut, or kWaitFailed for a
// missing event (last OS error 6). kWaitAbandoned never happens here: these events have no owner.
int WaitForEvent(TAutoResetEvent* event, uint32_t ms);

// Destroys the event and clears the caller's reference.
void CloseEventHandle(std::unique_ptr<TAutoResetEvent>& event);

} // namespace qorvan
