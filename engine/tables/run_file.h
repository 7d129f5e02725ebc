#pragma once

// A nameless temporary file in the private temporary folder that a rewrite appends sorted runs or
// spilled entries to and reads back from. A short write or read raises the file error of the work it
// serves (9218 QORVAN_WRITEERR, 9217 QORVAN_READERR, with `context`); the file goes when the object
// does.

#include "engine/os/os_file.h"
#include "engine/runtime/engine_error.h"

#include <cstddef>
#include <cstdint>

namespace qorvan {

class TRunFile {
public:
  explicit TRunFile(const TErrorContext& context);

  // Where the next append lands.
  int64_t End() const { return FEnd; }

  void Append(const uint8_t* bytes, size_t count);
  void ReadAt(uint8_t* bytes, size_t count, int64_t offset);

private:
  TErrorContext FContext;
  OSFile FFile;
  int64_t FEnd = 0;
};

} // namespace qorvan
