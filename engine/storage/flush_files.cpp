#include "engine/storage/flush_files.h"

#include "engine/os/os_errors.h"
#include "engine/os/os_file.h"
#include "engine/runtime/engine_error.h"
#include "engine/storage/shared_file.h"

namespace qorvan {

TEngineFile* FlushEngineFiles(const std::vector<TEngineFile*>& files) {
  // The files on the disk go together; one without a handle of its own (held in memory, or closed)
  // is flushed, or refused, by itself.
  std::vector<int> handles;
  std::vector<TEngineFile*> onDisk;
  handles.reserve(files.size());
  onDisk.reserve(files.size());
  for (TEngineFile* file : files) {
    TBaseFile* base = file->BaseFile();
    const int handle = base != nullptr ? base->OSHandle() : -1;
    if (handle < 0) {
      if (!file->Flush())
        return file;
      continue;
    }
    handles.push_back(handle);
    onDisk.push_back(file);
  }
  const int failed = FlushOSFiles(handles.data(), static_cast<int>(handles.size()));
  if (failed < 0)
    return nullptr;
  SetPendingOSError(LastOSErrno());
  return onDisk[static_cast<size_t>(failed)];
}

} // namespace qorvan
