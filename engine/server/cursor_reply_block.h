#pragma once

// The recurring groups of values of cursor requests and replies: the client's position read before an
// operation, the cursor's state and table definition packed after it, a record buffer taken from the
// peer, and the BLOB buffers that travel with a record.

#include <cstdint>
#include <string_view>

namespace qorvan {

class TDataCursor;
class TFrameBuilder;
class TFrameReader;

namespace data_requests {

// Bookmark (BookmarkSize bytes), WasBOF, WasEOF; the cursor moves there unless it is synched.
void ApplyClientPosition(TFrameReader& request, TDataCursor& cursor);
// Record number, physical record number, record count, records used, last auto-increment value,
// last update, total record count, bookmark, BOF, EOF.
void PackCursorState(TFrameBuilder& reply, TDataCursor& cursor);
// Read-only flags, data header, table password (peers from 4.16), field definitions, index header and
// definitions, full-text definition, BLOB header. With `fieldLimit` only the first fields are
// described (a statement's result whose last columns are its own bookkeeping).
void PackTableDefinition(TFrameBuilder& reply, TDataCursor& cursor, int64_t peerVersion,
                         uint16_t fieldLimit = UINT16_MAX);
// How the peer's record buffer (exactly RecordSize bytes) becomes the cursor's: the header (status,
// record number, ID, hash) comes from `base` (zeros without one), with the peer's hash when
// `peerHash`; every field value goes in as PutField stores it (text ended, Booleans 0 or 1). A BLOB
// field holds a BLOB buffer the cursor opened (10030 for another handle), or `base`'s stored BLOB when
// the peer's record is `base`'s record (same record number); with `peerBlobChains` (a BLOB to be read,
// never written) another record's stored reference and signature are kept as sent, and a chain whose
// signature differs reads as nothing; else the field holds no BLOB.
void TakePeerRecord(TDataCursor& cursor, std::string_view peer, uint8_t* record, const uint8_t* base,
                    bool peerHash, bool peerBlobChains = false);
// Each open BLOB the record's BLOB fields hold, in handle order: size (4) and, above 0, its bytes.
void PackBlobBuffers(TFrameBuilder& reply, TDataCursor& cursor, const uint8_t* record);
// Count, then per entry: BLOB handle, EngineAllocated, new size, the bytes; each buffer takes its
// new contents and the record's BLOB field its negated handle.
void UnpackBlobBuffers(TFrameReader& request, TDataCursor& cursor, uint8_t* record);

} // namespace data_requests
} // namespace qorvan
