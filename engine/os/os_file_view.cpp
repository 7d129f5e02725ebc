#include "engine/os/os_file_view.h"

#include "engine/os/os_mapped_copy.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

namespace qorvan {

TOSFileView::~TOSFileView() {
  Close();
}

void TOSFileView::Close() {
  if (FBase != nullptr)
    ::munmap(FBase, FMapped);
  FBase = nullptr;
  FMapped = 0;
  FCovered = 0;
}

bool TOSFileView::Grow(int handle) {
  const long page = ::sysconf(_SC_PAGESIZE);
  struct stat status {};
  if (page <= 0 || ::fstat(handle, &status) != 0 || !S_ISREG(status.st_mode) ||
      !IsViewableFileSystem(handle)) {
    FRefused = true;
    Close();
    return false;
  }
  if (status.st_size <= FCovered || static_cast<uint64_t>(status.st_size) > SIZE_MAX / 2)
    return false;
  CatchMappedCopyErrors();
  const size_t pages = static_cast<size_t>(page);
  const size_t length = (static_cast<size_t>(status.st_size) + pages - 1) / pages * pages;
  void* base = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, handle, 0);
  if (base == MAP_FAILED)
    return false;
  Close();
  FBase = base;
  FMapped = length;
  FCovered = status.st_size;
  return true;
}

bool TOSFileView::Read(int handle, void* buffer, int count, int64_t offset) {
  if (FRefused || count <= 0 || offset < 0)
    return false;
  if (offset > FCovered - count) {
    // Past the view: the first such read looks at once, the next ones now and then.
    if (FReadsPast++ % kReadsBetweenLooks != 0 || !Grow(handle) || offset > FCovered - count)
      return false;
  }
  if (CopyMappedBytes(buffer, static_cast<const uint8_t*>(FBase) + offset, static_cast<size_t>(count)))
    return true;
  // The file was cut below the view: the next read past it views what the file holds then.
  Close();
  FReadsPast = 0;
  return false;
}

} // namespace qorvan
