#include "platform/data/mem_dataset.h"

#include "platform/data/db_error.h"
#include "platform/data/field_codec.h"
#include "platform/data/mem_blob_stream.h"

#include "engine/runtime/bcd.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/cp1252.h"
#include "engine/runtime/locale_compare.h"

#include <algorithm>
#include <cstring>

namespace platform {

TCustomMemDataSet::TCustomMemDataSet(TComponent* owner) : TDataSet(owner) {
}

TCustomMemDataSet::~TCustomMemDataSet() {
  Close();
}

// ---- Opening --------------------------------------------------------------------------------------

void TCustomMemDataSet::CreateDataSet() {
  CheckInactive();
  Open();
}

void TCustomMemDataSet::InternalOpen() {
  if (FieldDefs().Count() == 0) {
    for (TField* field : Fields().Items()) {
      if (field->FieldKind() == TFieldKind::fkData) {
        TFieldDef& def =
            FieldDefs().Add(field->FieldName(), field->DataType(), field->Size(), field->Required());
        if (field->ReadOnly()) {
          def.Attributes.insert(TFieldAttribute::faReadonly);
        }
      }
    }
  }
  FOpen = true;
  FPos = -1;
}

void TCustomMemDataSet::InternalFieldsBound() {
  FLayout.Build(FieldDefs());
  UpdateFilterExpression();
  RebuildView();
}

void TCustomMemDataSet::InternalClose() {
  // Closing drops the rows: an in-memory dataset opens again empty (or freshly copied).
  FOpen = false;
  FRows.clear();
  FById.clear();
  FBlobs.clear();
  FDeleted.clear();
  FView.clear();
  FViewIndex.clear();
  FOld.clear();
  DropEditBlobs();
}

void TCustomMemDataSet::EmptyDataSet() {
  CheckActive();
  CheckBrowseMode();
  FRows.clear();
  FById.clear();
  FBlobs.clear();
  FDeleted.clear();
  RebuildView();
  First();
}

// ---- The view -------------------------------------------------------------------------------------

void TCustomMemDataSet::UpdateFilterExpression() {
  FFilterExpr.reset();
  if (!Filter().empty()) {
    auto expression = std::make_unique<TFilterExpression>(Filter());
    for (const std::string& name : expression->FieldNames()) {
      FieldByName(name);
    }
    FFilterExpr = std::move(expression);
  }
}

bool TCustomMemDataSet::RecordAccepted(TRecordBuffer buffer) {
  if (FFilterExpr != nullptr) {
    TDataSetState saved = SetTempState(TDataSetState::dsFilter);
    TRecordBuffer savedBuffer = FilterBuffer();
    SetFilterBuffer(buffer);
    bool accept = false;
    try {
      accept = FFilterExpr->Evaluate(
          [this](const std::string& name, TFieldType& type) {
            TField& field = FieldByName(name);
            type = field.DataType();
            return field.Value();
          },
          FilterOptions(), FormatSettings());
    } catch (...) {
      RestoreState(saved);
      SetFilterBuffer(savedBuffer);
      throw;
    }
    RestoreState(saved);
    SetFilterBuffer(savedBuffer);
    if (!accept) {
      return false;
    }
  }
  return TDataSet::RecordAccepted(buffer);
}

bool TCustomMemDataSet::RowPasses(TMemRow& row) {
  if (!Filtered() || (FFilterExpr == nullptr && !OnFilterRecord())) {
    return true;
  }
  std::vector<uint8_t> scratch(static_cast<size_t>(BufferSize()), 0);
  std::memcpy(scratch.data(), row.Data.data(), row.Data.size());
  GetCalcFields(scratch.data());
  return RecordAccepted(scratch.data());
}

void TCustomMemDataSet::FilterChanged() {
  UpdateFilterExpression();
  RebuildView();
  First();
}

int TCustomMemDataSet::CompareRows(const TMemRow& a, const TMemRow& b) const {
  for (const TSortField& sort : FSortFields) {
    int fieldNo = sort.FieldNo;
    bool nullA = FLayout.IsNull(a.Data.data(), fieldNo);
    bool nullB = FLayout.IsNull(b.Data.data(), fieldNo);
    int c = 0;
    if (nullA || nullB) {
      c = nullA == nullB ? 0 : (nullA ? -1 : 1);
    } else {
      const uint8_t* x = a.Data.data() + FLayout.Offset(fieldNo) + 1;
      const uint8_t* y = b.Data.data() + FLayout.Offset(fieldNo) + 1;
      auto sign = [](auto p, auto q) { return p < q ? -1 : (p > q ? 1 : 0); };
      switch (FLayout.DataType(fieldNo)) {
      case ftString:
      case ftFixedChar:
      case ftWideString:
      case ftGuid: {
        size_t n = static_cast<size_t>(FLayout.FieldSize(fieldNo));
        std::string_view p(reinterpret_cast<const char*>(x), strnlen(reinterpret_cast<const char*>(x), n));
        std::string_view q(reinterpret_cast<const char*>(y), strnlen(reinterpret_cast<const char*>(y), n));
        c = qorvan::CompareLocaleStr(FormatSettings().LocaleID, p, q, sort.CaseInsensitive);
        break;
      }
      case ftSmallint:
        c = sign(qorvan::GetInt16(x), qorvan::GetInt16(y));
        break;
      case ftWord:
        c = sign(qorvan::GetFixed16(x), qorvan::GetFixed16(y));
        break;
      case ftBoolean:
        c = sign(qorvan::GetFixed16(x) != 0, qorvan::GetFixed16(y) != 0);
        break;
      case ftInteger:
      case ftAutoInc:
      case ftDate:
      case ftTime:
        c = sign(qorvan::GetInt32(x), qorvan::GetInt32(y));
        break;
      case ftLargeint:
        c = sign(qorvan::GetInt64(x), qorvan::GetInt64(y));
        break;
      case ftFloat:
      case ftCurrency:
      case ftDateTime:
      case ftTimeStamp:
        c = sign(qorvan::GetDouble(x), qorvan::GetDouble(y));
        break;
      case ftBCD:
        c = sign(qorvan::BcdToCurrency(x), qorvan::BcdToCurrency(y));
        break;
      case ftBytes:
      case ftVarBytes: {
        int m = std::memcmp(x, y, static_cast<size_t>(FLayout.DataSize(fieldNo)));
        c = m < 0 ? -1 : (m > 0 ? 1 : 0);
        break;
      }
      default:
        c = 0;
      }
    }
    if (c != 0) {
      return sort.Descending ? -c : c;
    }
  }
  return 0;
}

void TCustomMemDataSet::RebuildView() {
  FView.clear();
  for (const auto& row : FRows) {
    if (RowPasses(*row)) {
      FView.push_back(row.get());
    }
  }
  if (!FSortFields.empty()) {
    std::stable_sort(FView.begin(), FView.end(),
                     [this](const TMemRow* a, const TMemRow* b) { return CompareRows(*a, *b) < 0; });
  }
  FViewIndex.clear();
  for (size_t i = 0; i < FView.size(); ++i) {
    FViewIndex[FView[i]->Id] = static_cast<int>(i);
  }
}

void TCustomMemDataSet::SetSortFields(std::vector<TSortField> fields) {
  if (!Active()) {
    FSortFields = std::move(fields);
    return;
  }
  CheckBrowseMode();
  // The current row stays current in its new place.
  int32_t current = IsEmpty() ? 0 : BufferId(ActiveBuffer());
  FSortFields = std::move(fields);
  RebuildView();
  int i = ViewIndexOf(current);
  if (i < 0) {
    First();
    return;
  }
  DoBeforeScroll();
  FPos = i;
  Resync({TResyncMode::rmCenter});
  DoAfterScroll();
}

std::vector<TCustomMemDataSet::TSortField>
TCustomMemDataSet::SortFieldsFor(const std::string& fields, const std::string& descFields,
                                 const std::string& caseInsFields) {
  std::vector<std::string> desc = SplitFieldNames(descFields);
  std::vector<std::string> caseIns = SplitFieldNames(caseInsFields);
  auto listed = [](const std::vector<std::string>& list, const std::string& name) {
    return std::any_of(list.begin(), list.end(), [&](const std::string& n) { return SameName(n, name); });
  };
  std::vector<TSortField> result;
  for (const std::string& name : SplitFieldNames(fields)) {
    int i = FieldDefs().IndexOf(name);
    if (i < 0) {
      DatabaseErrorFmt(msg::FieldNotFound, name, this);
    }
    if (IsBlobFieldType(FieldDefs()[i].DataType)) {
      DatabaseErrorFmt(msg::FieldTypeUnsupported, name, this);
    }
    result.push_back(TSortField{FieldDefs()[i].FieldNo, listed(desc, name), listed(caseIns, name)});
  }
  return result;
}

int TCustomMemDataSet::ViewIndexOf(int32_t id) const {
  auto it = FViewIndex.find(id);
  return it == FViewIndex.end() ? -1 : it->second;
}

TCustomMemDataSet::TMemRow& TCustomMemDataSet::AppendRowData(std::vector<uint8_t> data) {
  auto row = std::make_unique<TMemRow>();
  row->Id = ++FLastId;
  row->Data = std::move(data);
  FById[row->Id] = row.get();
  FRows.push_back(std::move(row));
  return *FRows.back();
}

// ---- Buffers and the cursor -----------------------------------------------------------------------

TRecordBuffer TCustomMemDataSet::AllocRecordBuffer() {
  return new uint8_t[static_cast<size_t>(BufferSize())]();
}

void TCustomMemDataSet::FreeRecordBuffer(TRecordBuffer& buffer) {
  delete[] buffer;
  buffer = nullptr;
}

void TCustomMemDataSet::InternalInitRecord(TRecordBuffer buffer) {
  std::memset(buffer, 0, static_cast<size_t>(FLayout.RecordSize()));
}

void TCustomMemDataSet::ClearCalcFields(TRecordBuffer buffer) {
  std::memset(buffer + FLayout.RecordSize(), 0, static_cast<size_t>(CalcFieldsSize()));
}

int32_t TCustomMemDataSet::BufferId(TRecordBuffer buffer) const {
  return qorvan::GetInt32(buffer + InfoOffset());
}

TBookmarkFlag TCustomMemDataSet::GetBookmarkFlag(TRecordBuffer buffer) {
  return static_cast<TBookmarkFlag>(buffer[InfoOffset() + 4]);
}

void TCustomMemDataSet::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) {
  buffer[InfoOffset() + 4] = static_cast<uint8_t>(flag);
}

TBookmark TCustomMemDataSet::GetBookmarkData(TRecordBuffer buffer) {
  return TBookmark(buffer + InfoOffset(), buffer + InfoOffset() + 4);
}

void TCustomMemDataSet::SetBookmarkData(TRecordBuffer buffer, const TBookmark& bookmark) {
  if (bookmark.size() == 4) {
    std::memcpy(buffer + InfoOffset(), bookmark.data(), 4);
  }
}

TGetResult TCustomMemDataSet::GetRecord(TRecordBuffer buffer, TGetMode mode, bool) {
  int n = static_cast<int>(FView.size());
  switch (mode) {
  case TGetMode::gmCurrent:
    if (FPos < 0 || FPos >= n) {
      return TGetResult::grError;
    }
    break;
  case TGetMode::gmNext:
    if (FPos >= n - 1) {
      FPos = n;
      return TGetResult::grEOF;
    }
    ++FPos;
    break;
  case TGetMode::gmPrior:
    if (FPos <= 0) {
      FPos = -1;
      return TGetResult::grBOF;
    }
    --FPos;
    break;
  }
  const TMemRow& row = *FView[static_cast<size_t>(FPos)];
  std::memcpy(buffer, row.Data.data(), row.Data.size());
  qorvan::PutInt32(buffer + InfoOffset(), row.Id);
  SetBookmarkFlag(buffer, TBookmarkFlag::bfCurrent);
  GetCalcFields(buffer);
  return TGetResult::grOK;
}

void TCustomMemDataSet::InternalGotoBookmark(const TBookmark& bookmark) {
  int i = bookmark.size() == 4 ? ViewIndexOf(qorvan::GetInt32(bookmark.data())) : -1;
  if (i < 0) {
    DatabaseError(msg::BookmarkNotFound, this);
  }
  FPos = i;
}

void TCustomMemDataSet::InternalSetToRecord(TRecordBuffer buffer) {
  int i = ViewIndexOf(BufferId(buffer));
  if (i >= 0) {
    FPos = i;
  }
}

bool TCustomMemDataSet::BookmarkValid(const TBookmark& bookmark) {
  return Active() && bookmark.size() == 4 && ViewIndexOf(qorvan::GetInt32(bookmark.data())) >= 0;
}

int TCustomMemDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) {
  if (a.size() != 4 || b.size() != 4) {
    return TDataSet::CompareBookmarks(a.size() == 4 ? a : TBookmark(), b.size() == 4 ? b : TBookmark());
  }
  int x = ViewIndexOf(qorvan::GetInt32(a.data()));
  int y = ViewIndexOf(qorvan::GetInt32(b.data()));
  return x < y ? -1 : (x > y ? 1 : 0);
}

int TCustomMemDataSet::RecordCount() {
  CheckActive();
  return static_cast<int>(FView.size());
}

int TCustomMemDataSet::RecNo() {
  CheckActive();
  if (State() == TDataSetState::dsInsert || IsEmpty()) {
    return 0;
  }
  return ViewIndexOf(BufferId(ActiveBuffer())) + 1;
}

void TCustomMemDataSet::SetRecNo(int value) {
  CheckBrowseMode();
  if (value < 1 || value > static_cast<int>(FView.size()) || value == RecNo()) {
    return;
  }
  DoBeforeScroll();
  FPos = value - 1;
  Resync({TResyncMode::rmCenter});
  DoAfterScroll();
}

TVariant TCustomMemDataSet::ValueAt(int recNo, TField& field) {
  TVariant value;
  ReadAt(recNo, field, [&] { value = field.Value(); });
  return value;
}

std::string TCustomMemDataSet::DisplayTextAt(int recNo, TField& field) {
  std::string text;
  ReadAt(recNo, field, [&] { text = field.DisplayText(); });
  return text;
}

void TCustomMemDataSet::ReadAt(int recNo, TField& field, const std::function<void()>& read) {
  CheckActive();
  if (recNo < 1 || recNo > static_cast<int>(FView.size())) {
    DatabaseError(msg::RecordNotFound, this);
  }
  std::vector<uint8_t> scratch(static_cast<size_t>(BufferSize()), 0);
  const TMemRow& row = *FView[static_cast<size_t>(recNo - 1)];
  std::memcpy(scratch.data(), row.Data.data(), row.Data.size());
  qorvan::PutInt32(scratch.data() + InfoOffset(), row.Id);
  if (field.IsCalculated()) {
    GetCalcFields(scratch.data());
  }
  TDataSetState saved = SetTempState(TDataSetState::dsFilter);
  TRecordBuffer savedBuffer = FilterBuffer();
  SetFilterBuffer(scratch.data());
  try {
    read();
  } catch (...) {
    RestoreState(saved);
    SetFilterBuffer(savedBuffer);
    throw;
  }
  RestoreState(saved);
  SetFilterBuffer(savedBuffer);
}

// ---- Field data -----------------------------------------------------------------------------------

TRecordBuffer TCustomMemDataSet::BufferForState() {
  switch (State()) {
  case TDataSetState::dsCalcFields:
    return CalcBuffer();
  case TDataSetState::dsFilter:
    return FilterBuffer();
  case TDataSetState::dsOldValue:
    return FOld.empty() ? nullptr : FOld.data();
  case TDataSetState::dsEdit:
  case TDataSetState::dsInsert:
    return ActiveBuffer();
  case TDataSetState::dsInactive:
    return nullptr;
  default:
    return IsEmpty() ? nullptr : ActiveBuffer();
  }
}

bool TCustomMemDataSet::GetFieldData(TField& field, void* buffer) {
  TRecordBuffer record = BufferForState();
  if (record == nullptr) {
    return false;
  }
  if (field.IsCalculated()) {
    return GetCalcFieldData(record + FLayout.RecordSize(), field, buffer);
  }
  return FLayout.GetField(record, field.FieldNo(), buffer);
}

void TCustomMemDataSet::SetFieldData(TField& field, const void* buffer) {
  TDataSetState state = State();
  bool calc = state == TDataSetState::dsCalcFields;
  if (state != TDataSetState::dsEdit && state != TDataSetState::dsInsert && !calc) {
    DatabaseError(msg::NotEditing, this);
  }
  TRecordBuffer record = BufferForState();
  if (field.IsCalculated()) {
    SetCalcFieldData(record + FLayout.RecordSize(), field, buffer);
  } else {
    if (calc) {
      DatabaseError(msg::NotEditing, this);
    }
    if (field.ReadOnly()) {
      DatabaseErrorFmt(msg::FieldReadOnly, field.FieldName(), this);
    }
    field.Validate();
    FLayout.SetField(record, field.FieldNo(), buffer);
  }
  if (!calc) {
    DataEvent(TDataEvent::deFieldChange, reinterpret_cast<intptr_t>(&field));
  }
}

std::unique_ptr<TStream> TCustomMemDataSet::CreateBlobStream(TField& field, TBlobStreamMode mode) {
  if (!field.IsBlob()) {
    DatabaseErrorFmt(msg::NotABlobField, field.FieldName(), this);
  }
  TRecordBuffer record = BufferForState();
  if (mode == TBlobStreamMode::bmRead || record == nullptr) {
    std::string bytes;
    if (record != nullptr) {
      auto it = FBlobs.find(FLayout.BlobId(record, field.FieldNo()));
      if (it != FBlobs.end()) {
        bytes = it->second;
      }
    }
    if (mode != TBlobStreamMode::bmRead) {
      DatabaseError(msg::NotEditing, this);
    }
    return std::make_unique<TMemoryStream>(std::move(bytes));
  }
  if (State() != TDataSetState::dsEdit && State() != TDataSetState::dsInsert) {
    DatabaseError(msg::NotEditing, this);
  }
  if (field.ReadOnly()) {
    DatabaseErrorFmt(msg::FieldReadOnly, field.FieldName(), this);
  }
  // The edit writes into a copy of its own, so that Cancel leaves the row's value untouched.
  int32_t id = FLayout.BlobId(record, field.FieldNo());
  if (FEditBlobs.count(id) == 0) {
    std::string start;
    auto it = FBlobs.find(id);
    if (it != FBlobs.end() && mode == TBlobStreamMode::bmReadWrite) {
      start = it->second;
    }
    id = ++FNextBlob;
    FBlobs[id] = std::move(start);
    FEditBlobs.insert(id);
    FLayout.SetBlobId(record, field.FieldNo(), id);
  }
  if (mode == TBlobStreamMode::bmWrite) {
    FBlobs[id].clear();
  }
  return std::make_unique<TMemBlobStream>(*this, field, FBlobs[id], mode == TBlobStreamMode::bmWrite);
}

void TCustomMemDataSet::ReleaseBlobs(const std::vector<uint8_t>& data) {
  for (int fieldNo = 1; fieldNo <= FLayout.FieldCount(); ++fieldNo) {
    if (IsBlobFieldType(FLayout.DataType(fieldNo))) {
      FBlobs.erase(FLayout.BlobId(data.data(), fieldNo));
    }
  }
}

void TCustomMemDataSet::DropEditBlobs() {
  for (int32_t id : FEditBlobs) {
    FBlobs.erase(id);
  }
  FEditBlobs.clear();
}

// ---- Editing --------------------------------------------------------------------------------------

void TCustomMemDataSet::InternalEdit() {
  FOld.assign(ActiveBuffer(), ActiveBuffer() + BufferSize());
  FEditBlobs.clear();
}

void TCustomMemDataSet::InternalInsert() {
  FOld.clear();
  FEditBlobs.clear();
}

void TCustomMemDataSet::InternalCancel() {
  DropEditBlobs();
  FOld.clear();
}

void TCustomMemDataSet::PlaceRow(int32_t id) {
  RebuildView();
  int i = ViewIndexOf(id);
  FPos = i >= 0 ? i : std::min(std::max(FPos, 0), static_cast<int>(FView.size()));
}

void TCustomMemDataSet::InternalPost() {
  TDataSet::InternalPost();
  TRecordBuffer buffer = ActiveBuffer();
  if (State() == TDataSetState::dsEdit) {
    TMemRow* row = FById.at(BufferId(buffer));
    std::vector<uint8_t> data(buffer, buffer + FLayout.RecordSize());
    // Values the edit replaced leave the store, unless the change log still needs them.
    if (LogChanges && row->Status == TUpdateStatus::usUnmodified) {
      row->Original = row->Data;
      row->Status = TUpdateStatus::usModified;
    } else {
      for (int fieldNo = 1; fieldNo <= FLayout.FieldCount(); ++fieldNo) {
        if (IsBlobFieldType(FLayout.DataType(fieldNo)) &&
            FLayout.BlobId(row->Data.data(), fieldNo) != FLayout.BlobId(data.data(), fieldNo) &&
            (row->Original.empty() ||
             FLayout.BlobId(row->Original.data(), fieldNo) != FLayout.BlobId(row->Data.data(), fieldNo))) {
          FBlobs.erase(FLayout.BlobId(row->Data.data(), fieldNo));
        }
      }
    }
    row->Data = std::move(data);
    FEditBlobs.clear();
    FOld.clear();
    PlaceRow(row->Id);
    return;
  }
  InternalAddRecord(buffer, GetBookmarkFlag(buffer) == TBookmarkFlag::bfEOF);
}

void TCustomMemDataSet::InternalAddRecord(TRecordBuffer buffer, bool append) {
  auto row = std::make_unique<TMemRow>();
  row->Id = ++FLastId;
  row->Data.assign(buffer, buffer + FLayout.RecordSize());
  row->Status = LogChanges ? TUpdateStatus::usInserted : TUpdateStatus::usUnmodified;
  size_t at = FRows.size();
  if (!append && GetBookmarkFlag(buffer) == TBookmarkFlag::bfInserted) {
    // Before the record that was current when the insert began.
    auto before = FById.find(BufferId(buffer));
    if (before != FById.end()) {
      for (size_t i = 0; i < FRows.size(); ++i) {
        if (FRows[i].get() == before->second) {
          at = i;
          break;
        }
      }
    }
  } else if (!append && GetBookmarkFlag(buffer) == TBookmarkFlag::bfBOF) {
    at = 0;
  }
  int32_t id = row->Id;
  FById[id] = row.get();
  FRows.insert(FRows.begin() + static_cast<std::ptrdiff_t>(at), std::move(row));
  FEditBlobs.clear();
  PlaceRow(id);
}

void TCustomMemDataSet::InternalDelete() {
  if (State() == TDataSetState::dsEdit) {
    InternalCancel();
  }
  TMemRow* row = FView.at(static_cast<size_t>(FPos));
  if (LogChanges && row->Status != TUpdateStatus::usInserted) {
    TMemRow deleted = *row;
    if (deleted.Status == TUpdateStatus::usModified) {
      ReleaseBlobs(deleted.Data);
      deleted.Data = deleted.Original;
    }
    deleted.Status = TUpdateStatus::usDeleted;
    FDeleted.push_back(std::move(deleted));
  } else {
    ReleaseBlobs(row->Data);
    if (!row->Original.empty()) {
      ReleaseBlobs(row->Original);
    }
  }
  FById.erase(row->Id);
  FRows.erase(std::find_if(FRows.begin(), FRows.end(), [row](const auto& r) { return r.get() == row; }));
  FView.erase(FView.begin() + FPos);
  FViewIndex.clear();
  for (size_t i = 0; i < FView.size(); ++i) {
    FViewIndex[FView[i]->Id] = static_cast<int>(i);
  }
}

// ---- Change log -----------------------------------------------------------------------------------

int TCustomMemDataSet::ChangeCount() const {
  int n = static_cast<int>(FDeleted.size());
  for (const auto& row : FRows) {
    n += row->Status != TUpdateStatus::usUnmodified ? 1 : 0;
  }
  return n;
}

TUpdateStatus TCustomMemDataSet::UpdateStatus() {
  CheckActive();
  if (State() == TDataSetState::dsInsert) {
    return TUpdateStatus::usInserted;
  }
  if (IsEmpty()) {
    return TUpdateStatus::usUnmodified;
  }
  return FById.at(BufferId(ActiveBuffer()))->Status;
}

void TCustomMemDataSet::MergeChangeLog() {
  CheckBrowseMode();
  for (const auto& row : FRows) {
    if (row->Status == TUpdateStatus::usModified) {
      for (int fieldNo = 1; fieldNo <= FLayout.FieldCount(); ++fieldNo) {
        if (IsBlobFieldType(FLayout.DataType(fieldNo)) &&
            FLayout.BlobId(row->Original.data(), fieldNo) != FLayout.BlobId(row->Data.data(), fieldNo)) {
          FBlobs.erase(FLayout.BlobId(row->Original.data(), fieldNo));
        }
      }
    }
    row->Status = TUpdateStatus::usUnmodified;
    row->Original.clear();
  }
  for (const TMemRow& row : FDeleted) {
    ReleaseBlobs(row.Data);
  }
  FDeleted.clear();
}

void TCustomMemDataSet::CancelUpdates() {
  if (State() == TDataSetState::dsEdit || State() == TDataSetState::dsInsert) {
    Cancel();
  }
  std::vector<std::unique_ptr<TMemRow>> kept;
  for (auto& row : FRows) {
    if (row->Status == TUpdateStatus::usInserted) {
      ReleaseBlobs(row->Data);
      FById.erase(row->Id);
      continue;
    }
    if (row->Status == TUpdateStatus::usModified) {
      for (int fieldNo = 1; fieldNo <= FLayout.FieldCount(); ++fieldNo) {
        if (IsBlobFieldType(FLayout.DataType(fieldNo)) &&
            FLayout.BlobId(row->Original.data(), fieldNo) != FLayout.BlobId(row->Data.data(), fieldNo)) {
          FBlobs.erase(FLayout.BlobId(row->Data.data(), fieldNo));
        }
      }
      row->Data = row->Original;
      row->Original.clear();
      row->Status = TUpdateStatus::usUnmodified;
    }
    kept.push_back(std::move(row));
  }
  for (TMemRow& row : FDeleted) {
    auto restored = std::make_unique<TMemRow>(std::move(row));
    restored->Status = TUpdateStatus::usUnmodified;
    FById[restored->Id] = restored.get();
    kept.push_back(std::move(restored));
  }
  FDeleted.clear();
  // Deleted rows come back in their physical place: row numbers grow with arrival.
  std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a->Id < b->Id; });
  FRows = std::move(kept);
  if (Active()) {
    RebuildView();
    First();
  }
}

// ---- Locate and loading ---------------------------------------------------------------------------

bool TCustomMemDataSet::RowMatches(TMemRow& row, const std::vector<TField*>& fields,
                                   const TVariant& keyValues, const TLocateOptions& options) {
  std::vector<uint8_t> scratch(static_cast<size_t>(BufferSize()), 0);
  std::memcpy(scratch.data(), row.Data.data(), row.Data.size());
  TDataSetState saved = SetTempState(TDataSetState::dsFilter);
  TRecordBuffer savedBuffer = FilterBuffer();
  SetFilterBuffer(scratch.data());
  bool match = false;
  try {
    match = LocateMatches(fields, keyValues, options);
  } catch (...) {
    RestoreState(saved);
    SetFilterBuffer(savedBuffer);
    throw;
  }
  RestoreState(saved);
  SetFilterBuffer(savedBuffer);
  return match;
}

bool TCustomMemDataSet::Locate(const std::string& keyFields, const TVariant& keyValues,
                               const TLocateOptions& options) {
  CheckBrowseMode();
  std::vector<TField*> fields = LocateFields(keyFields);
  for (size_t i = 0; i < FView.size(); ++i) {
    if (RowMatches(*FView[i], fields, keyValues, options)) {
      DoBeforeScroll();
      FPos = static_cast<int>(i);
      Resync({TResyncMode::rmExact, TResyncMode::rmCenter});
      DoAfterScroll();
      return true;
    }
  }
  return false;
}

TVariant TCustomMemDataSet::Lookup(const std::string& keyFields, const TVariant& keyValues,
                                   const std::string& resultFields) {
  CheckBrowseMode();
  std::vector<TField*> fields = LocateFields(keyFields);
  for (size_t i = 0; i < FView.size(); ++i) {
    if (RowMatches(*FView[i], fields, keyValues, {})) {
      std::vector<std::string> names = SplitFieldNames(resultFields);
      std::vector<TVariant> values;
      for (const std::string& name : names) {
        values.push_back(ValueAt(static_cast<int>(i) + 1, FieldByName(name)));
      }
      return values.size() == 1 ? values[0] : TVariant(std::move(values));
    }
  }
  return TVariant::Null();
}

void TCustomMemDataSet::LoadFromDataSet(TDataSet& source, int maxRows, bool copyStructure) {
  bool opened = !source.Active();
  if (opened) {
    source.Open();
  }
  try {
    if (copyStructure) {
      Close();
      Fields().Clear();
      FieldDefs().Clear();
      CopyStructure(source);
      CreateDataSet();
    } else if (!Active()) {
      Open();
    }
    CheckBrowseMode();
    DisableControls();
    try {
      CopyRows(source, maxRows);
    } catch (...) {
      RebuildView();
      EnableControls();
      throw;
    }
    RebuildView();
    EnableControls();
  } catch (...) {
    if (opened) {
      source.Close();
    }
    throw;
  }
  if (opened) {
    source.Close();
  }
  First();
}

void TCustomMemDataSet::CopyStructure(TDataSet& source) {
  for (TField* field : source.Fields().Items()) {
    if (field->FieldKind() == TFieldKind::fkData || field->FieldKind() == TFieldKind::fkInternalCalc) {
      FieldDefs().Add(field->FieldName(), field->DataType(), field->Size(), false);
    }
  }
}

void TCustomMemDataSet::CopyRows(TDataSet& source, int maxRows) {
  // Same type and size: the native bytes go across unchanged; otherwise the value converts.
  struct TPair {
    TField* From;
    TField* To;
    bool Raw;
  };
  std::vector<TPair> pairs;
  for (TField* to : Fields().Items()) {
    if (to->IsCalculated()) {
      continue;
    }
    TField* from = source.FindField(to->FieldName());
    if (from != nullptr) {
      pairs.push_back(
          {from, to, from->DataType() == to->DataType() && from->Size() == to->Size() && !to->IsBlob()});
    }
  }
  source.DisableControls();
  try {
    source.First();
    int count = 0;
    std::vector<uint8_t> native;
    while (!source.Eof() && (maxRows <= 0 || count < maxRows)) {
      std::vector<uint8_t> data(static_cast<size_t>(FLayout.RecordSize()), 0);
      for (const TPair& pair : pairs) {
        if (pair.Raw) {
          native.assign(static_cast<size_t>(std::max(pair.To->DataSize(), 1)), 0);
          if (pair.From->GetData(native.data())) {
            FLayout.SetField(data.data(), pair.To->FieldNo(), native.data());
          }
          continue;
        }
        TVariant value = pair.From->Value();
        if (value.IsNull()) {
          continue;
        }
        if (pair.To->IsBlob()) {
          int32_t id = ++FNextBlob;
          FBlobs[id] = value.Type() == TVarType::varBytes
                           ? value.RawBytes()
                           : qorvan::Utf8ToCp1252(value.AsString(FormatSettings()));
          FLayout.SetBlobId(data.data(), pair.To->FieldNo(), id);
          continue;
        }
        native.assign(static_cast<size_t>(std::max(pair.To->DataSize(), 1)), 0);
        EncodeNative(pair.To->DataType(), pair.To->Size(), value, native.data(), FormatSettings(),
                     pair.To->FieldName());
        FLayout.SetField(data.data(), pair.To->FieldNo(), native.data());
      }
      TMemRow& row = AppendRowData(std::move(data));
      row.Status = LogChanges ? TUpdateStatus::usInserted : TUpdateStatus::usUnmodified;
      ++count;
      source.Next();
    }
  } catch (...) {
    source.EnableControls();
    throw;
  }
  source.EnableControls();
}

} // namespace platform
