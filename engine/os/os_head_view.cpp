/*
 * Maps one page of an open file and copies leading bytes out of it on request. Open drops the
 * earlier view, checks the file before mapping it, and records the range that ReadFirst holds
 * every count against. Once a copy fails the view is closed, and ReadFirst answers false until
 * Open succeeds again.
 */
#include "engine/os/os_head_view.h"

#include "engine/os/os_mapped_copy.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace qorvan {

TOSHeadView::~TOSHeadView() {
  Close();
}

bool TOSHeadView::Open(int handle, int64_t needed) {
  Close();
  const long page = ::sysconf(_SC_PAGESIZE);
  struct stat status {};
  if (page <= 0 || needed <= 0 || needed > page || ::fstat(handle, &status) != 0 ||
      !S_ISREG(status.st_mode) || status.st_size < needed || !IsViewableFileSystem(handle))
    return false;
  CatchMappedCopyErrors();
  void* base = ::mmap(nullptr, static_cast<size_t>(page), PROT_READ, MAP_SHARED, handle, 0);
  if (base == MAP_FAILED)
    return false;
  FBase = base;
  FMapped = static_cast<size_t>(page);
  // With 4096-byte pages a 100-byte file covers 100, so ReadFirst refuses 101 although the whole
  // page is mapped.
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
  if (CopyMappedBytes(buffer, FBase, static_cast<size_t>(count)))
    return true;
  Close();
  return false;
}

} // namespace qorvan
