#pragma once

// TDataSet: the dataset base with its record-buffer contract. A descendant supplies the steps marked
// "contract" (record buffers, reading a record in a direction, bookmarks, posting and deleting, field
// data); the base owns the window of record buffers that data links show, the states, navigation with
// BOF/EOF, editing with its events, calculated fields, filters through OnFilterRecord, data links and
// the calls that keep them in step.
//
// Buffer window: FBuffers holds BufferCount record buffers plus one spare; FRecordCount of them hold
// records of the cursor, FActiveRecord is the current one, FCurrentRecord the one the descendant's
// cursor stands on (-1 none). Resync rebuilds the window around the cursor's current record.
//
// Event order of the editing paths:
//   Edit   BeforeEdit, (InternalEdit), AfterEdit
//   Insert BeforeInsert, BeforeScroll, OnNewRecord, AfterInsert, AfterScroll
//   Append the same as Insert, the new record at the end
//   Post   BeforePost, (InternalPost), AfterPost
//   Cancel BeforeCancel, (InternalCancel), AfterCancel
//   Delete BeforeDelete, BeforeScroll, (InternalDelete), AfterDelete, AfterScroll
// A dataset is used by one thread. A descendant closes itself in its own destructor: by the time the
// base destructor runs, the contract's steps are gone.

#include "platform/data/component.h"
#include "platform/data/db_error.h"
#include "platform/data/db_types.h"
#include "platform/data/field.h"
#include "platform/data/field_defs.h"
#include "platform/data/format_settings.h"
#include "platform/data/variant.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class TDataSource;
class TDataLink;
class TStream;
class TParams;

using TRecordBuffer = uint8_t*;
using TBookmark = std::vector<uint8_t>;

using TDataSetNotifyEvent = std::function<void(TDataSet&)>;
using TDataSetErrorEvent = std::function<void(TDataSet&, const std::exception&, TDataAction&)>;
using TFilterRecordEvent = std::function<void(TDataSet&, bool& accept)>;
// The provider's update event: applies one changed record of the delta dataset and says how.
using TUpdateRecordEvent = std::function<void(TDataSet& delta, TUpdateKind kind, TUpdateAction& action)>;

class TDataSet : public TComponent {
public:
  explicit TDataSet(TComponent* owner = nullptr);
  ~TDataSet() override;

  // Opening and closing. Opening an open dataset and closing a closed one do nothing. An empty dataset
  // is at Bof and Eof right after opening.
  void Open();
  void Close();
  bool Active() const { return FActive; }
  void SetActive(bool value);
  TDataSetState State() const { return FState; }

  // Navigation.
  void First();
  void Last();
  void Next() { MoveBy(1); }
  void Prior() { MoveBy(-1); }
  int MoveBy(int distance);
  // Bulk reading for copies: hands the current record's buffer and each one after it to `take`, as
  // Next walks them, until the end or `maxRows` records (0: no limit), with the controls disabled;
  // returns how many it handed over. While `take` runs its record is the current one (the fields read
  // it); the dataset is left where those Next calls leave it. Without BeforeScroll and AfterScroll
  // handlers the steps skip Next's events and per-step notifications (the data links hear one change
  // at the end); with them each step is a Next.
  int WalkRecords(int maxRows, const std::function<void(const uint8_t* record)>& take);
  // Where a data field's value sits in the record buffers WalkRecords hands over: a zero byte at
  // Offset when it is null, else its native value (what GetFieldData gives) in the Size bytes after
  // it. False when the dataset keeps the field some other way (GetFieldData reads it).
  struct TRecordSlot {
    int Offset = 0;
    int Size = 0;
  };
  virtual bool RecordSlot(const TField& /*field*/, TRecordSlot& /*slot*/) const { return false; }
  // The current record's buffer while the dataset browses a record (where RecordSlot's offsets
  // point and GetFieldData reads); null in any other state.
  const uint8_t* BrowsedRecord();
  bool Bof() const { return FBOF; }
  bool Eof() const { return FEOF; }
  bool IsEmpty();
  virtual int RecordCount();
  // Record numbers and the record count are exact (grids may size their scroll bars by them).
  virtual bool IsSequenced() { return true; }
  virtual int RecNo();
  virtual void SetRecNo(int value);
  void Refresh();
  // Rebuilds the buffer window around the cursor's current record (rmExact: the record must still be
  // there, else "Record not found"; rmCenter: the record in the middle of the window).
  void Resync(const TResyncModes& mode);

  // Editing.
  void Edit();
  void Insert();
  void Append();
  // Virtual so that datasets with a key-editing state can end it on Post and Cancel.
  virtual void Post();
  virtual void Cancel();
  void Delete();
  void InsertRecord(const std::vector<TVariant>& values);
  void AppendRecord(const std::vector<TVariant>& values);
  void ClearFields();
  // Posts or cancels nothing; leaves edit and insert state by posting (the editing controls write first).
  void CheckBrowseMode();
  // Asks the data links to write their pending edits into the record.
  void UpdateRecord();
  bool Modified() const { return FModified; }
  bool CanModify() const { return GetCanModify(); }

  // Fields.
  TFields& Fields() { return FFields; }
  TFieldDefs& FieldDefs() { return FFieldDefs; }
  TField* FindField(const std::string& name) const { return FFields.FindField(name); }
  TField& FieldByName(const std::string& name) const { return FFields.FieldByName(name); }
  std::vector<std::string> GetFieldNames() const;
  // Adds a field object before opening (persistent field); calculated fields get their slot at open.
  TField& CreateField(const std::string& name, TFieldType type, int size = 0,
                      TFieldKind kind = TFieldKind::fkData);
  bool DefaultFields() const { return FDefaultFields; }
  // Describes the fields again (FieldDefs) when the dataset can.
  void UpdateFieldDefs();
  virtual void UpdateIndexDefs() {}
  TVariant FieldValues(const std::string& names) const;
  void SetFieldValues(const std::string& name, const TVariant& value);

  // Bookmarks.
  TBookmark GetBookmark();
  void GotoBookmark(const TBookmark& bookmark);
  virtual bool BookmarkValid(const TBookmark& bookmark);
  virtual int CompareBookmarks(const TBookmark& a, const TBookmark& b);

  // Searching.
  virtual bool Locate(const std::string& keyFields, const TVariant& keyValues, const TLocateOptions& options);
  virtual TVariant Lookup(const std::string& keyFields, const TVariant& keyValues,
                          const std::string& resultFields);
  bool FindFirst() { return FindRecord(true, true); }
  bool FindNext() { return FindRecord(false, true); }
  bool FindPrior() { return FindRecord(false, false); }
  bool FindLast() { return FindRecord(true, false); }

  // Filters: OnFilterRecord, and a filter text for datasets that read one.
  const std::string& Filter() const { return FFilterText; }
  virtual void SetFilter(const std::string& text);
  bool Filtered() const { return FFiltered; }
  virtual void SetFiltered(bool value);
  const TFilterOptions& FilterOptions() const { return FFilterOptions; }
  virtual void SetFilterOptions(const TFilterOptions& options);
  virtual void SetOnFilterRecord(TFilterRecordEvent handler);
  const TFilterRecordEvent& OnFilterRecord() const { return FOnFilterRecord; }

  // Data links.
  void DisableControls();
  void EnableControls();
  bool ControlsDisabled() const { return FDisableCount != 0; }
  void DataEvent(TDataEvent event, intptr_t info);

  // BLOB data of the current record.
  virtual std::unique_ptr<TStream> CreateBlobStream(TField& field, TBlobStreamMode mode);
  // The whole BLOB value of a field of the current record into `bytes`; returns its size.
  virtual int64_t GetBlobFieldData(TField& field, std::string& bytes);
  // Copies the current record into `buffer` (a record buffer of this dataset); false when there is
  // none (closed, empty, or the active buffer is not a record of the cursor).
  virtual bool GetCurrentRecord(TRecordBuffer buffer);

  const TFormatSettings& FormatSettings() const { return FFormatSettings; }
  void SetFormatSettings(const TFormatSettings& settings) { FFormatSettings = settings; }
  bool AutoCalcFields = true;

  // The buffer window, for data links.
  int BufferCount() const { return FBufferCount; }
  int BufferedRecordCount() const { return FRecordCount; }
  int ActiveRecord() const { return FActiveRecord; }
  // Makes another buffer of the window the active one for reading fields (grids); returns the old one.
  int SetActiveRecordIndex(int index);

  // Events.
  TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose, BeforeInsert, AfterInsert, BeforeEdit,
      AfterEdit, BeforePost, AfterPost, BeforeCancel, AfterCancel, BeforeDelete, AfterDelete, BeforeScroll,
      AfterScroll, BeforeRefresh, AfterRefresh, OnNewRecord, OnCalcFields;
  TDataSetErrorEvent OnPostError, OnDeleteError, OnEditError;

  // Field access used by TField (the contract's field-data steps).
  virtual bool GetFieldData(TField& field, void* buffer) = 0;
  virtual void SetFieldData(TField& field, const void* buffer) = 0;
  // Whether the current edit changed the field (always true where the dataset keeps no old values).
  virtual bool FieldChanged(const TField&) { return true; }
  TDataSetState SetTempState(TDataSetState state);
  void RestoreState(TDataSetState state);

  // Provider support: the questions a provider asks its source dataset, with the answers of a dataset
  // that knows no SQL. Engine datasets override them.
  virtual char PSGetQuoteChar() { return '"'; }
  virtual bool PSIsSQLSupported() { return false; }
  virtual bool PSIsSQLBased() { return false; }
  virtual std::string PSGetTableName() { return {}; }
  virtual std::string PSGetKeyFields();
  // The index a client copy should sort by when it keeps no order of its own; nullptr for none.
  virtual std::unique_ptr<TIndexDef> PSGetDefaultOrder() { return nullptr; }
  // The dataset's indexes of the asked kinds (all when `kinds` is empty).
  virtual void PSGetIndexDefs(TIndexDefs& /*defs*/, const TIndexOptions& /*kinds*/) {}
  virtual TParams* PSGetParams() { return nullptr; }
  virtual void PSSetParams(const TParams&) {}
  virtual void PSSetCommandText(const std::string&) {}
  virtual bool PSInTransaction() { return false; }
  virtual void PSStartTransaction() {}
  virtual void PSEndTransaction(bool /*commit*/) {}
  // Runs a statement; `result`, when asked, receives a dataset of rows. Returns the rows affected.
  virtual int PSExecuteStatement(const std::string& sql, const TParams* params,
                                 std::unique_ptr<TDataSet>* result);
  virtual void PSExecute() {}
  virtual void PSReset() {}
  // Applies one changed record of `delta`; true when it did.
  virtual bool PSUpdateRecord(TUpdateKind /*kind*/, TDataSet& /*delta*/) { return false; }
  // The update error to report for an exception raised while resolving.
  virtual std::unique_ptr<EUpdateError> PSGetUpdateException(std::exception_ptr error,
                                                             const EUpdateError* previous);

protected:
  // --- The record contract -------------------------------------------------------------------------
  virtual TRecordBuffer AllocRecordBuffer() = 0;
  virtual void FreeRecordBuffer(TRecordBuffer& buffer) = 0;
  virtual void InternalInitRecord(TRecordBuffer buffer) = 0;
  virtual TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) = 0;
  virtual void InternalOpen() = 0;
  virtual void InternalClose() = 0;
  virtual bool IsCursorOpen() const = 0;
  virtual void InternalFirst() = 0;
  virtual void InternalLast() = 0;
  virtual void InternalInitFieldDefs() = 0;
  virtual void InternalAddRecord(TRecordBuffer buffer, bool append) = 0;
  virtual void InternalDelete() = 0;
  // Checks required fields; descendants write the record and call it first.
  virtual void InternalPost();
  virtual void InternalEdit() {}
  virtual void InternalInsert() {}
  virtual void InternalCancel() {}
  virtual void InternalRefresh() {}
  // Leaves the key-editing state that a descendant entered (Post keeps the key values, Cancel puts
  // the previous ones back); the base only returns to browsing.
  virtual void EndKeyEdit(bool /*keep*/) { SetState(TDataSetState::dsBrowse); }
  // Field objects are bound (numbers and calculated-field offsets known): record layouts can be fixed.
  virtual void InternalFieldsBound() {}
  virtual void InternalGotoBookmark(const TBookmark& bookmark) = 0;
  virtual void InternalSetToRecord(TRecordBuffer buffer) = 0;
  virtual TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) = 0;
  virtual void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) = 0;
  virtual TBookmark GetBookmarkData(TRecordBuffer buffer) = 0;
  virtual void SetBookmarkData(TRecordBuffer buffer, const TBookmark& bookmark) = 0;
  virtual bool GetCanModify() const { return true; }
  virtual void ClearCalcFields(TRecordBuffer buffer);
  // The exception of a record operation that must not leave the dataset (the exception hook shows it).
  virtual void InternalHandleException();
  // Find: the next record (from the start or the end when `restart`) that OnFilterRecord accepts.
  virtual bool FindRecord(bool restart, bool goForward);
  virtual void DoOnNewRecord();
  // The before-close and before-delete events (descendants add their own steps around them).
  virtual void DoBeforeClose() { FireEvent(BeforeClose); }
  virtual void DoBeforeDelete() { FireEvent(BeforeDelete); }
  // Before a record is inserted or appended, while the current record still stands.
  virtual void DoBeforeInsert() { FireEvent(BeforeInsert); }
  // Fills the buffer window forward / backward from the cursor; returns the records read.
  virtual int GetNextRecords();
  virtual int GetPriorRecords();
  // The field number is a key field of the active index.
  virtual bool IsIndexField(const TField&) const { return false; }
  virtual void OpenCursor();
  virtual void CloseCursor();
  // Called when Filter, FilterOptions or Filtered change while open; the base goes to the first record.
  virtual void FilterChanged();
  // Size of the calculated-field area of a record buffer (flag byte and value per calculated field).
  int CalcFieldsSize() const { return FCalcFieldsSize; }
  // Calculated fields: read and write a slot of the area that starts at `area`.
  bool GetCalcFieldData(const uint8_t* area, const TField& field, void* buffer) const;
  void SetCalcFieldData(uint8_t* area, const TField& field, const void* buffer);
  void CalculateFields(TRecordBuffer buffer);
  void GetCalcFields(TRecordBuffer buffer);
  // Whether `buffer` passes the filters (OnFilterRecord here; descendants add their filter text),
  // read in filter state.
  virtual bool RecordAccepted(TRecordBuffer buffer);
  // Whether the current field values match locate keys (texts by prefix with loPartialKey).
  bool LocateMatches(const std::vector<TField*>& fields, const TVariant& keyValues,
                     const TLocateOptions& options);
  std::vector<TField*> LocateFields(const std::string& keyFields);
  // Buffer access for descendants.
  TRecordBuffer ActiveBuffer() const;
  TRecordBuffer CalcBuffer() const { return FCalcBuffer; }
  TRecordBuffer TempBuffer() const { return FBuffers.empty() ? nullptr : FBuffers[FBufferCount]; }
  TRecordBuffer FilterBuffer() const { return FFilterBuffer; }
  void SetFilterBuffer(TRecordBuffer buffer) { FFilterBuffer = buffer; }
  // The record the descendant's cursor stands on may have moved: the next use resets it.
  void CursorPosChanged() { FCurrentRecord = -1; }
  void UpdateCursorPos();
  void SetState(TDataSetState value);
  void CheckActive() const;
  void CheckInactive() const;
  void CheckCanModify() const;
  void SetModified(bool value) { FModified = value; }
  void DoBeforeScroll();
  void DoAfterScroll();
  void SetBufferCount(int count);
  void ClearBuffers();
  void BindFields(bool binding);
  void CreateFields();
  void DestroyFields();
  void InitRecord(TRecordBuffer buffer);
  int RecordIndexOfActive() const { return FActiveRecord; }

private:
  friend class TDataSource;
  friend class TDataLink;
  void AddDataSource(TDataSource* source);
  void RemoveDataSource(TDataSource* source);
  void UpdateBufferCount();
  bool GetNextRecord();
  bool GetPriorRecord();
  void MoveBuffer(int curIndex, int newIndex);
  void SetCurrentRecord(int index);
  void ActivateBuffers();
  void FreeFieldBuffers() {}
  void BeginInsertAppend();
  void EndInsertAppend();
  void CheckOperation(const std::function<void()>& operation, const TDataSetErrorEvent& errorEvent);
  void SetBufListSize(int count);
  void FireEvent(const TDataSetNotifyEvent& event) {
    if (event) {
      event(*this);
    }
  }
  void CheckRequiredFields();

  TFields FFields;
  TFieldDefs FFieldDefs;
  std::vector<TDataSource*> FDataSources;
  std::vector<TRecordBuffer> FBuffers;
  int FBufferCount = 0;
  int FRecordCount = 0;
  int FActiveRecord = 0;
  int FCurrentRecord = -1;
  bool FBOF = true;
  bool FEOF = true;
  bool FActive = false;
  bool FModified = false;
  bool FDefaultFields = false;
  bool FFiltered = false;
  int FDisableCount = 0;
  bool FPendingChange = false;
  int FCalcFieldsSize = 0;
  TDataSetState FState = TDataSetState::dsInactive;
  TRecordBuffer FCalcBuffer = nullptr;
  TRecordBuffer FFilterBuffer = nullptr;
  std::string FFilterText;
  TFilterOptions FFilterOptions;
  TFilterRecordEvent FOnFilterRecord;
  TFormatSettings FFormatSettings;
};

} // namespace platform
