#pragma once

// TDataCursor: one open view of one table of a database directory. Every table access of the
// components, the SQL processor and the server goes through a cursor. The cursors of one directory
// share one TDataTable per table (files, locks, cache); the cursor owns what is private to its view:
// its copies of the field definitions, its selected index with its key description, its position
// (a private copy of the current leaf page and the key's sequence number, or a record number in
// physical order), its range, its filter bit set, its record buffers and its callbacks.
//
// The methods are spread over files by group: data_cursor.cpp (lifetime, names, callbacks, errors),
// data_cursor_open.cpp (open and close), data_cursor_fields.cpp (field definitions and table
// information), data_cursor_navigation.cpp (first, last, next, prior, record numbers, bookmarks),
// data_cursor_index.cpp (index selection, repositioning, range and filter state), data_cursor_range.cpp
// (key positioning and ranges), data_cursor_locks.cpp (locks, change detection, flushing),
// data_cursor_keys.cpp (key parts and locale characters), data_cursor_text_params.cpp (full-text
// parameters), data_cursor_records.cpp (field access and record writes), data_cursor_find.cpp (find,
// locate, ranges), data_cursor_blobs.cpp (BLOB handles), data_cursor_text.cpp (full-text words and
// search).
//
// Ownership: the cursor never owns its directory or its table. It registers with the directory for its
// lifetime (the directory frees cursors still registered when it goes), takes the table at open
// (TDataDirectory::OpenDataTable) and gives it back at close. One thread at a time.
// On a remote session each operation is a request to the server's twin cursor (TRemoteCursor); the
// operations the remote branch does not carry raise 11280.
// Errors: 10031 renaming an open cursor, 9985 invalid field positions, numbers or names, 10022 an
// unknown index name, 8965 a damaged index, the table's lock errors (10241, 10242, 10258) and every
// error the directory and the table object raise when the table opens.

#include "engine/core/directory_members.h"
#include "engine/expr/evaluator.h"
#include "engine/index/index_file_format.h"
#include "engine/index/index_keys.h"
#include "engine/index/index_navigator.h"
#include "engine/runtime/data_bitmap.h"
#include "engine/runtime/handle_objects.h"
#include "engine/runtime/locale_list.h"
#include "engine/runtime/md5.h"
#include "engine/runtime/set_bit_list.h"
#include "engine/storage/blob_file_format.h"
#include "engine/storage/data_file_format.h"
#include "engine/storage/table_file_host.h"
#include "engine/tables/cursor_filters.h"
#include "engine/tables/data_cursor_options.h"
#include "engine/tables/filter.h"
#include "engine/tables/filter_key_ranges.h"
#include "engine/tables/index_bulk_build.h"
#include "engine/tables/index_maintenance.h"
#include "engine/tables/key_run_records.h"
#include "engine/tables/table_definition.h"
#include "engine/tables/text_index_param_pages.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qorvan {

class TDataDirectory;
class TDataSession;
class TRemoteCursor;
class TDataTable;
class TIndexFile;
class TRecordWriter;
struct TAppendOptions;
class TCursorBlobs;
class TBlobBuffer;
class TTextWordRules;
class TCursorFilterSet;
class TFilterIndexView;
class TKeyOrderedRecords;
struct TNewTableOptions;

// Callbacks of a cursor; each is called with the client data it was set with.
using TCursorSteppedProgressCallback =
    std::function<void(TClientData* clientData, const std::string& step, uint16_t percent)>;
using TCursorLogCallback = std::function<void(TClientData* clientData, const std::string& message)>;
using TCursorProgressCallback = std::function<void(TClientData* clientData, uint16_t percent)>;
// Told about a record that failed while cached updates were applied (operation 0 insert, 1 update,
// 2 delete); `response` 0 passes the error on, 1 stops the apply silently, 2 tries the record again with
// `recordBuffer` as the callback left it, anything else skips it.
using TCacheErrorCallback =
    std::function<void(TClientData* clientData, int32_t recordNumber, uint16_t recordSize,
                       uint8_t* recordBuffer, uint8_t* oldRecordBuffer, const std::exception& error,
                       uint8_t operationType, bool retrying, uint8_t& response)>;
using TCursorDataLostCallback =
    std::function<void(TClientData* clientData, uint8_t cause, const std::string& context, bool& continueWork,
                       bool& stopAsking)>;

// Directions of a refresh or a verification.
inline constexpr int kDirectionNone = 0;
inline constexpr int kDirectionForward = 1;
inline constexpr int kDirectionBackward = 2;

class TDataCursor : public THandleObject, public TBufferCursor, public TDirectoryCursor {
public:
  // A closed cursor of `owner`, registered with it. A cursor still registered when the directory is
  // destroyed is freed by the directory, so cursors live on the heap or end before their directory.
  explicit TDataCursor(TDataDirectory& owner, bool noRemoteCall = false);
  // Unregisters, then closes the cursor (a temporary table is freed).
  ~TDataCursor() override;
  TDataCursor(const TDataCursor&) = delete;
  TDataCursor& operator=(const TDataCursor&) = delete;

  // Closes the cursor and drops what the open left behind.
  void Reset() override;
  // The server twin's handle (0 for a local cursor).
  int32_t RemoteID() const override { return FRemoteID; }
  // The remote branch (null for a cursor of a local session).
  TRemoteCursor* Remote() const { return FRemote.get(); }

  // ---- Open and close ----
  // Opens the table `TableName` with the mode flags set before; positioned before the first record of
  // the primary index (of physical order for a source table). A failure leaves the cursor closed.
  // `initializeOnly` attaches to a table already set with AttachDataTable (a table just created).
  void OpenCursor(bool noRemoteCall = false, bool initializeOnly = false);
  // Gives the table back (deleting a temporary one when `freeIfTemporary`); clears the callbacks.
  void CloseCursor(bool freeIfTemporary);
  // The table an OpenCursor with initializeOnly works on.
  void AttachDataTable(TDataTable& table) { FDataTable = &table; }

  // ---- Names ----
  const std::string& TableName() const { return FTableName; }
  // Reduced to the file's base name without the data extension, cut to 60 characters; 10031 while open.
  void SetTableName(const std::string& value);
  const std::string& ErrorTableName() const { return FErrorTableName; }
  void SetErrorTableName(const std::string& value);
  std::string ProperTableName() const { return FErrorTableName.empty() ? FTableName : FErrorTableName; }
  std::string ProperDataDirectoryName() const;

  // ---- Mode flags (set before opening) ----
  bool IsOpen() const { return FIsOpen; }
  bool Exclusive() const { return FExclusive; }
  void SetExclusive(bool value) { FExclusive = value; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value) { FReadOnly = value; }
  bool MarkedReadOnly() const { return FMarkedReadOnly; }
  bool ResultSet() const { return FResultSet; }
  void SetResultSet(bool value) { FResultSet = value; }
  bool SourceTable() const { return FSourceTable; }
  void SetSourceTable(bool value) { FSourceTable = value; }
  bool Temporary() const { return FTemporary; }
  void SetTemporary(bool value) { FTemporary = value; }
  bool SystemOpen() const { return FSystemOpen; }
  void SetSystemOpen(bool value) { FSystemOpen = value; }
  bool Repairing() const { return FRepairing; }
  void SetRepairing(bool value) { FRepairing = value; }
  bool AlteringStructure() const { return FAlteringStructure; }
  void SetAlteringStructure(bool value) { FAlteringStructure = value; }
  bool SuppressRecordIDs() const { return FSuppressRecordIDs; }
  void SetSuppressRecordIDs(bool value) { FSuppressRecordIDs = value; }
  bool SuppressTriggers() const { return FSuppressTriggers; }
  void SetSuppressTriggers(bool value) { FSuppressTriggers = value; }
  bool NoCursorChangeDetection() const { return FNoCursorChangeDetection; }
  void SetNoCursorChangeDetection(bool value) { FNoCursorChangeDetection = value; }
  int32_t RecordsToRead() const { return FRecordsToRead; }
  void SetRecordsToRead(int32_t value) { FRecordsToRead = value; }
  int32_t ReadAheadRecordsSetting() const { return FReadAheadRecords; }
  void SetReadAheadRecordsSetting(int32_t value) { FReadAheadRecords = value; }
  // The memory each index built in bulk by this cursor's rewrites and imports keeps its gathered keys
  // in before it sorts them out to a temporary file.
  size_t IndexBuildMemory() const { return FIndexBuildMemory; }
  void SetIndexBuildMemory(size_t bytes) { FIndexBuildMemory = bytes; }

  // ---- Session, directory and table ----
  TDataDirectory& DataDirectory() const { return FDataDirectory; }
  TDataSession& DataSession() const;
  // Null while closed.
  TDataTable* DataTable() const { return FDataTable; }
  bool IsRemote() const;
  bool InTransaction() const;
  uint16_t ProgressPercent() const;

  // ---- Field definitions (data_cursor_fields.cpp) ----
  uint16_t FieldCount() const { return FFieldCount; }
  uint16_t RecordSize() const { return FRecordSize; }
  // These header values answer on a closed cursor too, from the table's data file (its errors then:
  // 12036, 10498, the OS errors of opening the file).
  uint32_t LocaleID() const;
  uint16_t UserMajorVersion() const;
  uint16_t UserMinorVersion() const;
  // The header's version byte as the engine's text ("4.00" for 6).
  std::string VersionNum() const;
  bool HasValidityChecks() const { return FHasValidityChecks; }
  bool HasDefaultValues() const { return FHasDefaultValues; }
  bool HasExpressionFields() const { return FHasExpressionFields; }
  bool HasAutoIncFields() const { return FHasAutoIncFields; }
  // The cursor's copy at position 1..FieldCount; 9985 otherwise.
  TFieldDefinition& GetFieldDefinitionByPos(int fieldIndex);
  // The first copy with that FieldNum; 9985 when none.
  TFieldDefinition& GetFieldDefinitionByNumber(int fieldNum);
  // By position, or by number while altering the structure.
  TFieldDefinition& GetFieldDefinition(int fieldNum);
  // The first copy of that name (without case); 9985 when none.
  TFieldDefinition& GetFieldDefinitionByName(const std::string& name);
  bool FieldExists(const std::string& name) const;
  void UpdateFieldDefinitionByPos(int fieldIndex, const TFieldDefinition& buffer);
  // The table's own definitions: by position (by number while altering the structure), 9985 when none;
  // by name or number (null or 0 when none); the definition behind a logical field's origin.
  TFieldDefinition& GetPhysicalFieldDefinition(int fieldNum);
  TFieldDefinition* GetPhysicalFieldDefinitionByName(const std::string& name);
  uint16_t GetPhysicalFieldNumber(const std::string& name);
  TFieldDefinition* GetPhysicalFieldDefinitionForFieldName(const std::string& name);
  void UpdatePhysicalFieldDefinitionByPos(int fieldIndex, const TFieldDefinition& buffer);
  const TIndexDefinition& GetIndexDefinition(uint8_t indexPos) const;
  bool IndexExists(const std::string& name) const;
  uint8_t IndexCount() const;
  bool AutoPrimaryIndex() const;
  uint16_t PhysicalFieldCount() const;
  int32_t PhysicalRecordsUsed() const;
  // The table's record count (data header), and its change by one record (appends and deletes).
  int32_t TotalRecordCount() const;
  void SetTotalRecordCount(int32_t value);
  void IncRecordCount();
  void DecRecordCount();
  // Header counters of the open table.
  uint16_t BlobFieldCount() const;
  int32_t LastRecordID() const;
  void SetLastRecordID(int32_t value);
  int32_t NextRecordID();
  int32_t LastAutoIncID() const;
  void SetLastAutoIncID(int32_t value);
  int32_t LastBlobSignature() const;
  void SetLastBlobSignature(int32_t value);
  int32_t NextBlobSignature();
  int32_t NextFreeRecordNumber() const;
  void SetNextFreeRecordNumber(int32_t value);
  // File sizes (0 while closed); the table's is the three added.
  int64_t DataFileSize() const;
  int64_t IndexFileSize() const;
  int64_t BlobFileSize() const;
  int64_t TableSize() const;
  int32_t IndexPageSize() const;
  int32_t IndexPageBufferSize() const { return IndexPageSize() - static_cast<int32_t>(kPageHeaderSize); }
  int32_t BlobBlockSize() const;
  int32_t BlobBlockBufferSize() const { return BlobBlockSize() - 18; }

  // ---- Index selection (data_cursor_index.cpp) ----
  uint8_t IndexPos() const { return FIndexPos; }
  // Drops the range, switches the index, rebuilds range and filter state and repositions on the
  // current record, under a read lock or change detection. Nothing when equal.
  void SetIndexPos(uint8_t value);
  const std::string& IndexName() const { return FIndexName; }
  // The first index 0..IndexCount of that name (without case); 10022 when none. Nothing when the name
  // is the current one (without case) outside physical order.
  void SetIndexName(const std::string& value);
  // Switches the index and reloads the key description, nothing else (for temporary switches).
  void SwitchIndexNoRefresh(uint8_t value);
  bool IsPhysicalNavigation() const { return FIndexPos == kPhysicalOrderPos; }
  uint16_t KeySize() const { return FKeySize; }
  uint8_t KeyFieldCount() const { return FKeyFieldCount; }
  bool KeyUnique() const { return FKeyUnique; }
  bool KeyCaseInsensitive() const { return FKeyCaseInsensitive; }
  bool KeyDescending() const { return FKeyDescending; }
  bool NoKeyStatistics() const { return FNoKeyStatistics; }
  uint8_t CompressionType() const { return FKeyCompressionType; }
  // The key description of the selected index (null in physical order or with no index).
  const TIndexKeyDescription* Keys() const { return FKeys ? &*FKeys : nullptr; }
  // -1, 0 or 1 over `compareLength` bytes of two keys of the selected index (0 = the whole key).
  int CompareKeys(const uint8_t* first, const uint8_t* second, uint16_t compareLength = 0) const;

  // ---- Keys and locale characters for the filter optimiser (data_cursor_keys.cpp) ----
  // Data type of the key part that covers byte `position` of a key of the selected index (full-text
  // keys: 12 for the weight, 1 for the word, 6 for the record number); 0 beyond the key.
  uint8_t GetKeyDataType(int position) const;
  // Whether that key part is descending (never for the full-text index or beyond the key).
  bool GetKeyDescending(int position) const;
  // The table locale's 256-character order map and a character's place in it (0 when absent).
  const TLocaleCharMap& CharMap() const;
  uint8_t LocaleCharIndex(char c) const;
  // The character compares different from the map's first (last) character.
  bool IsAboveFirstChar(char c) const;
  bool IsBelowLastChar(char c) const;
  // The nearest map character below (above) `c` that compares different; the map's first (last) when
  // none does. Callers check IsAboveFirstChar (IsBelowLastChar) first.
  char PriorLocaleChar(char c) const;
  char NextLocaleChar(char c) const;

  // ---- Position (data_cursor_navigation.cpp) ----
  bool IsBOF() const;
  bool IsEOF() const;
  // Before the first visible record (the first record as reference).
  void SetToBegin();
  // After the last visible record.
  void SetToEnd();
  // The next (prior) visible record into `recordBuffer` (RecordSize bytes, may be null): 0, or 8706
  // (8705) at the end with the buffer zeroed.
  uint16_t GetNextRecord(uint8_t* recordBuffer);
  uint16_t GetPriorRecord(uint8_t* recordBuffer);
  // SetToBegin then GetNextRecord (SetToEnd then GetPriorRecord) in one step: the cursor ends where
  // that pair leaves it, but the first (last) visible record is read once, not three times.
  uint16_t GetFirstRecord(uint8_t* recordBuffer);
  uint16_t GetLastRecord(uint8_t* recordBuffer);
  // The visible record of rank `value`; true when RecordNumber then equals it.
  bool SetToRecordNumber(int32_t value);
  // Visible records: filter count, or the keys of the range; never a scan.
  int32_t RecordCount() const;
  // Rank of the current key in the range (0 in physical order or without a current record).
  int32_t RecordNumber() const;
  int32_t PhysicalRecordNumber() const;
  // The current record buffer (RecordSize bytes), zero with no current record. A record a range
  // change left unread is read first.
  const uint8_t* CurrentRecord();
  // Bookmarks: the current key (KeySize bytes), or the 4-byte record number in physical order.
  uint16_t BookmarkSize() const { return IsPhysicalNavigation() ? 4 : FKeySize; }
  void GetBookmark(uint8_t* bookmarkBuffer) const;
  void ClearBookmark(uint8_t* bookmarkBuffer) const;
  // True with `nearSet`, else whether the new position's bookmark equals the requested one.
  bool SetToBookmark(const uint8_t* bookmarkBuffer, bool nearSet, bool suppressChangeDetection = false);
  int CompareBookmarks(const uint8_t* first, const uint8_t* second) const;
  // Reads the record at the position into the current record (direction for read-ahead).
  void RefreshCurrentRecord(int direction);
  // After a step in `direction`: reads and checks the record stood on and copies it into
  // `recordBuffer` (zeros at the edge); answers 0, or QORVAN_EOF/QORVAN_BOF at the edge.
  uint16_t TakeSteppedRecord(int direction, uint8_t* recordBuffer);
  // Moves off records that are deleted or hidden, forwards first (direction 0, 1) or backwards (2).
  void VerifyCurrentRecord(int direction);
  // From the first (-1) or last (1) visible record, as the start (end) and its check leave it, to the
  // edge beside it: a flag when it stands on such a record, else a step that reads a record only when
  // it stands by another one.
  void StepOffEdgeRecord(int32_t step);
  // Physical record `recNumber` becomes current (used by the stream loader); out of range: none.
  void SetCurrentRecord(int32_t recNumber);

  // ---- Range, filters and repositioning (data_cursor_index.cpp, data_cursor_range.cpp) ----
  bool RangeInEffect() const { return FRemoteRangeInEffect || (FNavigator && FNavigator->RangeInEffect()); }
  // A remote cursor's filters live on the server: it tells from the filters it listed there.
  bool FiltersInEffect() const;
  int32_t FilterRecordCount() const {
    // A remote cursor's count is the server's, which counts what its filters pass.
    if (FRemote)
      return RecordCount();
    // The pending set is a cache of the table's live records: building it changes no visible state.
    if (FPhysicalBitmapPending)
      const_cast<TDataCursor*>(this)->EnsurePhysicalBitmap();
    return FFilterRecordCount;
  }
  // Installs the cursor's filters (owned from now on); null removes them.
  void SetFilters(std::unique_ptr<TCursorFilters> filters);
  TCursorFilters* Filters() const { return FFilters.get(); }
  // Whether filters decide visibility (always in physical order).
  void UpdateFiltersInEffect();
  // Recomputes the range's sequence numbers and, with filters in effect, the filter bit set and count.
  // After a change found in the table's files, `keepUnchangedSets` lets a filter keep a set that
  // rests only on index content that has not moved.
  void RefreshRangeAndFilters(bool keepUnchangedSets = false);
  // The same for one record this cursor inserted or changed (`recordBuffer` as written) or deleted:
  // its bit in the filter bit set and the count follow it, and the range is counted again.
  void RefreshRangeAndFilterUpdate(int32_t recordUpdated, const uint8_t* recordBuffer,
                                   const uint8_t* oldRecordBuffer);
  void RefreshRangeAndFilterDelete(int32_t recordDeleted, const uint8_t* recordBuffer);
  // After this cursor wrote a record: active filters follow that record alone, else the range and
  // filter state is recomputed.
  void RefreshAfterRecordWrite(int32_t recordNumber, const uint8_t* recordBuffer,
                               const uint8_t* oldRecordBuffer, bool deleted);
  // RefreshAfterRecordWrite for rows appended as a run (AppendGatheredRecords): each row's bit in the
  // live-record set follows it at once, the range is counted once after the run's last row.
  void RefreshAfterRunRecord(int32_t recordNumber, const uint8_t* recordBuffer);
  void RefreshAfterAppendedRun();
  // Gives the navigator the filter set in effect and counts the range again.
  void RecountRange();
  // The combined filter set, its count and the key list again from the filters' own sets.
  void CombineFilters();

  // ---- Filters (data_cursor_filters.cpp) ----
  // At most 64 filters; each is added inactive and counts once activated. The expression text is
  // parsed and verified (10051), or the tree `nextToken` is taken (owned when `freeTokens`), or
  // `callback` asked about each record. 9482 for a 65th filter; 10050 for a handle that names none.
  // Handle 0 means every filter for drop, activate and deactivate.
  int32_t AddFilter(TClientData* clientData, const std::string& filterExpr, TExpToken* nextToken,
                    bool freeTokens, pFilterFunction callback, const TFilterOptions& options = {});
  // `options.LevelsRated`: an optimiser of this cursor has already rated `tokens` without costs (they
  // carry their levels), so a filter added without costs takes those levels instead of rating again.
  int32_t AddFilter(TClientData* clientData, std::unique_ptr<TExpToken> tokens,
                    const TFilterOptions& options = {});
  TFilter& FindFilter(int32_t filterHandle);
  // The filter of the handle, or nullptr when the cursor is closed or has no such filter.
  TFilter* FilterOrNull(int32_t filterHandle);
  void DropFilter(int32_t filterHandle, bool noRemoteCall = false);
  // Builds the filter's set; the cursor then finds its current record again under it, unless
  // `reposition` is false (as with ResetFilter).
  void ActivateFilter(int32_t filterHandle, bool reposition = true);
  void DeactivateFilter(int32_t filterHandle);
  // New constants for the parameters of an expression filter (from another table's current record
  // through `fieldCallback`), then its set again. The cursor then finds its current record again under
  // the new set, unless `reposition` is false: a caller that moves to the beginning or the end right
  // after (a join reading its target's rows for a new outer row) skips that search and read, and the
  // cursor's position means nothing until it moves.
  void ResetFilter(int32_t filterHandle, const uint8_t* recordBuffer, TExpObject* clientData,
                   const pEvaluateFieldCallback& fieldCallback, uint32_t localeID, bool reposition = true);
  // New constants as ResetFilter gives them, the filter's set left as it was: the caller builds it
  // (ActivateFilter) or reads the passing records without one (ReadKeyedFilterRecords). The constants
  // come from other tables' records, so no read bracket of this cursor is taken.
  void ResetFilterValues(int32_t filterHandle, TExpObject* clientData,
                         const pEvaluateFieldCallback& fieldCallback, uint32_t localeID);
  void FreeAllFilters();
  bool HasActiveCallbackFilter() const { return FFilters && FFilters->HasActiveCallbackFilter(); }
  // The AND of the levels of every filter, in list order.
  TOptimizeLevel FilterOptimizeLevel() const;
  // Seconds the last activation took to build its sets (millisecond resolution).
  double FilterExecutionTime() const { return FFilterExecutionTime; }
  // Locate without a usable index: a temporary filter of equalities with the values of `recordBuffer`
  // at `fields` (the last text one compared over `lastPartialLength` characters when given); the
  // first passing record in the cursor's order becomes current. False leaves the cursor where it was.
  bool FilterLocate(uint16_t numberOfFields, const std::vector<uint16_t>& fields, const uint8_t* recordBuffer,
                    bool isCaseInsensitive, uint16_t lastPartialLength);
  // The cursor's filter list (created on first use).
  TCursorFilterSet& FilterSet();
  // Records this cursor has read from its data file (a test seam for what filters read).
  int64_t RecordsRead() const { return FRecordsRead; }
  // Look-ups of a field's definition by number (a test seam for what a row's test looks up).
  int64_t FieldDefinitionLookups() const { return FFieldDefinitionLookups; }
  // Filters added to this cursor and filter resets run on it (a test seam for how joins use filters).
  int64_t FiltersAdded() const { return FFiltersAdded; }
  int64_t FilterResets() const { return FFilterResets; }
  // Bit sets of active filters built on this cursor (a test seam for what a look-up builds).
  int64_t FilterSetsBuilt() const;
  // The records that pass `filter` (one of this cursor's) and the sets of the other active filters,
  // read in one read bracket into `records` (`count` records of RecordSize bytes, computed fields
  // filled) in the order a scan of the cursor meets them, without building the filter's bit set: for
  // a filter of one comparison that an index answers exactly, on a cursor with no range and no cached
  // updates, while the filter passes at most `limit` records (one in an index order). False, with
  // nothing read, otherwise, and where another active filter's set cannot judge a record; false too,
  // with none given, when a read found the table changed by another process after the index was walked.
  bool ReadKeyedFilterRecords(TFilter& filter, size_t limit, std::vector<uint8_t>& records, size_t& count);

  // ---- First records of key values (data_cursor_key_runs.cpp) ----
  // The least record number of each value of the first `fieldCount` key fields of the index at
  // `indexPos`, ascending (the order a physical scan meets them in), with the key of its entry, read
  // from the index alone in one walk: for key fields whose equal values make equal key bytes. A
  // non-unique index's keys give back the records' key fields (runs.KeyFields). False, with `runs`
  // empty, when there are more than `limit` values, or on a cursor with a range, an active filter or
  // cached updates.
  bool FirstRecordsOfKeyValues(uint8_t indexPos, size_t fieldCount, size_t limit, TKeyRunRecords& runs);
  // The listed record `at` into `into`: with runs.KeyFields made from its key alone (status, number,
  // record ID and the leading key fields; every other byte zero), else read from the table (computed
  // fields filled). False when a read record is not live. A miss reads on in one transfer over the
  // listed records that follow it closely. Raises the index's corruption error for a key that does
  // not give its fields back.
  bool ReadKeyRunRecord(const TKeyRunRecords& runs, size_t at, uint8_t* into);

  // ---- What the filter subsystem uses of the cursor ----
  TIndexFile& IndexFileForFilters() const { return IndexFile(); }
  // A view of one index for ratings and key ranges: one given back by KeepFilterIndexView while the
  // index is defined as it was, else a new one.
  std::unique_ptr<TFilterIndexView> MakeFilterIndexView(uint8_t indexPos) const;
  // Takes back a view after its use, so that the next rating or range of its index does not build a
  // key description and a navigator again (every execution of a prepared lookup rates and ranges).
  void KeepFilterIndexView(std::unique_ptr<TFilterIndexView> view) const;
  const TTextWordRules& WordRulesForFilters() { return WordRules(); }
  // While one lives, the cursor's record reads walk every record in order: each reads ahead as far as
  // the file allows. Given `candidates`, the walk reads only the records whose bits are set (in
  // order): a miss then reads ahead through the blocks of the set bits that follow, up to a gap of
  // records outside the set too long to read through. The set must outlive the scan; bits after the
  // record being read stay as they are meanwhile.
  class TRecordScan {
  public:
    explicit TRecordScan(TDataCursor& cursor, const TDataBitmap* candidates = nullptr)
        : FCursor(cursor), FWasScanning(cursor.FScanningRecords), FOuterCandidates(cursor.FScanCandidates) {
      FCursor.FScanningRecords = true;
      FCursor.FScanCandidates = candidates;
    }
    ~TRecordScan() {
      FCursor.FScanningRecords = FWasScanning;
      FCursor.FScanCandidates = FOuterCandidates;
    }
    TRecordScan(const TRecordScan&) = delete;
    TRecordScan& operator=(const TRecordScan&) = delete;

  private:
    TDataCursor& FCursor;
    bool FWasScanning;
    const TDataBitmap* FOuterCandidates;
  };
  // Under a TRecordScan the read is a step of a walk up the record numbers, and reads ahead.
  bool ReadRecordForFilters(int32_t recordNumber, uint8_t* into) {
    FScanAt = recordNumber;
    return ReadRecord(recordNumber, FScanningRecords ? kDirectionForward : kDirectionNone, into);
  }
  const TDataBitmap& FilterBitmapForFilters() const { return FFilterBitmap; }
  uint8_t FilterIndexThreshold() const;
  // Finds the current record again after a change (by its key, or its number in physical order).
  void RepositionCurrentRecord();
  // As RepositionCurrentRecord, but on an index without filters the record at the new position is
  // left unread until something asks for it (LoadPendingRecord): a range change followed by a count
  // reads no record.
  void RepositionLeavingRecordUnread();
  // Reads and checks the record a deferred repositioning left unread, if any.
  void LoadPendingRecord();
  // Looks up the navigator's entry when a range change left its position unread, under a read
  // bracket (answers that need the entry itself: bookmarks, the record number stored with it).
  void ReadNavigatorPosition() const;
  void Reposition(bool leaveRecordUnread);
  // After an append that the writer put at `entry` of the selected index: stands on the appended
  // record, already current, as a seek to its key would, without a descent or a read. False when only a
  // seek can tell (physical order, filters, cached updates, no key statistics, outside the range).
  // `key` is the entry's key as the writer built it, or nullptr to build it from the record.
  bool StandOnAppendedRecord(int32_t number, const TInsertedEntry& entry, const uint8_t* key);
  // After a change of record `number` (whose bytes were `oldRecord`) that left the selected index's key
  // as it was: the cursor stays on the entry it stood on, as a seek to that key would find it again,
  // keeping the record it has just copied. False when only a seek can tell (see above; also a position
  // not on that record's entry, or a table whose other users' changes this cursor does not detect).
  // In physical order it stays on the record it stood on while that record still shows.
  bool StayOnModifiedRecord(int32_t number, const uint8_t* oldRecord, bool keyBatch);
  bool SetToKey(const uint8_t* key, bool nearest, bool restoreFlags);
  bool SetToExactKey(const uint8_t* key);
  bool SetToKeyCounted(const uint8_t* key);
  void SetToSequenceNumber(int32_t value);
  void SetToPhysicalRecord(int32_t value);
  // A record known to be live (just appended or changed by this cursor, or just read) becomes current
  // in physical order.
  void SetToWrittenPhysicalRecord(int32_t number);
  // The same when such a record shows in physical order as it stands (its bit set, or no set built
  // yet); false, the position unchanged, when it does not.
  bool StandOnWrittenPhysicalRecord(int32_t number);
  // Stands on record `number` in physical order and reads it into `recordBuffer` (RecordSize bytes),
  // without the set of every live record that finding it by position would build: for a walk over
  // records an index found. False when the record is no longer live or the cursor's sets hide it.
  bool StandOnLiveRecord(int32_t number, uint8_t* recordBuffer);
  // Zero the range buffer, then copy KeySize bytes (open cursors in index order).
  void SetBeginKey(const uint8_t* key);
  void SetEndKey(const uint8_t* key);
  void ActivateRange();
  // No range: sequence numbers 1 and TotalRecordCount.
  void ClearRange();
  void CalcRangeSequenceNumbers();
  // The key at the position in index order, or null.
  const uint8_t* GetCurrentKey() const { return FNavigator ? FNavigator->GetCurrentKey() : nullptr; }
  // The index position of an open cursor (null while closed).
  const TIndexNavigator* Navigator() const { return FNavigator.get(); }

  // ---- Locks, change detection and flushing (data_cursor_locks.cpp) ----
  void SynchLastUpdateStamps();
  // False for exclusive and marked read-only cursors; else whether a table stamp moved.
  bool PerformChangeDetection() const;
  // Stamps, range and filters rebuilt and the cursor repositioned, when a stamp moved.
  void DetectChanges();
  void ReadLockOrDetectChanges();
  void ReadLockTable();
  void ReadUnlockTable();
  void WriteLockTable();
  void WriteUnlockTable();
  // Stamps, range and filters rebuilt and the cursor repositioned (or, under
  // SetPositionedByStatement, left before its first record); `keepUnchangedSets` as in
  // RefreshRangeAndFilters (for a change that locking or change detection found).
  void ForceRefresh(bool keepUnchangedSets = false);
  void Refresh();
  // For a statement's own cursor that an append is about to leave on the new record: while on, a change
  // that a refresh finds leaves a cursor whose live-record set waits to be built before its first
  // record, instead of searching the freed slots for the record it stood on. Returns the setting
  // before.
  bool SetPositionedByStatement(bool on) { return std::exchange(FPositionedByStatement, on); }
  void LockRecord(int32_t recordToLock);
  void UnlockRecord(int32_t recordToUnlock, bool noRemoteCall = false);
  bool RecordIsLocked() const;
  void LockTable();
  void UnlockTable();
  bool TableIsLocked() const;
  bool LockSemaphore(int32_t semaphoreToLock);
  bool UnlockSemaphore(int32_t semaphoreToUnlock);
  void FlushBuffers(const TCursorFlushOptions& options = {});
  void FlushOSBuffers();
  void FreeBuffers(const TFreeBuffersOptions& options = {});

  // ---- TBufferCursor ----
  bool ReadLockTableNoRefresh() override;
  int32_t ReadAheadRecords(int32_t allowance, int direction) override;
  bool ReadsLookedUpRecords() const override { return !FListedAhead.empty(); }
  // How many records a forward miss in physical order reads from `current`, given the `count` its
  // set asks for (never fewer): more when the walk's misses follow each other through the file.
  int32_t ReadOnFromLastRead(int32_t current, int32_t count, int32_t allowance);
  // How many adjacent records from `current` on (down from it backwards) a miss reads to take the
  // records of `set` ahead with it: 1 at least, up to the last set bit reached through gaps of at
  // most a quarter of `allowance`, or all of `allowance` when a set bit lies past it.
  static int32_t SetRecordsAhead(const TDataBitmap& set, int32_t current, bool forward, int32_t allowance);
  // How many records a miss of FListedAhead's first reads: up to the last listed record reached by
  // gaps a read costs less than skipping them does, within `allowance` and one transfer.
  int32_t ListedRecordsAhead(int32_t allowance) const;
  int32_t BlobReadAhead() override { return static_cast<int32_t>(FReadAheadBlocks); }
  int32_t TotalReadAheads() const { return FTotalReadAheads; }

  // ---- Full-text parameters (data_cursor_text_params.cpp) ----
  // Read from the index file once per opening (the engine's defaults when it holds none).
  const std::vector<std::string>& TextStopWords();
  const TCharSet& TextSpaceChars();
  const TCharSet& TextIncludeChars();
  // New parameters (no list: no stop words), written to the index file when the cursor closes.
  void SetTextIndexParams(const std::vector<std::string>* stopWords, const TCharSet& spaceChars,
                          const TCharSet& includeChars);

  // ---- Callbacks (cleared by CloseCursor) ----
  void SetSteppedProgressCallback(TClientData* clientData, TCursorSteppedProgressCallback callback);
  void SetLogCallback(TClientData* clientData, TCursorLogCallback callback);
  void SetProgressCallback(TClientData* clientData, TCursorProgressCallback callback);
  void SetDataLostCallback(TClientData* clientData, TCursorDataLostCallback callback);
  void DoSteppedProgress(const std::string& step, uint16_t percentDone);
  void DoLog(const std::string& logMessage);
  void DoProgress(uint16_t percentDone);
  void DoDataLost(uint8_t cause, const std::string& contextInfo, bool& continueWork, bool& stopAsking);
  // The cache error callback stays set until replaced (a null callback clears it).
  void SetCacheErrorCallback(TClientData* clientData, TCacheErrorCallback callback);
  // Asks the cache error callback about a failed applied record; 0 without one. The BLOB handles the
  // old record buffer still holds are released afterwards.
  uint8_t CacheError(int32_t recordNumber, uint8_t* recordBuffer, uint8_t* oldRecordBuffer,
                     const std::exception& error, uint8_t operationType, bool retrying);
  // Every set callback gets the new client data.
  void CheckCallbacks(TClientData* newClientData) override;
  void ServerRolledBack() override {
    if (FRemote && FIsOpen)
      Refresh();
  }

  // Raises `errorCode` naming the table and the database; 0 does nothing.
  void CheckError(uint16_t errorCode, const std::string& errorMessage = "") const;

  // ---- Records (data_cursor_records.cpp) ----
  // Field values by the cursor's field position (by number while altering); -1 and -2 (65535 and
  // 65534) are the record ID and hash: read as bytes, never null, never written.
  void GetField(int fieldNum, const uint8_t* recordBuffer, uint8_t* fieldBuffer, bool& isBlank);
  void GetPhysicalField(int fieldNum, const uint8_t* recordBuffer, uint8_t* fieldBuffer, bool& isBlank);
  // Null `fieldBuffer` writes a null. Text is cut, trimmed, cased and empty text is null (see
  // PutFieldValue). Computed fields are written only with writeToExpressions; otherwise writing one is
  // error 10000 naming it. Writing a stored field recomputes the buffer's computed fields.
  void PutField(int fieldNum, uint8_t* recordBuffer, const uint8_t* fieldBuffer,
                bool writeToExpressions = false, bool blobEmpty = false);
  void PutPhysicalField(int fieldNum, uint8_t* recordBuffer, const uint8_t* fieldBuffer,
                        bool blobEmpty = false);
  void ClearRecord(uint8_t* recordBuffer) const;
  // A new record with the fields' default values (EConvertError for a default that does not read).
  void InitRecord(uint8_t* recordBuffer);
  // 9732, 9730, 9731 naming the field.
  void CheckRecordValidity(const uint8_t* recordBuffer);
  // On a remote cursor: the hash the server sent with the record.
  TMD5Digest CalcRecordHash(const uint8_t* recordBuffer) const;
  // The bytes CalcRecordHash digests (equal bytes, equal hash), into `bytes`.
  void GetRecordHashBytes(const uint8_t* recordBuffer, std::vector<uint8_t>& bytes) const;
  // Whether those bytes are the record buffer's own from byte 25 to the end of its stored part: then
  // RecordHashBytes gives them where they lie, with no copy. Holds until the definitions change.
  bool RecordHashBytesInPlace() const;
  // The bytes CalcRecordHash digests: a view of `recordBuffer` when `inPlace` (what
  // RecordHashBytesInPlace answered), else gathered into `scratch` and a view of that.
  std::string_view RecordHashBytes(const uint8_t* recordBuffer, bool inPlace,
                                   std::vector<uint8_t>& scratch) const;
  // Copies the current record: 0, or 8705 / 8706 / 8709 (buffer cleared). With lockIt the record is
  // locked (pessimistic protocol) and 8708 raised when it changed since the caller read it.
  uint16_t GetCurrentRecord(uint8_t* recordBuffer, bool lockIt);
  // The current record as a new one (BLOBs copied into new handles, auto-increment fields empty):
  // 0 or 8709.
  uint16_t CloneCurrentRecord(uint8_t* recordBuffer);
  // Inserts the caller's buffer; it gets the new record's number. 11013 on a read-only cursor, 9729
  // for a duplicate key, 9730-9732 for invalid values; triggers and the error hook around it.
  void AppendRecord(uint8_t* recordBuffer, const TAppendRecordOptions& options = {});
  // Appends a row to a table nothing reads while its rows go in (a statement's own result being made),
  // as AppendRecord with key checks and auto-increment skipped (the row's values are kept; the session's
  // last auto-increment value follows the table's as there). While an insert key batch gathers the
  // entries of an exclusive table outside a transaction, read in physical order, without triggers,
  // BLOB fields, active filters or cached updates, the row is stored and its bit set in the live-record
  // set of physical order; there is no write bracket, header stamp or positioning per row. The cursor catches
  // up once, standing on the last row as AppendRecord would have left it, when the cursor's next read or
  // write bracket starts (applying the batch is one). `recordBuffer` then gets the stored record (its number,
  // record ID and hash); elsewhere it goes through AppendRecord. Returns the new record's record ID.
  int32_t AppendGatheredRecord(uint8_t* recordBuffer, bool setRecordHash);
  // AppendGatheredRecord with setRecordHash false for `count` rows that carry their hashes, in their
  // order; each row's record ID goes to recordIDs. A table filled in one go from its end takes them as a
  // run (TRecordWriter::AppendRunRecord): the same bytes, with the checks made once for the rows.
  // `primaryKeys`, when given, holds each row's key of the primary index as it will be stored, made
  // already by the caller.
  void AppendGatheredRecords(uint8_t* const* recordBuffers, size_t count, int32_t* recordIDs,
                             const uint8_t* const* primaryKeys = nullptr);
  // Whether AppendGatheredRecord stores a row now without going through AppendRecord.
  bool AppendsGathered() const;
  // Rows of such a table stored in the order of its primary index (data_cursor_ordered_appends.cpp):
  // gathered into the object this returns, then appended in that order by AppendKeyOrderedRecords, the
  // index filled as they go, left to right with full pages. A walk of the index then reads the file from
  // its start to its end. Null, for the rows to go in as they come, unless AppendsGathered holds, the
  // index is empty, it is the only index with keys and its key ends with the record ID (so that no two
  // keys are equal). The caller puts each row's record ID into it before it is gathered, the IDs the
  // table would give in that order (LastRecordID on), but not its hash: the rows get the hashes
  // PutGatheredRecordHashes would give them, worked out side by side once they wait in memory.
  // `memoryBytes` bounds the rows and keys held in memory (TKeyOrderedRecords). The object must not
  // outlive the table's opening.
  std::unique_ptr<TKeyOrderedRecords> NewKeyOrderedRecords(size_t memoryBytes);
  // Appends every row gathered, in key order, each keeping its record ID. A failure empties the table
  // (a record without its index entry would be read by no walk) and raises.
  void AppendKeyOrderedRecords(TKeyOrderedRecords& records);
  // Puts into each of `count` rows the hash AppendGatheredRecord would give it while AppendsGathered,
  // several digested side by side; each then goes in with setRecordHash false and the same bytes.
  void PutGatheredRecordHashes(uint8_t* const* recordBuffers, size_t count);
  // Writes the caller's buffer over the current record; 8708 when it changed meanwhile.
  void ModifyRecord(uint8_t* recordBuffer, const TModifyRecordOptions& options = {});
  // Deletes the current record; `recordBuffer` is the caller's copy (8708 when it changed, 8709 with
  // no current record).
  void DeleteRecord(uint8_t* recordBuffer, bool refreshFilter = true);
  // From Begin until Drop, DeleteRecord gathers the index entries of the records it removes, and Apply
  // takes those gathered so far out of each index in key order, leaf by leaf (TRecordWriter's key
  // batch). Until Apply the indexes still hold those entries: nothing but this cursor's DeleteRecord
  // may look at the table's indexes in between, and the batch is applied before the transaction
  // commits, or dropped when it rolls back. Apply raises what the index raises (the batch is then
  // dropped, and only a rollback makes the table whole).
  // With `inserts`, AppendRecord (with its key checks skipped) gathers the new records' entries
  // instead, and Apply inserts them in key order; the cursor must stay in physical order meanwhile
  // (a switch of index applies the batch first).
  void BeginIndexKeyBatch(bool inserts = false);
  void ApplyIndexKeyBatch();
  void DropIndexKeyBatch();
  // From Begin until End, ModifyRecord leaves the hashes of the records it changes to wait in the
  // record writer's hash batch (TRecordWriter::BeginHashBatch); Apply writes those waiting so far and
  // End writes them and ends the batch. Nothing may read the table's stored hashes in between: the
  // caller applies the batch before the transaction commits, before the host sees the table and when
  // its walk ends, and only while no trigger runs.
  void BeginRecordHashBatch();
  void ApplyRecordHashBatch();
  void EndRecordHashBatch();
  void CancelRecord();

  // ---- Find, locate and ranges (data_cursor_find.cpp) ----
  // Searches the current index for the key of `buffer` (a key when keyProvided, else a record):
  // exactly, over the first searchFieldCount key fields plus partialLength characters, or the nearest
  // (isSoftSeek). True when a visible record carries the searched key. newRecordBuffer gets the record.
  bool Find(bool keyProvided, const uint8_t* buffer, uint16_t searchFieldCount, bool isSoftSeek,
            uint16_t partialLength, uint8_t* newRecordBuffer);
  bool ExactFind(const uint8_t* buffer, uint8_t* newRecordBuffer);
  bool CompareFind(const uint8_t* buffer, uint16_t searchFieldCount);
  // The first record whose `fields` equal the values at those fields of `recordBuffer`, through an
  // index that has them as leading key fields, else by a walk over the visible records.
  bool Locate(uint16_t numberOfFields, const std::vector<uint16_t>& fields, const uint8_t* recordBuffer,
              bool isCaseInsensitive, uint16_t lastPartialLength, uint8_t* newRecordBuffer);
  bool IndexAvailableForFields(uint16_t numberOfFields, const std::vector<uint16_t>& fields,
                               bool isCaseInsensitive, bool matchDescending, uint8_t& availableIndexPos);
  static bool CompareIndexDefinitions(const TIndexDefinition& first, const TIndexDefinition& second,
                                      bool partialFieldsMatch, bool descendingFieldsMatch,
                                      const std::function<bool(uint16_t)>& isTextField);
  bool CompareCurrentRecordToKey(const uint8_t* keyBuffer, uint16_t compareLength);
  // Limits the cursor to keys between the two (leading parts filled low and high).
  void SetRange(bool keysProvided, const uint8_t* beginBuffer, uint16_t beginFieldCount,
                const uint8_t* endBuffer, uint16_t endFieldCount);
  void ResetRange();
  // This cursor on the record `source` is on; 8710 when it is not visible here.
  void SetToDataCursor(TDataCursor& source);

  // ---- The server's twin of a client cursor (data_cursor_record_blocks.cpp) ----
  // True while this cursor stands where its client believes it stands (a new cursor does).
  bool ServerSynched() const { return FServerSynched; }
  void SetServerSynched(bool value) { FServerSynched = value; }
  // Unless ServerSynched: moves to the client's bookmark (near) when this cursor's differs, takes the
  // client's BOF and EOF, and marks the cursor synched. The bookmark holds BookmarkSize() bytes.
  void VerifyBookmarkPosition(const uint8_t* bookmarkBuffer, bool wasBOF, bool wasEOF);
  // Block reads: up to numRecords records and their bookmarks into consecutive slots of RecordSize()
  // and BookmarkSize() bytes; numRecords becomes the number delivered. Result 0, or 8706 (8705) when a
  // forward (backward) read ran off the end.
  uint16_t ReadFirstRecordBlock(int32_t& numRecords, uint8_t* records, uint8_t* bookmarks);
  uint16_t ReadNextRecordBlock(int32_t& numRecords, uint8_t* records, uint8_t* bookmarks);
  uint16_t ReadPriorRecordBlock(int32_t& numRecords, uint8_t* records, uint8_t* bookmarks);
  uint16_t ReadLastRecordBlock(int32_t& numRecords, uint8_t* records, uint8_t* bookmarks);
  uint16_t ReadAbsoluteRecordBlock(int32_t readOffset, int32_t& numRecords, uint8_t* records,
                                   uint8_t* bookmarks);
  uint16_t ReadBookmarkRecordBlock(int32_t readOffset, const uint8_t* bookmarkBuffer, bool resetPosition,
                                   int32_t& numRecords, uint8_t* records, uint8_t* bookmarks);
  // Per-slot outcomes in the record's status byte: 0 done, 1 not there (8708 in the record-number
  // field) or deleted here, 2 failed (the error code in the record-number field).
  void RefreshRecordBlock(int32_t numRecords, uint8_t* records, uint8_t* bookmarks);
  // One record from field values, one per logical field in order (a BLOB field's value is its whole
  // contents). recordBuffer's slot reports the outcome as above; bookmarkBuffer gets the record's.
  struct TBlockFieldValue {
    bool HasValue = false;
    std::string Bytes;
  };
  void AddRecordBlock(int32_t& recordsAdded, const std::vector<TBlockFieldValue>& values,
                      uint8_t* recordBuffer, uint8_t* bookmarkBuffer);
  void UpdateRecordBlock(int32_t& recordsUpdated, const std::vector<TBlockFieldValue>& values,
                         uint8_t* recordBuffer, uint8_t* bookmarkBuffer);
  void DeleteRecordBlock(int32_t numRecords, int32_t& recordsDeleted, uint8_t* records, uint8_t* bookmarks);

  // ---- BLOBs (data_cursor_blobs.cpp) ----
  // Handles are minus the value in the record's BLOB field. 10030 for a bad handle, 9998 for a stale
  // one, 8963 for damaged chains, 8711 for a chain shorter than its size, 8708 when the record went.
  TBlobBuffer& FindBlobBuffer(int32_t handle);
  void OpenBlob(int fieldNum, uint8_t* recordBuffer, uint8_t mode, int32_t& newSize,
                const TBlobOpenOptions& options = {});
  void FreeBlob(int fieldNum, uint8_t* recordBuffer, bool usePhysicalFields, bool systemBlob);
  void GetBlob(int fieldNum, const uint8_t* recordBuffer, int32_t offset, uint8_t* buffer, int32_t readBytes,
               int32_t& actualBytes, bool usePhysicalFields);
  void PutBlob(int fieldNum, uint8_t* recordBuffer, int32_t offset, const uint8_t* buffer, int32_t writeBytes,
               bool usePhysicalFields);
  void TruncateBlob(int fieldNum, uint8_t* recordBuffer, int32_t newBytes, bool usePhysicalFields);
  void GetBlobSize(int fieldNum, const uint8_t* recordBuffer, int32_t& size, bool usePhysicalFields);
  bool ValidBlobHandle(int fieldNum, const uint8_t* recordBuffer, bool usePhysicalFields);
  void FreeAllBlobs(bool forceFree, bool noRemoteCall = false);
  void CancelAllBlobs(uint8_t* recordBuffer);
  void ReleaseBlobHandles(uint8_t* recordBuffer, bool usePhysicalFields);
  int32_t OpenBlobCount() const;
  // Every BLOB field of the record opened read-write by the engine and emptied (a record delete).
  void DeleteAllBlobs(uint8_t* recordBuffer);
  // Every BLOB field's stored value and signature from one record to another.
  void CopyBlobBlocks(const uint8_t* sourceRecordBuffer, uint8_t* destRecordBuffer, bool usePhysicalFields);
  // Every BLOB field of the record opened as a private copy (never written back), so that the BLOBs as
  // they were stay readable while the record is edited.
  void CreateBlobCopies(uint8_t* recordBuffer, bool usePhysicalFields);

  // ---- Full-text search (data_cursor_text.cpp) ----
  bool IsTextIndexField(uint16_t fieldNum) const;
  // The full-text words of a stored record (its number in bytes 1-4; memos read from their chains):
  // added (repair, structure changes, where the field positions stand for the numbers) or checked.
  void AddRecordTextIndexFromFile(const uint8_t* recordBuffer);
  bool VerifyRecordTextIndex(const uint8_t* recordBuffer);
  bool TextSearch(uint16_t fieldNum, const std::string& fieldName, const std::string& searchWords,
                  const std::string& value);
  int32_t TextOccurs(uint16_t fieldNum, const std::string& fieldName, const std::string& searchWords,
                     const std::string& value);

  // ---- Preconditions and table creation (data_cursor_tables.cpp) ----
  // 10253 unless the cursor is exclusive; 11013 when it is read-only; 10031 when it is open.
  void CheckExclusive() const;
  void CheckNotReadOnly() const;
  void CheckNotOpen() const;
  // Commits a transaction open on the cursor's database (releasing its locks, forcing a flush), except
  // for a result set without a source table. Maintenance therefore always runs outside a transaction.
  void CheckTransaction();
  // Creates the table named TableName in the cursor's directory (temporary and result-set as the
  // cursor's flags say). The definitions and options are completed in place by the checks. With
  // `leaveOpen` the cursor is left open on the new table, else closed. Needs an exclusive, writable,
  // closed cursor (10253, 11013, 10031); then the definition errors, 13060 for an existing table without
  // OverwriteExisting, and the files' errors. A failure after the files exist leaves the cursor closed.
  void CreateTable(TNewTableOptions& options, std::vector<TFieldDefinition>& fields, int numberOfIndexes,
                   TIndexDefinitions& indexes, bool leaveOpen);
  // The table's data header: the open table's, or read from the closed table's data file. `password`
  // gets the table's password (empty without encryption or when no known password fits an open one).
  TDataHeader GetDataHeader(std::string& password) const;
  // Copies of the open table's index and BLOB headers; a closed cursor (or a table without BLOB
  // fields, for the BLOB header) leaves `header` as it was.
  void GetIndexHeader(TIndexHeader& header) const;
  void GetBlobHeader(TBlobHeader& header) const;
  // Table information, from the open table or, closed, from the data file's header.
  std::string Description() const;
  // The last update as a date-time (days since 1899-12-30).
  double LastUpdated() const;
  bool Encrypted() const;
  std::string Password() const;
  // Used index pages and BLOB blocks of the open table (0 while closed).
  int32_t PhysicalPagesUsed() const;
  int32_t PhysicalBlocksUsed() const;

  // Field definitions of a cursor over a query result: `fields` are checked (10038, 10000, 10006; offsets
  // kept, computed fields allowed) and become the cursor's; every computed field gets room behind the
  // table's record (9477 past 65,534 bytes), and the record size and buffers grow with them.
  void SetFieldMapping(std::vector<TFieldDefinition> fields);
  // The same room-making for the cursor's own definitions, each field's origin set to this table.
  void SetDefaultFieldMapping();

  // ---- Adding, dropping and reporting indexes (data_cursor_indexes.cpp) ----
  // Each needs an open, exclusive, writable cursor (10253, 11013) and commits an open transaction first.
  // The adds compute KeySize and KeyFieldCount of `definition`, record it and build its tree from every
  // record; a key violation of a unique index asks the data-lost callback (without one, or with
  // `suppressKeyViolation`, the record is dropped from the table). A callback that stops the build
  // leaves the table as it was. Progress goes to the progress callback in the session's steps.
  // `sendProgress` and `sendDataLost` concern remote cursors only. Afterwards the cursor is on the
  // beginning of its previous index with no range. Errors: 10026 for the key size, the index file's
  // definition errors (9487, 9993, 10010, 10022, 10027, 12292).
  void AddPrimaryIndex(TIndexDefinition& definition, const TAddIndexOptions& options = {});
  void AddSecondaryIndex(TIndexDefinition& definition, const TAddIndexOptions& options = {});
  // Drops the index of that name (trimmed, without case; empty: the primary index, which becomes the
  // automatic one and is rebuilt); 10022 when there is none. The cursor then is on the beginning of
  // the primary index with no range.
  void DeleteIndex(const std::string& name);
  // Drops the index at `indexPos` (0 to IndexCount), its pages going to the free chain; see
  // TIndexMaintenance::DeleteIndexByPos. The cursor keeps its index when it still exists, else takes
  // the primary index, and moves to the beginning.
  void DeleteIndexByPos(uint8_t indexPos, bool addPrimaryIfNeeded, bool adjustIndexDefinitions);
  // Drops every secondary index and a defined primary index (the automatic one takes its place).
  void DeleteAllIndexes();
  // Reports on an index's pages, under the read lock (open cursor; 10022 for a position the table
  // does not have).
  std::string DumpIndex(uint8_t indexPos);
  TIndexSpaceStats GetIndexSpaceStats(uint8_t indexPos);
  TIndexSpaceStats GetIndexFreeSpaceStats(uint8_t indexPos);

  // ---- Table maintenance (data_cursor_maintenance.cpp, data_cursor_copy.cpp) ----
  // Each commits an open transaction first (CheckTransaction) and runs on the calling thread, giving
  // progress to the progress callback in the session's steps.
  // Rewrites the records in the order of the index `optimizeIndexName` (empty: the primary index) into
  // a new table that then takes this one's place (table_rewrite.h); the old files stay as backups
  // unless `suppressBackups`. Closed, exclusive, writable cursor (10031, 10253, 11013); 10022 for an
  // unknown index. Returns the number of records copied.
  int32_t OptimizeTable(const std::string& optimizeIndexName, bool suppressBackups, bool sendProgress);
  // Removes every record, keeping the definitions and the full-text parameters (exclusive, writable).
  // A closed cursor is opened for it and closed again.
  void EmptyTable();
  // Delete or rename the closed table's files (10031 while open; the data header is read first, so an
  // encrypted table needs its password, 10498). The directory refuses a table in use (11013). The new
  // name must be a plain name (11013 otherwise) that names no table yet (13060).
  void DeleteTable();
  void RenameTable(const std::string& newTableName);
  // A new table `newTableName` in the database `newDataDirectoryName` (empty: this one) with this
  // table's visible fields, with its indexes when `copyIndexes`, and with the visible records in the
  // cursor's order when `copyData`; an existing table of that name is replaced, but never this table
  // itself (13060). The table is read-locked for the whole copy.
  void CopyTable(const std::string& newDataDirectoryName, const std::string& newTableName,
                 const TCopyTableOptions& options = {});
  // Checks the closed table's three files against each other and, unless `verifyOnly`, mends what it
  // finds: file headers, record IDs and checksums, BLOB block chains, the free-record chain, the
  // indexes and full-text index, the last record ID and auto-increment value and the record count.
  // Each finding is one line to the log callback; steps go to the stepped-progress callback. True when
  // nothing was found (a repair that fixed something still returns false). A verification changes no
  // byte of the files. Replacement record IDs lie above the header's last ID and every ID in the table.
  // Errors: 10031, 10253 (and 11013 for a repair) before anything; errors outside the work on one
  // record (opening, headers, final writes) end the run and pass on; those inside it are logged.
  bool RepairTable(const TRepairOptions& options);
  // The records the last repair through this cursor took away: records whose status was neither
  // active nor deleted, and records that broke a unique index while it was rebuilt (0 after a
  // verification). -1 when not known: a remote table's repair answers only whether it was sound.
  int32_t RecordsRemovedByRepair() const { return FRecordsRemovedByRepair; }
  // Converts the closed table written by an older version (0 to 5) to the current format: new data,
  // index and BLOB files are written in the rewrite location, swapped in together (the old files kept
  // under the upgrade extensions) and repaired. A table already current, or newer, is only logged.
  // An old encrypted table is refused with 10498 before anything is written. Errors: 10031, 10253,
  // 11013, 12036 for a file too short for a header, 8961 for old definitions that do not fit the old
  // record or files, the conversion errors of old values, and the files' errors; any of them before the
  // swap leaves the old table as it was, with no new file beside it.
  void UpgradeTable(bool sendProgress, bool sendLog);
  // Gives the closed table new fields, indexes and options, keeping its data (exclusive, writable; the
  // definitions are checked and completed in place, without computed fields). A change of the
  // password, encryption, page or block size, locale or any field's type, size, checks or defaults
  // rebuilds the whole table beside the old one and swaps it in, converting values and reporting each
  // loss to the data-lost callback (a stop leaves the table untouched, no backups); a change of the
  // secondary indexes only rebuilds them in the index file, with a copy of it as undo (kept as the
  // index backup unless `suppressBackups`); anything else only rewrites definitions and header.
  // `options.LastAutoIncID` -1 keeps the current value; no stop-word list or an empty character set
  // keeps the current full-text parameters. Errors: 10031, 10253, 11013, the definition errors.
  void AlterTable(TNewTableOptions& options, std::vector<TFieldDefinition>& fields, int numberOfIndexes,
                  TIndexDefinitions& indexes, const TAlterTableOptions& alterOptions = {});
  // ---- Cached updates (data_cursor_cache.cpp) ----
  // A cached-updates table marks inserted and changed records with status 3 and keeps deleted ones in
  // place with status 1 and the source table's record numbers.
  bool CachedUpdates() const { return FCachedUpdates; }
  void SetCachedUpdates(bool value) { FCachedUpdates = value; }
  // The cache of this cursor's visible records: an exclusive temporary table in the in-memory database
  // of a private session, made on the first call (a failure leaves no cache behind) and filled from the
  // cursor on every call.
  TDataCursor& GetCachedUpdatesCursor();
  void PopulateCachedUpdates();
  // On a cache cursor: applies its inserted, changed and deleted records to `destCursor` inside a
  // transaction of the destination's database (unless one runs already). A failure rolls the
  // transaction back and passes the error on, the cache staying as it was; an abort from the cache
  // error callback rolls back and raises EAbort. Nothing on a cursor that is not a cache.
  void ApplyCachedUpdatesToCursor(TDataCursor& destCursor, bool sendErrors);
  // Frees the cache cursor, its database and its session (CloseCursor does it too).
  void DropCachedUpdates();

  // ---- Delimited text (data_cursor_text_files.cpp) ----
  // Appends the records of a delimited text file: one record per CR LF line (a last line without it
  // too), values unquoted or in single or double quotes, `fieldDefinitions` naming the column's field
  // (an empty name skips the column) or, with `readHeaders`, built from the first line. Dates and times
  // read with the formats, floats and BCD with the separator. Errors are 11309 with the line and column
  // in the file; records appended before an error stay. Returns the number appended.
  int32_t ImportTable(const std::string& fileToImport, char delimiter, uint16_t numberOfFields,
                      std::vector<TFieldDefinition>& fieldDefinitions, const std::string& dateFormat,
                      const std::string& timeFormat, char decSeparator, bool readHeaders, bool sendProgress);
  // Writes the visible records in the cursor's order, the fields in the list's order: text in double
  // quotes (inner ones doubled), null and BLOB values empty, CR LF after each line, the field names
  // first with `writeHeaders`. Replaces the file only when whole. Errors are 11310. Returns the count.
  int32_t ExportTable(const std::string& exportToFile, char delimiter, uint16_t numberOfFields,
                      const std::vector<TFieldDefinition>& fieldDefinitions, const std::string& dateFormat,
                      const std::string& timeFormat, char decSeparator, bool writeHeaders, bool sendProgress);

  // ---- Table streams (data_cursor_streams.cpp, table_stream.h) ----
  // Mode 0: the visible records; 1: the same with their record number, ID, hash and status; 2: every
  // physical record whose status is not 0, with that prefix (the changes of a cached-updates table).
  void SaveToStream(std::vector<uint8_t>& destBuffer, uint8_t mode, bool sendProgress);
  // Adds (modes 0 and 1) or applies (mode 2) the stream's records. Stream faults are 11312, a field the
  // table lacks 9985; a failed load in modes 0 and 1 keeps the records added before it. In mode 2 each
  // failed record goes to CacheError, whose response decides. `sendErrors` concerns remote cursors only.
  void LoadFromStream(const uint8_t* sourceBuffer, int64_t sourceBufferSize, uint8_t mode, bool sendProgress,
                      bool sendErrors = false);

  // The bytes of the BLOB file held by the chains of every record (deleted ones too) and by the free
  // chain; 0 without BLOB fields. A closed cursor is opened for it and closed again.
  int64_t GetBlobSpaceUsed();

private:
  // ---- data_cursor.cpp ----
  [[noreturn]] void RaiseRemote() const;
  void CheckLocal() const;
  TIndexFile& IndexFile() const;

  // The data header of the open table, or read from the closed table's file.
  TDataHeader TableHeader() const;
  // The header read from the closed table's data file (in the in-memory database for one of its
  // tables); `password` gets the password that opens an encrypted one.
  TDataHeader ClosedTableHeader(std::string& password) const;

  // ---- data_cursor_open.cpp ----
  void CopyFieldDefinitions();
  // Builds the indexes of a table whose index file had to be made anew, under the write lock.
  void RebuildMissingIndexes();
  void FreeFieldDefinitions();

  // ---- data_cursor_tables.cpp ----
  // Places the computed fields of the cursor's definitions behind the table's record.
  void PlaceComputedFieldsBehindRecord();

  // ---- data_cursor_computed.cpp ----
  // Evaluates every computed field against the record's stored fields and writes its value behind
  // the record (null when the expression gives null). Asked for every record read or made, while
  // most tables have no computed field: those answer here.
  void CalculateFields(uint8_t* recordBuffer) {
    if (FHasExpressionFields)
      CalculateExpressionFields(recordBuffer);
  }
  void CalculateExpressionFields(uint8_t* recordBuffer);

  // ---- data_cursor_indexes.cpp ----
  // The preconditions of every index change; the maintenance object wired to the cursor's callbacks.
  void CheckIndexChange();
  TIndexMaintenance MakeIndexMaintenance();
  bool AddIndex(TIndexDefinition& definition, bool primary, bool suppressKeyViolation);
  // After an index change: no range, `indexPos` selected, filters rebuilt, at the beginning.
  void SettleAfterIndexChange(uint8_t indexPos);
  // A report needs an open local cursor and a position 0 to IndexCount or the full-text slot (10022).
  void CheckIndexReport(uint8_t indexPos) const;

  // ---- data_cursor_maintenance.cpp ----
  // The table's creation options (sizes, locale, versions, password, description, counters, full-text
  // parameters) as a rewrite or copy passes them on.
  TNewTableOptions CurrentTableOptions();
  // Copies the value of field `fieldPos` of `source` (a record of this cursor) into field `targetPos` of
  // `target` (a record of `targetCursor`) without conversion: the bytes of a BLOB into a new BLOB.
  void CopyFieldValue(int fieldPos, uint8_t* source, TDataCursor& targetCursor, int targetPos,
                      uint8_t* target);
  // Appends a record built by a rewrite or copy (its record ID kept under SuppressRecordIDs) and
  // releases the BLOB handles the copy opened; `checkRecord` runs the key, validity and auto-increment
  // steps of an ordinary append, with `uniqueCheck` deciding the unique keys of indexes built in bulk
  // (TAppendOptions::UniqueCheck). The cursor's range and position are not brought up to date.
  void AppendCopiedRecord(uint8_t* target, bool setRecordHash, bool checkRecord = false,
                          TUniqueKeyCheck* uniqueCheck = nullptr);
  // Gives `visit` every live record the cursor's index lists, in its order (physical order when the
  // cursor has no index), its computed fields filled, as a walk with GetNextRecord would; the range
  // and filters must be off. Keeps up to IndexBuildMemory of records in memory at a time, and four
  // bytes a record of their places in the index while that takes at most kMostPlacesMemory times as much.
  void ForEachRecordInIndexOrder(const std::function<void(uint8_t* record)>& visit);
  static constexpr size_t kMostPlacesMemory = 16;

  // ---- data_cursor_alter.cpp ----
  // The three levels of AlterTable; the rebuilds return false when the data-lost callback stopped them.
  bool AlterWholeTable(TNewTableOptions& options, bool suppressBackups, std::vector<TFieldDefinition>& fields,
                       int numberOfIndexes, TIndexDefinitions& indexes);
  bool AlterIndexes(const TNewTableOptions& options, bool suppressBackups,
                    const std::vector<TFieldDefinition>& fields, int numberOfIndexes,
                    const TIndexDefinitions& indexes);
  void AlterDefinitions(const TNewTableOptions& options, const std::vector<TFieldDefinition>& fields,
                        int numberOfIndexes, const TIndexDefinitions& indexes);

  // ---- data_cursor_text_params.cpp ----
  void GetTextIndexParams();
  // Under the table write lock, when changed and the cursor may write.
  void WriteTextIndexParams();

  // ---- data_cursor_keys.cpp ----
  // Index in the key field list of the part that covers byte `position`; -1 beyond the key.
  int KeyFieldAt(int position) const;

  // ---- data_cursor_index.cpp ----
  void LoadIndexDescription();
  void BuildPhysicalBitmap();
  // Brings the kept live-record set up to date by rereading only the records written through this
  // process since it was built; false when that is not known (another process wrote, a repair).
  bool CatchUpLiveRecords(int32_t used);
  // Physical order without active filters: the set of live records is built on the first move or
  // count that needs it, so that a cursor opened only to write never reads the table.
  void EnsurePhysicalBitmap();
  // SetToBegin while that set is pending: the cursor stands before the first record without reading.
  bool StandBeforePendingPhysicalSet();
  // While that set is pending: the record a reposition in physical order lands on (the first live
  // record from `wanted` on, else the last live one before it), found by reading the records around
  // it: at most kRepositionReadLimit, or one more than the table's freed slots when these are few
  // beside its used ones; 0 when more would be needed or none is live (the set decides).
  static constexpr int32_t kRepositionReadLimit = 256;
  int32_t LiveRecordNear(int32_t wanted);
  // LiveRecordNear where the set is pending and building it would read the table whole; 0 otherwise
  // (the set decides), and for a cursor that takes its picture of the table from the set.
  int32_t LiveRecordWithoutSet(int32_t wanted);
  // Whether building that set now reads little: every used slot is live, or a kept set catches up.
  bool LiveRecordSetCheap() const;
  void UpdateFilterBit(int32_t recordNumber, bool visible);

  // ---- data_cursor_navigation.cpp ----
  void MakeEmpty();
  void GoFirst();
  void GoLast();
  void MoveBy(int32_t n);
  // A forward walk through the bit set reads its records one at a time at scattered places of the
  // cache; the records it reads next start loading meanwhile.
  void PrefetchRecordsAhead();
  // A walk that steps to near records finds them in memory its last steps brought in: looking ahead
  // would only add work there. A walk that jumps further starts its next records loading early.
  static constexpr int32_t kNearRecords = 16;
  // Stands on physical record `number`, found in the set by a step forward or back; a single step
  // forward that jumped starts the records ahead loading.
  void StandOnSteppedRecord(int32_t number, bool singleStepForward);
  bool ReadRecord(int32_t recordNumber, int direction, uint8_t* into);
  // Reads the first of `listed` (record numbers in ascending order) into `into`: a miss reads on over
  // the listed records that follow it closely, in one transfer; the last one is read alone.
  bool ReadListedRecord(std::span<const int32_t> listed, uint8_t* into);
  // A forward walk in physical order: its set (records live, and passing the filters, when read) names
  // the next record, and a live record it names is visible: a step needs no other check.
  bool WalksLiveRecordsOnly() const;
  // That step when it ends on a live record: reads it as current, copies it into `recordBuffer` (may
  // be null) and answers true. False when it did not move (end, empty set) or stands on a record that
  // is gone or unreadable, for the general step to settle.
  bool StepToNextLiveRecord(uint8_t* recordBuffer);
  void ForgetHeldRecord() { FHeldRecordFile = nullptr; }
  // The current record holds the bytes of record `number` as the data file now has them.
  void HoldRecord(const TDataFile& file, int32_t number);
  // Stands on the last record AppendGatheredRecord stored, as its AppendRecord would have.
  void CatchUpGatheredAppends();
  // What AppendGatheredRecord asks of the record writer.
  TAppendOptions GatheredAppendOptions(bool setRecordHash) const;
  // After an append of record `number` whose stored bytes the current record holds: a position on it
  // that follows takes them without reading the record back, while the data file stays unchanged.
  void HoldWrittenRecord(int32_t number);
  bool CurrentRecordVisible();
  bool LocksOrDetects() const { return !FExclusive && !FMarkedReadOnly; }

  // ---- data_cursor_filter_keys.cpp ----
  // The sorted keys of the passing records for the selected index, when the filters built them.
  const std::vector<std::vector<uint8_t>>* ActiveFilterKeys() const {
    // Asked on every step: physical order and unfiltered cursors answer without a call.
    return FFiltersInEffect && !IsPhysicalNavigation() ? FilterKeysOfIndex() : nullptr;
  }
  const std::vector<std::vector<uint8_t>>* FilterKeysOfIndex() const;
  // The list a seek or a move goes through: ActiveFilterKeys, or null when the navigator serves it
  // because the list is still unread and the passing records lie close enough (see the .cpp).
  const std::vector<std::vector<uint8_t>>* FilterKeysForMoves() {
    return FFiltersInEffect && !IsPhysicalNavigation() ? FilterKeysOfIndexForMoves() : nullptr;
  }
  const std::vector<std::vector<uint8_t>>* FilterKeysOfIndexForMoves();
  // Positions on the key at `slot` of the list (FFilterKeyPos); false (and empty) when it is gone.
  bool PositionOnFilterKey(int32_t slot);
  // The first slot of the list whose key is not below `key`.
  int32_t LowerBoundFilterKey(const std::vector<std::vector<uint8_t>>& keys, const uint8_t* key) const;
  void MoveByFilterKeys(int32_t n);
  bool SetToFilterKey(const uint8_t* key, bool nearest, bool restoreFlags);
  void SetToFilterKeySequence(int32_t value);

  // ---- data_cursor_locks.cpp ----
  // Read lock or detection before a public positioning step, released at scope exit.
  friend class TCursorReadBracket;
  friend class TCursorWriteBracket;
  friend class TReadLockRun;
  friend class TRemoteCursor;
  // Field definitions by number from the remote table's description (for key descriptions).
  TFieldLookup RemoteFieldLookup() const;
  // The end of a close: field definitions, locale and callbacks dropped, the cursor closed.
  void ForgetTableAndCallbacks();
  TFieldDefinition& RemotePhysicalField(int fieldNum);
  const TIndexDefinition& RemoteIndexDefinition(uint8_t indexPos) const;
  bool RemoteFind(bool keyProvided, const uint8_t* buffer, uint16_t searchFieldCount, bool isSoftSeek,
                  uint16_t partialLength, uint8_t* newRecordBuffer);
  void RemoteSetRange(bool keysProvided, const uint8_t* beginBuffer, uint16_t beginFieldCount,
                      const uint8_t* endBuffer, uint16_t endFieldCount);
  std::unique_ptr<TRemoteCursor> FRemote;
  bool FRemoteRangeInEffect = false;

  TDataDirectory& FDataDirectory;
  TDataTable* FDataTable = nullptr;
  int32_t FRemoteID = 0;
  std::string FTableName;
  std::string FErrorTableName;
  int32_t FLastDataUpdateStamp = 0;
  int32_t FLastIndexUpdateStamp = 0;
  int32_t FLastBlobUpdateStamp = 0;
  bool FIsOpen = false;
  bool FExclusive = false;
  bool FReadOnly = false;
  bool FMarkedReadOnly = false;
  bool FResultSet = false;
  bool FSourceTable = false;
  bool FTemporary = false;
  bool FSystemOpen = false;
  bool FCachedUpdates = false;
  bool FRepairing = false;
  int32_t FRecordsRemovedByRepair = 0;
  bool FAlteringStructure = false;
  bool FSuppressRecordIDs = false;
  size_t FIndexBuildMemory = kIndexBuildMemoryBytes;
  bool FSuppressTriggers = false;
  bool FNoCursorChangeDetection = false;

  // Record buffers (RecordSize bytes each while open).
  std::vector<uint8_t> FCurrentRecord;
  std::vector<uint8_t> FLastRecord;
  std::vector<uint8_t> FScratchRecord;
  std::vector<uint8_t> FHashRecord;
  // The current record as it stood before a modify or delete, for the steps after the write; kept
  // so that a statement writing record after record copies into the same bytes.
  std::vector<uint8_t> FOldRecord;

  // Callbacks and their client data.
  TCursorSteppedProgressCallback FSteppedProgressCallback;
  TClientData* FSteppedProgressClientData = nullptr;
  TCursorLogCallback FLogCallback;
  TClientData* FLogClientData = nullptr;
  TCursorProgressCallback FProgressCallback;
  TClientData* FProgressClientData = nullptr;
  TCursorDataLostCallback FDataLostCallback;
  TClientData* FDataLostClientData = nullptr;
  TCacheErrorCallback FCacheErrorCallback;
  TClientData* FCacheErrorClientData = nullptr;

  // The cached-updates cache: its private session (owned by the engine), in-memory database and cursor.
  TDataSession* FCacheDataSession = nullptr;
  TDataDirectory* FCacheDataDirectory = nullptr;
  std::unique_ptr<TDataCursor> FCacheDataCursor;

  // Position: index order lives in the navigator; physical order in FCurRecordNumber and FBOF/FEOF.
  std::unique_ptr<TIndexNavigator> FNavigator; // while open
  int32_t FCurRecordNumber = 0;
  // The next two set bits after the record a forward walk stepped on last (0: none), as the bit set
  // read then: their records are loading already.
  std::array<int32_t, 2> FRecordsAhead{};
  bool FPhysicalBOF = true;
  bool FPhysicalEOF = true;

  // Selected index.
  std::string FIndexName;
  uint8_t FIndexPos = kNoIndexPos;
  uint16_t FKeySize = 0;
  uint8_t FKeyFieldCount = 0;
  std::array<uint16_t, kMaxKeyFields> FKeyFields{};
  uint8_t FKeyCompressionType = 0;
  bool FKeyDescending = false;
  bool FKeyUnique = false;
  bool FKeyCaseInsensitive = false;
  std::array<bool, kMaxKeyFields> FKeyDescendingFields{};
  bool FNoKeyStatistics = false;
  std::optional<TIndexKeyDescription> FKeys;

  // Filters: the combined bit set (in physical order: used and visible records) and its count.
  std::unique_ptr<TCursorFilters> FFilters;
  // FFilters when it is the filter subsystem's own set, else null: every run of a kept filter asks for
  // the set several times, and this spares each ask a dynamic_cast.
  TCursorFilterSet* FFilterSet = nullptr;
  bool FFiltersInEffect = false;
  TDataBitmap FFilterBitmap;
  // The physical walk's steps through a sparse FFilterBitmap; follows every change of it by itself.
  TSetBitList FFilterSetSteps;
  int32_t FFilterRecordCount = 0;
  // The physical-order set of live records is still to be built (bit set and count not valid yet).
  bool FPhysicalBitmapPending = false;
  // The live records as last built, kept past dropped filters and refreshes, and the data file's
  // change sequence they match (0: none kept).
  TDataBitmap FLiveRecords;
  uint64_t FLiveRecordsSequence = 0;
  int32_t FFilterKeyPos = 0;          // slot of the current key in the filters' key list
  bool FFilterKeySlotUnknown = false; // the navigator's key is on the list, at a slot not looked up
  double FFilterExecutionTime = 0;
  int64_t FRecordsRead = 0;
  int64_t FFieldDefinitionLookups = 0;
  int64_t FFiltersAdded = 0;
  int64_t FFilterResets = 0;
  std::vector<int32_t> FKeyedRecordNumbers;
  // Repositioning found the current record gone and stands on its successor: the next forward move
  // returns that record instead of stepping over it. Any other positioning clears it.
  bool FOnSuccessorOfVanished = false;
  bool FPositionedByStatement = false;
  bool FServerSynched = true;
  // The position moved but the current record buffer still holds the record before it; the
  // navigator's current key is the position. FPendingVanished is what FOnSuccessorOfVanished becomes
  // once the record is read.
  bool FRecordPending = false;
  // The last record AppendGatheredRecord stored while the cursor did not follow (0: none).
  int32_t FGatheredAppend = 0;
  bool FPendingVanished = false;
  // The record the current record buffer was last read from, and the data file's content stamp at that
  // read: while the file is the same and its stamp stands still, the cache still holds those bytes and
  // positioning on that record again needs no second copy (a one-row result is positioned by its query
  // and then by its reader). Anything else that writes the buffer forgets it.
  const TDataFile* FHeldRecordFile = nullptr;
  int32_t FHeldRecordNumber = 0;
  uint64_t FHeldRecordStamp = 0;

  // Field definitions (positions 1..FieldCount at 0..FieldCount - 1).
  std::vector<TFieldDefinition> FFieldDefinitions;
  uint16_t FFieldCount = 0;
  uint16_t FRecordSize = 0;
  uint32_t FLocaleID = 0; // the table's, taken at open
  bool FHasValidityChecks = false;
  bool FHasDefaultValues = false;
  bool FHasExpressionFields = false;
  // Set while the computed fields of a record are evaluated: their own writes must not start again.
  bool FCalculatingFields = false;
  bool FHasAutoIncFields = false;

  int32_t FRecordsToRead = 1;
  int32_t FReadAheadRecords = 1;
  uint32_t FReadAheadBlocks = 0;
  int32_t FTotalReadAheads = 0;
  int64_t FTotalSizeReadAheads = 0;
  // The last forward misses in physical order: where each read started and how many records it asked.
  struct TWalkRead {
    int32_t From = 0;
    int32_t Records = 0;
  };
  TWalkRead FLastRead, FReadBefore;
  // How far past the end of its last read a miss may come and still continue it (records skipped).
  static constexpr int32_t kReadOnTolerance = 8;
  // The most a read that continues the last one asks for.
  static constexpr int32_t kReadOnBytes = 64 * 1024;
  int FBracketDepth = 0;
  // Under a TReadLockRun: how many operations keep the read lock past their end, and how many of
  // those are left before it goes back (0: no run).
  int32_t FReadLockRunLength = 0, FReadLockRunLeft = 0;
  bool FScanningRecords = false; // a walk over every record (read ahead all the file allows)
  // Under a TRecordScan of candidates: the records it walks, and the one it reads now.
  const TDataBitmap* FScanCandidates = nullptr;
  int32_t FScanAt = 0;
  // While ReadListedRecord reads: the listed records from the one read on.
  std::span<const int32_t> FListedAhead;
  TTextIndexParams FTextParams;
  bool FTextParamsDirty = false;
  bool FTextParamsRead = false;

  // ---- Record writes, BLOB handles and full-text words (data_cursor_records.cpp and beside it) ----
  TRecordWriter& RecordWriter();
  TCursorBlobs& Blobs();
  const TTextWordRules& WordRules();
  TFieldDefinition& FieldFor(int fieldNum, bool usePhysicalFields);
  // Runs the before-trigger, then the steps; a failure of the steps goes to the error hook, whose answer
  // fails, aborts silently or runs everything again from the trigger.
  // Both are callables taking nothing, called in place (no copy, no allocation per write).
  template <typename BeforeTrigger, typename Steps>
  void RunRecordWrite(uint8_t errorType, int32_t recordNumber, uint8_t* recordBuffer,
                      const BeforeTrigger& beforeTrigger, const Steps& steps);
  std::shared_ptr<TRecordWriter> FRecordWriter;
  const void* FRecordWriterTable = nullptr;
  // Filter index views given back, with what each was built from; dropped with the record writer.
  struct TKeptFilterView {
    uint8_t Position = 0;
    std::unique_ptr<TFilterIndexView> View;
    const TIndexFile* File = nullptr;
    TIndexDefinition Definition;
    uint32_t LocaleID = 0;
  };
  mutable std::vector<TKeptFilterView> FKeptFilterViews;
  std::shared_ptr<TCursorBlobs> FBlobs;
  std::shared_ptr<TTextWordRules> FWordRules;
};

// TDataCursor::SetPositionedByStatement for a scope.
class TStatementPositionedCursor {
public:
  explicit TStatementPositionedCursor(TDataCursor& cursor)
      : FCursor(cursor), FWas(cursor.SetPositionedByStatement(true)) {}
  ~TStatementPositionedCursor() { FCursor.SetPositionedByStatement(FWas); }
  TStatementPositionedCursor(const TStatementPositionedCursor&) = delete;
  TStatementPositionedCursor& operator=(const TStatementPositionedCursor&) = delete;

private:
  TDataCursor& FCursor;
  bool FWas;
};

} // namespace qorvan
