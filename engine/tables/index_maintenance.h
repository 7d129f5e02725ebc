#pragma once

// Adding, building and dropping the indexes of an open table, and reports on their pages. Works on the
// table's data and index files, which the caller has open exclusively and writable, outside any
// transaction (the cursor checks that first); changes stay in the files' caches until the caller
// flushes. One thread at a time; the files must outlive this object.
//
// Adding an index backs the index file up next to the table (IndexBackupExtension), records the
// definition and builds the tree from every record in physical order. A record whose key breaks a
// unique index is dropped from the table as a record delete drops it (its keys and full-text words
// leave the other indexes, it joins the free record chain; its BLOB chains stay with the slot for the
// next record that takes it) unless the data-lost callback stops the build: then the index file goes
// back to the backup and the table is as before.
// Records are dropped only once the build has run to its end, so a stopped build drops none.
//
// Errors: 10026 for a key size out of range, 10023 for a key field the table does not have, and the
// index file's definition errors (9487, 9993, 10010, 10022, 10027, 12292), all before anything changes;
// 10022 from DeleteIndex for an unknown name; the files' errors (8965, 9217, 9218, 9479) otherwise.

#include "engine/index/index_file.h"
#include "engine/storage/data_file.h"

#include <cstdint>
#include <functional>
#include <string>

namespace qorvan {

// Why a record was lost: any failure (no context), or a key violation (the index name as context).
inline constexpr uint8_t dlUnknown = 0;
inline constexpr uint8_t dlKeyViolation = 1;

// Told of a lost record; clears `Continue` to stop (and undo) the build, sets `StopAsking` to drop
// further key violations without asking and pass over other failures.
using TIndexDataLostCallback =
    std::function<void(uint8_t cause, const std::string& context, bool& Continue, bool& StopAsking)>;
// Told how far a build has come, in percent.
using TIndexProgressCallback = std::function<void(int percentDone)>;

struct TIndexSpaceStats {
  int32_t InternalCount = 0;
  int32_t InternalSpace = 0;
  int32_t ExternalCount = 0;
  int32_t ExternalSpace = 0;
  int32_t KeyCount = 0; // used-space statistics only
};

class TDataTable;

class TIndexMaintenance {
public:
  // Works on the two files alone; the backup is a copy of the index file next to it.
  TIndexMaintenance(TDataFile& data, TIndexFile& index);
  // Works on a shared table object's files (its index file must be the tables layer's); the table
  // backs its index file up and restores it, re-reading its headers and definitions.
  explicit TIndexMaintenance(TDataTable& table);

  void SetDataLostCallback(TIndexDataLostCallback callback) { FDataLost = std::move(callback); }
  void SetProgressCallback(TIndexProgressCallback callback) { FProgress = std::move(callback); }
  // The smallest step between two progress reports (the session's progress percent), at least 1.
  void SetProgressPercent(int step) { FProgressStep = step < 1 ? 1 : step; }

  // Replaces the automatic primary index (whose pages go to the free chain) with `definition` and
  // builds it. With `suppressKeyViolation` duplicates are dropped without asking. KeySize and
  // KeyFieldCount of `definition` are computed here. Returns false when the data-lost callback stopped
  // the build (the table is then unchanged). Without a data-lost callback a failure other than a key
  // violation undoes the build and propagates, so no record is left out of the index unasked.
  bool AddPrimaryIndex(TIndexDefinition& definition, bool suppressKeyViolation);
  // Appends a secondary index and builds it; as AddPrimaryIndex. A non-unique key gets 4 bytes more.
  bool AddSecondaryIndex(TIndexDefinition& definition, bool suppressKeyViolation);

  // Drops the index whose trimmed name equals `name` without regard to case (an empty name is the
  // primary index, which becomes the automatic one and is rebuilt); 10022 when there is none.
  void DeleteIndex(const std::string& name);
  // Drops the index at `indexPos` (0 to IndexCount): its pages go to the free chain; a secondary slot
  // closes the gap when `adjustIndexDefinitions`; a dropped primary becomes the automatic index, rebuilt
  // when `addPrimaryIfNeeded`. 10022 for a position the table does not have.
  void DeleteIndexByPos(uint8_t indexPos, bool addPrimaryIfNeeded, bool adjustIndexDefinitions);
  // Drops every secondary index and the defined primary index, leaving the automatic primary index.
  void DeleteAllIndexes();
  // Builds the automatic primary index over every used record and recounts the records; its old
  // pages, if any, go to the free chain first. Writes the index header, definitions and pages.
  void RebuildAutoPrimaryIndex();

  // The pages of an index as text, root first and each page's children after its entries; empty
  // for an index without pages. A page that cannot be read ends its own text; nothing is raised.
  std::string DumpIndex(uint8_t indexPos);
  // Used and free space of an index's pages.
  TIndexSpaceStats GetIndexSpaceStats(uint8_t indexPos);
  TIndexSpaceStats GetIndexFreeSpaceStats(uint8_t indexPos);

private:
  void ComputeKeySize(TIndexDefinition& definition, bool primary);
  bool BuildIndex(uint8_t indexPos, bool suppressKeyViolation);
  void DropRecords(const std::vector<int32_t>& records, uint8_t builtPos);
  std::string BackupFileName() const;
  void BackupIndex();
  void RestoreIndex();
  void RemoveBackup();
  void FreeIndexPages(uint8_t indexPos);
  std::vector<uint8_t> ReadRecord(int32_t recordNumber);
  TErrorContext Context(const std::string& indexName) const;

  TDataFile& FData;
  TIndexFile& FIndex;
  TDataTable* FTable = nullptr;
  TIndexDataLostCallback FDataLost;
  TIndexProgressCallback FProgress;
  int FProgressStep = 10;
};

} // namespace qorvan
