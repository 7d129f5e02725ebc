#include "engine/os/os_fault_injector.h"

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <mutex>

namespace qorvan {

namespace {
std::atomic<bool> armed{false};
std::mutex mutex;
OSFault current;
bool has_file = false;
dev_t file_dev = 0;
ino_t file_ino = 0;
int matching_calls = 0;
int fired = 0;
} // namespace

bool OSFaultInjector::armed_flag() {
  return armed.load(std::memory_order_relaxed);
}

void OSFaultInjector::Arm(const OSFault& fault) {
  std::lock_guard<std::mutex> guard(mutex);
  current = fault;
  if (current.error == 0) {
    if (fault.operation == OSFaultOperation::kLock)
      current.error = EAGAIN;
    else if (fault.operation == OSFaultOperation::kWrite && fault.effect == OSFaultEffect::kShort)
      current.error = ENOSPC;
    else
      current.error = EIO;
  }
  has_file = !fault.file.empty();
  bool file_found = true;
  if (has_file) {
    struct stat st;
    file_found = ::stat(fault.file.c_str(), &st) == 0;
    file_dev = file_found ? st.st_dev : 0;
    file_ino = file_found ? st.st_ino : 0;
  }
  matching_calls = 0;
  fired = 0;
  armed.store(file_found, std::memory_order_relaxed);
}

void OSFaultInjector::Clear() {
  std::lock_guard<std::mutex> guard(mutex);
  armed.store(false, std::memory_order_relaxed);
}

int OSFaultInjector::Fired() {
  std::lock_guard<std::mutex> guard(mutex);
  return fired;
}

bool OSFaultInjector::HitSlow(OSFaultOperation operation, int handle, OSFault& fault) {
  std::lock_guard<std::mutex> guard(mutex);
  if (!armed.load(std::memory_order_relaxed) || current.operation != operation)
    return false;
  if (has_file) {
    struct stat st;
    if (::fstat(handle, &st) != 0 || st.st_dev != file_dev || st.st_ino != file_ino)
      return false;
  }
  ++matching_calls;
  if (matching_calls < current.nth || (matching_calls > current.nth && !current.repeat))
    return false;
  ++fired;
  fault = current;
  return true;
}

} // namespace qorvan
