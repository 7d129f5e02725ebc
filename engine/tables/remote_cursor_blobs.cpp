// The BLOBs of a remote cursor: whole copies of the server's open BLOBs, named by the server's handles.

#include "engine/tables/remote_cursor.h"

#include "engine/os/error_codes.h"
#include "engine/runtime/best_effort.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/data_types.h"
#include "engine/runtime/engine_error.h"
#include "engine/tables/remote_cursor_request.h"

#include <algorithm>
#include <cstring>

namespace qorvan {

namespace remote_cursor_blobs {

// An open BLOB is recognised by its field in the record: OpenBlob fetches the bytes and swaps the
// field's number for a negative handle, and the other calls find the copy through that handle.
// Reads and edits then work on the copy alone, edits marking it dirty, and PackBlobs writes the
// dirty copies into a request body. FreeBlob has to balance each OpenBlob; the last one drops the
// copy, tells the server and puts the field's former number back. FreeAllBlobs drops copies
// without touching any record buffer.
constexpr uint8_t kCopyMode = 3;
constexpr uint8_t kReadMode = 1;

int32_t FieldValue(const TFieldDefinition& field, const uint8_t* record) {
  return GetInt32(record + field.Offset + 1);
}

} // namespace remote_cursor_blobs

TRemoteCursor::TRemoteBlob* TRemoteCursor::BlobOf(const TFieldDefinition& field,
                                                  const uint8_t* recordBuffer) const {
  const int32_t value = remote_cursor_blobs::FieldValue(field, recordBuffer);
  // INT32_MIN is turned away because its negation does not fit an int32_t. Any other negative
  // value is a negated map key: a field holding -7 looks up handle 7.
  if (value >= 0 || value == INT32_MIN)
    return nullptr;
  auto found = FBlobs.find(-value);
  // The field number must match as well, so a handle sitting in a different BLOB field's slot does
  // not count as open.
  return found != FBlobs.end() && found->second.FieldNum == field.FieldNum ? &found->second : nullptr;
}

bool TRemoteCursor::ValidBlob(const TFieldDefinition& field, const uint8_t* recordBuffer) const {
  return BlobOf(field, recordBuffer) != nullptr;
}

// The reference points into the map entry, so it must not be kept past the FreeBlob or
// FreeAllBlobs that erases it.
std::vector<uint8_t>& TRemoteCursor::BlobBytes(const TFieldDefinition& field, const uint8_t* recordBuffer) {
  TRemoteBlob* blob = BlobOf(field, recordBuffer);
  if (!blob)
    FCursor.CheckError(QORVAN_INVALIDBLOBHANDLE);
  return blob->Bytes;
}

int32_t TRemoteCursor::OpenBlob(const TFieldDefinition& field, uint8_t* recordBuffer, uint8_t mode,
                                bool usePhysicalFields, bool systemBlob) {
  const int32_t value = remote_cursor_blobs::FieldValue(field, recordBuffer);
  if (value < 0) {
    TRemoteBlob* blob = BlobOf(field, recordBuffer);
    if (!blob)
      FCursor.CheckError(QORVAN_INVALIDBLOBOFFSET);
    // A repeated open sends no request: it shares the copy with its unsaved edits, and the mode
    // asked for now is ignored in favour of the first one.
    ++blob->UseCount;
    return static_cast<int32_t>(blob->Bytes.size());
  }
  // The server opens the BLOB of its cursor's current record: when that may not be the record asked
  // about (another record, or a cursor that read a block ahead), the server cursor is first put on it and
  // afterwards back where this client stands. The client's own current record goes by the bookmark the
  // server gave with it: one made from the record's key values may name another record (a key the
  // record buffer does not lay out as the index does, or a key that repeats).
  const int32_t recordNumber = GetInt32(recordBuffer + 1);
  const bool elsewhere = recordNumber != FRecordNumber || FLastCode == cursor_request::kGetNextRecord ||
                         FLastCode == cursor_request::kGetPriorRecord;
  std::vector<uint8_t> back;
  if (elsewhere && recordNumber > 0) {
    const bool current = recordNumber == FRecordNumber && FBookmark.size() == FCursor.BookmarkSize();
    // At least four bytes, so that the record number written below fits even when bookmarks are
    // shorter.
    std::vector<uint8_t> mark(std::max<size_t>(FCursor.BookmarkSize(), 4), 0);
    if (current) {
      std::copy(FBookmark.begin(), FBookmark.end(), mark.begin());
    } else {
      // Filled only when the server cursor goes to another record; while it stays empty, nothing
      // is moved back at the end.
      back = FBookmark;
      if (FCursor.IsPhysicalNavigation() || !FCursor.FKeys)
        PutInt32(mark.data(), recordNumber);
      else
        FCursor.FKeys->GetKeyValues(recordBuffer, mark.data());
    }
    SetToBookmark(mark.data(), false, true);
  }
  // Declared before the request, so it is destroyed after it: the cursor moves back only once the
  // reply has been used, and also when the open raises.
  struct TStandBack {
    TRemoteCursor& Cursor;
    std::vector<uint8_t>& Mark;
    ~TStandBack() {
      if (Mark.empty())
        return;
      // The next request carries the client's position anyway.
      BestEffortCleanup([&] { Cursor.SetToBookmark(Mark.data(), true, true); });
    }
  } standBack{*this, back};
  TCursorRequest request(*this, cursor_request::kOpenBlob);
  request.Body().PackWord(field.FieldNum);
  PackRecord(request.Body(), recordBuffer);
  request.Body().PackByte(mode);
  request.Body().PackBool(usePhysicalFields);
  request.Body().PackBool(systemBlob);
  TFrameReader& reply =
      request.Run(mode == remote_cursor_blobs::kReadMode || mode == remote_cursor_blobs::kCopyMode);
  std::string_view record = reply.Next();
  const int32_t size = reply.Int32();
  // A zero size may come with or without an empty block after it; both give an empty BLOB.
  std::string_view bytes = size > 0 || reply.Remaining() > 0 ? reply.Next() : std::string_view();
  if (record.size() != FCursor.RecordSize() || size < 0 || bytes.size() != static_cast<size_t>(size))
    RaiseShortReply();
  const int32_t named =
      remote_cursor_blobs::FieldValue(field, reinterpret_cast<const uint8_t*>(record.data()));
  // A handle already in the map is refused, since the assignments below would overwrite another
  // open copy.
  if (named >= 0 || named == INT32_MIN || FBlobs.count(-named))
    RaiseShortReply();
  TRemoteBlob& blob = FBlobs[-named];
  blob.FieldNum = field.FieldNum;
  // Kept because the handle is about to replace this number in the record; FreeBlob writes it
  // back.
  blob.BlockNumber = value;
  blob.Bytes.assign(bytes.begin(), bytes.end());
  blob.Mode = mode;
  blob.EngineAllocated = systemBlob;
  // Only the BLOB field takes the server's handle: the rest of the caller's record stays its own.
  PutInt32(recordBuffer + field.Offset + 1, named);
  return size;
}

void TRemoteCursor::FreeBlob(const TFieldDefinition& field, uint8_t* recordBuffer, bool usePhysicalFields,
                             bool systemBlob) {
  TRemoteBlob* blob = BlobOf(field, recordBuffer);
  if (!blob)
    FCursor.CheckError(QORVAN_INVALIDBLOBHANDLE);
  if (--blob->UseCount > 0)
    return;
  // Both numbers are taken before the erase, which leaves blob dangling.
  const int32_t handle = -remote_cursor_blobs::FieldValue(field, recordBuffer);
  const int32_t blockNumber = blob->BlockNumber;
  FBlobs.erase(handle);
  {
    TCursorRequest request(*this, cursor_request::kFreeBlob);
    request.Body().PackWord(field.FieldNum);
    // The record still carries the negative handle here; the block number returns to the field
    // only after the request.
    PackRecord(request.Body(), recordBuffer);
    request.Body().PackBool(usePhysicalFields);
    request.Body().PackBool(systemBlob);
    request.Run(false);
  }
  PutInt32(recordBuffer + field.Offset + 1, blockNumber);
}

void TRemoteCursor::PutBlob(const TFieldDefinition& field, const uint8_t* recordBuffer, int32_t offset,
                            const uint8_t* bytes, int32_t count) {
  TRemoteBlob* blob = BlobOf(field, recordBuffer);
  if (!blob)
    FCursor.CheckError(QORVAN_INVALIDBLOBHANDLE);
  if (blob->Mode == remote_cursor_blobs::kReadMode || offset < 0 || count < 0)
    return;
  // Added as size_t because two large int32_t values could overflow: 2000000000 twice makes
  // 4000000000.
  const size_t end = static_cast<size_t>(offset) + static_cast<size_t>(count);
  // A write past the end fills the gap with zeros: 5 bytes at offset 15 of a 10-byte BLOB make it
  // 20 long, with bytes 10 to 14 zero.
  if (blob->Bytes.size() < end)
    blob->Bytes.resize(end, 0);
  if (count > 0)
    std::memcpy(blob->Bytes.data() + offset, bytes, static_cast<size_t>(count));
  blob->Dirty = true;
}

void TRemoteCursor::TruncateBlob(const TFieldDefinition& field, const uint8_t* recordBuffer,
                                 int32_t newBytes) {
  TRemoteBlob* blob = BlobOf(field, recordBuffer);
  if (!blob)
    FCursor.CheckError(QORVAN_INVALIDBLOBHANDLE);
  // This only shortens: a length equal to or above the present one changes nothing and does not
  // mark the copy dirty.
  if (blob->Mode == remote_cursor_blobs::kReadMode || newBytes < 0 ||
      static_cast<size_t>(newBytes) >= blob->Bytes.size())
    return;
  blob->Bytes.resize(static_cast<size_t>(newBytes));
  blob->Dirty = true;
}

void TRemoteCursor::FreeAllBlobs(bool forceFree, bool noRemoteCall) {
  if (!noRemoteCall && !FBlobs.empty() && FCursor.DataSession().LoggedIn()) {
    TCursorRequest request(*this, cursor_request::kFreeAllBlobs);
    request.Body().PackBool(forceFree);
    request.Run(false);
  }
  // Use counts are not consulted. Without forceFree, only the entries opened with systemBlob go
  // and the others stay open.
  std::erase_if(FBlobs, [forceFree](const auto& entry) { return forceFree || entry.second.EngineAllocated; });
}

// The count goes first, so both loops must apply the same filter. Dirty stays set, so a later call
// packs the same BLOBs again.
void TRemoteCursor::PackBlobs(TFrameBuilder& body) const {
  int32_t count = 0;
  for (const auto& [handle, blob] : FBlobs)
    if (blob.Dirty && blob.Mode != remote_cursor_blobs::kCopyMode)
      ++count;
  body.PackInt32(count);
  for (const auto& [handle, blob] : FBlobs) {
    // Copy mode accepts edits in PutBlob and TruncateBlob, but they stay on this side.
    if (!blob.Dirty || blob.Mode == remote_cursor_blobs::kCopyMode)
      continue;
    body.PackInt32(handle);
    body.PackBool(blob.EngineAllocated);
    body.PackInt32(static_cast<int32_t>(blob.Bytes.size()));
    // An empty BLOB ends at its zero size, with no block after it.
    if (!blob.Bytes.empty())
      body.Pack(blob.Bytes.data(), blob.Bytes.size());
  }
}

} // namespace qorvan
