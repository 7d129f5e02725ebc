/*
 * Moves field values in and out of record buffers, carries an edit or insert through to a stored
 * row, and keeps a log of changes that can be merged, undone or sent elsewhere. A record image
 * holds plain values inline but only an id for a blob, whose bytes sit in FBlobs. An edit works on
 * the active buffer beside a snapshot in FOld, and its new blobs are listed in FEditBlobs until
 * post or cancel settles who owns them. FRows owns the rows, while FById and FView point into
 * them, so the three must change together.
 */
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
// ---- Field data -----------------------------------------------------------------------------------

bool TCustomMemDataSet::FieldChanged(const TField& field) {
  // An insert has no earlier values to compare with, so each field counts as changed.
  if (State() == TDataSetState::dsInsert) {
    return true;
  }
  if (State() != TDataSetState::dsEdit || FOld.empty() || field.IsCalculated()) {
    return true;
  }
  TRecordBuffer record = ActiveBuffer();
  int fieldNo = field.FieldNo();
  if (field.IsBlob()) {
    auto value = [this](int32_t id) {
      auto it = FBlobs.find(id);
      return it == FBlobs.end() ? std::string() : it->second;
    };
    // Blobs compare by content, since CreateBlobStream gives an edited blob a new id even when the
    // same bytes are written back. An id with no entry reads as empty.
    return value(FLayout.BlobId(record, fieldNo)) != value(FLayout.BlobId(FOld.data(), fieldNo));
  }
  int at = FLayout.Offset(fieldNo);
  // The extra byte is the null flag ahead of the value, so a 4-byte field compares 5 bytes and a
  // change between null and zero is noticed.
  return std::memcmp(record + at, FOld.data() + at, static_cast<size_t>(1 + FLayout.DataSize(fieldNo))) != 0;
}

// Picks the record that field reads and writes work on in the current state. A null result means
// there is no record, which GetFieldData reports as a null field.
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
  // Calculated values lie behind the stored part of the buffer, starting at RecordSize, and are
  // not copied into a row on post.
  if (field.IsCalculated()) {
    return GetCalcFieldData(record + FLayout.RecordSize(), field, buffer);
  }
  return FLayout.GetField(record, field.FieldNo(), buffer);
}

// Tells a caller where a field's null byte and value lie, so that it can copy them straight from
// the record. Blobs are refused because their slot holds only an id that means nothing outside
// this dataset. On false, `slot` is left as it was.
bool TCustomMemDataSet::RecordSlot(const TField& field, TRecordSlot& slot) const {
  if (!FOpen || field.IsCalculated() || field.IsBlob() || field.FieldNo() < 1 ||
      field.FieldNo() > FLayout.FieldCount()) {
    return false;
  }
  slot.Offset = FLayout.Offset(field.FieldNo());
  slot.Size = FLayout.DataSize(field.FieldNo());
  return true;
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
    // While calculated fields are being worked out, stored fields may be read but not written.
    if (calc) {
      DatabaseError(msg::NotEditing, this);
    }
    if (field.ReadOnly()) {
      DatabaseErrorFmt(msg::FieldReadOnly, field.FieldName(), this);
    }
    // Validation comes before the store, so an exception from it leaves the record buffer
    // unchanged.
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
  // A reader gets its own copy of the bytes, so later writes to the blob do not reach it. With no
  // record, reading gives an empty stream and writing raises an error.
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
  // Only the first write to a blob in an edit makes a new entry; later streams find the id in
  // FEditBlobs and go on with it. If the row holds blob 7 and FNextBlob is 12, the buffer gets id
  // 13 while the row still says 7. Only bmReadWrite starts from the old bytes.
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

// Erases the blobs an image refers to without checking whether another image shares their ids.
// Where Data and Original may share some, compare ids field by field instead, as InternalPost
// does.
void TCustomMemDataSet::ReleaseBlobs(const TRowImage& data) {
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
  // Takes the whole buffer and not just RecordSize bytes, because reads in dsOldValue also look
  // for calculated values behind the record.
  FOld.assign(ActiveBuffer(), ActiveBuffer() + BufferSize());
  FEditBlobs.clear();
}

void TCustomMemDataSet::InternalInsert() {
  FOld.clear();
  FEditBlobs.clear();
}

// Erases the blobs this edit created. The row still holds its earlier ids, so nothing in it has to
// be put back.
void TCustomMemDataSet::InternalCancel() {
  DropEditBlobs();
  FOld.clear();
}

// Sets FPos to the row just posted, updating the view in place when it can and rebuilding it
// otherwise. The row must already be in FRows and FById.
void TCustomMemDataSet::PlaceRow(int32_t id) {
  // Without sort or filter the view is every row in order: an edited row keeps its place and an
  // appended one goes last, so a load of many rows does not rebuild the view once per row.
  const bool unordered =
      FSortFields.empty() && (!Filtered() || (FFilterExpr == nullptr && !OnFilterRecord()));
  const int* placed = FViewIndex.Find(id);
  if (unordered && placed != nullptr) {
    FPos = *placed;
    return;
  }
  // Holds only when the new row is last in FRows and is the one row the view lacks: with 5 rows
  // and 4 in view, it goes to position 4. A row inserted further up needs the rebuild.
  if (unordered && FView.size() + 1 == FRows.size() && FRows.back()->Id == id) {
    FView.push_back(FRows.back().get());
    FPos = static_cast<int>(FView.size()) - 1;
    FViewIndex.Set(id, FPos);
    return;
  }
  RebuildView();
  int i = ViewIndexOf(id);
  // A filter may hide the posted row. FPos then stays near where it was, held between 0 and the
  // view's size: 9 with 5 rows left becomes 5, one past the last.
  FPos = i >= 0 ? i : std::min(std::max(FPos, 0), static_cast<int>(FView.size()));
}

// Writes the active buffer into its row after an edit, or hands it to InternalAddRecord after an
// insert.
void TCustomMemDataSet::InternalPost() {
  TDataSet::InternalPost();
  TRecordBuffer buffer = ActiveBuffer();
  if (State() == TDataSetState::dsEdit) {
    TMemRow* row = FById.At(BufferId(buffer));
    std::vector<uint8_t> data(buffer, buffer + FLayout.RecordSize());
    // Values the edit replaced leave the store, unless the change log still needs them.
    if (LogChanges && row->Status == TUpdateStatus::usUnmodified) {
      // The first logged edit keeps the image from before it. Later edits leave Original alone, so
      // undoing goes back to the starting values and not to the previous post.
      row->Original = row->Data;
      row->Status = TUpdateStatus::usModified;
    } else {
      // An old blob goes only if the new image dropped it and Original does not hold it. With
      // Original at blob 7, Data at 13 and the buffer at 15, 13 is erased and 7 stays.
      for (int fieldNo = 1; fieldNo <= FLayout.FieldCount(); ++fieldNo) {
        if (IsBlobFieldType(FLayout.DataType(fieldNo)) &&
            FLayout.BlobId(row->Data.data(), fieldNo) != FLayout.BlobId(data.data(), fieldNo) &&
            (row->Original.empty() ||
             FLayout.BlobId(row->Original.data(), fieldNo) != FLayout.BlobId(row->Data.data(), fieldNo))) {
          FBlobs.erase(FLayout.BlobId(row->Data.data(), fieldNo));
        }
      }
    }
    row->Data.assign(data.begin(), data.end());
    // The list is cleared without erasing the blobs, since they now belong to the posted row.
    FEditBlobs.clear();
    FOld.clear();
    PlaceRow(row->Id);
    return;
  }
  InternalAddRecord(buffer, GetBookmarkFlag(buffer) == TBookmarkFlag::bfEOF);
}

// Makes a new row from the buffer and places it by the bookmark flag: before the record named in
// the buffer, at the very start, or at the end. The end also serves when the named record is not
// found.
void TCustomMemDataSet::InternalAddRecord(TRecordBuffer buffer, bool append) {
  TRowPtr row = HeapRow({});
  row->Id = ++FLastId;
  row->Data.assign(buffer, buffer + FLayout.RecordSize());
  row->Status = LogChanges ? TUpdateStatus::usInserted : TUpdateStatus::usUnmodified;
  size_t at = FRows.size();
  if (!append && GetBookmarkFlag(buffer) == TBookmarkFlag::bfInserted) {
    // Before the record that was current when the insert began.
    TMemRow* const* before = FById.Find(BufferId(buffer));
    if (before != nullptr) {
      for (size_t i = 0; i < FRows.size(); ++i) {
        if (FRows[i].get() == *before) {
          at = i;
          break;
        }
      }
    }
  } else if (!append && GetBookmarkFlag(buffer) == TBookmarkFlag::bfBOF) {
    at = 0;
  }
  // The id is read out first because `row` is empty once it has been moved into FRows. The pointer
  // given to FById stays good, since the move passes on ownership and leaves the row in place.
  int32_t id = row->Id;
  FById.Set(id, row.get());
  FRows.insert(FRows.begin() + static_cast<std::ptrdiff_t>(at), std::move(row));
  FEditBlobs.clear();
  PlaceRow(id);
}

void TCustomMemDataSet::InternalDelete() {
  if (State() == TDataSetState::dsEdit) {
    InternalCancel();
  }
  TMemRow* row = FView.at(static_cast<size_t>(FPos));
  // A row that was itself logged as an insert leaves no deletion entry: adding and then deleting
  // it comes to no change.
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
  // The id must be read before FRows.erase, which destroys the row. FPos is kept, so it now means
  // the following row, or one past the end if the last was deleted.
  FById.Erase(row->Id);
  FRows.erase(std::find_if(FRows.begin(), FRows.end(), [row](const auto& r) { return r.get() == row; }));
  FView.erase(FView.begin() + FPos);
  IndexView();
}

// ---- Change log -----------------------------------------------------------------------------------

int TCustomMemDataSet::ChangeCount() const {
  // Deleted rows have left FRows, so none is counted twice: 2 deleted, 1 modified and 1 inserted
  // give 4.
  int n = static_cast<int>(FDeleted.size());
  for (const auto& row : FRows) {
    n += row->Status != TUpdateStatus::usUnmodified ? 1 : 0;
  }
  return n;
}

TUpdateStatus TCustomMemDataSet::UpdateStatus() {
  CheckActive();
  // A record being inserted has no row to look up yet. During an edit the status is still that of
  // the last post.
  if (State() == TDataSetState::dsInsert) {
    return TUpdateStatus::usInserted;
  }
  if (IsEmpty()) {
    return TUpdateStatus::usUnmodified;
  }
  return FById.At(BufferId(ActiveBuffer()))->Status;
}

// Accepts the logged changes as the new starting point. For modified rows it erases only blobs
// that differ from the current ones, as an id found in both images is still in use.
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
  // An open edit is cancelled first, so that its blobs are dropped before the rows change under
  // it.
  if (State() == TDataSetState::dsEdit || State() == TDataSetState::dsInsert) {
    Cancel();
  }
  std::pmr::vector<TRowPtr> kept(&qorvan::LargeRegions());
  for (auto& row : FRows) {
    if (row->Status == TUpdateStatus::usInserted) {
      ReleaseBlobs(row->Data);
      FById.Erase(row->Id);
      continue;
    }
    if (row->Status == TUpdateStatus::usModified) {
      // The reverse of MergeChangeLog: blobs found only in the changed image go, and those
      // Original names stay because that image becomes current again.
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
    TRowPtr restored = HeapRow(std::move(row));
    restored->Status = TUpdateStatus::usUnmodified;
    // The restored row is a new object, and InternalDelete removed its id, so the lookup needs a
    // fresh entry.
    FById.Set(restored->Id, restored.get());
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

// Lists deletions first, then modified and inserted rows in row order. The images are copies, but
// blob fields in them are still ids into this dataset's store.
std::vector<TCustomMemDataSet::TChange> TCustomMemDataSet::PendingChanges() {
  CheckBrowseMode();
  std::vector<TChange> changes;
  const auto image = [](const TRowImage& data) { return std::vector<uint8_t>(data.begin(), data.end()); };
  for (const TMemRow& row : FDeleted) {
    changes.push_back(TChange{TUpdateKind::ukDelete, row.Id, image(row.Data), image(row.Data)});
  }
  for (const auto& row : FRows) {
    if (row->Status == TUpdateStatus::usModified) {
      changes.push_back(TChange{TUpdateKind::ukModify, row->Id, image(row->Data), image(row->Original)});
    } else if (row->Status == TUpdateStatus::usInserted) {
      changes.push_back(TChange{TUpdateKind::ukInsert, row->Id, image(row->Data), {}});
    }
  }
  return changes;
}

// Takes changes, matched by row id, out of the log once they have been applied elsewhere. An id
// that is no longer found is skipped.
void TCustomMemDataSet::MarkApplied(const std::vector<TChange>& changes) {
  for (const TChange& change : changes) {
    if (change.Kind == TUpdateKind::ukDelete) {
      for (auto it = FDeleted.begin(); it != FDeleted.end(); ++it) {
        if (it->Id == change.RowId) {
          ReleaseBlobs(it->Data);
          FDeleted.erase(it);
          break;
        }
      }
      continue;
    }
    TMemRow* const* found = FById.Find(change.RowId);
    if (found == nullptr) {
      continue;
    }
    TMemRow& row = **found;
    if (row.Status == TUpdateStatus::usModified) {
      for (int fieldNo = 1; fieldNo <= FLayout.FieldCount(); ++fieldNo) {
        if (IsBlobFieldType(FLayout.DataType(fieldNo)) &&
            FLayout.BlobId(row.Original.data(), fieldNo) != FLayout.BlobId(row.Data.data(), fieldNo)) {
          FBlobs.erase(FLayout.BlobId(row.Original.data(), fieldNo));
        }
      }
    }
    row.Status = TUpdateStatus::usUnmodified;
    row.Original.clear();
  }
}

} // namespace platform
