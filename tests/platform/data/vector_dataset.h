/*
 * Serves rows to the base dataset by copying them between a vector and the base's record buffers.
 * Opening fills the field definitions, the layout is built once the fields are bound, and
 * GetRecord then moves a cursor over the rows and copies the one it lands on. Each buffer holds
 * the record, the calculated fields, a row id and a bookmark flag, in that order. Edits stay in
 * the buffer until InternalPost writes them back to the vector. Bookmarks carry the row id, and
 * filter and master are both checked row by row in Visible.
 */
#pragma once

// A dataset whose rows live in a vector, written on the record contract of TDataSet alone: it is the
// fixture through which the tests drive the base's buffers, states, events and links. Optionally it
// follows a master: only rows whose `DetailField` equals the master's `MasterField` are visible.

#include "platform/data/data_source.h"
#include "platform/data/dataset.h"
#include "platform/data/db_error.h"
#include "platform/data/field_codec.h"
#include "platform/data/record_layout.h"

#include "engine/runtime/coding.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace platform::testing {

class TVectorDataSet : public TDataSet {
public:
  // The Id stays with the row while inserts and deletes shift its position, which is why bookmarks
  // store it and not an index.
  struct TRow {
    int32_t Id;
    std::vector<uint8_t> Data;
  };

  explicit TVectorDataSet(std::vector<TFieldDef> defs) : FDefs(std::move(defs)) {}
  // Close has to run here: once the base destructor starts, calls to virtual methods no longer
  // reach the overrides of this class.
  ~TVectorDataSet() override { Close(); }

  // Rows given before or after opening (values in field-definition order).
  void AddRow(const std::vector<TVariant>& values) {
    // FLayout exists only after opening, but rows may come earlier, so a layout of its own is
    // built from the same definitions.
    TFieldDefs defs;
    for (const TFieldDef& def : FDefs) {
      defs.AddDef(def);
    }
    TRecordLayout layout;
    layout.Build(defs);
    TRow row{++FLastId, std::vector<uint8_t>(static_cast<size_t>(layout.RecordSize()), 0)};
    // There may be fewer values than definitions but not more, as i also indexes FDefs. Clear or
    // absent values leave the zero bytes of the new row.
    for (size_t i = 0; i < values.size(); ++i) {
      if (!values[i].IsClear()) {
        // The layout numbers fields from 1, the vectors from 0, hence i + 1.
        std::vector<uint8_t> native(static_cast<size_t>(layout.DataSize(static_cast<int>(i) + 1)));
        EncodeNative(FDefs[i].DataType, FDefs[i].Size, values[i], native.data());
        layout.SetField(row.Data.data(), static_cast<int>(i) + 1, native.data());
      }
    }
    FRows.push_back(std::move(row));
  }
  const std::vector<TRow>& Rows() const { return FRows; }

  // Master/detail.
  void SetMaster(TDataSource* source, const std::string& masterField, const std::string& detailField) {
    FDetailField = detailField;
    FMasterLink.SetFieldNames(masterField);
    // Going back to the first row makes the base read again, and Visible then uses the new master
    // value. The link can fire while this dataset is closed, so Active is checked first.
    FMasterLink.OnMasterChange = [this] {
      if (Active()) {
        First();
      }
    };
    FMasterLink.OnMasterDisable = [this] {
      if (Active()) {
        First();
      }
    };
    // Attached last, so the field names and both handlers are in place before the link can report
    // anything.
    FMasterLink.SetDataSource(source);
  }

  // Counts only rows that pass Visible, so with a filter each call runs the filter event once for
  // every stored row.
  int RecordCount() override {
    CheckActive();
    int n = 0;
    for (size_t i = 0; i < FRows.size(); ++i) {
      n += Visible(static_cast<int>(i)) ? 1 : 0;
    }
    return n;
  }

  bool BookmarkValid(const TBookmark& bookmark) override {
    // The size is checked first, so an empty bookmark is refused before four bytes are read from
    // it.
    return bookmark.size() == 4 && IndexOfId(qorvan::GetInt32(bookmark.data())) >= 0;
  }

  int CompareBookmarks(const TBookmark& a, const TBookmark& b) override {
    if (a.empty() || b.empty()) {
      return TDataSet::CompareBookmarks(a, b);
    }
    // Compares positions, not ids: a row added later but inserted at the front sorts before older
    // rows. A deleted row gives -1 and sorts before all present ones.
    int x = IndexOfId(qorvan::GetInt32(a.data()));
    int y = IndexOfId(qorvan::GetInt32(b.data()));
    return x < y ? -1 : (x > y ? 1 : 0);
  }

  bool GetFieldData(TField& field, void* buffer) override {
    TRecordBuffer record = BufferForState();
    if (record == nullptr) {
      return false;
    }
    if (field.IsCalculated()) {
      // The calculated fields begin right behind the stored record, so their area is addressed
      // from RecordSize on.
      return GetCalcFieldData(record + FLayout.RecordSize(), field, buffer);
    }
    return FLayout.GetField(record, field.FieldNo(), buffer);
  }

  void SetFieldData(TField& field, const void* buffer) override {
    TDataSetState state = State();
    bool calc = state == TDataSetState::dsCalcFields;
    if (state != TDataSetState::dsEdit && state != TDataSetState::dsInsert && !calc &&
        state != TDataSetState::dsFilter) {
      DatabaseError(msg::NotEditing, this);
    }
    TRecordBuffer record = BufferForState();
    if (field.IsCalculated()) {
      SetCalcFieldData(record + FLayout.RecordSize(), field, buffer);
    } else {
      // While calculated fields are being worked out only they may be written; stored fields are
      // refused in that state.
      if (calc) {
        DatabaseError(msg::NotEditing, this);
      }
      if (field.ReadOnly()) {
        DatabaseErrorFmt(msg::FieldReadOnly, field.FieldName(), this);
      }
      // Runs before the bytes are stored, so an exception from validation leaves the record
      // unchanged.
      field.Validate();
      FLayout.SetField(record, field.FieldNo(), buffer);
    }
    // Links hear only of changes made in edit or insert mode. Writes during calculation or
    // filtering touch helper buffers and raise no event.
    if (!calc && state != TDataSetState::dsFilter) {
      DataEvent(TDataEvent::deFieldChange, reinterpret_cast<intptr_t>(&field));
    }
  }

protected:
  // The trailing parentheses zero the whole buffer. Its size depends on the layout and the
  // calculated fields, so both must be settled before buffers are allocated.
  TRecordBuffer AllocRecordBuffer() override { return new uint8_t[static_cast<size_t>(BufferSize())](); }
  void FreeRecordBuffer(TRecordBuffer& buffer) override {
    delete[] buffer;
    buffer = nullptr;
  }
  void InternalInitRecord(TRecordBuffer buffer) override {
    // Clears the stored record only; calculated fields, row id and flag behind it keep their
    // bytes.
    std::memset(buffer, 0, static_cast<size_t>(FLayout.RecordSize()));
  }
  // FPos moves between -1, before the first row, and n, after the last, and hidden rows are
  // skipped. With three rows of which only index 1 is visible, gmNext goes from -1 to 1, and the
  // next call runs on to 3 and returns grEOF.
  TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool) override {
    int n = static_cast<int>(FRows.size());
    switch (mode) {
    case TGetMode::gmCurrent:
      if (FPos < 0 || FPos >= n || !Visible(FPos)) {
        return TGetResult::grError;
      }
      break;
    case TGetMode::gmNext:
      do {
        ++FPos;
      } while (FPos < n && !Visible(FPos));
      if (FPos >= n) {
        // A further gmNext at the end would take FPos to n + 1; setting it back to n lets a single
        // gmPrior reach the last row.
        FPos = n;
        return TGetResult::grEOF;
      }
      break;
    case TGetMode::gmPrior:
      do {
        --FPos;
      } while (FPos >= 0 && !Visible(FPos));
      if (FPos < 0) {
        // Likewise keeps repeated gmPrior calls from drifting below -1, so one gmNext finds the
        // first row again.
        FPos = -1;
        return TGetResult::grBOF;
      }
      break;
    }
    const TRow& row = FRows[static_cast<size_t>(FPos)];
    std::memcpy(buffer, row.Data.data(), row.Data.size());
    qorvan::PutInt32(buffer + InfoOffset(), row.Id);
    buffer[InfoOffset() + 4] = static_cast<uint8_t>(TBookmarkFlag::bfCurrent);
    // Called last, when the record bytes the calculation may read are already in the buffer.
    GetCalcFields(buffer);
    return TGetResult::grOK;
  }
  void InternalOpen() override {
    InternalInitFieldDefs();
    FPos = -1;
    FOpen = true;
  }
  void InternalClose() override { FOpen = false; }
  bool IsCursorOpen() const override { return FOpen; }
  void InternalFirst() override { FPos = -1; }
  void InternalLast() override { FPos = static_cast<int>(FRows.size()); }
  void InternalInitFieldDefs() override {
    FieldDefs().Clear();
    for (const TFieldDef& def : FDefs) {
      FieldDefs().AddDef(def);
    }
  }
  void InternalFieldsBound() override { FLayout.Build(FieldDefs()); }
  // Keeps the record as it was before the edit; BufferForState hands it out in the dsOldValue
  // state.
  void InternalEdit() override { FOld.assign(ActiveBuffer(), ActiveBuffer() + FLayout.RecordSize()); }
  // A new row has no earlier values, so its old record is all zero bytes, as InternalInitRecord
  // leaves one.
  void InternalInsert() override { FOld.assign(static_cast<size_t>(FLayout.RecordSize()), 0); }
  void InternalPost() override {
    TDataSet::InternalPost();
    TRecordBuffer buffer = ActiveBuffer();
    std::vector<uint8_t> data(buffer, buffer + FLayout.RecordSize());
    if (State() == TDataSetState::dsEdit) {
      // Only the data is replaced. The row keeps its Id, so bookmarks taken before the edit still
      // find it.
      FRows[static_cast<size_t>(FPos)].Data = std::move(data);
      return;
    }
    InternalAddRecord(buffer, ReadInfo(buffer).Flag == TBookmarkFlag::bfEOF);
  }
  void InternalAddRecord(TRecordBuffer buffer, bool append) override {
    std::vector<uint8_t> data(buffer, buffer + FLayout.RecordSize());
    int at = static_cast<int>(FRows.size());
    TInfo info = ReadInfo(buffer);
    // An inserted row goes before the row whose id its buffer carries: with ids 1, 2, 3 and id 2
    // in the buffer, the new row gets id 4 and the order becomes 1, 4, 2, 3. If that id is not
    // found the row goes to the front; without a matching flag it goes to the end.
    if (!append && info.Flag == TBookmarkFlag::bfInserted) {
      int i = IndexOfId(info.Id);
      at = i >= 0 ? i : 0;
    } else if (!append && info.Flag == TBookmarkFlag::bfBOF) {
      at = 0;
    }
    FRows.insert(FRows.begin() + at, TRow{++FLastId, std::move(data)});
    FPos = at;
  }
  // FPos must be on a row. Afterwards it points at the row that followed, or equals the row count
  // when the last one went.
  void InternalDelete() override { FRows.erase(FRows.begin() + FPos); }
  void InternalGotoBookmark(const TBookmark& bookmark) override {
    int i = bookmark.size() == 4 ? IndexOfId(qorvan::GetInt32(bookmark.data())) : -1;
    if (i < 0) {
      DatabaseError(msg::BookmarkNotFound, this);
    }
    FPos = i;
  }
  // Looks the row up again by its id, since its position may have changed after the buffer was
  // filled.
  void InternalSetToRecord(TRecordBuffer buffer) override {
    TBookmark bookmark(4);
    qorvan::PutInt32(bookmark.data(), ReadInfo(buffer).Id);
    InternalGotoBookmark(bookmark);
  }
  TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) override { return ReadInfo(buffer).Flag; }
  void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) override {
    buffer[InfoOffset() + 4] = static_cast<uint8_t>(flag);
  }
  TBookmark GetBookmarkData(TRecordBuffer buffer) override {
    return TBookmark(buffer + InfoOffset(), buffer + InfoOffset() + 4);
  }
  void SetBookmarkData(TRecordBuffer buffer, const TBookmark& bookmark) override {
    // A bookmark of another size, such as an empty one, leaves the id in the buffer as it is.
    if (bookmark.size() == 4) {
      std::memcpy(buffer + InfoOffset(), bookmark.data(), 4);
    }
  }
  void ClearCalcFields(TRecordBuffer buffer) override {
    std::memset(buffer + FLayout.RecordSize(), 0, static_cast<size_t>(CalcFieldsSize()));
  }

private:
  struct TInfo {
    int32_t Id = 0;
    TBookmarkFlag Flag = TBookmarkFlag::bfCurrent;
  };
  // With a record of 20 bytes and 8 bytes of calculated fields, the id takes bytes 28 to 31, the
  // flag byte 32, and the buffer is 33 bytes long.
  int InfoOffset() const { return FLayout.RecordSize() + CalcFieldsSize(); }
  int BufferSize() const { return InfoOffset() + 5; }
  TInfo ReadInfo(TRecordBuffer buffer) const {
    return TInfo{qorvan::GetInt32(buffer + InfoOffset()),
                 static_cast<TBookmarkFlag>(buffer[InfoOffset() + 4])};
  }
  // Lets one pair of field access methods serve every state by choosing the buffer they work on.
  // Null means there is no record, and GetFieldData then reports no value.
  TRecordBuffer BufferForState() {
    switch (State()) {
    case TDataSetState::dsCalcFields:
      return CalcBuffer();
    case TDataSetState::dsFilter:
      return FilterBuffer();
    case TDataSetState::dsOldValue:
      return FOld.empty() ? nullptr : FOld.data();
    case TDataSetState::dsEdit:
    // IsEmpty is not asked here, because the first row inserted into an empty dataset must still
    // be written to its buffer.
    case TDataSetState::dsInsert:
      return ActiveBuffer();
    default:
      return IsEmpty() ? nullptr : ActiveBuffer();
    }
  }
  int IndexOfId(int32_t id) const {
    for (size_t i = 0; i < FRows.size(); ++i) {
      if (FRows[i].Id == id) {
        return static_cast<int>(i);
      }
    }
    return -1;
  }
  bool Visible(int index) {
    if (Filtered() && OnFilterRecord()) {
      // The filter sees a copy of full buffer size, so what a handler writes in the filter state
      // never reaches the stored row.
      std::vector<uint8_t> scratch(static_cast<size_t>(BufferSize()), 0);
      std::memcpy(scratch.data(), FRows[static_cast<size_t>(index)].Data.data(),
                  FRows[static_cast<size_t>(index)].Data.size());
      if (!RecordAccepted(scratch.data())) {
        return false;
      }
    }
    // Without a detail field or an active master no row is held back. Otherwise only the first
    // master field is compared.
    if (FDetailField.empty() || !FMasterLink.Active() || FMasterLink.Fields().empty()) {
      return true;
    }
    TVariant master = FMasterLink.Fields()[0]->Value();
    TField& detail = FieldByName(FDetailField);
    std::vector<uint8_t> native(static_cast<size_t>(detail.DataSize()));
    // GetField returns false for a null detail value, which matches only a null master value.
    if (!FLayout.GetField(FRows[static_cast<size_t>(index)].Data.data(), detail.FieldNo(), native.data())) {
      return master.IsNull();
    }
    // The master value is converted to the type of the decoded detail value, so two fields of
    // different types can still be compared.
    return !master.IsNull() &&
           DecodeNative(detail.DataType(), detail.Size(), native.data()) ==
               master.AsType(DecodeNative(detail.DataType(), detail.Size(), native.data()).Type());
  }

  std::vector<TFieldDef> FDefs;
  std::vector<TRow> FRows;
  TRecordLayout FLayout;
  std::vector<uint8_t> FOld;
  int FPos = -1;
  // Only ever counts up, so the bookmark of a deleted row cannot find a row added later. The first
  // row gets 1.
  int32_t FLastId = 0;
  bool FOpen = false;
  std::string FDetailField;
  TMasterDataLink FMasterLink{this};
};

inline TFieldDef Def(const std::string& name, TFieldType type, int size = 0) {
  TFieldDef def;
  def.Name = name;
  def.DataType = type;
  def.Size = size;
  return def;
}

} // namespace platform::testing
