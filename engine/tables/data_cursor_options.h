#pragma once

// What a TDataCursor call is made with, where it takes more than a couple of switches: one named
// value per call, so a caller says `{.SkipKeyChecks = true}` instead of a row of true and false.
// A default-made value asks for what the call does when the caller says nothing.

#include "engine/core/table_buffer_options.h"

namespace qorvan {

class TUniqueKeyCheck;

// How AppendRecord inserts a record.
struct TAppendRecordOptions {
  // Accepted for the callers' sake: the range and filter state is brought up to date after every
  // write anyway (a remote cursor passes it to the server).
  bool RefreshFilter = true;
  // Compute the record's hash; false when the caller has put it in the buffer already.
  bool SetRecordHash = true;
  // No duplicate-key or value checks (a result set the processor fills from checked rows).
  bool SkipKeyChecks = false;
  // Auto-increment fields keep the buffer's values instead of taking the next ones.
  bool SkipAutoInc = false;
  // The stored record keeps the record number the buffer carries (a table stream read back).
  bool CopyRecordNo = false;
  // Decides the unique keys of indexes built in bulk (TAppendOptions::UniqueCheck); a local cursor's.
  TUniqueKeyCheck* UniqueCheck = nullptr;
};

// How ModifyRecord writes over the current record.
struct TModifyRecordOptions {
  // Release the record's lock after the write.
  bool UnlockIt = true;
  // As TAppendRecordOptions::RefreshFilter.
  bool RefreshFilter = true;
  // No duplicate-key or value checks.
  bool SkipKeyChecks = false;
};

// How OpenBlob opens a record's BLOB field.
struct TBlobOpenOptions {
  // The field number counts the table's physical fields (computed fields left out), not the cursor's.
  bool UsePhysicalFields = false;
  // The engine's own open (a copy, a statement's result): its buffer is the engine's to free, not the
  // caller's.
  bool SystemBlob = false;
  // The call must stay on this process: a remote cursor refuses it (11280).
  bool NoRemoteCall = false;
};

// How AddPrimaryIndex and AddSecondaryIndex build a new index.
struct TAddIndexOptions {
  // A record whose key a unique index already holds is dropped from the table without asking the
  // data-lost callback.
  bool SuppressKeyViolation = false;
  // For a remote cursor's server: progress and data-lost questions travel to the client.
  bool SendProgress = true;
  bool SendDataLost = true;
};

// How CopyTable copies a table.
struct TCopyTableOptions {
  // The copy gets the table's indexes.
  bool CopyIndexes = true;
  // For a remote cursor's server: progress travels to the client.
  bool SendProgress = false;
  // The copy gets the visible records in the cursor's order (else it stays empty).
  bool CopyData = true;
};

// How RepairTable checks and mends a table.
struct TRepairOptions {
  // Only report: no byte of the files changes.
  bool VerifyOnly = false;
  // BLOB blocks whose signature does not match their record take the record's.
  bool FixBlobSignatures = false;
  // For a remote cursor's server: progress and log lines travel to the client.
  bool SendProgress = false;
  bool SendLog = false;
  // Every index is built again from the records, found damaged or not.
  bool ForceIndexRebuild = false;
  // Deleted records whose bytes are still whole come back (the indexes are then rebuilt).
  bool RecoverDeletedRecords = false;
};

// How AlterTable runs, apart from what it changes.
struct TAlterTableOptions {
  // The old files (or the old index file) are not kept as backups.
  bool SuppressBackups = false;
  // For a remote cursor's server: progress and data-lost questions travel to the client.
  bool SendProgress = false;
  bool SendDataLost = false;
};

// How a cursor's FlushBuffers writes its table's changes.
struct TCursorFlushOptions {
  // Write the changes even on an exclusive cursor, which otherwise only moves the chosen headers'
  // update stamps and leaves its writes in the caches.
  bool ForceFlush = false;
  // Caches resize to the engine's buffer limits afterwards.
  bool AdjustBuffers = false;
  // Headers written (or their stamps moved) even when nothing announced a change to them.
  TTableHeaders ForceHeaders{};
};

// What a filter is added with (AddFilter).
struct TFilterOptions {
  bool UseExisting = false;    // evaluate only the records the earlier active filters pass
  bool CalculateCosts = false; // rate with counts and costs
  bool CaseInsensitive = false;
  bool NoPartialMatch = false; // a trailing * in = and <> is an ordinary character
  bool LevelsRated = false;    // the tree already carries this cursor's cost-free levels
};

} // namespace qorvan
