#pragma once

// A whole open file mapped read-only and shared with it, for small reads of a file read again and again
// at many places (a join's look-ups of records and index pages): a read the view covers is a copy from
// memory instead of a call to the system, and gives the same bytes that call would at that moment (see
// os_mapped_copy.h). The view covers what the file held when it was made; a read past it is the
// caller's to make with a call, and now and then such a read looks at the file's size and views the
// file again when it grew. A file cut below a read makes the copy fail (the view closes and is made
// again later) and the caller's read tells what the file holds.
//
// One thread at a time: the file's owner serialises its reads.

#include <cstddef>
#include <cstdint>
#include <utility>

namespace qorvan {

class TOSFileView {
public:
  TOSFileView() = default;
  ~TOSFileView();
  TOSFileView(const TOSFileView&) = delete;
  TOSFileView& operator=(const TOSFileView&) = delete;
  // The view changes hands (a handle kept open between two opens of its file takes its view along).
  TOSFileView(TOSFileView&& other) noexcept { Swap(other); }
  TOSFileView& operator=(TOSFileView&& other) noexcept {
    if (this != &other) {
      Close();
      Swap(other);
    }
    return *this;
  }

  // Copies `count` bytes at `offset` of the file open on `handle` from the view and true; false, with
  // nothing copied, when the view does not hold them now.
  bool Read(int handle, void* buffer, int count, int64_t offset);
  void Close();
  // Bytes of the file the view covers now (0: none).
  int64_t Covered() const { return FCovered; }

  // How many reads past the view go by between two looks at the file's size.
  static constexpr uint32_t kReadsBetweenLooks = 64;

private:
  void Swap(TOSFileView& other) noexcept {
    std::swap(FBase, other.FBase);
    std::swap(FMapped, other.FMapped);
    std::swap(FCovered, other.FCovered);
    std::swap(FReadsPast, other.FReadsPast);
    std::swap(FRefused, other.FRefused);
  }
  // Views the file again when it holds more than the view covers; false when it does not, or when the
  // file cannot be viewed at all (then never tried again).
  bool Grow(int handle);

  void* FBase = nullptr;
  size_t FMapped = 0;   // bytes mapped: whole pages
  int64_t FCovered = 0; // bytes of the file inside the mapping when it was made
  uint32_t FReadsPast = 0;
  bool FRefused = false;
};

} // namespace qorvan
