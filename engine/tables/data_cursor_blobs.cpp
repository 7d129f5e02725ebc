// The BLOB handles of a cursor, over its open BLOB buffers (cursor_blobs.h).

#include "engine/tables/data_cursor.h"
#include "engine/tables/remote_cursor.h"

#include "engine/core/data_table.h"
#include "engine/os/error_codes.h"
#include "engine/tables/cursor_blobs.h"
#include "engine/tables/data_cursor_bracket.h"
#include "engine/tables/record_buffer.h"
#include "engine/tables/record_writer.h"

#include <algorithm>
#include <cstring>

namespace qorvan {

// Routes the BLOB operations of a cursor to the remote cursor when FRemote is set, and otherwise
// to a local set of open BLOB buffers. FieldFor first resolves the field number, then the field
// together with the record buffer picks the BLOB. The local set is built on first use and reaches
// back into the cursor through callbacks that capture this, so it must not be used after the
// cursor is gone. Paths that only free, cancel, release or count test FBlobs themselves, so a
// cursor that never opened a BLOB does not build the set.
TCursorBlobs& TDataCursor::Blobs() {
  if (!FBlobs) {
    TCursorBlobsHost host;
    // Evaluated at each call, not when the set is built, so a table opened or closed later is
    // seen; without a table the answer is null.
    host.BlobFile = [this] { return FDataTable ? FDataTable->BlobFile() : nullptr; };
    host.Context = [this] {
      TErrorContext context;
      context.TableName = ProperTableName();
      context.DatabaseName = ProperDataDirectoryName();
      return context;
    };
    host.ReadRecord = [this](int32_t number, std::vector<uint8_t>& record) {
      // The record gets its full size, zeroed, before the read, because ReadRecord receives only a
      // bare pointer.
      record.assign(FRecordSize, 0);
      return ReadRecord(number, kDirectionNone, record.data());
    };
    host.NextBlobSignature = [this] { return FDataTable->DataFile().GetNextBlobSignature(); };
    host.IsTextIndexField = [this](uint16_t fieldNum) { return IsTextIndexField(fieldNum); };
    host.BlobFields = [this] {
      // The pointers lead into FFieldDefinitions, so the list is built anew for each call and must
      // not be kept across a change of the mapping.
      std::vector<const TFieldDefinition*> fields;
      for (const TFieldDefinition& field : FFieldDefinitions)
        if (field.DataType == dtBlob)
          fields.push_back(&field);
      return fields;
    };
    host.Cursor = this;
    FBlobs = std::make_shared<TCursorBlobs>(std::move(host));
  }
  return *FBlobs;
}

TBlobBuffer& TDataCursor::FindBlobBuffer(int32_t handle) {
  return Blobs().Find(handle);
}

void TDataCursor::OpenBlob(int fieldNum, uint8_t* recordBuffer, uint8_t mode, int32_t& newSize,
                           const TBlobOpenOptions& options) {
  // Set before any check can raise, so the caller finds 0 after a failed open.
  newSize = 0;
  if (FRemote) {
    if (options.NoRemoteCall)
      CheckLocal();
    newSize = FRemote->OpenBlob(FieldFor(fieldNum, options.UsePhysicalFields), recordBuffer, mode,
                                options.UsePhysicalFields, options.SystemBlob);
    return;
  }
  const TFieldDefinition& field = FieldFor(fieldNum, options.UsePhysicalFields);
  // Tested before the bracket begins, so a field of another type is refused without taking a lock.
  if (field.DataType != dtBlob)
    CheckError(QORVAN_INVALIDBLOBHANDLE);
  // Has to be a named local: it lives until the function returns, so the whole Open runs under the
  // lock or change detection.
  TCursorReadBracket bracket(*this);
  newSize = Blobs().Open(field, recordBuffer, mode, options.SystemBlob);
}

void TDataCursor::FreeBlob(int fieldNum, uint8_t* recordBuffer, bool usePhysicalFields, bool systemBlob) {
  if (FRemote)
    return FRemote->FreeBlob(FieldFor(fieldNum, usePhysicalFields), recordBuffer, usePhysicalFields,
                             systemBlob);
  Blobs().Free(FieldFor(fieldNum, usePhysicalFields), recordBuffer, systemBlob);
}

// Copies at most readBytes bytes and reports the number in actualBytes; a short read at the end is
// no error. With a BLOB of 10 bytes, offset 8 and readBytes 5 give 2 bytes, and offset 10 gives 0
// and leaves the buffer untouched.
void TDataCursor::GetBlob(int fieldNum, const uint8_t* recordBuffer, int32_t offset, uint8_t* buffer,
                          int32_t readBytes, int32_t& actualBytes, bool usePhysicalFields) {
  if (FRemote) {
    const std::vector<uint8_t>& bytes =
        FRemote->BlobBytes(FieldFor(fieldNum, usePhysicalFields), recordBuffer);
    actualBytes = 0;
    // The sign test must come before the cast, which would turn a negative offset into a huge one.
    // The size test keeps the subtraction below from wrapping around.
    if (offset < 0 || readBytes < 0 || static_cast<size_t>(offset) >= bytes.size())
      return;
    actualBytes =
        static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(readBytes), bytes.size() - offset));
    std::memcpy(buffer, bytes.data() + offset, static_cast<size_t>(actualBytes));
    return;
  }
  const TBlobBuffer& blob = Blobs().Of(FieldFor(fieldNum, usePhysicalFields), recordBuffer);
  const int64_t size = blob.Size();
  if (offset < 0 || readBytes < 0 || offset >= size)
    actualBytes = 0;
  else
    actualBytes = static_cast<int32_t>(std::min<int64_t>(readBytes, size - offset));
  if (actualBytes > 0)
    std::memcpy(buffer, blob.Buffer() + offset, static_cast<size_t>(actualBytes));
}

// Offset and length are passed on as given; the clamping that GetBlob does is not repeated here.
void TDataCursor::PutBlob(int fieldNum, uint8_t* recordBuffer, int32_t offset, const uint8_t* buffer,
                          int32_t writeBytes, bool usePhysicalFields) {
  if (FRemote)
    return FRemote->PutBlob(FieldFor(fieldNum, usePhysicalFields), recordBuffer, offset, buffer, writeBytes);
  Blobs().Put(FieldFor(fieldNum, usePhysicalFields), recordBuffer, offset, buffer, writeBytes);
}

void TDataCursor::TruncateBlob(int fieldNum, uint8_t* recordBuffer, int32_t newBytes,
                               bool usePhysicalFields) {
  if (FRemote)
    return FRemote->TruncateBlob(FieldFor(fieldNum, usePhysicalFields), recordBuffer, newBytes);
  Blobs().Truncate(FieldFor(fieldNum, usePhysicalFields), recordBuffer, newBytes);
}

// A remote BLOB is measured by the length of its whole byte content, a local one by its buffer's
// own size.
void TDataCursor::GetBlobSize(int fieldNum, const uint8_t* recordBuffer, int32_t& size,
                              bool usePhysicalFields) {
  if (FRemote) {
    size =
        static_cast<int32_t>(FRemote->BlobBytes(FieldFor(fieldNum, usePhysicalFields), recordBuffer).size());
    return;
  }
  size = Blobs().Of(FieldFor(fieldNum, usePhysicalFields), recordBuffer).Size();
}

bool TDataCursor::ValidBlobHandle(int fieldNum, const uint8_t* recordBuffer, bool usePhysicalFields) {
  if (FRemote)
    return FRemote->ValidBlob(FieldFor(fieldNum, usePhysicalFields), recordBuffer);
  return Blobs().Valid(FieldFor(fieldNum, usePhysicalFields), recordBuffer);
}

void TDataCursor::FreeAllBlobs(bool forceFree, bool noRemoteCall) {
  if (FRemote)
    return FRemote->FreeAllBlobs(forceFree, noRemoteCall);
  if (FBlobs)
    FBlobs->FreeAll(forceFree);
}

// Works on one record buffer and the BLOB fields of the cursor's own mapping. Remote handles are
// all freed; locally a buffer that is dirty and not engine-allocated stays open.
void TDataCursor::CancelAllBlobs(uint8_t* recordBuffer) {
  if (FRemote) {
    // A field is freed again until ValidBlob denies it, so the loop relies on FreeBlob making
    // progress.
    for (const TFieldDefinition& field : FFieldDefinitions)
      while (field.DataType == dtBlob && FRemote->ValidBlob(field, recordBuffer))
        FRemote->FreeBlob(field, recordBuffer, false, false);
    return;
  }
  if (!FBlobs)
    return;
  for (const TFieldDefinition& field : FFieldDefinitions) {
    // Valid is asked first, so Of below is called only for a BLOB that is open.
    if (field.DataType != dtBlob || !FBlobs->Valid(field, recordBuffer))
      continue;
    const TBlobBuffer& buffer = FBlobs->Of(field, recordBuffer);
    // Clean buffers go, and engine-allocated ones go even when dirty. The reference must not be
    // used after Free.
    if (!buffer.IsDirty() || buffer.EngineAllocated())
      FBlobs->Free(field, recordBuffer, true);
  }
}

// The flag has no effect: the fields come from the cursor's own mapping in either case, and they
// are handed to Release in one call.
void TDataCursor::ReleaseBlobHandles(uint8_t* recordBuffer, bool usePhysicalFields) {
  (void)usePhysicalFields;
  if (!FBlobs)
    return;
  std::vector<const TFieldDefinition*> fields;
  for (const TFieldDefinition& field : FFieldDefinitions)
    if (field.DataType == dtBlob)
      fields.push_back(&field);
  FBlobs->Release(fields, recordBuffer);
}

int32_t TDataCursor::OpenBlobCount() const {
  if (FRemote)
    return FRemote->OpenBlobCount();
  return FBlobs ? FBlobs->Count() : 0;
}

} // namespace qorvan
