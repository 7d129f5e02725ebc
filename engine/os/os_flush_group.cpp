#include "engine/os/os_flush_group.h"

#include "engine/os/os_errors.h"
#include "engine/os/os_file.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace qorvan {
namespace {

// More would only queue at the disk: a commit rarely writes more files than this.
constexpr size_t kMaxHelpers = 7;

struct TFlushResult {
  bool Ok = true;
  int OSError = 0;
  int Errno = 0;
};

// One caller's files. Lives on the caller's stack until every one of its flushes is done; the
// helpers touch it only under the set's mutex and only while a flush of it is outstanding.
struct TFlushBatch {
  const std::vector<int>* Handles = nullptr;
  std::vector<TFlushResult> Results;
  size_t Next = 1; // handle 0 is the caller's own
  size_t Remaining = 0;
  std::condition_variable Done;
};

TFlushResult FlushOne(int handle) {
  TFlushResult result;
  if (!FlushOSFile(handle)) {
    result.Ok = false;
    result.OSError = LastOSError();
    result.Errno = LastOSErrno();
  }
  return result;
}

class TFlushHelpers {
public:
  TFlushHelpers() : FOwner(getpid()) {}
  TFlushHelpers(const TFlushHelpers&) = delete;
  TFlushHelpers& operator=(const TFlushHelpers&) = delete;

  pid_t Owner() const { return FOwner; }

  // Flushes handles[1..] on helpers while the caller flushes handles[0], then takes over whatever no
  // helper has started yet; returns when all are done.
  void Run(TFlushBatch& batch) {
    const std::vector<int>& handles = *batch.Handles;
    {
      std::lock_guard guard(FMutex);
      batch.Remaining = handles.size() - 1;
      if (!FStopping) {
        FQueue.push_back(&batch);
        StartHelpers(std::min(kMaxHelpers, handles.size() - 1));
      }
    }
    FWork.notify_all();
    batch.Results[0] = FlushOne(handles[0]);
    std::unique_lock lock(FMutex);
    for (;;) {
      const size_t index = Take(batch);
      if (index == 0)
        break;
      lock.unlock();
      const TFlushResult result = FlushOne(handles[index]);
      lock.lock();
      batch.Results[index] = result;
      --batch.Remaining;
    }
    batch.Done.wait(lock, [&] { return batch.Remaining == 0; });
  }

  // Stops and joins the helpers (at the end of the process); later batches run on their callers.
  void Stop() {
    std::vector<pthread_t> threads;
    {
      std::lock_guard guard(FMutex);
      FStopping = true;
      threads.swap(FThreads);
    }
    FWork.notify_all();
    for (pthread_t thread : threads)
      pthread_join(thread, nullptr);
  }

private:
  // The next unstarted flush of `batch` (0 when none is left). Under FMutex.
  size_t Take(TFlushBatch& batch) {
    if (batch.Next >= batch.Handles->size())
      return 0;
    const size_t index = batch.Next++;
    if (batch.Next >= batch.Handles->size()) {
      const auto queued = std::find(FQueue.begin(), FQueue.end(), &batch);
      if (queued != FQueue.end())
        FQueue.erase(queued);
    }
    return index;
  }

  // Under FMutex. A helper that cannot be started leaves its share to the caller.
  void StartHelpers(size_t wanted) {
    while (FThreads.size() < wanted) {
      pthread_t thread;
      if (pthread_create(&thread, nullptr, &TFlushHelpers::HelperMain, this) != 0)
        return;
      FThreads.push_back(thread);
    }
  }

  static void* HelperMain(void* self) {
    static_cast<TFlushHelpers*>(self)->Serve();
    return nullptr;
  }

  void Serve() {
    std::unique_lock lock(FMutex);
    for (;;) {
      FWork.wait(lock, [&] { return FStopping || !FQueue.empty(); });
      if (FQueue.empty())
        return; // stopping, nothing left to do
      TFlushBatch& batch = *FQueue.front();
      const size_t index = Take(batch);
      const int handle = (*batch.Handles)[index];
      lock.unlock();
      const TFlushResult result = FlushOne(handle);
      lock.lock();
      batch.Results[index] = result;
      if (--batch.Remaining == 0)
        batch.Done.notify_all();
    }
  }

  const pid_t FOwner;
  std::mutex FMutex;
  std::condition_variable FWork;
  std::vector<TFlushBatch*> FQueue;
  std::vector<pthread_t> FThreads;
  bool FStopping = false;
};

// The helpers of this process. A forked child finds its parent's set, whose threads it does not
// have: it keeps that set reachable and untouched (its mutex may have been held at the fork) and
// starts one of its own.
std::mutex gHelpersMutex;
TFlushHelpers* gHelpers = nullptr;
TFlushHelpers* gParentHelpers = nullptr;
bool gEnded = false;

void LockHelpersForFork() {
  gHelpersMutex.lock();
}
void UnlockHelpersAfterFork() {
  gHelpersMutex.unlock();
}
// In the child, at the fork itself: the set it inherited is its parent's, so no commit needs to ask
// which process it runs in.
void LeaveParentHelpersInChild() {
  if (gHelpers != nullptr) {
    gParentHelpers = gHelpers;
    gHelpers = nullptr;
  }
  gHelpersMutex.unlock();
}

struct THelpersLifetime {
  THelpersLifetime() {
    pthread_atfork(&LockHelpersForFork, &UnlockHelpersAfterFork, &LeaveParentHelpersInChild);
  }
  ~THelpersLifetime() {
    TFlushHelpers* helpers = nullptr;
    {
      std::lock_guard guard(gHelpersMutex);
      gEnded = true;
      if (gHelpers != nullptr && gHelpers->Owner() == getpid())
        helpers = gHelpers;
    }
    if (helpers != nullptr)
      helpers->Stop();
  }
};
THelpersLifetime gLifetime;

// This process's helpers, or null once the process is ending.
TFlushHelpers* Helpers() {
  std::lock_guard guard(gHelpersMutex);
  if (gEnded)
    return nullptr;
  if (gHelpers == nullptr)
    gHelpers = new TFlushHelpers();
  return gHelpers;
}

} // namespace

int FlushOSFilesTogether(const std::vector<int>& handles) {
  if (handles.empty())
    return -1;
  TFlushBatch batch;
  batch.Handles = &handles;
  // The results' room stays with the calling thread for its next batch.
  thread_local std::vector<TFlushResult> results;
  results.swap(batch.Results);
  struct TGiveBack {
    std::vector<TFlushResult>& From;
    std::vector<TFlushResult>& To;
    ~TGiveBack() { To.swap(From); }
  } giveBack{batch.Results, results};
  batch.Results.assign(handles.size(), TFlushResult());
  TFlushHelpers* helpers = handles.size() > 1 ? Helpers() : nullptr;
  if (helpers != nullptr) {
    helpers->Run(batch);
  } else {
    for (size_t i = 0; i < handles.size(); ++i)
      batch.Results[i] = FlushOne(handles[i]);
  }
  for (size_t i = 0; i < handles.size(); ++i) {
    if (!batch.Results[i].Ok) {
      SetLastOSError(batch.Results[i].OSError, batch.Results[i].Errno);
      return static_cast<int>(i);
    }
  }
  return -1;
}

} // namespace qorvan
