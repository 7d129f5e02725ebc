#pragma once

// TQORVANBlobStream: the stream over one BLOB field of a table's record. Reading takes the value as
// stored (the record buffer is left as it was); writing opens the field's BLOB handle on the record
// being edited, so the value is written with the record when it is posted and dropped by a cancel.
// bmWrite starts from an empty value. Lives no longer than the edit it belongs to; one thread.

#include "platform/data/db_types.h"
#include "platform/data/streams.h"

#include <cstdint>
#include <string>

namespace platform {
class TField;
}

namespace qorvan {

class TDataCursor;

class TQORVANBlobStream : public platform::TStream {
public:
  // `fieldNo` is the cursor's position of the field (0: the field's own number).
  TQORVANBlobStream(TDataCursor& cursor, platform::TField& field, uint8_t* record,
                    platform::TBlobStreamMode mode, int fieldNo = 0);

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, platform::TSeekOrigin origin) override;
  void SetSize(int64_t size) override;

private:
  int64_t CurrentSize() const;

  TDataCursor& FCursor;
  platform::TField& FField;
  int FFieldNo;
  uint8_t* FRecord;
  bool FWriting;
  std::string FReadData; // the whole value, for a read stream
  int64_t FPosition = 0;
};

} // namespace qorvan
