#pragma once

// What a table's buffered files (data, index, BLOB) need of the table that owns them and of the cursor
// that asks for a block. The table object implements TTableFileHost; cursors implement TBufferCursor.
// Both are called on the thread of the session that owns the table.

#include "engine/storage/data_file_format.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace qorvan {

class TEngineFile;

class TTableFileHost {
public:
  virtual ~TTableFileHost() = default;

  // The table's proper name and its database's name: the context of the files' errors.
  virtual std::string TableName() const = 0;
  virtual std::string DatabaseName() const = 0;
  // A remote table's files are descriptions only: no cache, no disk.
  virtual bool IsRemote() const { return false; }
  // While true no block of the table may be written (nothing reaches the files before the commit).
  virtual bool InTransaction() const = 0;
  // Whether the table has written to its files since it last noted it, and noting a write.
  virtual bool WrittenTo() const = 0;
  virtual void MarkWrittenTo() = 0;
  // Called before bytes [offset, offset + length) of one of the table's files are overwritten, or cut
  // off by a truncation, so that the table's commit can keep what they held. Raises what keeping
  // them raises; the write then does not happen.
  virtual void BeforeFileWrite(TEngineFile& file, int64_t offset, int64_t length) {
    (void)file, (void)offset, (void)length;
  }
  // Called after BeforeFileWrite for a positioned write: true when the table's commit keeps the bytes
  // and writes them itself later (the file then writes nothing now).
  virtual bool DeferFileWrite(TEngineFile& file, int64_t offset, const void* bytes, int32_t count) {
    (void)file, (void)offset, (void)bytes, (void)count;
    return false;
  }
  // Called before a write at the file's position or a truncation: every deferred write goes out first.
  virtual void BeforeDirectWrite(TEngineFile& file) { (void)file; }
  // Called before one of the table's files is created, so that the table's commit can delete it when
  // it is undone. Raises what noting it raises; the file is then not created.
  virtual void BeforeFileCreate(TEngineFile& file) { (void)file; }
  // Whether BeforeFileWrite journals what the table's files held (a commit then asks for it).
  virtual bool JournalsFileWrites() const { return false; }
  // What the debug build checks before the table's files or cached blocks change (see invariant.h):
  // whether this process holds the right to write the table's files now (no other process reads or
  // writes them meanwhile), and whether it may change the table's cached blocks (the write right, or
  // the lock of the transaction the table is in, which keeps other writers out until its commit).
  virtual bool HoldsWriteRight() const { return true; }
  virtual bool HoldsChangeRight() const { return true; }
  // Session settings: force the operating system's buffers out after header and truncating writes;
  // skip the read lock before a cache miss.
  virtual bool ForceBufferFlush() const = 0;
  virtual bool StrictChangeDetection() const = 0;
  // Checks the password digest of an encrypted table against the session's passwords and keys the
  // table's cipher; raises (10498) when none fits.
  virtual void CheckTablePassword(const TFileDigest& digest) = 0;
  // The table's cipher over whole 8-byte blocks of a buffer, in place; only called when Encrypted.
  virtual bool Encrypted() const { return false; }
  virtual void EncryptBuffer(uint8_t* buffer, size_t size) { (void)buffer, (void)size; }
  virtual void DecryptBuffer(uint8_t* buffer, size_t size) { (void)buffer, (void)size; }
};

class TBufferCursor {
public:
  virtual ~TBufferCursor() = default;
  // Takes the table's read lock without refreshing; true when the table turned out to have changed
  // (the caller then drops its cached blocks and asks again).
  virtual bool ReadLockTableNoRefresh() = 0;
  // How many records the cursor wants read at once in a direction (1 forward, 2 backward), given the
  // file's read-ahead allowance.
  virtual int32_t ReadAheadRecords(int32_t allowance, int direction) = 0;
  // How many BLOB blocks the cursor wants read at once.
  virtual int32_t BlobReadAhead() = 0;
  // Whether the cursor reads records it looked up (a join's rows for one outer row after another's):
  // such a read that comes just behind a block the cache holds may take the next few blocks with it.
  virtual bool ReadsLookedUpRecords() const { return false; }
};

} // namespace qorvan
