/*
 * Opens and closes a dataset around the steps its descendant supplies, binds its field objects,
 * and sends its events to the attached data sources. SetActive drives the order: OpenCursor
 * prepares fields and buffers before the links hear of the new state, and on closing the links
 * hear first, before CloseCursor takes fields and buffers away. State changes go through SetState,
 * which notifies, or through SetTempState, which does not. DataEvent is the one way out to the
 * sources, and the DisableControls count decides whether an event passes or is remembered.
 */
#include "platform/data/dataset.h"

#include "platform/data/data_source.h"
#include "platform/data/hooks.h"
#include "platform/data/streams.h"

#include "engine/runtime/best_effort.h"
#include "engine/runtime/cp1252.h"
#include "engine/runtime/locale_compare.h"

#include <algorithm>
#include <cstring>

namespace platform {

TDataSet::TDataSet(TComponent* owner) : TComponent(owner), FFieldDefs(this) {
  FFields.DataSet = this;
}

TDataSet::~TDataSet() {
  // Descendants close in their own destructors (the contract's steps are gone by now).
  std::vector<TDataSource*> sources = FDataSources;
  // SetDataSet(nullptr) calls back into RemoveDataSource, which erases from FDataSources, so a
  // copy is walked.
  for (TDataSource* source : sources) {
    source->SetDataSet(nullptr);
  }
}

void TDataSet::CheckActive() const {
  if (!FActive) {
    DatabaseError(msg::DataSetClosed, this);
  }
}

void TDataSet::CheckInactive() const {
  if (FActive) {
    DatabaseError(msg::DataSetOpen, this);
  }
}

void TDataSet::CheckCanModify() const {
  if (!GetCanModify()) {
    DatabaseError(msg::DataSetReadOnly, this);
  }
}

void TDataSet::SetState(TDataSetState value) {
  if (FState != value) {
    FState = value;
    // Each real change of state starts with a clean modified flag, so a new edit begins
    // unmodified.
    FModified = false;
    DataEvent(TDataEvent::deUpdateState, 0);
  }
}

// Changes the state without telling the links or touching FModified, for reading fields in a
// special state. The caller must hand the returned state to RestoreState, on exceptions too.
TDataSetState TDataSet::SetTempState(TDataSetState state) {
  TDataSetState old = FState;
  FState = state;
  return old;
}

void TDataSet::RestoreState(TDataSetState state) {
  FState = state;
}

// ---- Opening and closing --------------------------------------------------------------------------

void TDataSet::Open() {
  SetActive(true);
}

void TDataSet::Close() {
  SetActive(false);
}

void TDataSet::SetActive(bool value) {
  if (FActive == value) {
    return;
  }
  if (value) {
    FireEvent(BeforeOpen);
    // Set directly and not through SetState, so that the links hear nothing until the cursor is
    // ready. If opening fails they were never told, and the state goes back just as quietly.
    FState = TDataSetState::dsOpening;
    try {
      OpenCursor();
    } catch (...) {
      FState = TDataSetState::dsInactive;
      // Undoes whatever part of the opening was done; the throw below then passes on the original
      // error.
      qorvan::BestEffortCleanup([&] { CloseCursor(); });
      throw;
    }
    SetState(TDataSetState::dsBrowse);
    FireEvent(AfterOpen);
    if (!IsEmpty()) {
      DoAfterScroll();
    }
  } else {
    DoBeforeClose();
    // The links must go inactive before CloseCursor, since field links drop their TField pointers
    // on this event and CloseCursor may destroy those fields.
    SetState(TDataSetState::dsInactive);
    CloseCursor();
    FireEvent(AfterClose);
  }
}

void TDataSet::OpenCursor() {
  InternalOpen();
  if (FFields.Count() == 0) {
    CreateFields();
    // Marks fields made from the definitions, so that CloseCursor destroys them; fields created
    // beforehand are kept across closing.
    FDefaultFields = true;
  }
  // Binding fixes the field numbers and the size of the calculated area, which InternalFieldsBound
  // relies on for the record layout.
  BindFields(true);
  InternalFieldsBound();
  FActive = true;
  FBOF = true;
  FEOF = true;
  UpdateBufferCount();
  // Reading needs a record buffer even when no link asks for one.
  if (FBuffers.empty()) {
    SetBufListSize(1);
  }
  ClearBuffers();
  InternalFirst();
  GetNextRecord();
  GetNextRecords();
  // Set again after the reads, so that opening ends at Bof whatever they did to the flag.
  FBOF = true;
}

void TDataSet::CloseCursor() {
  // Asked first because a failed opening also ends here, perhaps before the descendant's cursor
  // was open; InternalClose runs only for an open one.
  bool wasOpen = IsCursorOpen();
  FActive = false;
  SetBufListSize(0);
  ClearBuffers();
  if (wasOpen) {
    InternalClose();
  }
  BindFields(false);
  if (FDefaultFields) {
    DestroyFields();
    FDefaultFields = false;
  }
}

void TDataSet::CreateFields() {
  for (int i = 0; i < FFieldDefs.Count(); ++i) {
    const TFieldDef& def = FFieldDefs[i];
    if (def.DataType == ftUnknown || def.Attributes.count(TFieldAttribute::faHiddenCol) != 0) {
      continue;
    }
    auto field =
        std::make_unique<TField>(this, def.Name, def.DataType, def.Size,
                                 def.InternalCalcField ? TFieldKind::fkInternalCalc : TFieldKind::fkData);
    field->SetRequired(def.Required());
    field->SetReadOnly(def.ReadOnly());
    field->SetFixedChar(def.Attributes.count(TFieldAttribute::faFixed) != 0);
    FFields.Add(std::move(field));
  }
}

void TDataSet::DestroyFields() {
  FFields.Clear();
}

void TDataSet::BindFields(bool binding) {
  FCalcFieldsSize = 0;
  int calcNo = 0;
  for (TField* field : FFields.Items()) {
    if (!binding) {
      field->Bind(0, 0);
      continue;
    }
    if (field->IsCalculated()) {
      // Calculated fields get the numbers -1, -2 and so on, apart from those of the definitions.
      // Each takes a flag byte plus its value: data sizes 4 and 8 give offsets 0 and 5 and an area
      // of 14 bytes.
      field->Bind(--calcNo, FCalcFieldsSize);
      FCalcFieldsSize += 1 + std::max(field->DataSize(), 0);
      continue;
    }
    int i = FFieldDefs.IndexOf(field->FieldName());
    // A field created in advance must still exist in the definitions, otherwise the opening fails
    // here.
    if (i < 0) {
      DatabaseErrorFmt(msg::FieldNotFound, field->FieldName(), this);
    }
    field->Bind(FFieldDefs[i].FieldNo, 0);
  }
}

TField& TDataSet::CreateField(const std::string& name, TFieldType type, int size, TFieldKind kind) {
  // Fields are bound during opening, so one added later would have no number or offset.
  CheckInactive();
  if (FDefaultFields) {
    DestroyFields();
    FDefaultFields = false;
  }
  return FFields.Add(std::make_unique<TField>(this, name, type, size, kind));
}

void TDataSet::UpdateFieldDefs() {
  // While the dataset is open its definitions are left as they are and only marked as updated.
  if (!FActive) {
    FFieldDefs.Clear();
    InternalInitFieldDefs();
  }
  FFieldDefs.Updated = true;
}

std::vector<std::string> TDataSet::GetFieldNames() const {
  std::vector<std::string> names;
  for (TField* field : FFields.Items()) {
    names.push_back(field->FieldName());
  }
  return names;
}

TVariant TDataSet::FieldValues(const std::string& names) const {
  std::vector<std::string> list = SplitFieldNames(names);
  // One name gives the plain value; otherwise the result is an array of values in the order of the
  // names.
  if (list.size() == 1) {
    return FieldByName(list[0]).Value();
  }
  std::vector<TVariant> values;
  for (const std::string& name : list) {
    values.push_back(FieldByName(name).Value());
  }
  return TVariant(std::move(values));
}

void TDataSet::SetFieldValues(const std::string& name, const TVariant& value) {
  FieldByName(name).SetValue(value);
}

// ---- Bookmarks ------------------------------------------------------------------------------------

TBookmark TDataSet::GetBookmark() {
  // A closed or empty dataset, or a buffer that is not a record of the cursor, gives an empty
  // bookmark, which GotoBookmark ignores.
  if (FActive && FActiveRecord < FRecordCount &&
      GetBookmarkFlag(ActiveBuffer()) == TBookmarkFlag::bfCurrent) {
    return GetBookmarkData(ActiveBuffer());
  }
  return {};
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
  if (bookmark.empty()) {
    return;
  }
  // A pending edit is settled while its record is still current. If rmExact then fails to find the
  // target, the exception skips AfterScroll.
  CheckBrowseMode();
  DoBeforeScroll();
  InternalGotoBookmark(bookmark);
  Resync({TResyncMode::rmExact, TResyncMode::rmCenter});
  DoAfterScroll();
}

bool TDataSet::BookmarkValid(const TBookmark&) {
  return false;
}

int TDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) {
  // An empty bookmark sorts after any other, and two empty ones are equal.
  if (a.empty() || b.empty()) {
    return a.empty() == b.empty() ? 0 : (a.empty() ? 1 : -1);
  }
  int c = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
  // With equal leading bytes the shorter one comes first: {1, 2} before {1, 2, 0}. This is byte
  // order, which need not be record order.
  if (c == 0) {
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
  }
  return c < 0 ? -1 : 1;
}

// ---- Data links -----------------------------------------------------------------------------------

void TDataSet::AddDataSource(TDataSource* source) {
  FDataSources.push_back(source);
  UpdateBufferCount();
}

void TDataSet::RemoveDataSource(TDataSource* source) {
  FDataSources.erase(std::remove(FDataSources.begin(), FDataSources.end(), source), FDataSources.end());
  UpdateBufferCount();
}

void TDataSet::DisableControls() {
  // Calls nest, so only the outermost one clears the pending mark; an inner one must not lose a
  // change already noted.
  if (FDisableCount == 0) {
    FPendingChange = false;
  }
  ++FDisableCount;
}

void TDataSet::EnableControls() {
  if (FDisableCount == 0) {
    return;
  }
  // However many events were held back, the links get a single deDataSetChange, once the last
  // nested call is undone.
  if (--FDisableCount == 0 && FPendingChange) {
    FPendingChange = false;
    DataEvent(TDataEvent::deDataSetChange, 0);
  }
}

void TDataSet::DataEvent(TDataEvent event, intptr_t info) {
  if (event == TDataEvent::deFieldChange) {
    auto* field = reinterpret_cast<TField*>(info);
    // Only stored fields make the record modified. This and the recalculation below happen even
    // with controls disabled.
    if (field->FieldKind() == TFieldKind::fkData || field->FieldKind() == TFieldKind::fkInternalCalc) {
      FModified = true;
    }
    // Recalculates before the field and the links are told, so that they read fresh values. A
    // calculated field's own change is left out, or it would start another calculation.
    if (FState != TDataSetState::dsSetKey && AutoCalcFields && FCalcFieldsSize > 0 &&
        !field->IsCalculated()) {
      CalculateFields(ActiveBuffer());
    }
    field->Change();
  }
  // State changes pass even with controls disabled, because the links' active and editing flags
  // depend on them.
  bool notify = FDisableCount == 0 || event == TDataEvent::deUpdateState;
  if (!notify) {
    // These two are requests that change no data, so they leave nothing to show later.
    if (event != TDataEvent::deCheckBrowseMode && event != TDataEvent::deFocusControl) {
      FPendingChange = true;
    }
    return;
  }
  std::vector<TDataSource*> sources = FDataSources;
  for (TDataSource* source : sources) {
    source->DataEvent(event, info);
  }
}

} // namespace platform
