#pragma once

// TRemoteCursor: the remote branch of a TDataCursor whose directory is on a database server. Each
// cursor operation is one request to the server's twin cursor; the reply brings the cursor's new
// position (the cursor information block), which this object mirrors: sequence number, record number,
// counts, the table's changing values, bookmark, BOF and EOF. Every request that depends on the
// position sends the mirrored bookmark, BOF and EOF first, so the server stands where the client
// believes it stands. Next and prior fetch RecordsToRead records per round trip and serve the
// following calls from a private copy of the reply while no other request of this cursor moved the
// server cursor.
//
// The table's description (header, field and index definitions) comes with the open of the first
// cursor of a table in a directory and is shared by the later ones. Every count, size and length of a
// reply is checked against what the reply holds and against the table's record and key sizes: a
// reply that does not fit raises 15002, the connection stays.
//
// Owned by its TDataCursor, used on that cursor's thread.

#include "engine/core/remote_requests.h"
#include "engine/index/index_file_format.h"
#include "engine/storage/blob_file_format.h"
#include "engine/storage/data_file_format.h"
#include "engine/tables/data_cursor.h"
#include "engine/tables/table_creation.h"
#include "engine/tables/table_definition.h"
#include "engine/tables/text_index_param_pages.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qorvan {

class TDataCursor;

namespace cursor_request {
inline constexpr uint16_t kCreateCursor = 140;
inline constexpr uint16_t kOpenCursor = 150;
inline constexpr uint16_t kCloseCursor = 160;
inline constexpr uint16_t kFreeCursor = 170;
inline constexpr uint16_t kSetIndexName = 180;
inline constexpr uint16_t kSetToBegin = 190;
inline constexpr uint16_t kSetToEnd = 200;
inline constexpr uint16_t kSetToRecordNumber = 210;
inline constexpr uint16_t kSetToCursor = 220;
inline constexpr uint16_t kGetCurrentRecord = 230;
inline constexpr uint16_t kCloneCurrentRecord = 240;
inline constexpr uint16_t kGetNextRecord = 250;
inline constexpr uint16_t kGetPriorRecord = 260;
inline constexpr uint16_t kAppendRecord = 270;
inline constexpr uint16_t kModifyRecord = 280;
inline constexpr uint16_t kDeleteRecord = 290;
inline constexpr uint16_t kCancelRecord = 300;
inline constexpr uint16_t kFlushBuffers = 310;
inline constexpr uint16_t kFlushOSBuffers = 320;
inline constexpr uint16_t kRefresh = 330;
inline constexpr uint16_t kSetToBookmark = 340;
inline constexpr uint16_t kFind = 350;
inline constexpr uint16_t kLocate = 360;
inline constexpr uint16_t kSetRange = 370;
inline constexpr uint16_t kResetRange = 380;
inline constexpr uint16_t kLockTable = 390;
inline constexpr uint16_t kUnlockTable = 400;
inline constexpr uint16_t kUnlockRecord = 410;
inline constexpr uint16_t kLockSemaphore = 420;
inline constexpr uint16_t kUnlockSemaphore = 430;
inline constexpr uint16_t kGetDataHeader = 440;
inline constexpr uint16_t kTableSize = 451;
inline constexpr uint16_t kRepairTable = 490;
inline constexpr uint16_t kUpgradeTable = 500;
inline constexpr uint16_t kOptimizeTable = 540;
inline constexpr uint16_t kImportTable = 560;
inline constexpr uint16_t kExportTable = 570;
inline constexpr uint16_t kLoadFromStream = 580;
inline constexpr uint16_t kSaveToStream = 590;
inline constexpr uint16_t kCreateTable = 470;
inline constexpr uint16_t kAlterTable = 480;
inline constexpr uint16_t kEmptyTable = 510;
inline constexpr uint16_t kDeleteTable = 520;
inline constexpr uint16_t kRenameTable = 530;
inline constexpr uint16_t kCopyTable = 550;
inline constexpr uint16_t kAddPrimaryIndex = 600;
inline constexpr uint16_t kAddSecondaryIndex = 610;
inline constexpr uint16_t kDeleteIndex = 620;
inline constexpr uint16_t kDeleteAllIndexes = 630;
inline constexpr uint16_t kOpenBlob = 640;
inline constexpr uint16_t kFreeBlob = 650;
inline constexpr uint16_t kFreeAllBlobs = 660;
inline constexpr uint16_t kTextIndexParams = 710;
inline constexpr uint16_t kAddExpressionFilter = 720;
inline constexpr uint16_t kAddCallbackFilter = 730;
inline constexpr uint16_t kDropFilter = 740;
inline constexpr uint16_t kActivateFilter = 750;
inline constexpr uint16_t kDeactivateFilter = 760;
inline constexpr uint16_t kReadNextRecordBlock = 1270;
inline constexpr uint16_t kReadPriorRecordBlock = 1280;
inline constexpr uint16_t kReadFirstRecordBlock = 1290;
inline constexpr uint16_t kReadLastRecordBlock = 1300;
inline constexpr uint16_t kReadAbsoluteRecordBlock = 1310;
inline constexpr uint16_t kReadBookmarkRecordBlock = 1320;
inline constexpr uint16_t kRefreshRecordBlock = 1330;
inline constexpr uint16_t kAddRecordBlock = 1340;
inline constexpr uint16_t kUpdateRecordBlock = 1350;
inline constexpr uint16_t kDeleteRecordBlock = 1360;
} // namespace cursor_request

// Server callbacks a cursor serves during its requests: server_callback in remote_requests.h.
namespace cursor_callback = server_callback;

// A table's description as the server sent it.
struct TRemoteTableInfo {
  bool ReadOnly = false;
  bool MarkedReadOnly = false;
  TDataHeader Header;
  std::string Password;
  std::vector<TFieldDefinition> Fields;
  TIndexHeader IndexHeader;
  std::vector<TIndexDefinition> Indexes; // positions 0 to IndexCount
  TIndexDefinition TextIndex;
  TBlobHeader BlobHeader;
};

class TRemoteCursor {
public:
  // Makes the server's twin cursor (request 140) unless `noRemoteCall`.
  TRemoteCursor(TDataCursor& cursor, bool noRemoteCall);
  // Frees the twin (request 170); failures are swallowed.
  ~TRemoteCursor();
  TRemoteCursor(const TRemoteCursor&) = delete;
  TRemoteCursor& operator=(const TRemoteCursor&) = delete;

  // ---- Open and close ----
  void Open();
  // Request 160 (failures swallowed) and the local state dropped.
  void Close();
  // A statement's result cursor, opened without a request from the result part of a prepare reply:
  // the server cursor's handle, table name and flags, the table's description when the reply holds
  // one (else the one this directory already has, 15002 when none), the cursor information and the
  // index position (remote_cursor_result.cpp).
  void OpenResultSet(TFrameReader& reply);
  // The cursor information an execute reply brings; the BLOB copies and the range are dropped.
  void RefreshResultSet(TFrameReader& reply);
  // The server cursor went with its statement: nothing is sent about it any more.
  void ForgetServerCursor();
  const TRemoteTableInfo& Table() const { return *FTable; }
  bool HasTable() const { return FTable != nullptr; }
  TDataHeader Header() const;

  // ---- The position mirror ----
  bool IsBOF() const { return FBOF; }
  bool IsEOF() const { return FEOF; }
  int32_t RecordCount() const { return FRecordCount; }
  int32_t SequenceNumber() const { return FSequenceNumber; }
  int32_t RecordNumber() const { return FRecordNumber; }
  int32_t RecordsUsed() const { return FRecordsUsed; }
  int32_t TotalRecordCount() const { return FTotalRecordCount; }
  const std::vector<uint8_t>& Bookmark() const { return FBookmark; }
  // The record last received (RecordSize bytes).
  const std::vector<uint8_t>& CurrentRecord() const { return FCurrentRecord; }

  // ---- Navigation and search ----
  void SetIndex(uint8_t indexPos, const std::string& indexName);
  void SetToBegin();
  void SetToEnd();
  void SetToRecordNumber(int32_t value);
  uint16_t GetNextRecord(uint8_t* recordBuffer) { return GetRecordInDirection(true, recordBuffer); }
  uint16_t GetPriorRecord(uint8_t* recordBuffer) { return GetRecordInDirection(false, recordBuffer); }
  bool SetToBookmark(const uint8_t* bookmark, bool nearSet, bool suppressChangeDetection);
  void SetToCursor(TRemoteCursor& source);
  bool Find(const uint8_t* key, uint16_t searchFieldCount, bool isSoftSeek, uint16_t partialLength,
            uint8_t* newRecordBuffer);
  bool Locate(uint16_t numberOfFields, const std::vector<uint16_t>& fields, const uint8_t* recordBuffer,
              bool isCaseInsensitive, uint16_t lastPartialLength, uint8_t* newRecordBuffer);
  void SetRange(const uint8_t* beginKey, uint16_t beginFieldCount, const uint8_t* endKey,
                uint16_t endFieldCount);
  void ResetRange();
  void Refresh();

  // ---- Records, locks and flushes ----
  uint16_t GetCurrentRecord(uint8_t* recordBuffer, bool lockIt);
  uint16_t CloneCurrentRecord(uint8_t* recordBuffer);
  void AppendRecord(const uint8_t* recordBuffer, bool refreshFilter);
  void ModifyRecord(const uint8_t* recordBuffer, bool unlockIt, bool refreshFilter);
  void DeleteRecord(const uint8_t* recordBuffer, bool refreshFilter);
  void CancelRecord();
  void LockTable();
  void UnlockTable();
  void UnlockRecord(int32_t recordNumber);
  bool LockSemaphore(int32_t semaphore);
  bool UnlockSemaphore(int32_t semaphore);
  bool TableIsLocked() const { return FTableLocked; }
  bool RangeInEffect() const { return FRangeInEffect; }
  bool RecordIsLocked(int32_t recordNumber) const;
  void FlushBuffers(const TCursorFlushOptions& options);
  void FlushOSBuffers();
  int64_t TableSize();
  // The full-text index's stop words and character sets (request 710).
  TTextIndexParams TextIndexParams();

  // ---- BLOBs ----
  // A BLOB is opened on the server (request 640), which names it by its handle (negated in the record's
  // field) and sends it whole; reads, writes and truncations work on that copy, and the changed copies
  // travel with the next record write. The last user's free tells the server (650).
  int32_t OpenBlob(const TFieldDefinition& field, uint8_t* recordBuffer, uint8_t mode, bool usePhysicalFields,
                   bool systemBlob);
  void FreeBlob(const TFieldDefinition& field, uint8_t* recordBuffer, bool usePhysicalFields,
                bool systemBlob);
  // The open copy the field names; 10030 when it names none.
  std::vector<uint8_t>& BlobBytes(const TFieldDefinition& field, const uint8_t* recordBuffer);
  bool ValidBlob(const TFieldDefinition& field, const uint8_t* recordBuffer) const;
  // Writes into a copy opened for writing (others: nothing).
  void PutBlob(const TFieldDefinition& field, const uint8_t* recordBuffer, int32_t offset,
               const uint8_t* bytes, int32_t count);
  void TruncateBlob(const TFieldDefinition& field, const uint8_t* recordBuffer, int32_t newBytes);
  void FreeAllBlobs(bool forceFree, bool noRemoteCall);
  int32_t OpenBlobCount() const { return static_cast<int32_t>(FBlobs.size()); }

  // ---- Record blocks (remote_cursor_blocks.cpp) ----
  // Each block operation of the cursor is one request, with the buffers' layouts and the per-slot
  // outcomes of the local operation. A next or prior block starts where this cursor stands, also when
  // the server cursor read ahead for RecordsToRead: it is put back on this cursor's record first.
  enum class TBlockRead : uint8_t { First, Next, Prior, Last, Absolute, Bookmark };
  uint16_t ReadRecordBlock(TBlockRead kind, int32_t readOffset, const uint8_t* bookmark, bool resetPosition,
                           int32_t& numRecords, uint8_t* records, uint8_t* bookmarks);
  void RefreshRecordBlock(int32_t numRecords, uint8_t* records, uint8_t* bookmarks);
  // Add (`add`) or update one record from its field values; a field without a value in the list is
  // sent as the record buffer holds it (a BLOB field as empty).
  void WriteRecordBlock(bool add, int32_t& written, const std::vector<TDataCursor::TBlockFieldValue>& values,
                        uint8_t* recordBuffer, uint8_t* bookmarkBuffer);
  void DeleteRecordBlock(int32_t numRecords, int32_t& recordsDeleted, uint8_t* records, uint8_t* bookmarks);

  // ---- Filters (remote_cursor_filters.cpp) ----
  // The server keeps this cursor's filters and their sets; the handles are the server's. An expression
  // filter goes as its packed filter tree (720; in the old numbering of kinds to servers up to 4.05),
  // a callback filter (730) is asked about each record the server tests, in the middle of whichever
  // request of this cursor makes the server test it (callback 1, answered here). Drop, activate and
  // deactivate (740 to 760; handle 0: every filter) bring the cursor's new position.
  int32_t AddExpressionFilter(const TExpToken& tree, bool useExisting, bool calculateCosts);
  int32_t AddCallbackFilter(TClientData* clientData, pFilterFunction callback, bool useExisting,
                            bool calculateCosts);
  void DropFilter(int32_t filterHandle);
  void ActivateFilter(int32_t filterHandle);
  void DeactivateFilter(int32_t filterHandle);
  bool AnyFilterActive() const {
    return std::any_of(FFilters.begin(), FFilters.end(), [](const TRemoteFilter& f) { return f.Active; });
  }
  // The AND of the levels the server gave, in list order (callback filters: none).
  TOptimizeLevel FilterOptimizeLevel() const;

  // ---- Table definitions and whole-table maintenance (remote_cursor_definitions.cpp) ----
  // Each runs the cursor's own preconditions, then one request; the server's twin does the work on the
  // table files. The definitions are checked and completed here first, as the local road does, so the
  // caller sees the same completed values and gets the same errors without a round trip.
  // The closed (or open) table's data header and the session's password for it (440).
  TDataHeader GetDataHeader(std::string& password);
  // 470; the cursor is left open on the new table when `leaveOpen`.
  void CreateTable(TNewTableOptions& options, std::vector<TFieldDefinition>& fields, int numberOfIndexes,
                   TIndexDefinitions& indexes, bool leaveOpen);
  // 480: progress (2) and data-lost questions (6) come back to the cursor's callbacks when asked.
  void AlterTable(TNewTableOptions& options, std::vector<TFieldDefinition>& fields, int numberOfIndexes,
                  TIndexDefinitions& indexes, const TAlterTableOptions& alterOptions);
  void EmptyTable();
  void DeleteTable();
  void RenameTable(const std::string& newTableName);
  void CopyTable(const std::string& newDataDirectoryName, const std::string& newTableName,
                 const TCopyTableOptions& options);
  // 600 and 610: the key size is computed here; the table's description takes the index unless the
  // build was stopped by an answer of this client. The cursor stays on its index, at the beginning.
  void AddIndex(TIndexDefinition& definition, bool primary, const TAddIndexOptions& options);
  // 620 and 630: the description loses the index (the primary becomes the automatic one); the cursor
  // is then on the primary index.
  void DeleteIndex(const std::string& name);
  void DeleteAllIndexes();

  // ---- Table files (remote_cursor_table_files.cpp) ----
  // Verify or repair (490), upgrade (500) and optimise (540) the table named by the cursor's table name;
  // the server's twin works on the files, the steps, log lines and progress come back to the cursor's
  // callbacks when asked. Import (560) and export (570) name a file of the database's folder on the
  // server; loads (580) and saves (590) move a table stream. The position goes with the last four and
  // the cursor's new state comes back.
  bool RepairTable(const TRepairOptions& options);
  void UpgradeTable(bool sendProgress, bool sendLog);
  void OptimizeTable(const std::string& indexName, bool suppressBackups, bool sendProgress);
  void ImportTable(const std::string& fileName, char delimiter, const std::vector<TFieldDefinition>& fields,
                   const std::string& dateFormat, const std::string& timeFormat, char decSeparator,
                   bool readHeaders, bool sendProgress);
  void ExportTable(const std::string& fileName, char delimiter, const std::vector<TFieldDefinition>& fields,
                   const std::string& dateFormat, const std::string& timeFormat, char decSeparator,
                   bool writeHeaders, bool sendProgress);
  // A load with `sendErrors` in mode 2 gets each failed record back (callback 8): the cursor's
  // CacheError answers it.
  void LoadFromStream(const uint8_t* sourceBuffer, int64_t sourceBufferSize, uint8_t mode, bool sendProgress,
                      bool sendErrors);
  void SaveToStream(std::vector<uint8_t>& destBuffer, uint8_t mode, bool sendProgress);

  // Requests of this cursor sent since the cursor was made (a test seam for round trips).
  int64_t RequestsSent() const { return FRequestsSent; }

private:
  class TCursorRequest;
  uint16_t GetRecordInDirection(bool forward, uint8_t* recordBuffer);
  // Asks for the record when wanted, sends the search and reads its result, position and record.
  bool RunSearch(TCursorRequest& request, uint8_t* newRecordBuffer);
  // The cursor information block, from a reply or from the local copy.
  void ReadCursorInfo(TFrameReader& reply);
  // A record value of exactly RecordSize bytes into `into` (may be null), else 15002.
  void ReadRecord(TFrameReader& reply, uint8_t* into);
  void ReadTableInfo(TFrameReader& reply);
  // The description a cursor of the same directory and table already has (null when none), and the
  // description made known to the later cursors of that table.
  static std::shared_ptr<TRemoteTableInfo> SharedTable(const TDataCursor& cursor);
  static void ShareTable(const TDataCursor& cursor, const std::shared_ptr<TRemoteTableInfo>& table);
  void PackPosition(TFrameBuilder& body) const;
  void PackRecord(TFrameBuilder& body, const uint8_t* recordBuffer) const;
  void ApplyTable();
  // The changed BLOB copies of a record write: count, then handle, engine flag, size and bytes each.
  void PackBlobs(TFrameBuilder& body) const;
  struct TRemoteBlob {
    uint16_t FieldNum = 0;
    int32_t BlockNumber = 0; // the field's value before the open
    std::vector<uint8_t> Bytes;
    uint8_t Mode = 0;
    bool Dirty = false;
    bool EngineAllocated = false;
    int32_t UseCount = 1;
  };
  TRemoteBlob* BlobOf(const TFieldDefinition& field, const uint8_t* recordBuffer) const;
  [[noreturn]] void RaiseShortReply() const;
  // Callback 1 of the server: the record, its number and (servers from 4.40) the cursor's handle;
  // answers with request 780 whether the record passes this cursor's active callback filters.
  void AnswerFilterCallback(TFrameReader& reply, TRemoteClient& client);
  // Callback 8: a record of this cursor's load failed; the cursor's CacheError gives the response (780).
  void AnswerCacheErrorCallback(TFrameReader& reply, TRemoteClient& client);
  // The preconditions of upgrading and optimising, as the local road checks them.
  void CheckWholeTable();
  // Callback 6: asks the cursor's data-lost callback and answers Continue and StopAsking (780).
  void AnswerDataLostCallback(TFrameReader& reply, TRemoteClient& client);
  // A description changed by this cursor's own request, made known to the later cursors of the table.
  void ReplaceTable(TRemoteTableInfo table);
  // After an index request: the changed description (null: unchanged), the cursor on `indexPos` and the
  // state the reply brings.
  void SettleIndexChange(const TRemoteTableInfo* table, uint8_t indexPos, TFrameReader& reply);
  // Whether this client answered a data-lost question with Continue false during the last request.
  bool FDataLostStopped = false;
  struct TRemoteFilter {
    int32_t Handle = 0;
    bool UseExisting = false;
    bool Active = false;
    TOptimizeLevel Level = olNone;
    TClientData* ClientData = nullptr;
    pFilterFunction Callback; // empty for an expression filter
  };
  void ListFilter(TRemoteFilter filter);
  std::vector<TRemoteFilter> FFilters; // in the server's list order

  TDataCursor& FCursor;
  std::shared_ptr<TRemoteTableInfo> FTable;
  int32_t FSequenceNumber = 0;
  int32_t FRecordNumber = 0;
  int32_t FRecordCount = 0;
  int32_t FRecordsUsed = 0;
  int32_t FLastAutoIncID = 0;
  double FLastUpdated = 0;
  int32_t FTotalRecordCount = 0;
  std::vector<uint8_t> FBookmark;
  bool FBOF = true;
  bool FEOF = true;
  std::vector<uint8_t> FCurrentRecord;
  // The private copy of the last next or prior reply, and the code of the last request that moved the
  // server cursor.
  TFrameReader FLocal;
  bool FLocalValid = false;
  uint16_t FLastCode = 0;
  bool FTableLocked = false;
  // A load whose failed record the cursor's handler answered Abort: the server's failure that follows
  // is the silent stop the local road gives.
  bool FLoadAborted = false;
  bool FRangeInEffect = false;
  std::vector<int32_t> FLockedRecords;
  int64_t FRequestsSent = 0;
  // Open BLOB copies by the server's handle.
  mutable std::map<int32_t, TRemoteBlob> FBlobs;
};

} // namespace qorvan
