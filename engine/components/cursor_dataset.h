#pragma once

// TQORVANCursorDataSet: a dataset over one core cursor, shared by the table component (its cursor on
// a table) and the query component (its statement's result cursor). The dataset's record buffers are
// the cursor's record buffers (CP1252 bytes in the engine's value formats) followed by the calculated
// fields and the buffer's bookmark, so positions, counts and record numbers come from the cursor.
//
// A descendant supplies the cursor (CreateHandle) and gives it back (DestroyHandle): the table owns
// its cursor, a query's result cursor belongs to its statement. Opening binds the database (flag 0)
// before the cursor is made and releases it again when opening fails or the dataset closes.
//
// Searching: Locate and Lookup through the cursor's locate; Filter and OnFilterRecord as filters of
// the cursor (shown records, counts and FindFirst/FindNext on an unfiltered dataset). One thread.

#include "engine/components/dataset_base.h"
#include "engine/components/engine_mappings.h"
#include "platform/data/field_defs.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qorvan {

class TDataCursor;

// The dataset's field definition of a decoded core field at cursor position `fieldNo`.
platform::TFieldDef DataSetFieldDef(const TDecodedFieldDefinition& decoded, int fieldNo);

class TQORVANCursorDataSet : public TQORVANDataSet {
public:
  explicit TQORVANCursorDataSet(platform::TComponent* owner = nullptr) : TQORVANDataSet(owner) {}

  // The cursor while open (null while closed).
  TDataCursor* Cursor() const { return FCursor; }

  // ---- Dataset ----
  // The cursor's count; with the engine's FilterRecordCounts off, a filtered cursor or a live result
  // gives its unfiltered count.
  int RecordCount() override;
  bool IsSequenced() override;
  int RecNo() override;
  void SetRecNo(int value) override;
  bool Locate(const std::string& keyFields, const platform::TVariant& keyValues,
              const platform::TLocateOptions& options) override;
  platform::TVariant Lookup(const std::string& keyFields, const platform::TVariant& keyValues,
                            const std::string& resultFields) override;
  bool BookmarkValid(const platform::TBookmark& bookmark) override;
  int CompareBookmarks(const platform::TBookmark& a, const platform::TBookmark& b) override;
  bool GetFieldData(platform::TField& field, void* buffer) override;
  // A field's null byte and value bytes in the cursor's record (BLOBs are read through the cursor).
  bool RecordSlot(const platform::TField& field, TRecordSlot& slot) const override;
  void SetFieldData(platform::TField& field, const void* buffer) override;
  std::unique_ptr<platform::TStream> CreateBlobStream(platform::TField& field,
                                                      platform::TBlobStreamMode mode) override;

  // ---- Filters through the cursor ----
  // Filter is an engine expression; with Filtered the cursor shows only the records it selects (an
  // index serves it where one can), and FindFirst/FindNext use it on an unfiltered dataset.
  enum class TFilterOptimizeLevel { foNone, foPartial, foFull };
  TFilterOptimizeLevel FilterOptimizeLevel();
  // The records the filters select (open dataset only).
  int FilterRecordCount();

  // A provider's reset also rereads the cursor.
  void PSReset() override;

  // ---- Reading and writing ----
  // Records a remote cursor brings per request, and records the cursor reads ahead of the one asked
  // for (both 1 at first); values of 0 or less are ignored, and while open a new value reaches the
  // cursor at once.
  int32_t RemoteReadSize() const { return FRemoteReadSize; }
  void SetRemoteReadSize(int32_t value);
  int32_t LocalReadSize() const { return FLocalReadSize; }
  void SetLocalReadSize(int32_t value);
  // On opening, each data field whose column has a description shows it as its display label.
  bool AutoDisplayLabels() const { return FAutoDisplayLabels; }
  void SetAutoDisplayLabels(bool value) { FAutoDisplayLabels = value; }
  // A new record starts as a copy of the record that was current (its BLOBs copied, auto-increment
  // fields left for the new number); on an empty dataset it starts blank.
  bool CopyOnAppend() const { return FCopyOnAppend; }
  void SetCopyOnAppend(bool value) { FCopyOnAppend = value; }
  // Writes what the cursor holds (with force when it is exclusive and outside a transaction) and asks
  // the system to put the table's files on disk (open dataset).
  void FlushBuffers();
  // The hidden record identifier of the active record (the calculation buffer while calculating);
  // 0 without one. Setting it needs edit or insert state.
  int32_t RecordID();
  void SetRecordID(int32_t value);
  // The MD5 digest of the active record as 32 upper-case hexadecimal digits; empty without one.
  std::string RecordHash();

  // ---- Cached updates (open dataset) ----
  // Edits go to a private copy of the visible records (filters suspended; the table also suspends its
  // range and master link) until they are applied to the cursor in one transaction or cancelled. A
  // failed or aborted apply rolls the cursor's table back and keeps caching with the copy as it was.
  // Closing while caching drops the copy unapplied.
  void BeginCachedUpdates();
  void ApplyCachedUpdates();
  void CancelCachedUpdates();
  bool CachingUpdates() const { return FCachedHandle != nullptr; }

protected:
  // The cursor to open on, or null ("Error creating table handle"); called with the database bound.
  virtual TDataCursor* CreateHandle() = 0;
  // Gives back the cursor CreateHandle supplied (FCursor is already null).
  virtual void DestroyHandle() = 0;
  // After the fields are bound and before the filters: the table applies its index and master range.
  virtual void InitCursorState() {}
  // Before the cursor goes: the table forgets its ranges and key buffers.
  virtual void ResetCursorState() {}
  // A query's live result: the source table's own cursor.
  virtual bool IsLiveResult() const { return false; }
  // Key state: the record part of the key buffer being edited, and a field value written there
  // (datasets without keys refuse it).
  virtual platform::TRecordBuffer KeyRecordBuffer() { return nullptr; }
  virtual void SetKeyFieldData(platform::TField& field, const void* buffer);
  // Cached updates: what else narrows the records shown (the table's range and key buffers) is put
  // aside when caching begins and back when it ends; once the real cursor is back and refreshed,
  // AfterCachedUpdates puts it on its records again (the table's master range).
  virtual void SaveAndClearRanges() {}
  virtual void RestoreRanges() {}
  virtual void AfterCachedUpdates() {}
  // True while the filter properties move between the cursors: no filter is built or dropped.
  bool SwappingFilters() const { return FSwappingFilters; }

  platform::TRecordBuffer AllocRecordBuffer() override;
  void FreeRecordBuffer(platform::TRecordBuffer& buffer) override;
  void InternalInitRecord(platform::TRecordBuffer buffer) override;
  platform::TGetResult GetRecord(platform::TRecordBuffer buffer, platform::TGetMode mode,
                                 bool doCheck) override;
  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() const override { return FCursor != nullptr; }
  void InternalFirst() override;
  void InternalLast() override;
  // The field definitions of the open cursor (hidden fields left out).
  void InternalInitFieldDefs() override;
  void InternalAddRecord(platform::TRecordBuffer buffer, bool append) override;
  void InternalDelete() override;
  void InternalPost() override;
  void InternalEdit() override;
  void InternalCancel() override;
  // While caching, the copy is taken from the cursor again.
  void InternalRefresh() override;
  void InternalGotoBookmark(const platform::TBookmark& bookmark) override;
  void InternalSetToRecord(platform::TRecordBuffer buffer) override;
  platform::TBookmarkFlag GetBookmarkFlag(platform::TRecordBuffer buffer) override;
  void SetBookmarkFlag(platform::TRecordBuffer buffer, platform::TBookmarkFlag flag) override;
  platform::TBookmark GetBookmarkData(platform::TRecordBuffer buffer) override;
  void SetBookmarkData(platform::TRecordBuffer buffer, const platform::TBookmark& bookmark) override;
  bool GetCanModify() const override;
  void FilterChanged() override;
  bool FindRecord(bool restart, bool goForward) override;
  // A block of records is read with at least as many records per request as the block holds.
  int GetNextRecords() override;
  int GetPriorRecords() override;
  void DoBeforeInsert() override;
  // Once the fields are bound: the descriptions as display labels (AutoDisplayLabels).
  void InternalFieldsBound() override { SetFieldDisplayLabels(); }
  void DoOnNewRecord() override;
  // The copy CopyOnAppend took goes into the new record (a descendant's DoOnNewRecord calls it first).
  void TakeCopiedRecord();

  // "Dataset is closed" without a cursor.
  void CheckCursor() const;
  // A record buffer holding `values` in the fields at `positions` (cursor field numbers).
  std::vector<uint8_t> KeyRecord(const std::vector<uint16_t>& positions,
                                 const std::vector<platform::TVariant>& values);
  // After a search: the found record becomes current (exact, centred), else the window is read again.
  void AfterMove(bool found);
  int RecordSize() const { return FRecordSize; }

  // Puts an open dataset back on its record after a bulk operation moved its cursor, on every path;
  // `resync` also rereads the buffers (records may have been added).
  class TBulkSync {
  public:
    TBulkSync(TQORVANCursorDataSet& dataSet, bool resync) : FDataSet(dataSet), FResync(resync) {}
    ~TBulkSync();
    TBulkSync(const TBulkSync&) = delete;
    TBulkSync& operator=(const TBulkSync&) = delete;

  private:
    TQORVANCursorDataSet& FDataSet;
    bool FResync;
  };
  int BufferSize() const;

  TDataCursor* FCursor = nullptr;
  // The cursor's filter handles for Filter and OnFilterRecord (0: none).
  int32_t FExprFilter = 0;
  int32_t FFuncFilter = 0;

private:
  // The read sizes onto the cursor, and the descriptions as display labels (AutoDisplayLabels).
  void ApplyReadSizes();
  void SetFieldDisplayLabels();
  platform::TRecordBuffer BufferForState();
  int InfoOffset() const;
  // Puts the expression filter of Filter and FilterOptions on the cursor (active when `active`).
  void BuildExpressionFilter(bool active);
  void DropExpressionFilter();
  // Puts a filter on the cursor that asks OnFilterRecord about each record, when it is assigned.
  void BuildCallbackFilter();
  void DropCallbackFilter();

  void SaveAndClearFilters();
  void RestoreFilters();
  // Gives the dataset its real cursor back and drops the copy.
  void EndCaching();
  // The real cursor refreshed, the dataset back on its first record.
  void ReturnToRealCursor();

  // While caching: the real cursor (FCursor is its copy's cursor, owned by it), and the filter state
  // that was suspended.
  TDataCursor* FCachedHandle = nullptr;
  struct TSavedFilters {
    bool Filtered = false;
    std::string Filter;
    platform::TFilterOptions Options;
    int32_t ExprFilter = 0, FuncFilter = 0;
  } FSavedFilters;
  bool FSwappingFilters = false;

  // The candidate record OnFilterRecord reads, in the layout of a record buffer.
  std::vector<uint8_t> FFilterRecord;
  // Where GetFieldData has the cursor put a field's value: kept, as a copy of every row's fields would
  // otherwise take and free it once per field.
  std::vector<uint8_t> FFieldValue;
  int FRecordSize = 0;
  int32_t FRemoteReadSize = 1;
  int32_t FLocalReadSize = 1;
  bool FAutoDisplayLabels = false;
  bool FCopyOnAppend = false;
  // The copy of the record that was current when a new one began (CopyOnAppend), until the new
  // record takes it.
  std::vector<uint8_t> FCopiedRecord;
};

} // namespace qorvan
