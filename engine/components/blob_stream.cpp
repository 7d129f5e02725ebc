/*
 * Serves a BLOB field as a stream in one of two ways, chosen in the constructor. A read stream
 * loads the whole value into memory at once and answers from there; a write stream keeps a BLOB
 * handle open on the caller's record and passes reads, writes and truncations to the cursor.
 * CurrentSize() hides that difference from Read() and Seek(), which share one position with
 * Write() and SetSize().
 */
#include "engine/components/blob_stream.h"

#include "engine/tables/cursor_blobs.h"
#include "engine/tables/data_cursor.h"
#include "platform/data/field.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace qorvan {

using platform::TBlobStreamMode;
using platform::TSeekOrigin;

TQORVANBlobStream::TQORVANBlobStream(TDataCursor& cursor, platform::TField& field, uint8_t* record,
                                     TBlobStreamMode mode, int fieldNo)
    : FCursor(cursor), FField(field), FFieldNo(fieldNo > 0 ? fieldNo : field.FieldNo()), FRecord(record),
      FWriting(mode != TBlobStreamMode::bmRead) {
  int32_t size = 0;
  if (!FWriting) {
    // A copy of the record gets the read handle, so the dataset's buffer keeps the stored value.
    std::vector<uint8_t> copy(record, record + cursor.RecordSize());
    // A handle already valid on the record, as during an edit, is used as it is, so the stream
    // sees what has been written so far.
    if (cursor.ValidBlobHandle(FFieldNo, copy.data(), false)) {
      cursor.GetBlobSize(FFieldNo, copy.data(), size, false);
    } else {
      cursor.OpenBlob(FFieldNo, copy.data(), kBlobReadMode, size);
    }
    FReadData.resize(static_cast<size_t>(size));
    int32_t actual = 0;
    cursor.GetBlob(FFieldNo, copy.data(), 0, reinterpret_cast<uint8_t*>(FReadData.data()), size, actual,
                   false);
    FReadData.resize(static_cast<size_t>(actual));
    // Frees only a handle opened above on the copy. If the record itself holds a valid handle, the
    // copy merely borrowed it and the edit still needs it.
    if (!cursor.ValidBlobHandle(FFieldNo, record, false))
      cursor.FreeBlob(FFieldNo, copy.data(), false, false);
    return;
  }
  if (!cursor.ValidBlobHandle(FFieldNo, record, false))
    cursor.OpenBlob(FFieldNo, record, kBlobReadWriteMode, size);
  // Only bmWrite drops the old value; the other writing mode goes on from the bytes already there.
  if (mode == TBlobStreamMode::bmWrite)
    cursor.TruncateBlob(FFieldNo, record, 0, false);
}

int64_t TQORVANBlobStream::CurrentSize() const {
  if (!FWriting)
    return static_cast<int64_t>(FReadData.size());
  int32_t size = 0;
  FCursor.GetBlobSize(FFieldNo, FRecord, size, false);
  return size;
}

int64_t TQORVANBlobStream::Read(void* buffer, int64_t count) {
  if (count <= 0 || FPosition >= CurrentSize())
    return 0;
  // Cuts the request at the end of the value: with size 10 and position 8, asking for 5 bytes
  // reads 2.
  int64_t n = std::min(count, CurrentSize() - FPosition);
  if (!FWriting) {
    std::copy_n(FReadData.data() + FPosition, n, static_cast<char*>(buffer));
  } else {
    int32_t actual = 0;
    FCursor.GetBlob(FFieldNo, FRecord, static_cast<int32_t>(FPosition), static_cast<uint8_t*>(buffer),
                    static_cast<int32_t>(n), actual, false);
    n = actual;
  }
  FPosition += n;
  return n;
}

int64_t TQORVANBlobStream::Write(const void* buffer, int64_t count) {
  if (!FWriting || count <= 0)
    return 0;
  // The cursor takes 32-bit offsets, so a write that would end beyond 2,147,483,647 is refused
  // whole and returns 0.
  if (FPosition + count > std::numeric_limits<int32_t>::max())
    return 0;
  FCursor.PutBlob(FFieldNo, FRecord, static_cast<int32_t>(FPosition), static_cast<const uint8_t*>(buffer),
                  static_cast<int32_t>(count), false);
  FPosition += count;
  FField.Change();
  return count;
}

int64_t TQORVANBlobStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = origin == TSeekOrigin::soBeginning ? 0
                 : origin == TSeekOrigin::soCurrent ? FPosition
                                                    : CurrentSize();
  // Clamps only at the start: in a value of 10 bytes, -3 from the end gives 7 and -20 gives 0. A
  // position beyond the end is kept, and Read() returns 0 there.
  FPosition = std::max<int64_t>(0, base + offset);
  return FPosition;
}

void TQORVANBlobStream::SetSize(int64_t size) {
  if (!FWriting || size < 0 || size > std::numeric_limits<int32_t>::max())
    return;
  FCursor.TruncateBlob(FFieldNo, FRecord, static_cast<int32_t>(size), false);
  // Shrinking pulls the position back to the new end: position 8 with size 5 becomes 5. A larger
  // size leaves it alone.
  FPosition = std::min(FPosition, size);
}

} // namespace qorvan
