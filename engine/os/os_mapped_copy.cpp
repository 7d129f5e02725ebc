#include "engine/os/os_mapped_copy.h"

#include <linux/magic.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/vfs.h>

#include <atomic>
#include <cstring>
#include <mutex>

namespace qorvan {

namespace {

// Where a copy from a mapping goes when the file under it has been cut: set only while this thread
// copies.
thread_local sigjmp_buf* tCopyEscape = nullptr;
struct sigaction gEarlierBusAction {};

void OnBusError(int signal, siginfo_t* info, void* context) {
  if (sigjmp_buf* escape = tCopyEscape)
    siglongjmp(*escape, 1);
  // Not a copy's: whoever handled the signal before handles it.
  if ((gEarlierBusAction.sa_flags & SA_SIGINFO) != 0 && gEarlierBusAction.sa_sigaction != nullptr) {
    gEarlierBusAction.sa_sigaction(signal, info, context);
    return;
  }
  if (gEarlierBusAction.sa_handler != SIG_DFL && gEarlierBusAction.sa_handler != SIG_IGN) {
    gEarlierBusAction.sa_handler(signal);
    return;
  }
  // The default action, as without mappings: a faulting instruction runs again on return and meets
  // it; a signal sent by a process is sent again.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(SIGBUS, &fallback, nullptr);
  if (info != nullptr && info->si_code <= 0)
    ::raise(SIGBUS);
}

} // namespace

bool IsViewableFileSystem(int handle) {
  struct statfs info {};
  if (::fstatfs(handle, &info) != 0)
    return false;
  switch (static_cast<unsigned long>(info.f_type)) {
  case EXT4_SUPER_MAGIC: // also ext2 and ext3
  case XFS_SUPER_MAGIC:
  case BTRFS_SUPER_MAGIC:
  case TMPFS_MAGIC:
  case OVERLAYFS_SUPER_MAGIC:
  case F2FS_SUPER_MAGIC:
    return true;
  default:
    return false;
  }
}

void CatchMappedCopyErrors() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction action {};
    action.sa_sigaction = OnBusError;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO;
    ::sigaction(SIGBUS, &action, &gEarlierBusAction);
  });
}

bool CopyMappedBytes(void* to, const void* from, size_t count) {
  // The signal mask is not saved: that would be a call to the system on every copy. The rare way back
  // from the handler unblocks the signal itself instead.
  sigjmp_buf escape;
  if (sigsetjmp(escape, 0) != 0) {
    tCopyEscape = nullptr;
    sigset_t busError;
    sigemptyset(&busError);
    sigaddset(&busError, SIGBUS);
    ::pthread_sigmask(SIG_UNBLOCK, &busError, nullptr);
    return false;
  }
  tCopyEscape = &escape;
  // The copy must stay between the two stores, where a bus error finds its way back here.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::memcpy(to, from, count);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  tCopyEscape = nullptr;
  return true;
}

} // namespace qorvan
