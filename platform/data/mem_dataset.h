#pragma once

// TCustomMemDataSet: a dataset that keeps its rows in memory, on the record contract of TDataSet. The
// base of the in-memory table and of the client dataset.
//
// Rows are kept in their physical (arrival) order; what the cursor walks is the view: the rows that
// pass the filters (the filter text of filter_expression.h and OnFilterRecord, when Filtered), in the
// order of the sort fields, ties in physical order. A record image holds each field's null byte and
// native value (record_layout.h); BLOB values live in a store of their own, copied on write during an
// edit. Bookmarks are 4-byte row numbers that never repeat while the dataset lives.
//
// The change log (LogChanges) remembers inserted, modified and deleted rows with their original
// values until it is merged or cancelled.

#include "engine/runtime/large_regions.h"
#include "platform/data/dataset.h"
#include "platform/data/filter_expression.h"
#include "platform/data/record_layout.h"
#include "platform/data/row_number_map.h"

#include <map>
#include <memory>
#include <memory_resource>
#include <set>
#include <span>
#include <vector>

namespace platform {

class TCustomMemDataSet : public TDataSet {
public:
  explicit TCustomMemDataSet(TComponent* owner = nullptr);
  ~TCustomMemDataSet() override;

  // Opens an empty dataset with the field definitions given in code (or, when there are none, with
  // the persistent fields' own descriptions). Closing drops every row.
  void CreateDataSet();
  // Removes every row (the dataset stays open and goes to its start).
  void EmptyDataSet();

  int RecordCount() override;
  int RecNo() override;
  void SetRecNo(int value) override;
  // The value of a field in the row at a record number of the view (1-based), without moving the
  // cursor or firing events: what grid models read. Calculated fields are computed for it.
  TVariant ValueAt(int recNo, TField& field);
  // The same row's display text of the field (its display format applied), read the same way.
  std::string DisplayTextAt(int recNo, TField& field);

  bool Locate(const std::string& keyFields, const TVariant& keyValues,
              const TLocateOptions& options) override;
  TVariant Lookup(const std::string& keyFields, const TVariant& keyValues,
                  const std::string& resultFields) override;
  bool BookmarkValid(const TBookmark& bookmark) override;
  int CompareBookmarks(const TBookmark& a, const TBookmark& b) override;

  bool FieldChanged(const TField& field) override;
  bool GetFieldData(TField& field, void* buffer) override;
  // A data field's slot of the record image (BLOB values live in the BLOB store).
  bool RecordSlot(const TField& field, TRecordSlot& slot) const override;
  void SetFieldData(TField& field, const void* buffer) override;
  std::unique_ptr<TStream> CreateBlobStream(TField& field, TBlobStreamMode mode) override;

  // Change log.
  bool LogChanges = false;
  int ChangeCount() const;
  TUpdateStatus UpdateStatus();
  // Forgets the log, keeping the rows as they are; CancelUpdates puts every row back as it was.
  void MergeChangeLog();
  void CancelUpdates();

  // One entry of the change log, with the row's images before and after.
  struct TChange {
    TUpdateKind Kind = TUpdateKind::ukModify;
    int32_t RowId = 0;
    std::vector<uint8_t> NewImage;
    std::vector<uint8_t> OldImage;
  };
  // Deletions first, in their order, then changed and inserted rows in physical order.
  std::vector<TChange> PendingChanges();
  // Removes resolved entries from the log (their rows stay as they are now).
  void MarkApplied(const std::vector<TChange>& changes);
  // The value of a field in a record image of this dataset.
  TVariant ImageValue(const std::vector<uint8_t>& image, TField& field);

  // Copies the rows of another dataset from its first record (at most `maxRows`, 0 for all); with
  // `copyStructure` the field definitions are taken from its fields first and the dataset reopened.
  // Fields are matched by name; a source field without a counterpart is skipped.
  void LoadFromDataSet(TDataSet& source, int maxRows, bool copyStructure);

protected:
  struct TSortField {
    int FieldNo = 0;
    bool Descending = false;
    bool CaseInsensitive = false;
  };
  // A row image: the rows a copy appends keep theirs in the dataset's bulk memory, the others (and
  // copies of any row) on the heap.
  using TRowImage = std::pmr::vector<uint8_t>;
  struct TMemRow {
    TMemRow() = default;
    explicit TMemRow(std::pmr::memory_resource* memory) : Data(memory), Original(memory) {}
    int32_t Id = 0;
    TRowImage Data;
    TUpdateStatus Status = TUpdateStatus::usUnmodified;
    TRowImage Original;
  };
  // A row in the bulk memory is destroyed in place (its memory goes with the bulk memory); any other
  // is deleted.
  struct TRowDelete {
    bool InBulk = false;
    void operator()(TMemRow* row) const;
  };
  using TRowPtr = std::unique_ptr<TMemRow, TRowDelete>;

  // Sorts the view, keeping the current row current; an empty list is the physical order.
  void SetSortFields(std::vector<TSortField> fields);
  const std::vector<TSortField>& SortFields() const { return FSortFields; }
  // The sort fields of a list of names, with the descending and case-insensitive ones named.
  std::vector<TSortField> SortFieldsFor(const std::string& fields, const std::string& descFields,
                                        const std::string& caseInsFields);
  // Appends a copy of a row image (RecordSize bytes) to the physical order, in the bulk memory
  // (loaders); the view is rebuilt by the caller.
  TMemRow& AppendRowData(const uint8_t* image);
  // Room for `count` more rows, so that appending them moves no list of rows. A dataset that holds no
  // appended rows yet also takes one block for the rows and their images, and gives it back (empty
  // when it took none) for the caller to have its pages populated while it appends.
  std::span<uint8_t> ReserveRows(size_t count);
  void RebuildView();
  const TRecordLayout& Layout() const { return FLayout; }
  // Field definitions from another dataset's data fields (name, type, size).
  void CopyStructure(TDataSet& source);
  // Appends the rows of an open source from its first record into this open dataset's physical order;
  // the caller rebuilds the view.
  void CopyRows(TDataSet& source, int maxRows);

  TRecordBuffer AllocRecordBuffer() override;
  void FreeRecordBuffer(TRecordBuffer& buffer) override;
  void InternalInitRecord(TRecordBuffer buffer) override;
  TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) override;
  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() const override { return FOpen; }
  void InternalFirst() override { FPos = -1; }
  void InternalLast() override { FPos = static_cast<int>(FView.size()); }
  void InternalInitFieldDefs() override {}
  void InternalFieldsBound() override;
  void InternalAddRecord(TRecordBuffer buffer, bool append) override;
  void InternalDelete() override;
  void InternalPost() override;
  void InternalEdit() override;
  void InternalInsert() override;
  void InternalCancel() override;
  void InternalGotoBookmark(const TBookmark& bookmark) override;
  void InternalSetToRecord(TRecordBuffer buffer) override;
  TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) override;
  void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) override;
  TBookmark GetBookmarkData(TRecordBuffer buffer) override;
  void SetBookmarkData(TRecordBuffer buffer, const TBookmark& bookmark) override;
  void ClearCalcFields(TRecordBuffer buffer) override;
  bool RecordAccepted(TRecordBuffer buffer) override;
  void FilterChanged() override;

private:
  // Runs `read` with `field` reading the row at `recNo` of the view, the cursor untouched.
  void ReadAt(int recNo, TField& field, const std::function<void()>& read);
  // Runs `read` with the fields reading a copy of the row image `image` (calculated fields computed).
  void ReadImage(const uint8_t* image, size_t size, int32_t rowId, TField& field,
                 const std::function<void()>& read);

  friend class TMemBlobStream;
  int InfoOffset() const { return FLayout.RecordSize() + CalcFieldsSize(); }
  int BufferSize() const { return InfoOffset() + 5; }
  int32_t BufferId(TRecordBuffer buffer) const;
  TRecordBuffer BufferForState();
  int ViewIndexOf(int32_t id) const;
  int CompareRows(const TMemRow& a, const TMemRow& b) const;
  bool RowPasses(TMemRow& row);
  bool RowMatches(TMemRow& row, const std::vector<TField*>& fields, const TVariant& keyValues,
                  const TLocateOptions& options);
  void ReleaseBlobs(const TRowImage& data);
  static TRowPtr HeapRow(TMemRow row);
  void DropEditBlobs();
  void PlaceRow(int32_t id);
  // FViewIndex from FView.
  void IndexView();
  void UpdateFilterExpression();

  TRecordLayout FLayout;
  // The memory of the rows copies append (rows and images), in blocks out of large regions; it goes
  // when the rows do (closing, emptying). Declared before the rows, which it outlives.
  qorvan::TLargeBytes FBulkBlock; // the first block of FBulkMemory when ReserveRows made it
  std::unique_ptr<std::pmr::monotonic_buffer_resource> FBulkMemory;
  std::pmr::vector<TRowPtr> FRows{&qorvan::LargeRegions()};
  TRowNumberMap<TMemRow*, nullptr> FById;
  std::pmr::vector<TMemRow*> FView{&qorvan::LargeRegions()};
  TRowNumberMap<int, -1> FViewIndex; // a row's place in FView
  std::vector<TSortField> FSortFields;
  std::vector<TMemRow> FDeleted;
  std::unique_ptr<TFilterExpression> FFilterExpr;
  std::map<int32_t, std::string> FBlobs;
  std::set<int32_t> FEditBlobs;
  int32_t FNextBlob = 0;
  std::vector<uint8_t> FOld;
  int FPos = -1;
  int32_t FLastId = 0;
  bool FOpen = false;
};

} // namespace platform
