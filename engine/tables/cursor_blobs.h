#pragma once

// The BLOBs a cursor has open: a table of up to 256 TBlobBuffer objects addressed by handles, each
// holding one BLOB of a record whole in memory (uncompressed), and the moves between those buffers and
// the table's BLOB file: loading a block chain (with the signature check that notices a chain another
// session rewrote) and storing a changed buffer back into its chain, compressed at the field's level.
// A record buffer's BLOB field holds minus the handle while the BLOB is open, else its first block.
//
// It is the record writer's TRecordBlobs: a record write stores every dirty buffer and gives the
// record the chains' block numbers and new signatures. Owned by its cursor; one thread at a time.
// Errors (naming the table): 10030 bad handle, 9998 stale handle in a record, 8963 damaged chain,
// 8711 chain shorter than its size, 8708 record gone, the handle table's capacity error, 15001/15002.

#include "engine/runtime/engine_error.h"
#include "engine/runtime/handle_objects.h"
#include "engine/storage/blob_file.h"
#include "engine/storage/table_file_host.h"
#include "engine/tables/record_writer.h"

#include <functional>
#include <string>
#include <vector>

namespace qorvan {

inline constexpr int32_t kMaxOpenBlobs = 256;
inline constexpr uint8_t kBlobReadMode = 1;
inline constexpr uint8_t kBlobReadWriteMode = 2;
inline constexpr uint8_t kBlobCopyMode = 3;

// What the BLOBs need of their cursor and table.
struct TCursorBlobsHost {
  std::function<TBlobFile*()> BlobFile;                             // null when the table has none
  std::function<TErrorContext()> Context;                           // table and database names
  std::function<bool(int32_t, std::vector<uint8_t>&)> ReadRecord;   // a record slot by number
  std::function<int32_t()> NextBlobSignature;                       // the table's counter
  std::function<bool(uint16_t)> IsTextIndexField;                   // keep the opened text for the word index
  std::function<std::vector<const TFieldDefinition*>()> BlobFields; // the physical BLOB fields
  TBufferCursor* Cursor = nullptr;
};

class TCursorBlobs : public TRecordBlobs {
public:
  explicit TCursorBlobs(TCursorBlobsHost host);
  ~TCursorBlobs() override;

  // The open buffer of a handle; 10030 when none.
  TBlobBuffer& Find(int32_t handle);
  // Opens (or shares) the BLOB of `field` in `record`; returns its size. See the header comment.
  int32_t Open(const TFieldDefinition& field, uint8_t* record, uint8_t mode, bool systemBlob);
  // One user less; the last one frees the buffer and puts its block number back in the record.
  void Free(const TFieldDefinition& field, uint8_t* record, bool systemBlob);
  // The buffer whose handle the field holds (10030 when the field holds none).
  TBlobBuffer& Of(const TFieldDefinition& field, const uint8_t* record);
  bool Valid(const TFieldDefinition& field, const uint8_t* record);
  // Writes into a read-write buffer (others: nothing); the record's empty flag follows the size.
  void Put(const TFieldDefinition& field, uint8_t* record, int32_t offset, const uint8_t* bytes,
           int32_t count);
  void Truncate(const TFieldDefinition& field, uint8_t* record, int32_t newBytes);
  // Frees the engine's own buffers, or every buffer with forceFree.
  void FreeAll(bool forceFree);
  // Releases the handles the record's BLOB fields hold (one user each); other fields are skipped.
  void Release(const std::vector<const TFieldDefinition*>& fields, uint8_t* record);
  int32_t Count() const;

  // ---- TRecordBlobs ----
  void DeleteAllBlobs(const uint8_t* record) override;
  std::vector<std::pair<std::string, std::string>> DirtyMemoTexts(uint16_t fieldNum) override;
  std::string StoredText(const TFieldDefinition& field, const uint8_t* record) override;
  bool StoreBlobs(uint8_t* record, TBlobWriteKind kind) override;

private:
  [[noreturn]] void Raise(uint16_t code) const;
  TBlobFile& File() const;
  // Loads the chain of the buffer's block number; false when its signature says it was rewritten.
  bool ReadBlobData(TBlobBuffer& buffer);
  // Stores one dirty buffer; true when the BLOB header changed.
  bool WriteBlob(TBlobBuffer& buffer);
  int32_t AllocateBlock(TBlock*& block);
  std::vector<TBlobBuffer*> Buffers() const;
  void UpdateBlobBlocks(uint8_t* record, bool reuseBlockNumbers);
  void UpdateBlobSignatures(uint8_t* record);

  TCursorBlobsHost FHost;
  THandleObjects FBuffers{kMaxOpenBlobs, false};
};

} // namespace qorvan
