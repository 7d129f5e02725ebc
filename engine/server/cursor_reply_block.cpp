/*
 * Packs a cursor's position, table definition and open BLOBs into replies, and takes positions,
 * records and BLOB contents back from the peer. Records are not copied in blindly: each field is
 * moved through its definition and checked against the record size. In a record a BLOB reference
 * of zero or more names a stored chain, and a negative one is the negated handle of a BLOB open on
 * this cursor. The readers and packers depend on a fixed order of values, so both ends must change
 * together.
 */
#include "engine/server/cursor_reply_block.h"

#include "engine/core/data_directory.h"
#include "engine/core/data_table.h"
#include "engine/core/remote_frame.h"
#include "engine/index/index_file_format.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/data_types.h"
#include "engine/runtime/engine_error.h"
#include "engine/server/server_requests.h"
#include "engine/sql/query_types.h"
#include "engine/storage/blob_file.h"
#include "engine/storage/blob_file_format.h"
#include "engine/storage/data_file_format.h"
#include "engine/tables/data_cursor.h"
#include "engine/tables/record_buffer.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

namespace qorvan::data_requests {

namespace cursor_reply_block {
constexpr int64_t kVersionTablePassword = 41600; // 4.16: the table definition carries the password
constexpr size_t kHeaderBlockSize = 512;
constexpr size_t kDefinitionBlockSize = 768;
constexpr int32_t kChangeRights = (1 << drInsert) | (1 << drUpdate) | (1 << drDelete);

// The field's slot lies inside the record (a definition from a damaged file may say otherwise).
bool FieldFits(const TFieldDefinition& field, uint16_t recordSize) {
  // With a record of 100 bytes and an offset of 90, a data size of 9 just fits (90 + 9 + 1 = 100)
  // and 10 does not. A BLOB needs nine bytes whatever its declared size, because the code below
  // copies that many.
  return size_t{field.Offset} + field.DataSize + 1 <= recordSize &&
         size_t{field.Offset} + (field.DataType == dtBlob ? 9u : 1u) <= recordSize;
}
} // namespace cursor_reply_block

// Reads what PackCursorState put last, the bookmark and the two end flags, and lets the cursor
// verify its position against them.
void ApplyClientPosition(TFrameReader& request, TDataCursor& cursor) {
  const std::string_view bookmark = NextExact(request, cursor.BookmarkSize());
  const bool wasBOF = request.Bool();
  const bool wasEOF = request.Bool();
  cursor.VerifyBookmarkPosition(reinterpret_cast<const uint8_t*>(bookmark.data()), wasBOF, wasEOF);
}

// The order is the wire format. The bookmark's length is not sent, so the peer must know
// BookmarkSize beforehand.
void PackCursorState(TFrameBuilder& reply, TDataCursor& cursor) {
  reply.PackInt32(cursor.RecordNumber());
  reply.PackInt32(cursor.PhysicalRecordNumber());
  reply.PackInt32(cursor.RecordCount());
  reply.PackInt32(cursor.PhysicalRecordsUsed());
  reply.PackInt32(cursor.LastAutoIncID());
  reply.PackDouble(cursor.LastUpdated());
  reply.PackInt32(cursor.TotalRecordCount());
  std::vector<uint8_t> bookmark(cursor.BookmarkSize());
  cursor.GetBookmark(bookmark.data());
  reply.Pack(bookmark.data(), bookmark.size());
  reply.PackBool(cursor.IsBOF());
  reply.PackBool(cursor.IsEOF());
}

void PackTableDefinition(TFrameBuilder& reply, TDataCursor& cursor, int64_t peerVersion, uint16_t fieldLimit) {
  using namespace cursor_reply_block;
  // A cursor without a data table answers with its own read-only state.
  const bool tableReadOnly =
      cursor.DataTable() != nullptr ? cursor.DataTable()->ReadOnly() : cursor.ReadOnly();
  // A user who may change nothing sees every table as read-only.
  reply.PackBool((cursor.DataDirectory().ServerRights & kChangeRights) != 0 ? tableReadOnly : true);
  reply.PackBool(cursor.MarkedReadOnly());
  std::string password;
  TDataHeader header = cursor.GetDataHeader(password);
  // The count is cut before the header is encoded, so the header never announces more fields than
  // the limit: 300 fields with a limit of 255 are announced as 255.
  header.FieldCount = std::min(header.FieldCount, fieldLimit);
  // One buffer serves every block. It has the size of a definition, the larger kind, and only its
  // first 512 bytes are sent for a header.
  std::vector<uint8_t> block(kDefinitionBlockSize);
  EncodeDataHeader(header, block.data());
  reply.Pack(block.data(), kHeaderBlockSize);
  if (peerVersion >= kVersionTablePassword)
    reply.PackString(password);
  const int fieldCount = std::min<int>(header.FieldCount, cursor.PhysicalFieldCount());
  for (int fieldNum = 1; fieldNum <= fieldCount; ++fieldNum) {
    // Cleared before each use, so bytes the encoder leaves alone do not carry over from the
    // previous block.
    std::fill(block.begin(), block.end(), 0);
    EncodeFieldDefinition(cursor.GetPhysicalFieldDefinition(fieldNum), block.data());
    reply.Pack(block.data(), kDefinitionBlockSize);
  }
  TIndexHeader indexHeader;
  cursor.GetIndexHeader(indexHeader);
  std::fill(block.begin(), block.end(), 0);
  EncodeIndexHeader(indexHeader, block.data());
  reply.Pack(block.data(), kHeaderBlockSize);
  // The loop includes its last position, so an index count of 2 sends positions 0, 1 and 2. The
  // cap keeps it below the text index, which follows in a block of its own.
  const int lastIndex = std::min<int>(indexHeader.IndexCount, kTextIndexPos - 1);
  for (int indexPos = 0; indexPos <= lastIndex; ++indexPos) {
    std::fill(block.begin(), block.end(), 0);
    EncodeIndexDefinition(cursor.GetIndexDefinition(static_cast<uint8_t>(indexPos)), block.data());
    reply.Pack(block.data(), kDefinitionBlockSize);
  }
  std::fill(block.begin(), block.end(), 0);
  EncodeIndexDefinition(cursor.GetIndexDefinition(kTextIndexPos), block.data());
  reply.Pack(block.data(), kDefinitionBlockSize);
  TBlobHeader blobHeader;
  cursor.GetBlobHeader(blobHeader);
  std::fill(block.begin(), block.end(), 0);
  EncodeBlobHeader(blobHeader, block.data());
  reply.Pack(block.data(), kHeaderBlockSize);
}

// Builds a record from the peer's bytes field by field. The base is the record the cursor stands
// on, or null when there is none; the target must not overlap it, since it is filled with memcpy.
void TakePeerRecord(TDataCursor& cursor, std::string_view peer, uint8_t* record, const uint8_t* base,
                    bool peerHash, bool peerBlobChains) {
  const uint16_t recordSize = cursor.RecordSize();
  if (peer.size() != recordSize)
    RaiseError(QORVAN_UNCOMPRESS);
  const auto* from = reinterpret_cast<const uint8_t*>(peer.data());
  // Whatever no field writes keeps the base's bytes, or zero without a base. That includes fields
  // skipped below because they do not fit.
  if (base != nullptr)
    std::memcpy(record, base, recordSize);
  else
    std::memset(record, 0, recordSize);
  if (peerHash)
    PutRecordHash(record, GetRecordHash(from));
  std::vector<uint8_t> value;
  const int fieldCount = cursor.PhysicalFieldCount();
  for (int fieldNum = 1; fieldNum <= fieldCount; ++fieldNum) {
    const TFieldDefinition& field = cursor.GetPhysicalFieldDefinition(fieldNum);
    if (!cursor_reply_block::FieldFits(field, recordSize))
      continue;
    if (field.DataType == dtBlob) {
      const int32_t reference = GetBlobReference(field, from);
      if (reference >= 0) {
        // A stored chain is the table's to name: the record the cursor stands on names its own (the
        // peer's copy of it may be older); another record's chain may only be read, and then only
        // when it carries the signature the peer's record names.
        const bool sameRecord = base != nullptr && GetRecordNo(from) == GetRecordNo(base);
        // The comparison is by record number, and without a base no record counts as the same one.
        if (sameRecord) {
          std::memcpy(record + field.Offset, base + field.Offset,
                      std::min<size_t>(9, recordSize - field.Offset));
        } else if (peerBlobChains) {
          PutBlobReference(field, record, reference);
          PutBlobSignature(field, record, GetBlobSignature(field, from));
          SetFieldNotNull(field, record, !FieldIsNull(field, from));
        } else {
          // A chain that may not be taken over leaves the field null, with neither reference nor
          // signature.
          PutBlobReference(field, record, 0);
          PutBlobSignature(field, record, 0);
          SetFieldNotNull(field, record, false);
        }
        continue;
      }
      // Only a BLOB this cursor opened (10030 for any other handle).
      cursor.FindBlobBuffer(static_cast<int32_t>(-static_cast<int64_t>(reference)));
      PutBlobReference(field, record, reference);
      SetFieldNotNull(field, record, !FieldIsNull(field, from));
      continue;
    }
    // Sized afresh for each field, with one byte beyond the data size, and cleared so nothing
    // remains from the field before.
    value.assign(static_cast<size_t>(field.DataSize) + 1, 0);
    bool isBlank = false;
    GetFieldValue(field, from, value.data(), isBlank);
    PutFieldValue(field, record, isBlank ? nullptr : value.data(), false, cursor.LocaleID());
  }
}

// Sends the size and bytes of each open BLOB the record refers to, without its handle. The peer
// must match them by order, which is ascending by handle: references -5 and -3 send buffer 3
// first, then 5.
void PackBlobBuffers(TFrameBuilder& reply, TDataCursor& cursor, const uint8_t* record) {
  // Keyed by handle, so a handle named by two fields is sent once.
  std::map<int32_t, TBlobBuffer*> open;
  const int fieldCount = cursor.PhysicalFieldCount();
  for (int fieldNum = 1; fieldNum <= fieldCount; ++fieldNum) {
    const TFieldDefinition& field = cursor.GetPhysicalFieldDefinition(fieldNum);
    if (field.DataType != dtBlob || !cursor_reply_block::FieldFits(field, cursor.RecordSize()))
      continue;
    const int32_t reference = GetBlobReference(field, record);
    // The lowest 32-bit value is left out because negating it would overflow.
    if (reference < 0 && reference > INT32_MIN)
      open[-reference] = &cursor.FindBlobBuffer(-reference);
  }
  for (const auto& [handle, buffer] : open) {
    reply.PackInt32(buffer->Size());
    if (buffer->Size() > 0)
      reply.Pack(buffer->Buffer(), static_cast<size_t>(buffer->Size()));
  }
}

// Each entry holds a handle, the engine-allocated flag, a size and that many bytes. Unlike
// PackBlobBuffers, the handle is sent, so entries may come in any order.
void UnpackBlobBuffers(TFrameReader& request, TDataCursor& cursor, uint8_t* record) {
  const int32_t count = NextCount(request, INT32_MAX);
  for (int32_t entry = 0; entry < count; ++entry) {
    const int32_t handle = request.Int32();
    TBlobBuffer& buffer = cursor.FindBlobBuffer(handle);
    buffer.SetEngineAllocated(request.Bool());
    const int32_t size = request.Int32();
    if (size < 0)
      RaiseInvalidRequest();
    std::string_view bytes;
    if (size > 0)
      bytes = NextExact(request, static_cast<size_t>(size));
    // The field comes from the buffer, not from the request, and must fit the record before the
    // old content is dropped or the record written.
    const TFieldDefinition* field = buffer.FieldDefinition();
    if (field == nullptr || !cursor_reply_block::FieldFits(*field, cursor.RecordSize()))
      RaiseInvalidRequest();
    buffer.SetSize(0);
    buffer.SetSize(size);
    if (size > 0)
      std::memcpy(buffer.Buffer(), bytes.data(), bytes.size());
    // Stores the open handle in its negative form: handle 5 becomes -5, which PackBlobBuffers
    // later recognises as open. A size of 0 makes the field null.
    const int32_t negated = -handle;
    uint8_t reference[4];
    std::memcpy(reference, &negated, 4);
    PutFieldValue(*field, record, reference, size == 0, cursor.LocaleID());
    buffer.SetIsDirty(true);
  }
}

} // namespace qorvan::data_requests
