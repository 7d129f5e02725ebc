#pragma once

// The stream an in-memory dataset hands out for writing a BLOB field of the record being edited. It
// works on the edit's own copy of the value; when it wrote anything, closing it tells the dataset that
// the field changed (an exception from that notification goes to the exception hook).

#include "platform/data/streams.h"

#include <string>

namespace platform {

class TCustomMemDataSet;
class TField;

class TMemBlobStream : public TStream {
public:
  // `truncated`: the stream was opened for writing and has already emptied the value.
  TMemBlobStream(TCustomMemDataSet& dataSet, TField& field, std::string& value, bool truncated);
  ~TMemBlobStream() override;
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  void SetSize(int64_t size) override;

private:
  TCustomMemDataSet& FDataSet;
  TField& FField;
  std::string& FValue;
  int64_t FPosition = 0;
  bool FModified = false;
};

} // namespace platform
