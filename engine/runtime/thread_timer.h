#pragma once

// A timer that fires on a thread of its own: the remote session's keep-alive ping, the server's
// housekeeping. While it is enabled, has a handler and a non-zero interval, its thread waits Interval ms,
// runs OnTimer (on that thread) and waits again only after the handler has returned.
//
// The timer is set up and changed by its owner's thread. Every change that stops the thread waits for
// it to end (a handler that is running finishes first), so no handler runs after a setter or the
// destructor has returned. A handler may change or destroy its own timer; the thread then ends as soon
// as the handler returns.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace qorvan {

class TThreadTimer;

// The thread of one run of a timer. Created suspended; Start runs it; Stop ends it and waits for it
// (unless called on the thread itself, which then ends when its handler returns).
class TTimerThread {
public:
  TTimerThread(TThreadTimer* timer, uint32_t interval);
  TTimerThread(const TTimerThread&) = delete;
  TTimerThread& operator=(const TTimerThread&) = delete;
  ~TTimerThread();

  void Start();
  void Stop();

  TThreadTimer* Timer() const { return FTimer; }
  uint32_t Interval() const { return FInterval; }

  // An auto-reset event: Signal wakes the waiter once; waiting clears it. Shared with the running
  // thread so that a thread stopped from its own handler never touches freed memory. Finished is set
  // when the thread leaves its loop, so the owner can wait for a thread it could not join.
  struct TEvent {
    std::mutex Mutex;
    std::condition_variable Changed;
    bool Signalled = false;
    bool Finished = false;
    std::thread::id Runner;
  };
  const std::shared_ptr<TEvent>& Event() const { return FEvent; }
  // True when Stop came from the thread itself, which was then detached instead of joined.
  bool StoppedFromItself() const { return FDetached; }

private:
  static void Execute(std::shared_ptr<TEvent> event, TThreadTimer* timer, uint32_t interval);

  bool FDetached = false;

  std::shared_ptr<TEvent> FEvent;
  TThreadTimer* FTimer;
  uint32_t FInterval;
  std::thread FThread;
};

class TThreadTimer {
public:
  using TNotifyEvent = std::function<void(TThreadTimer* sender)>;

  // Disabled, Interval 1000 ms, no handler.
  TThreadTimer() = default;
  TThreadTimer(const TThreadTimer&) = delete;
  TThreadTimer& operator=(const TThreadTimer&) = delete;
  // Disables the timer and waits for its thread to end.
  ~TThreadTimer();

  bool GetEnabled() const { return FEnabled; }
  void SetEnabled(bool value);
  uint32_t GetInterval() const { return FInterval; }
  void SetInterval(uint32_t value);
  // Always restarts the waiting, even for the same handler.
  void SetOnTimer(TNotifyEvent value);

  // True while a timer thread exists.
  bool Running() const { return FThread != nullptr; }

  // Calls OnTimer with this timer as sender (on the timer thread when the thread calls it).
  void DoTimer();

private:
  void UpdateTimer();
  void StopThread();

  uint32_t FInterval = 1000;
  std::unique_ptr<TTimerThread> FThread;
  // Threads stopped from their own handler: the destructor waits for them to leave their loop.
  std::vector<std::shared_ptr<TTimerThread::TEvent>> FDetachedThreads;
  TNotifyEvent FOnTimer;
  bool FEnabled = false;
};

} // namespace qorvan
