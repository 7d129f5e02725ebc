/*
 * Reads and writes a string owned elsewhere at a moving position and notes whether it changed, so
 * that many writes end in a single field-change event on destruction. Dataset, field and string
 * are held by reference and must outlive the stream.
 */
#include "platform/data/mem_blob_stream.h"

#include "platform/data/hooks.h"
#include "platform/data/mem_dataset.h"

#include <algorithm>
#include <cstring>

namespace platform {

TMemBlobStream::TMemBlobStream(TCustomMemDataSet& dataSet, TField& field, std::string& value, bool truncated)
    : FDataSet(dataSet), FField(field), FValue(value), FModified(truncated) {
}

TMemBlobStream::~TMemBlobStream() {
  if (!FModified) {
    return;
  }
  try {
    FDataSet.DataEvent(TDataEvent::deFieldChange, reinterpret_cast<intptr_t>(&FField));
  } catch (...) {
    try {
      HandleException(std::current_exception());
    } catch (...) {
      // Without a handler nothing may leave a destructor.
    }
  }
}

int64_t TMemBlobStream::Read(void* buffer, int64_t count) {
  return ReadTextBytes(FValue, FPosition, buffer, count);
}

int64_t TMemBlobStream::Write(const void* buffer, int64_t count) {
  const int64_t written = WriteTextBytes(FValue, FPosition, buffer, count);
  FModified = FModified || written > 0;
  return written;
}

int64_t TMemBlobStream::Seek(int64_t offset, TSeekOrigin origin) {
  return SeekTextPosition(FValue, FPosition, offset, origin);
}

void TMemBlobStream::SetSize(int64_t size) {
  // A negative size counts as 0, and growth is filled with zero bytes.
  size = std::max<int64_t>(size, 0);
  if (size != static_cast<int64_t>(FValue.size())) {
    FValue.resize(static_cast<size_t>(size), '\0');
    FModified = true;
  }
  // Cutting the value to 3 bytes with the position at 10 moves the position to 3.
  FPosition = std::min(FPosition, size);
}

} // namespace platform
