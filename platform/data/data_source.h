#pragma once

// Data sources and data links: how grids, edits, look-ups, reports and detail datasets follow a
// dataset. A data source joins one dataset to any number of links; every change of the dataset
// (state, scroll, record, field, layout) reaches each link as a call of its virtual steps.
//
// Ownership: links and sources refer to each other without owning; a link leaves its source when
// either is destroyed, a source leaves its dataset likewise.

#include "platform/data/component.h"
#include "platform/data/dataset.h"

#include <functional>
#include <string>
#include <vector>

namespace platform {

class TDataSource : public TComponent {
public:
  explicit TDataSource(TComponent* owner = nullptr);
  ~TDataSource() override;

  TDataSet* DataSet() const { return FDataSet; }
  // A source whose dataset's own links lead back to it raises "Circular datalinks are not allowed".
  void SetDataSet(TDataSet* dataSet);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool value);
  bool AutoEdit = true;
  // The dataset's state, dsInactive without an active dataset or when disabled.
  TDataSetState State() const { return FState; }
  // Puts the dataset in edit state when AutoEdit allows it and it is browsing.
  void Edit();

  std::function<void(TDataSource&)> OnStateChange;
  std::function<void(TDataSource&, TField*)> OnDataChange;
  std::function<void(TDataSource&)> OnUpdateData;

  const std::vector<TDataLink*>& DataLinks() const { return FDataLinks; }

protected:
  void Notification(TComponent* component, TOperation operation) override;

private:
  friend class TDataSet;
  friend class TDataLink;
  void DataEvent(TDataEvent event, intptr_t info);
  void NotifyLinks(TDataEvent event, intptr_t info);
  void NotifyLinkTypes(TDataEvent event, intptr_t info, bool lookupLinks);
  void AddDataLink(TDataLink* link);
  void RemoveDataLink(TDataLink* link);
  void SetState(TDataSetState value);
  void UpdateState();

  TDataSet* FDataSet = nullptr;
  bool FEnabled = true;
  TDataSetState FState = TDataSetState::dsInactive;
  std::vector<TDataLink*> FDataLinks;
};

class TDataLink {
public:
  TDataLink() = default;
  virtual ~TDataLink();
  TDataLink(const TDataLink&) = delete;
  TDataLink& operator=(const TDataLink&) = delete;

  TDataSource* DataSource() const { return FDataSource; }
  void SetDataSource(TDataSource* source);
  TDataSet* DataSet() const { return FDataSource != nullptr ? FDataSource->DataSet() : nullptr; }
  // The link's dataset is open and the source enabled.
  bool Active() const { return FActive; }
  // Index of the current record inside the link's own window of BufferCount records.
  int ActiveRecord() const;
  void SetActiveRecord(int value);
  int BufferCount() const { return FBufferCount; }
  void SetBufferCount(int value);
  // Records of the link's window that hold data.
  int RecordCount() const;
  bool Editing() const { return FEditing; }
  bool ReadOnly = false;
  // Starts editing through the source (AutoEdit); true when the dataset is now editing.
  bool Edit();
  void UpdateRecord();
  // Set by look-up links: such a link hears events after the others.
  bool VisualControl = false;
  bool Lookup = false;

protected:
  virtual void ActiveChanged() {}
  virtual void CheckBrowseMode() {}
  virtual void DataSetChanged() { RecordChanged(nullptr); }
  virtual void DataSetScrolled(int /*distance*/) { DataSetChanged(); }
  virtual void EditingChanged() {}
  virtual void FocusControl(TField** /*field*/) {}
  virtual void LayoutChanged() { DataSetChanged(); }
  virtual void RecordChanged(TField* /*field*/) {}
  virtual void UpdateData() {}

private:
  friend class TDataSource;
  friend class TDataSet;
  void DataEvent(TDataEvent event, intptr_t info);
  void SetActive(bool value);
  void UpdateState();
  void UpdateRange();
  void SetEditing(bool value);

  TDataSource* FDataSource = nullptr;
  int FFirstRecord = 0;
  int FBufferCount = 1;
  bool FActive = false;
  bool FEditing = false;
  bool FUpdating = false;
};

// A link to one field by name: edits and look-up combos. OnDataChange fires when the record or the
// field changes, OnUpdateData when the dataset wants the control's pending text written back.
class TFieldDataLink : public TDataLink {
public:
  const std::string& FieldName() const { return FFieldName; }
  void SetFieldName(const std::string& name);
  TField* Field() const { return FField; }
  bool CanModify() const;
  // The control's text was changed by the user: the link starts editing and remembers it.
  void Modified() { FModified = true; }
  void Reset();
  std::function<void()> OnDataChange;
  std::function<void()> OnEditingChange;
  std::function<void()> OnUpdateData;
  std::function<void()> OnActiveChange;

protected:
  void ActiveChanged() override;
  void EditingChanged() override;
  void FocusControl(TField** field) override;
  void LayoutChanged() override;
  void RecordChanged(TField* field) override;
  void UpdateData() override;

private:
  void UpdateField();
  std::string FFieldName;
  TField* FField = nullptr;
  bool FModified = false;
};

// The link a detail dataset keeps to its master: OnMasterChange fires when the master moves to another
// record or one of the master fields changes, OnMasterDisable when the master closes.
class TMasterDataLink : public TDataLink {
public:
  explicit TMasterDataLink(TDataSet* detail) : FDetail(detail) {}
  const std::string& FieldNames() const { return FFieldNames; }
  void SetFieldNames(const std::string& names);
  const std::vector<TField*>& Fields() const { return FFields; }
  TDataSet* Detail() const { return FDetail; }
  std::function<void()> OnMasterChange;
  std::function<void()> OnMasterDisable;

protected:
  void ActiveChanged() override;
  void CheckBrowseMode() override;
  void LayoutChanged() override { ActiveChanged(); }
  void RecordChanged(TField* field) override;

private:
  TDataSet* FDetail;
  std::string FFieldNames;
  std::vector<TField*> FFields;
};

} // namespace platform
