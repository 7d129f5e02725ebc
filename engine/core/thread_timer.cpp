#include "engine/core/thread_timer.h"

#include <chrono>

namespace qorvan {

TTimerThread::TTimerThread(TThreadTimer* timer, uint32_t interval)
    : FEvent(std::make_shared<TEvent>()), FTimer(timer), FInterval(interval) {
}

TTimerThread::~TTimerThread() {
  Stop();
}

void TTimerThread::Start() {
  if (!FThread.joinable())
    FThread = std::thread(Execute, FEvent, FTimer, FInterval);
}

void TTimerThread::Stop() {
  {
    std::lock_guard<std::mutex> lock(FEvent->Mutex);
    FEvent->Signalled = true;
  }
  FEvent->Changed.notify_all();
  if (!FThread.joinable())
    return;
  if (FThread.get_id() == std::this_thread::get_id())
    FThread.detach(); // stopped from its own handler: it ends when the handler returns
  else
    FThread.join();
}

void TTimerThread::Execute(std::shared_ptr<TEvent> event, TThreadTimer* timer, uint32_t interval) {
  std::unique_lock<std::mutex> lock(event->Mutex);
  for (;;) {
    if (event->Changed.wait_for(lock, std::chrono::milliseconds(interval),
                                [&] { return event->Signalled; })) {
      event->Signalled = false;
      return;
    }
    lock.unlock();
    timer->DoTimer();
    lock.lock();
  }
}

TThreadTimer::~TThreadTimer() {
  FEnabled = false;
  StopThread();
}

void TThreadTimer::SetEnabled(bool value) {
  if (value == FEnabled)
    return;
  FEnabled = value;
  UpdateTimer();
}

void TThreadTimer::SetInterval(uint32_t value) {
  if (value == FInterval)
    return;
  FInterval = value;
  UpdateTimer();
}

void TThreadTimer::SetOnTimer(TNotifyEvent value) {
  // The running thread reads the handler: it must have ended before the handler changes.
  StopThread();
  FOnTimer = std::move(value);
  UpdateTimer();
}

void TThreadTimer::UpdateTimer() {
  StopThread();
  if (FInterval != 0 && FEnabled && FOnTimer) {
    FThread = std::make_unique<TTimerThread>(this, FInterval);
    FThread->Start();
  }
}

void TThreadTimer::StopThread() {
  // Released before it is stopped, so that a handler that changes its own timer finds no thread.
  std::unique_ptr<TTimerThread> thread = std::move(FThread);
  if (thread)
    thread->Stop();
}

void TThreadTimer::DoTimer() {
  // A copy: the handler may replace itself or free this timer, and nothing here may touch the timer
  // after it returns.
  TNotifyEvent handler = FOnTimer;
  if (handler)
    handler(this);
}

} // namespace qorvan
