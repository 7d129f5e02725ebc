// The process's worker threads (worker_pool.h).

#include "engine/runtime/worker_pool.h"

#include "engine/runtime/best_effort.h"
#include "engine/runtime/parallel_parts.h"
#include "engine/runtime/speed_switches.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>

namespace qorvan {

struct TPoolHelpState {
  explicit TPoolHelpState(std::function<void()> help) : Help(std::move(help)) {}
  const std::function<void()> Help;
  // Under the pool's lock: the helpers asked for and not come yet, and whether it waits in the pool.
  unsigned Wanted = 0;
  bool Waiting = false;
  // Under Lock: the pool threads in Help, and whether any more may start it.
  std::mutex Lock;
  std::condition_variable Idle;
  unsigned Helping = 0;
  bool Finished = false;
};

namespace {

// Set once the pool is gone at the process's end: later callers work alone.
constinit std::atomic<bool> gPoolGone{false};

class TWorkerPool {
public:
  TWorkerPool() {
    ::pthread_atfork([] { Instance().BeforeFork(); }, [] { Instance().AfterForkInParent(); },
                     [] { Instance().AfterForkInChild(); });
  }

  // Stops the threads, each after the help it is giving, and waits for the last one.
  ~TWorkerPool() {
    gPoolGone = true;
    std::unique_lock<std::mutex> hold(FLock);
    FStop = true;
    FWake.notify_all();
    FStopped.wait(hold, [this] { return FRunning == 0; });
  }

  // The one pool of the process; null once it is gone.
  static TWorkerPool* Get() {
    if (gPoolGone.load(std::memory_order_acquire))
      return nullptr;
    return &Instance();
  }

  void Ask(const std::shared_ptr<TPoolHelpState>& state, unsigned helpers) {
    const std::lock_guard<std::mutex> hold(FLock);
    if (FStop)
      return;
    StartThreads();
    if (FRunning == 0)
      return;
    state->Wanted += helpers;
    if (!state->Waiting) {
      FWaiting.push_back(state);
      state->Waiting = true;
    }
    if (helpers >= FRunning)
      FWake.notify_all();
    else
      for (unsigned i = 0; i < helpers; ++i)
        FWake.notify_one();
  }

  void Withdraw(TPoolHelpState& state) {
    const std::lock_guard<std::mutex> hold(FLock);
    state.Wanted = 0;
    if (state.Waiting) {
      std::erase_if(FWaiting, [&state](const std::shared_ptr<TPoolHelpState>& waiting) {
        return waiting.get() == &state;
      });
      state.Waiting = false;
    }
  }

private:
  static TWorkerPool& Instance() {
    static TWorkerPool pool;
    return pool;
  }

  // Under FLock. Threads start once per process (and once again in a child made by fork()).
  void StartThreads() {
    if (FStarted)
      return;
    FStarted = true;
    const unsigned threads = PoolHelpers();
    pthread_attr_t detached;
    if (::pthread_attr_init(&detached) != 0)
      return;
    // Detached, and holding nothing on the heap while idle: the pool waits for its threads through
    // FRunning, which a child made by fork() sets back to none (the parent's threads are not there
    // to be joined, nor to free what they would hold).
    ::pthread_attr_setdetachstate(&detached, PTHREAD_CREATE_DETACHED);
    for (unsigned i = 0; i < threads; ++i) {
      pthread_t thread;
      if (::pthread_create(&thread, &detached, &TWorkerPool::ThreadMain, this) != 0)
        break; // no thread to spare: the callers do the work themselves
      ++FRunning;
    }
    ::pthread_attr_destroy(&detached);
  }

  static void* ThreadMain(void* pool) {
    static_cast<TWorkerPool*>(pool)->Work();
    return nullptr;
  }

  void Work() {
    std::unique_lock<std::mutex> hold(FLock);
    for (;;) {
      FWake.wait(hold, [this] { return FStop || !FWaiting.empty(); });
      if (FStop)
        break;
      std::shared_ptr<TPoolHelpState> state = FWaiting.front();
      if (--state->Wanted == 0) {
        FWaiting.pop_front();
        state->Waiting = false;
      }
      hold.unlock();
      HelpWith(*state);
      state.reset();
      hold.lock();
    }
    if (--FRunning == 0)
      FStopped.notify_all();
  }

  static void HelpWith(TPoolHelpState& state) {
    {
      const std::lock_guard<std::mutex> hold(state.Lock);
      if (state.Finished)
        return;
      ++state.Helping;
    }
    BestEffortCleanup(state.Help);
    const std::lock_guard<std::mutex> hold(state.Lock);
    if (--state.Helping == 0)
      state.Idle.notify_all();
  }

  // The pool's lock is held across fork(), so that the child finds it in a known state.
  void BeforeFork() {
    if (!gPoolGone)
      FLock.lock();
  }
  void AfterForkInParent() {
    if (!gPoolGone)
      FLock.unlock();
  }
  // Only the forking thread goes on in the child: the pool forgets the parent's threads and what
  // they were asked (its callers live on in the parent only) and starts threads of its own when
  // asked. The condition variables are made anew, not destroyed: the parent's threads wait on them.
  void AfterForkInChild() {
    if (gPoolGone)
      return;
    new (&FWake) std::condition_variable;
    new (&FStopped) std::condition_variable;
    FWaiting.clear();
    FRunning = 0;
    FStarted = false;
    FLock.unlock();
  }

  std::mutex FLock;
  std::condition_variable FWake;                        // help wanted, or the pool stops
  std::condition_variable FStopped;                     // the last thread left
  std::deque<std::shared_ptr<TPoolHelpState>> FWaiting; // asked for helpers not all come, in order
  unsigned FRunning = 0;
  bool FStarted = false;
  bool FStop = false;
};

} // namespace

unsigned PoolHelpers() {
  return SpeedMechanismOn(TSpeedMechanism::WorkerPool) ? PartThreads() - 1 : 0;
}

TPoolHelp::TPoolHelp(std::function<void()> help) : FState(std::make_shared<TPoolHelpState>(std::move(help))) {
}

TPoolHelp::~TPoolHelp() {
  BestEffortCleanup([this] { Finish(); });
}

void TPoolHelp::Ask(unsigned helpers) {
  if (helpers == 0 || FState->Finished)
    return;
  if (TWorkerPool* pool = TWorkerPool::Get())
    pool->Ask(FState, helpers);
}

void TPoolHelp::Finish() {
  if (TWorkerPool* pool = TWorkerPool::Get())
    pool->Withdraw(*FState);
  std::unique_lock<std::mutex> hold(FState->Lock);
  FState->Finished = true;
  FState->Idle.wait(hold, [this] { return FState->Helping == 0; });
}

} // namespace qorvan
