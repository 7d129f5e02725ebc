#include "engine/storage/flush_files.h"

namespace qorvan {

TEngineFile* FlushEngineFiles(const std::vector<TEngineFile*>& files) {
  for (TEngineFile* file : files)
    if (!file->Flush())
      return file;
  return nullptr;
}

} // namespace qorvan
