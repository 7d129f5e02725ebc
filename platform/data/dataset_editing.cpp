/*
 * Takes a dataset from browsing into editing or inserting and back, and computes calculated
 * fields. Edit, Insert and Append first call CheckBrowseMode, which posts or cancels pending work,
 * then prepare a row in the buffer window and switch FState. Post and Cancel end the edit, return
 * to dsBrowse and let Resync reload the window from the cursor. Post, Edit and Delete run their
 * storage step through CheckOperation, so an error handler can ask for another try.
 */
#include "platform/data/dataset.h"

#include "platform/data/data_source.h"
#include "platform/data/hooks.h"
#include "platform/data/streams.h"

#include "engine/runtime/cp1252.h"
#include "engine/runtime/locale_compare.h"

#include <algorithm>
#include <cstring>

namespace platform {
// ---- Editing --------------------------------------------------------------------------------------

void TDataSet::CheckOperation(const std::function<void()>& operation, const TDataSetErrorEvent& errorEvent) {
  // Loops until the operation succeeds or an exception leaves. EAbort skips the handler. The
  // action starts as daFail, so a handler that leaves it alone gets the error rethrown; an action
  // other than daFail or daAbort repeats the operation.
  for (;;) {
    try {
      operation();
      return;
    } catch (const EAbort&) {
      throw;
    } catch (const std::exception& error) {
      if (!errorEvent) {
        throw;
      }
      TDataAction action = TDataAction::daFail;
      errorEvent(*this, error, action);
      if (action == TDataAction::daFail) {
        throw;
      }
      if (action == TDataAction::daAbort) {
        Abort();
      }
    }
  }
}

void TDataSet::CheckBrowseMode() {
  CheckActive();
  DataEvent(TDataEvent::deCheckBrowseMode, 0);
  switch (FState) {
  case TDataSetState::dsEdit:
  case TDataSetState::dsInsert:
    UpdateRecord();
    // Tested after UpdateRecord, so changes that the links write during that event still count. An
    // untouched record is cancelled and not stored.
    if (FModified) {
      Post();
    } else {
      Cancel();
    }
    break;
  case TDataSetState::dsSetKey:
    Post();
    break;
  default:
    break;
  }
}

void TDataSet::UpdateRecord() {
  if (FState != TDataSetState::dsEdit && FState != TDataSetState::dsInsert &&
      FState != TDataSetState::dsSetKey) {
    DatabaseError(msg::NotEditing, this);
  }
  DataEvent(TDataEvent::deUpdateRecord, 0);
}

void TDataSet::InitRecord(TRecordBuffer buffer) {
  InternalInitRecord(buffer);
  ClearCalcFields(buffer);
  SetBookmarkFlag(buffer, TBookmarkFlag::bfInserted);
}

void TDataSet::Edit() {
  if (FState == TDataSetState::dsEdit || FState == TDataSetState::dsInsert) {
    return;
  }
  CheckActive();
  if (FRecordCount == 0) {
    Insert();
    return;
  }
  CheckBrowseMode();
  CheckCanModify();
  FireEvent(BeforeEdit);
  UpdateCursorPos();
  // The state changes only after this succeeds, so a failed InternalEdit leaves the dataset
  // browsing.
  CheckOperation([this] { InternalEdit(); }, OnEditError);
  GetCalcFields(ActiveBuffer());
  SetState(TDataSetState::dsEdit);
  DataEvent(TDataEvent::deRecordChange, 0);
  FireEvent(AfterEdit);
}

void TDataSet::BeginInsertAppend() {
  CheckBrowseMode();
  CheckCanModify();
  DoBeforeInsert();
  DoBeforeScroll();
}

void TDataSet::EndInsertAppend() {
  SetState(TDataSetState::dsInsert);
  try {
    DoOnNewRecord();
  } catch (...) {
    UpdateCursorPos();
    SetState(TDataSetState::dsBrowse);
    Resync({});
    throw;
  }
  // Cleared after OnNewRecord, so default values set there do not count as changes and
  // CheckBrowseMode still cancels a new row nobody touched.
  FModified = false;
  DataEvent(TDataEvent::deDataSetChange, 0);
  FireEvent(AfterInsert);
  DoAfterScroll();
}

void TDataSet::DoOnNewRecord() {
  FireEvent(OnNewRecord);
}

void TDataSet::Insert() {
  BeginInsertAppend();
  // Taken before the spare buffer moves into the active position. The new row carries this
  // bookmark so that the cursor can find the record it was put in front of. With 5 full buffers
  // and row 2 active, old rows 2 to 4 become 3 to 5, and slot 5 is the new spare.
  TBookmark oldCurrent = GetBookmark();
  MoveBuffer(FRecordCount, FActiveRecord);
  TRecordBuffer buffer = ActiveBuffer();
  InitRecord(buffer);
  if (FRecordCount == 0) {
    SetBookmarkFlag(buffer, TBookmarkFlag::bfBOF);
  } else {
    SetBookmarkData(buffer, oldCurrent);
  }
  if (FRecordCount < FBufferCount) {
    ++FRecordCount;
  }
  InternalInsert();
  EndInsertAppend();
}

void TDataSet::Append() {
  BeginInsertAppend();
  ClearBuffers();
  TRecordBuffer buffer = FBuffers[0];
  InitRecord(buffer);
  // GetPriorRecords relies on this flag: SetCurrentRecord(0) sees bfEOF and goes to the end, from
  // where earlier records are loaded above the new row. FActiveRecord rises with them and stays on
  // it.
  SetBookmarkFlag(buffer, TBookmarkFlag::bfEOF);
  FRecordCount = 1;
  FBOF = false;
  GetPriorRecords();
  InternalInsert();
  EndInsertAppend();
}

void TDataSet::CheckRequiredFields() {
  for (TField* field : FFields.Items()) {
    if (field->Required() && !field->ReadOnly() && field->FieldKind() == TFieldKind::fkData &&
        field->IsNull()) {
      field->FocusControl();
      DatabaseErrorFmt(msg::FieldRequired, field->DisplayLabel(), this);
    }
  }
}

void TDataSet::InternalPost() {
  CheckRequiredFields();
}

void TDataSet::Post() {
  UpdateRecord();
  if (FState == TDataSetState::dsSetKey) {
    DataEvent(TDataEvent::deCheckBrowseMode, 0);
    EndKeyEdit(true);
    return;
  }
  if (FState == TDataSetState::dsEdit || FState == TDataSetState::dsInsert) {
    DataEvent(TDataEvent::deCheckBrowseMode, 0);
    FireEvent(BeforePost);
    // Runs while still in the edit or insert state, so an error that escapes leaves the row open
    // for correction.
    CheckOperation([this] { InternalPost(); }, OnPostError);
    SetState(TDataSetState::dsBrowse);
    Resync({});
    FireEvent(AfterPost);
  }
}

void TDataSet::Cancel() {
  if (FState == TDataSetState::dsSetKey) {
    EndKeyEdit(false);
    return;
  }
  if (FState == TDataSetState::dsEdit || FState == TDataSetState::dsInsert) {
    DataEvent(TDataEvent::deCheckBrowseMode, 0);
    FireEvent(BeforeCancel);
    // For an inserted row this follows its bookmark or end flag, so Resync reopens the window
    // where the insert began.
    UpdateCursorPos();
    if (FState == TDataSetState::dsEdit) {
      InternalCancel();
    }
    SetState(TDataSetState::dsBrowse);
    Resync({});
    FireEvent(AfterCancel);
  }
}

void TDataSet::Delete() {
  CheckActive();
  if (FState == TDataSetState::dsInsert || FState == TDataSetState::dsSetKey) {
    Cancel();
    return;
  }
  if (FRecordCount == 0) {
    DatabaseError(msg::DataSetEmpty, this);
  }
  DataEvent(TDataEvent::deCheckBrowseMode, 0);
  DoBeforeDelete();
  DoBeforeScroll();
  UpdateCursorPos();
  CheckOperation([this] { InternalDelete(); }, OnDeleteError);
  SetState(TDataSetState::dsBrowse);
  // When the deleted record can no longer be read, this settles on the next one, or on the prior
  // one at the end.
  Resync({});
  FireEvent(AfterDelete);
  DoAfterScroll();
}

void TDataSet::InsertRecord(const std::vector<TVariant>& values) {
  Insert();
  for (size_t i = 0; i < values.size() && static_cast<int>(i) < FFields.Count(); ++i) {
    // Values pair with fields by position, and an empty one leaves its field as OnNewRecord set
    // it. Values beyond the last field are ignored.
    if (!values[i].IsEmpty()) {
      FFields[static_cast<int>(i)].SetValue(values[i]);
    }
  }
  Post();
}

void TDataSet::AppendRecord(const std::vector<TVariant>& values) {
  Append();
  for (size_t i = 0; i < values.size() && static_cast<int>(i) < FFields.Count(); ++i) {
    if (!values[i].IsEmpty()) {
      FFields[static_cast<int>(i)].SetValue(values[i]);
    }
  }
  Post();
}

void TDataSet::ClearFields() {
  if (FState != TDataSetState::dsEdit && FState != TDataSetState::dsInsert &&
      FState != TDataSetState::dsSetKey) {
    DatabaseError(msg::NotEditing, this);
  }
  DataEvent(TDataEvent::deCheckBrowseMode, 0);
  InternalInitRecord(ActiveBuffer());
  if (FState != TDataSetState::dsSetKey) {
    GetCalcFields(ActiveBuffer());
  }
  DataEvent(TDataEvent::deRecordChange, 0);
}

// ---- Calculated fields ----------------------------------------------------------------------------

void TDataSet::ClearCalcFields(TRecordBuffer) {
}

bool TDataSet::GetCalcFieldData(const uint8_t* area, const TField& field, void* buffer) const {
  const uint8_t* slot = area + field.Offset();
  // The first byte of a slot tells whether a value is present, and the data follows it. With
  // offset 9 and size 4 the flag is byte 9 and the data bytes 10 to 13. A null buffer asks only
  // for the flag.
  if (slot[0] == 0) {
    return false;
  }
  if (buffer != nullptr) {
    std::memcpy(buffer, slot + 1, static_cast<size_t>(field.DataSize()));
  }
  return true;
}

void TDataSet::SetCalcFieldData(uint8_t* area, const TField& field, const void* buffer) {
  uint8_t* slot = area + field.Offset();
  slot[0] = buffer != nullptr ? 1 : 0;
  if (buffer != nullptr) {
    std::memcpy(slot + 1, buffer, static_cast<size_t>(field.DataSize()));
  } else {
    std::memset(slot + 1, 0, static_cast<size_t>(field.DataSize()));
  }
}

void TDataSet::CalculateFields(TRecordBuffer buffer) {
  if (buffer == nullptr) {
    return;
  }
  // The state is switched just for the handler and restored on both paths, or an exception would
  // leave the dataset stuck in dsCalcFields.
  TDataSetState saved = SetTempState(TDataSetState::dsCalcFields);
  FCalcBuffer = buffer;
  try {
    ClearCalcFields(buffer);
    if (OnCalcFields) {
      OnCalcFields(*this);
    }
  } catch (...) {
    RestoreState(saved);
    throw;
  }
  RestoreState(saved);
}

void TDataSet::GetCalcFields(TRecordBuffer buffer) {
  if (FCalcFieldsSize > 0) {
    CalculateFields(buffer);
  }
}

} // namespace platform
