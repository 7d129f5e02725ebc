#include "engine/os/os_head_view.h"

#include <linux/magic.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

namespace qorvan {

namespace {

// File systems whose files share one set of cached pages between their reads, writes and mappings.
bool IsLocalFileSystem(int handle) {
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

// Where a copy from a view goes when the file under it has been cut: set only while this thread copies.
thread_local sigjmp_buf* tCopyEscape = nullptr;
struct sigaction gEarlierBusAction {};

void OnBusError(int signal, siginfo_t* info, void* context) {
  if (sigjmp_buf* escape = tCopyEscape)
    siglongjmp(*escape, 1);
  // Not a view's: whoever handled the signal before handles it.
  if ((gEarlierBusAction.sa_flags & SA_SIGINFO) != 0 && gEarlierBusAction.sa_sigaction != nullptr) {
    gEarlierBusAction.sa_sigaction(signal, info, context);
    return;
  }
  if (gEarlierBusAction.sa_handler != SIG_DFL && gEarlierBusAction.sa_handler != SIG_IGN) {
    gEarlierBusAction.sa_handler(signal);
    return;
  }
  // The default action, as without views: a faulting instruction runs again on return and meets it; a
  // signal sent by a process is sent again.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(SIGBUS, &fallback, nullptr);
  if (info != nullptr && info->si_code <= 0)
    ::raise(SIGBUS);
}

void CatchBusErrors() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction action {};
    action.sa_sigaction = OnBusError;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO;
    ::sigaction(SIGBUS, &action, &gEarlierBusAction);
  });
}

} // namespace

TOSHeadView::~TOSHeadView() {
  Close();
}

bool TOSHeadView::Open(int handle, int64_t needed) {
  Close();
  const long page = ::sysconf(_SC_PAGESIZE);
  struct stat status {};
  if (page <= 0 || needed <= 0 || needed > page || ::fstat(handle, &status) != 0 ||
      !S_ISREG(status.st_mode) || status.st_size < needed || !IsLocalFileSystem(handle))
    return false;
  CatchBusErrors();
  void* base = ::mmap(nullptr, static_cast<size_t>(page), PROT_READ, MAP_SHARED, handle, 0);
  if (base == MAP_FAILED)
    return false;
  FBase = base;
  FMapped = static_cast<size_t>(page);
  FCovered = std::min<int64_t>(status.st_size, page);
  return true;
}

void TOSHeadView::Close() {
  if (FBase != nullptr)
    ::munmap(FBase, FMapped);
  FBase = nullptr;
  FMapped = 0;
  FCovered = 0;
}

bool TOSHeadView::ReadFirst(void* buffer, int count) {
  if (FBase == nullptr || count < 0 || count > FCovered)
    return false;
  // The signal mask is not saved: that would be a call to the system on every copy. The rare way back
  // from the handler unblocks the signal itself instead.
  sigjmp_buf escape;
  if (sigsetjmp(escape, 0) != 0) {
    tCopyEscape = nullptr;
    sigset_t busError;
    sigemptyset(&busError);
    sigaddset(&busError, SIGBUS);
    ::pthread_sigmask(SIG_UNBLOCK, &busError, nullptr);
    Close();
    return false;
  }
  tCopyEscape = &escape;
  // The copy must stay between the two stores, where a bus error finds its way back here.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::memcpy(buffer, FBase, static_cast<size_t>(count));
  std::atomic_signal_fence(std::memory_order_seq_cst);
  tCopyEscape = nullptr;
  return true;
}

} // namespace qorvan
