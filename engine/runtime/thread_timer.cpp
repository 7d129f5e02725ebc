#include "engine/runtime/thread_timer.h"

#include <chrono>

namespace qorvan {

TTimerThread::TTimerThread(TThreadTimer* timer, uint32_t interval)
    : FEvent(std::make_shared<TEvent>()), FTimer(timer), FInterval(interval) {
}

TTimerThread::~TTimerThread() {
  Stop();
}

void TTimerThread::Start() {
  if (!FThread.joinable()) {
    std::lock_guard<std::mutex> lock(FEvent->Mutex);
    FThread = std::thread(Execute, FEvent, FTimer, FInterval);
    FEvent->Runner = FThread.get_id();
  }
}

void TTimerThread::Stop() {
  {
    std::lock_guard<std::mutex> lock(FEvent->Mutex);
    FEvent->Signalled = true;
  }
  FEvent->Changed.notify_all();
  if (!FThread.joinable())
    return;
  if (FThread.get_id() == std::this_thread::get_id()) {
    FThread.detach(); // stopped from its own handler: it ends when the handler returns
    FDetached = true;
  } else
    FThread.join();
}

void TTimerThread::Execute(std::shared_ptr<TEvent> event, TThreadTimer* timer, uint32_t interval) {
  std::unique_lock<std::mutex> lock(event->Mutex);
  for (;;) {
    if (event->Changed.wait_for(lock, std::chrono::milliseconds(interval),
                                [&] { return event->Signalled; })) {
      event->Signalled = false;
      event->Finished = true;
      event->Changed.notify_all();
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
  // A thread stopped from its own handler still runs until that handler returns; nothing of this
  // timer may outlive it. A handler that frees its own timer is the one case not to wait for.
  for (const auto& event : FDetachedThreads) {
    std::unique_lock<std::mutex> lock(event->Mutex);
    if (event->Runner != std::this_thread::get_id())
      event->Changed.wait(lock, [&] { return event->Finished; });
  }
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
  if (!thread)
    return;
  thread->Stop();
  if (thread->StoppedFromItself()) {
    std::erase_if(FDetachedThreads, [](const auto& event) {
      std::lock_guard<std::mutex> lock(event->Mutex);
      return event->Finished;
    });
    FDetachedThreads.push_back(thread->Event());
  }
}

void TThreadTimer::DoTimer() {
  // A copy: the handler may replace itself or free this timer, and nothing here may touch the timer
  // after it returns.
  TNotifyEvent handler = FOnTimer;
  if (handler)
    handler(this);
}

} // namespace qorvan
