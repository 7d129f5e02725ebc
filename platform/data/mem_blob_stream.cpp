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
  if (count <= 0 || FPosition < 0 || FPosition >= static_cast<int64_t>(FValue.size())) {
    return 0;
  }
  int64_t n = std::min<int64_t>(count, static_cast<int64_t>(FValue.size()) - FPosition);
  std::memcpy(buffer, FValue.data() + FPosition, static_cast<size_t>(n));
  FPosition += n;
  return n;
}

int64_t TMemBlobStream::Write(const void* buffer, int64_t count) {
  if (count <= 0 || FPosition < 0) {
    return 0;
  }
  if (FPosition + count > static_cast<int64_t>(FValue.size())) {
    FValue.resize(static_cast<size_t>(FPosition + count), '\0');
  }
  std::memcpy(FValue.data() + FPosition, buffer, static_cast<size_t>(count));
  FPosition += count;
  FModified = true;
  return count;
}

int64_t TMemBlobStream::Seek(int64_t offset, TSeekOrigin origin) {
  switch (origin) {
  case TSeekOrigin::soBeginning:
    FPosition = offset;
    break;
  case TSeekOrigin::soCurrent:
    FPosition += offset;
    break;
  case TSeekOrigin::soEnd:
    FPosition = static_cast<int64_t>(FValue.size()) + offset;
    break;
  }
  return FPosition;
}

void TMemBlobStream::SetSize(int64_t size) {
  size = std::max<int64_t>(size, 0);
  if (size != static_cast<int64_t>(FValue.size())) {
    FValue.resize(static_cast<size_t>(size), '\0');
    FModified = true;
  }
  FPosition = std::min(FPosition, size);
}

} // namespace platform
