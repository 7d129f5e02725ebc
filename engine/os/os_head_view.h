#pragma once

// The first bytes of an open file (where a table file keeps its header), mapped read-only and shared
// with the file. A table's header is read again each time a lock is taken, to learn whether another
// process changed the table; through the view that read is a copy from memory instead of a call to the
// system. The view shows every write to the file, by any process on this machine, the moment it is
// made: the mapping and the file's reads and writes go through the same cached pages.
//
// Only files on local file systems are viewed: on a network file system a mapped page need not follow
// another machine's writes the way a read does. The engine never cuts a file it shares below its
// header; a program outside it might. A file cut to nothing under the view makes the copy fail, and the
// caller reads the file instead, rather than the process dying on the bus error; one cut inside its
// first page reads as zeros past its new end, as a damaged header would.

#include <cstddef>
#include <cstdint>
#include <utility>

namespace qorvan {

class TOSHeadView {
public:
  TOSHeadView() = default;
  ~TOSHeadView();
  TOSHeadView(const TOSHeadView&) = delete;
  TOSHeadView& operator=(const TOSHeadView&) = delete;
  TOSHeadView(TOSHeadView&& other) noexcept { Swap(other); }
  TOSHeadView& operator=(TOSHeadView&& other) noexcept {
    if (this != &other) {
      Close();
      Swap(other);
    }
    return *this;
  }

  // Views the first bytes of the file open on `handle`: one page, or the whole file when shorter, which
  // must hold `needed` bytes at least. False, and no view, when it does not, when the file system is
  // not local or when the system refuses the mapping.
  bool Open(int handle, int64_t needed);
  void Close();
  bool IsOpen() const { return FBase != nullptr; }
  // Bytes of the file the view covers (0: none).
  int64_t Covered() const { return FCovered; }

  // Copies the file's first `count` bytes when the view holds them and true; false when the view does
  // not cover them or the file no longer holds them (the view is closed then).
  bool ReadFirst(void* buffer, int count);

private:
  void Swap(TOSHeadView& other) noexcept {
    std::swap(FBase, other.FBase);
    std::swap(FMapped, other.FMapped);
    std::swap(FCovered, other.FCovered);
  }
  void* FBase = nullptr;
  size_t FMapped = 0;   // bytes mapped: one page
  int64_t FCovered = 0; // bytes of the file inside the mapping when it was made
};

} // namespace qorvan
