// BLOBs of a session's cursor: opened with their whole contents, read, written, truncated, measured
// and freed. The record the client sends names only the BLOBs its cursor opened or the current
// record's own (cursor_reply_block.h).

#include "engine/core/remote_frame.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/data_types.h"
#include "engine/runtime/engine_error.h"
#include "engine/server/cursor_reply_block.h"
#include "engine/server/server_connection.h"
#include "engine/server/server_requests.h"
#include "engine/server/server_session.h"
#include "engine/sql/query_types.h"
#include "engine/storage/blob_file.h"
#include "engine/tables/cursor_blobs.h"
#include "engine/tables/data_cursor.h"
#include "engine/tables/record_buffer.h"

#include <algorithm>
#include <vector>

namespace qorvan::data_requests {

namespace requests_blob {

// Answers the BLOB requests a client makes through a cursor handle. NextBlobRequest reads the
// common start, the handler reads its own arguments, CheckBlobField vets the field, and TakeRecord
// turns the client's bytes into the working record that the cursor call uses. The arguments come
// off one sequential reader, so the reads must keep the order in which the client wrote them. A
// reply is begun only after the cursor has done its work, so an error raised there leaves no
// half-built reply.
constexpr int32_t kMaxBlobBytes = static_cast<int32_t>(frame::kDefaultMaxFrameSize - 4096);

// The cursor, the BLOB field's number and the record, as every BLOB request starts. The record is
// taken once the request says whether the BLOB is only read.
struct TBlobRequest {
  // Peer is a view and owns nothing, so TakeRecord has to run while the client's bytes still
  // exist. Record owns its bytes and stays empty until TakeRecord fills it.
  TDataCursor* Cursor = nullptr;
  int FieldNum = 0;
  std::string_view Peer;
  std::vector<uint8_t> Record;
};

TBlobRequest NextBlobRequest(TServerThread& connection, TServerSession& session) {
  TFrameReader& request = connection.Request();
  TBlobRequest blob;
  blob.Cursor = &GetDataCursor(session, request.Int32());
  blob.FieldNum = request.Word();
  blob.Peer = NextExact(request, blob.Cursor->RecordSize());
  return blob;
}

void TakeRecord(TBlobRequest& blob, bool readOnly) {
  TDataCursor& cursor = *blob.Cursor;
  // Sized and zeroed first, so that TakePeerRecord has a whole record to write into. The current
  // record serves as base only while the cursor is open; otherwise null is passed.
  blob.Record.assign(cursor.RecordSize(), 0);
  const uint8_t* base = cursor.IsOpen() ? cursor.CurrentRecord() : nullptr;
  TakePeerRecord(cursor, blob.Peer, blob.Record.data(), base, false, readOnly);
}

// The field must be a BLOB field of the cursor (logical or physical numbering).
void CheckBlobField(const TBlobRequest& blob, bool usePhysicalFields) {
  TDataCursor& cursor = *blob.Cursor;
  // Field numbers start at 1 and the limit depends on the numbering: with 5 logical fields, 0 and
  // 6 are refused before any definition is looked up. The later cursor call must get the same
  // flag, or the check covered another field.
  const int count = usePhysicalFields ? cursor.PhysicalFieldCount() : cursor.FieldCount();
  if (blob.FieldNum < 1 || blob.FieldNum > count)
    RaiseInvalidRequest();
  const TFieldDefinition& field = usePhysicalFields ? cursor.GetPhysicalFieldDefinition(blob.FieldNum)
                                                    : cursor.GetFieldDefinition(blob.FieldNum);
  if (field.DataType != dtBlob)
    RaiseInvalidRequest();
}

void CheckWriteRight(TServerSession& session, const TDataCursor& cursor) {
  // drInsert is a bit position in ServerRights, which is filled when the database is opened. With
  // that bit set nothing more is asked; otherwise CheckRight is called for drUpdate.
  if ((cursor.DataDirectory().ServerRights & (1 << drInsert)) == 0)
    session.CheckRight(cursor.DataDirectory(), drUpdate);
}

void OpenBlob(TServerThread& connection, TServerSession& session) {
  TFrameReader& request = connection.Request();
  TBlobRequest blob = NextBlobRequest(connection, session);
  const uint8_t mode = request.Byte();
  const bool usePhysicalFields = request.Bool();
  CheckBlobField(blob, usePhysicalFields);
  TDataCursor& cursor = *blob.Cursor;
  // Only a read-and-write open can change the BLOB; reading it (and a private copy) needs no more
  // than the read right the open database already proved.
  const bool readOnly = mode != kBlobReadWriteMode;
  if (!readOnly)
    CheckWriteRight(session, cursor);
  TakeRecord(blob, readOnly);
  int32_t size = 0;
  cursor.OpenBlob(blob.FieldNum, blob.Record.data(), mode, size, {.UsePhysicalFields = usePhysicalFields});
  const TFieldDefinition& field = usePhysicalFields ? cursor.GetPhysicalFieldDefinition(blob.FieldNum)
                                                    : cursor.GetFieldDefinition(blob.FieldNum);
  // The buffer is found by the negated reference in the record, so this lookup has to follow the
  // open and use the same record and numbering.
  TBlobBuffer& buffer = cursor.FindBlobBuffer(-GetBlobReference(field, blob.Record.data()));
  // Announces no more than the buffer holds: a size of 10 over a buffer of 8 goes out as 8. The
  // max below keeps a negative size from becoming a huge size_t.
  size = std::min(size, buffer.Size());
  connection.BeginReply(0);
  connection.Reply().Pack(blob.Record.data(), blob.Record.size());
  connection.Reply().PackInt32(size);
  connection.Reply().Pack(buffer.Buffer(), static_cast<size_t>(std::max(size, 0)));
}

void GetBlob(TServerThread& connection, TServerSession& session) {
  TFrameReader& request = connection.Request();
  TBlobRequest blob = NextBlobRequest(connection, session);
  const int32_t offset = request.Int32();
  const int32_t readBytes = request.Int32();
  const bool usePhysicalFields = request.Bool();
  CheckBlobField(blob, usePhysicalFields);
  TakeRecord(blob, true);
  if (offset < 0 || readBytes < 0 || readBytes > kMaxBlobBytes)
    RaiseInvalidRequest();
  int32_t size = 0;
  blob.Cursor->GetBlobSize(blob.FieldNum, blob.Record.data(), size, usePhysicalFields);
  // Allocates by what is left of the BLOB, not by what was asked: size 100, offset 90 and 50 bytes
  // wanted give 10, and offset 120 gives none. The clamp needs readBytes to be non-negative, which
  // was checked above.
  std::vector<uint8_t> bytes(static_cast<size_t>(std::clamp(size - offset, 0, readBytes)));
  int32_t actual = 0;
  blob.Cursor->GetBlob(blob.FieldNum, blob.Record.data(), offset, bytes.data(),
                       static_cast<int32_t>(bytes.size()), actual, usePhysicalFields);
  actual = std::clamp(actual, 0, static_cast<int32_t>(bytes.size()));
  connection.BeginReply(0);
  connection.Reply().PackInt32(actual);
  connection.Reply().Pack(bytes.data(), static_cast<size_t>(actual));
}

void PutBlob(TServerThread& connection, TServerSession& session) {
  TFrameReader& request = connection.Request();
  TBlobRequest blob = NextBlobRequest(connection, session);
  CheckWriteRight(session, *blob.Cursor);
  const int32_t offset = request.Int32();
  const int32_t writeBytes = request.Int32();
  // A negative length must be stopped before the cast to size_t below, where -1 would become an
  // enormous count.
  if (offset < 0 || writeBytes < 0)
    RaiseInvalidRequest();
  const std::string_view bytes = NextExact(request, static_cast<size_t>(writeBytes));
  const bool usePhysicalFields = request.Bool();
  CheckBlobField(blob, usePhysicalFields);
  TakeRecord(blob, false);
  // Summed in 64 bits, because offset 2000000000 plus 500000000 bytes does not fit int32_t. The
  // limit applies to the end of the written range, so a small write at a far offset is refused
  // too.
  if (int64_t{offset} + writeBytes > kMaxBlobBytes)
    RaiseInvalidRequest();
  blob.Cursor->PutBlob(blob.FieldNum, blob.Record.data(), offset,
                       reinterpret_cast<const uint8_t*>(bytes.data()), writeBytes, usePhysicalFields);
  connection.BeginReply(0);
  connection.Reply().Pack(blob.Record.data(), blob.Record.size());
}

void TruncateBlob(TServerThread& connection, TServerSession& session) {
  TFrameReader& request = connection.Request();
  TBlobRequest blob = NextBlobRequest(connection, session);
  CheckWriteRight(session, *blob.Cursor);
  const int32_t newBytes = request.Int32();
  const bool usePhysicalFields = request.Bool();
  CheckBlobField(blob, usePhysicalFields);
  TakeRecord(blob, false);
  // Obeys the same cap as writes and is checked before the cursor cuts anything, so a refused
  // length leaves the BLOB as it was.
  if (newBytes < 0 || newBytes > kMaxBlobBytes)
    RaiseInvalidRequest();
  blob.Cursor->TruncateBlob(blob.FieldNum, blob.Record.data(), newBytes, usePhysicalFields);
  connection.BeginReply(0);
  connection.Reply().Pack(blob.Record.data(), blob.Record.size());
}

} // namespace requests_blob

void RegisterBlobRequests() {
  using namespace requests_blob;
  RegisterMainRequestHandler(640, OpenBlob);
  RegisterMainRequestHandler(650, [](TServerThread& connection, TServerSession& session) {
    TBlobRequest blob = NextBlobRequest(connection, session);
    const bool usePhysicalFields = connection.Request().Bool();
    CheckBlobField(blob, usePhysicalFields);
    TakeRecord(blob, false);
    blob.Cursor->FreeBlob(blob.FieldNum, blob.Record.data(), usePhysicalFields, false);
    connection.BeginReply(0);
  });
  RegisterMainRequestHandler(660, [](TServerThread& connection, TServerSession& session) {
    // Works on the whole cursor, so the request has neither a field number nor a record and the
    // flag follows the handle directly.
    TDataCursor& cursor = GetDataCursor(session, connection.Request().Int32());
    cursor.FreeAllBlobs(connection.Request().Bool(), false);
    connection.BeginReply(0);
  });
  RegisterMainRequestHandler(670, GetBlob);
  RegisterMainRequestHandler(680, PutBlob);
  RegisterMainRequestHandler(690, TruncateBlob);
  RegisterMainRequestHandler(700, [](TServerThread& connection, TServerSession& session) {
    TBlobRequest blob = NextBlobRequest(connection, session);
    const bool usePhysicalFields = connection.Request().Bool();
    CheckBlobField(blob, usePhysicalFields);
    TakeRecord(blob, true);
    int32_t size = 0;
    blob.Cursor->GetBlobSize(blob.FieldNum, blob.Record.data(), size, usePhysicalFields);
    connection.BeginReply(0);
    connection.Reply().PackInt32(size);
  });
}

} // namespace qorvan::data_requests
