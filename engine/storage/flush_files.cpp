#include "engine/storage/flush_files.h"

#include "engine/os/os_errors.h"
#include "engine/os/os_flush_group.h"
#include "engine/runtime/engine_error.h"

namespace qorvan {

TEngineFile* FlushEngineFiles(const std::vector<TEngineFile*>& files) {
  // Kept per thread, so that a commit allocates nothing here; nothing below calls back in.
  thread_local std::vector<int> handles;
  thread_local std::vector<TEngineFile*> onDisk;
  handles.clear();
  onDisk.clear();
  TEngineFile* failed = nullptr;
  for (TEngineFile* file : files) {
    const int handle = file->BaseFile() != nullptr ? file->BaseFile()->OSHandle() : -1;
    if (handle >= 0) {
      handles.push_back(handle);
      onDisk.push_back(file);
    } else if (!file->Flush() && failed == nullptr) {
      failed = file;
    }
  }
  const int first = FlushOSFilesTogether(handles);
  if (first >= 0 && failed == nullptr) {
    SetPendingOSError(LastOSErrno());
    failed = onDisk[static_cast<size_t>(first)];
  }
  return failed;
}

} // namespace qorvan
