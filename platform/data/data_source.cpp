/*
 * Carries dataset changes through a data source to the links that follow it, and carries edit
 * requests back. An event enters at TDataSource::DataEvent, goes to the ordinary links and then to
 * the look-up links; each link's DataEvent turns it into a virtual step, which field and master
 * links turn into handler calls. Activity is derived downwards: the source's state comes from the
 * dataset and Enabled, a link's active and editing flags from the source's state. Each link also
 * keeps its own window of rows, FFirstRecord and FBufferCount, inside the dataset's buffers.
 */
#include "platform/data/data_source.h"

#include "platform/data/db_error.h"

#include <algorithm>

namespace platform {

// ---- TDataSource ----------------------------------------------------------------------------------

TDataSource::TDataSource(TComponent* owner) : TComponent(owner) {
}

TDataSource::~TDataSource() {
  SetDataSet(nullptr);
  std::vector<TDataLink*> links = FDataLinks;
  // SetDataSource(nullptr) leads to RemoveDataLink, which erases from FDataLinks, so the loop
  // needs a copy.
  for (TDataLink* link : links) {
    link->SetDataSource(nullptr);
  }
}

void TDataSource::SetDataSet(TDataSet* dataSet) {
  if (dataSet == FDataSet) {
    return;
  }
  if (dataSet != nullptr) {
    // A dataset must not feed itself through a chain of masters and details.
    std::vector<TDataSet*> pending{dataSet};
    for (size_t i = 0; i < pending.size(); ++i) {
      for (TDataLink* link : FDataLinks) {
        auto* master = dynamic_cast<TMasterDataLink*>(link);
        if (master != nullptr && master->Detail() == pending[i]) {
          DatabaseError(msg::CircularDataLink, this);
        }
      }
      for (TDataSource* source : pending[i]->FDataSources) {
        for (TDataLink* link : source->FDataLinks) {
          auto* master = dynamic_cast<TMasterDataLink*>(link);
          if (master != nullptr && master->Detail() != nullptr && pending.size() < 1024 &&
              std::find(pending.begin(), pending.end(), master->Detail()) == pending.end()) {
            pending.push_back(master->Detail());
          }
        }
      }
    }
  }
  if (FDataSet != nullptr) {
    FDataSet->RemoveDataSource(this);
  }
  FDataSet = dataSet;
  if (FDataSet != nullptr) {
    FDataSet->AddDataSource(this);
  }
  UpdateState();
}

void TDataSource::Notification(TComponent* component, TOperation operation) {
  if (operation == TOperation::opRemove && component == FDataSet) {
    SetDataSet(nullptr);
  }
}

void TDataSource::SetEnabled(bool value) {
  FEnabled = value;
  // Disabling gives the source dsInactive, so its links go inactive while the dataset itself stays
  // open.
  UpdateState();
}

void TDataSource::SetState(TDataSetState value) {
  if (FState == value) {
    return;
  }
  TDataSetState prior = FState;
  // FState must hold the new value before the links are told, because TDataLink::UpdateState reads
  // it back through State(). OnStateChange runs after them, when their flags are already up to
  // date.
  FState = value;
  NotifyLinks(TDataEvent::deUpdateState, 0);
  (void)prior;
  if (OnStateChange) {
    OnStateChange(*this);
  }
}

void TDataSource::UpdateState() {
  if (FEnabled && FDataSet != nullptr && FDataSet->Active()) {
    SetState(FDataSet->State());
  } else {
    SetState(TDataSetState::dsInactive);
  }
}

void TDataSource::Edit() {
  if (AutoEdit && FState == TDataSetState::dsBrowse && FDataSet != nullptr) {
    FDataSet->Edit();
  }
}

void TDataSource::AddDataLink(TDataLink* link) {
  // The link is listed and points back here before its UpdateState runs, since that call derives
  // the flags from FDataSource. Joining an active source therefore calls ActiveChanged at once.
  FDataLinks.push_back(link);
  link->FDataSource = this;
  if (FDataSet != nullptr) {
    FDataSet->UpdateBufferCount();
  }
  link->UpdateState();
}

void TDataSource::RemoveDataLink(TDataLink* link) {
  // With the pointer cleared first, link->UpdateState finds no source and turns the link inactive
  // and not editing.
  link->FDataSource = nullptr;
  FDataLinks.erase(std::remove(FDataLinks.begin(), FDataLinks.end(), link), FDataLinks.end());
  link->UpdateState();
  if (FDataSet != nullptr) {
    FDataSet->UpdateBufferCount();
  }
}

void TDataSource::NotifyLinkTypes(TDataEvent event, intptr_t info, bool lookupLinks) {
  // A handler may add or remove links, which would invalidate iterators of FDataLinks. A link
  // added during this pass is not called in it.
  std::vector<TDataLink*> links = FDataLinks;
  for (TDataLink* link : links) {
    if (link->Lookup == lookupLinks &&
        std::find(FDataLinks.begin(), FDataLinks.end(), link) != FDataLinks.end()) {
      link->DataEvent(event, info);
    }
  }
}

void TDataSource::NotifyLinks(TDataEvent event, intptr_t info) {
  // Look-up links hear last, so that they see what the other controls already wrote.
  NotifyLinkTypes(event, info, false);
  NotifyLinkTypes(event, info, true);
}

void TDataSource::DataEvent(TDataEvent event, intptr_t info) {
  // Handled ahead of the inactive check, or an inactive source could never become active again.
  // The links hear of it through SetState, and only when the state really changed.
  if (event == TDataEvent::deUpdateState) {
    UpdateState();
    return;
  }
  if (FState == TDataSetState::dsInactive) {
    return;
  }
  NotifyLinks(event, info);
  switch (event) {
  case TDataEvent::deFieldChange:
  case TDataEvent::deRecordChange:
  case TDataEvent::deDataSetChange:
  case TDataEvent::deDataSetScroll:
  case TDataEvent::deLayoutChange:
    if (OnDataChange) {
      // For a scroll, info is a record distance, so it is passed on as a field only for
      // deFieldChange.
      OnDataChange(*this, event == TDataEvent::deFieldChange ? reinterpret_cast<TField*>(info) : nullptr);
    }
    break;
  case TDataEvent::deUpdateRecord:
    if (OnUpdateData) {
      OnUpdateData(*this);
    }
    break;
  default:
    break;
  }
}

// ---- TDataLink ------------------------------------------------------------------------------------

TDataLink::~TDataLink() {
  // RemoveDataLink still calls UpdateState, but in this destructor virtual calls stop at
  // TDataLink's own empty steps, so a derived link's handlers do not run.
  if (FDataSource != nullptr) {
    FDataSource->RemoveDataLink(this);
  }
}

void TDataLink::SetDataSource(TDataSource* source) {
  if (source == FDataSource) {
    return;
  }
  // Moving between two active sources passes through the inactive state: ActiveChanged runs once
  // on leaving and again on joining, which makes derived links look up their fields anew.
  if (FDataSource != nullptr) {
    FDataSource->RemoveDataLink(this);
  }
  if (source != nullptr) {
    source->AddDataLink(this);
  }
}

void TDataLink::UpdateState() {
  SetActive(FDataSource != nullptr && FDataSource->State() != TDataSetState::dsInactive);
  // Key entry counts as editing too. ReadOnly is read only here, so changing it affects FEditing
  // at the next state update.
  SetEditing(FDataSource != nullptr &&
             (FDataSource->State() == TDataSetState::dsEdit ||
              FDataSource->State() == TDataSetState::dsInsert ||
              FDataSource->State() == TDataSetState::dsSetKey) &&
             !ReadOnly);
}

void TDataLink::SetActive(bool value) {
  if (FActive == value) {
    return;
  }
  FActive = value;
  if (value) {
    // The window is placed before ActiveChanged, so that handlers reading ActiveRecord or
    // RecordCount get values that fit it.
    UpdateRange();
  } else {
    FFirstRecord = 0;
  }
  ActiveChanged();
}

void TDataLink::SetEditing(bool value) {
  if (FEditing == value) {
    return;
  }
  FEditing = value;
  EditingChanged();
}

void TDataLink::UpdateRange() {
  TDataSet* dataSet = DataSet();
  if (dataSet == nullptr) {
    return;
  }
  // Keeps the dataset's active record inside the link's window with the smallest move of
  // FFirstRecord. With 5 rows here, 10 buffers in the dataset and active record 7, low is 3 and
  // high is 5: a first record of 0 becomes 3, which shows the active record in the last row, and 4
  // stays. std::clamp requires low <= high, hence the inner max.
  int low = std::max(0, dataSet->ActiveRecord() - FBufferCount + 1);
  int high = std::max(0, dataSet->BufferCount() - FBufferCount);
  high = std::min(high, dataSet->ActiveRecord());
  FFirstRecord = std::clamp(FFirstRecord, low, std::max(low, high));
}

int TDataLink::ActiveRecord() const {
  TDataSet* dataSet = DataSet();
  // While a key is being entered the link shows a single row, row 0; RecordCount answers 1 to
  // match.
  if (dataSet == nullptr || dataSet->State() == TDataSetState::dsSetKey) {
    return 0;
  }
  return dataSet->ActiveRecord() - FFirstRecord;
}

void TDataLink::SetActiveRecord(int value) {
  TDataSet* dataSet = DataSet();
  if (dataSet != nullptr && dataSet->State() != TDataSetState::dsSetKey) {
    // Turns a row of the link into a buffer index of the dataset: row 2 with FFirstRecord 3 is
    // buffer 5.
    dataSet->SetActiveRecordIndex(value + FFirstRecord);
  }
}

void TDataLink::SetBufferCount(int value) {
  value = std::max(value, 1);
  if (FBufferCount == value) {
    return;
  }
  FBufferCount = value;
  if (TDataSet* dataSet = DataSet()) {
    // The dataset adjusts first, because UpdateRange works from its BufferCount.
    dataSet->UpdateBufferCount();
    if (FActive) {
      UpdateRange();
    }
  }
}

int TDataLink::RecordCount() const {
  TDataSet* dataSet = DataSet();
  if (dataSet == nullptr) {
    return 0;
  }
  if (dataSet->State() == TDataSetState::dsSetKey) {
    return 1;
  }
  // With 8 records buffered, FFirstRecord 5 and 5 rows, 3 rows hold data; the clamp covers a
  // window that starts past the last record.
  return std::clamp(dataSet->BufferedRecordCount() - FFirstRecord, 0, FBufferCount);
}

bool TDataLink::Edit() {
  if (!ReadOnly && FDataSource != nullptr) {
    FDataSource->Edit();
  }
  // The dataset's state change comes back as deUpdateState and sets FEditing before this line,
  // even with controls disabled. A read-only link gets false although the dataset may be editing.
  return FEditing;
}

void TDataLink::UpdateRecord() {
  // While the link writes its own data, DataEvent drops field and record changes, so the control
  // is not reloaded halfway. The flag must be reset on an exception as well, or the link would
  // stay deaf to those changes.
  FUpdating = true;
  try {
    UpdateData();
  } catch (...) {
    FUpdating = false;
    throw;
  }
  FUpdating = false;
}

void TDataLink::DataEvent(TDataEvent event, intptr_t info) {
  // Must come before the FActive check, as this event is what makes an inactive link active.
  if (event == TDataEvent::deUpdateState) {
    UpdateState();
    return;
  }
  if (!FActive) {
    return;
  }
  switch (event) {
  case TDataEvent::deFieldChange:
  case TDataEvent::deRecordChange:
    if (!FUpdating) {
      // The cast means that both events must carry a TField pointer or 0 in info; 0 stands for the
      // whole record.
      RecordChanged(reinterpret_cast<TField*>(info));
    }
    break;
  case TDataEvent::deDataSetChange:
    UpdateRange();
    DataSetChanged();
    break;
  case TDataEvent::deLayoutChange:
    UpdateRange();
    LayoutChanged();
    break;
  case TDataEvent::deDataSetScroll: {
    // The window of the dataset moved by `info` records; the link's own window follows within it.
    FFirstRecord += static_cast<int>(info);
    // The shift can leave the valid range: FFirstRecord 0 and info -1 give -1, which is brought
    // back to at least 0 here.
    UpdateRange();
    DataSetScrolled(static_cast<int>(info));
    break;
  }
  case TDataEvent::deUpdateRecord:
    UpdateRecord();
    break;
  case TDataEvent::deCheckBrowseMode:
    CheckBrowseMode();
    break;
  case TDataEvent::deFocusControl: {
    auto* field = reinterpret_cast<TField*>(info);
    FocusControl(&field);
    break;
  }
  default:
    break;
  }
}

// ---- TFieldDataLink -------------------------------------------------------------------------------

void TFieldDataLink::SetFieldName(const std::string& name) {
  if (name != FFieldName) {
    FFieldName = name;
    UpdateField();
  }
}

void TFieldDataLink::UpdateField() {
  // The old pointer is dropped before the look-up because a dataset destroys its default fields on
  // closing. OnDataChange fires even when no field is found, so that a control can clear itself.
  FField = nullptr;
  if (Active() && !FFieldName.empty()) {
    FField = DataSet()->FindField(FFieldName);
  }
  // Text typed but not yet written is given up when the field is looked up again.
  FModified = false;
  if (OnDataChange) {
    OnDataChange();
  }
}

bool TFieldDataLink::CanModify() const {
  return !ReadOnly && FField != nullptr && FField->CanModify();
}

void TFieldDataLink::Reset() {
  RecordChanged(nullptr);
}

void TFieldDataLink::ActiveChanged() {
  UpdateField();
  if (OnActiveChange) {
    OnActiveChange();
  }
}

void TFieldDataLink::LayoutChanged() {
  UpdateField();
}

void TFieldDataLink::EditingChanged() {
  if (OnEditingChange) {
    OnEditingChange();
  }
}

void TFieldDataLink::FocusControl(TField** field) {
  if (*field != nullptr && *field == FField) {
    *field = nullptr;
  }
}

void TFieldDataLink::RecordChanged(TField* field) {
  // A null field means that any field may have changed. Reset uses this to discard the pending
  // mark and reload the control.
  if (field == nullptr || field == FField) {
    FModified = false;
    if (OnDataChange) {
      OnDataChange();
    }
  }
}

void TFieldDataLink::UpdateData() {
  if (FModified) {
    // If the handler throws, FModified stays set and the text remains pending. Without a field or
    // handler the mark is simply dropped.
    if (FField != nullptr && OnUpdateData) {
      OnUpdateData();
    }
    FModified = false;
  }
}

// ---- TMasterDataLink ------------------------------------------------------------------------------

void TMasterDataLink::SetFieldNames(const std::string& names) {
  if (names != FFieldNames) {
    FFieldNames = names;
    ActiveChanged();
  }
}

void TMasterDataLink::ActiveChanged() {
  // The pointers are collected again on each activation, layout change or new name list, since the
  // master's field objects may have been replaced.
  FFields.clear();
  if (Active()) {
    for (const std::string& name : SplitFieldNames(FFieldNames)) {
      FFields.push_back(&DataSet()->FieldByName(name));
    }
  }
  // A detail that is itself closed hears nothing. An open one gets OnMasterDisable when the master
  // is inactive, otherwise OnMasterChange.
  if (FDetail != nullptr && FDetail->Active() && !Active()) {
    if (OnMasterDisable) {
      OnMasterDisable();
    }
    return;
  }
  if (FDetail != nullptr && FDetail->Active() && OnMasterChange) {
    OnMasterChange();
  }
}

void TMasterDataLink::CheckBrowseMode() {
  if (FDetail != nullptr && FDetail->Active()) {
    // Passed down so that the detail settles its own pending edit before the master leaves the
    // record.
    FDetail->CheckBrowseMode();
  }
}

void TMasterDataLink::RecordChanged(TField* field) {
  if (FDetail == nullptr || !FDetail->Active() || !Active()) {
    return;
  }
  // A change to a field outside the master fields does not affect the detail. A null field, which
  // scrolls and dataset changes send by default, passes.
  if (field != nullptr && std::find(FFields.begin(), FFields.end(), field) == FFields.end()) {
    return;
  }
  if (OnMasterChange) {
    OnMasterChange();
  }
}

} // namespace platform
