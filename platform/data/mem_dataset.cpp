/*
 * Holds rows as fixed-size images in arrival order and walks them through a view, a filtered and
 * sorted list of pointers to those rows. Opening builds the field layout, the filter and then the
 * view; a new filter, or a new sort on an open dataset, builds the view again. The cursor is an
 * index into the view, and GetRecord copies the row found there into a buffer. Row ids tie buffers
 * and bookmarks to rows, because view positions change with every rebuild.
 */
#include "platform/data/mem_dataset.h"

#include "engine/runtime/large_regions.h"
#include "platform/data/db_error.h"
#include "platform/data/field_codec.h"
#include "platform/data/mem_blob_stream.h"

#include "engine/runtime/bcd.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/cp1252.h"
#include "engine/runtime/locale_compare.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace platform {

TCustomMemDataSet::TCustomMemDataSet(TComponent* owner) : TDataSet(owner) {
}

TCustomMemDataSet::~TCustomMemDataSet() {
  // Closing has to happen here, while the object is still of this class: from the base destructor
  // the virtual InternalClose would no longer reach this override.
  Close();
}

// ---- Opening --------------------------------------------------------------------------------------

void TCustomMemDataSet::CreateDataSet() {
  CheckInactive();
  Open();
}

void TCustomMemDataSet::InternalOpen() {
  // Definitions given in code win. An empty list is filled from the fkData fields alone, since
  // calculated values lie outside the record image that the layout describes.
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
  // The order matters: comparing rows reads offsets from the layout, and building the view
  // evaluates the filter expression.
  FLayout.Build(FieldDefs());
  UpdateFilterExpression();
  RebuildView();
}

void TCustomMemDataSet::InternalClose() {
  // Closing drops the rows: an in-memory dataset opens again empty (or freshly copied).
  FOpen = false;
  FRows.clear();
  FById.Clear();
  FBlobs.clear();
  FDeleted.clear();
  FView.clear();
  FViewIndex.Clear();
  FOld.clear();
  DropEditBlobs();
  // The rows must be gone by now, because destroying a bulk row still touches this memory. The
  // resource in turn goes before the block it uses as its first buffer.
  FBulkMemory.reset();
  FBulkBlock.reset();
}

void TCustomMemDataSet::EmptyDataSet() {
  CheckActive();
  CheckBrowseMode();
  // FLastId is not reset, so a bookmark taken before the emptying cannot match a row appended
  // later.
  FRows.clear();
  FById.Clear();
  FBlobs.clear();
  FDeleted.clear();
  FView.clear();
  FBulkMemory.reset();
  FBulkBlock.reset();
  // With no rows left this also clears FViewIndex, which would otherwise still map the old ids to
  // places.
  RebuildView();
  First();
}

// ---- The view -------------------------------------------------------------------------------------

void TCustomMemDataSet::UpdateFilterExpression() {
  // The old expression goes first and the new one is installed last, so a parse error or a failed
  // field lookup leaves no expression rather than one that no longer fits the filter text.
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
    // The expression reads its values through the ordinary fields. The temporary state and the
    // filter buffer point them at this record, and both are put back on the normal and on the
    // exception path.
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
  // A row that the filter text rejects does not get this far; the base class decides about the
  // others.
  return TDataSet::RecordAccepted(buffer);
}

bool TCustomMemDataSet::RowPasses(TMemRow& row) {
  if (!Filtered() || (FFilterExpr == nullptr && !OnFilterRecord())) {
    return true;
  }
  // A stored row holds only the record image. The larger scratch buffer adds room for calculated
  // fields, which are computed first so that a filter can test them too.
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
      // Null sorts before every value and two Nulls tie. The sign is turned for a descending
      // field, so there Nulls come last.
      c = nullA == nullB ? 0 : (nullA ? -1 : 1);
    } else {
      // The extra 1 steps over the null byte in front of the native value.
      const uint8_t* x = a.Data.data() + FLayout.Offset(fieldNo) + 1;
      const uint8_t* y = b.Data.data() + FLayout.Offset(fieldNo) + 1;
      // Comparing instead of subtracting keeps integers at the far ends of their range from
      // overflowing.
      auto sign = [](auto p, auto q) { return p < q ? -1 : (p > q ? 1 : 0); };
      switch (FLayout.DataType(fieldNo)) {
      case ftString:
      case ftFixedChar:
      case ftWideString:
      case ftGuid: {
        size_t n = static_cast<size_t>(FLayout.FieldSize(fieldNo));
        // A text ends at its first zero byte or, when it fills the slot, at the field size;
        // reading it as a plain C string could run into the next field.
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
        // Types without an order here count as equal, so the next sort field or the physical order
        // decides.
        c = 0;
      }
    }
    if (c != 0) {
      return sort.Descending ? -c : c;
    }
  }
  return 0;
}

// FPos is left as it was and may now point at another row or past the end, so callers reposition
// the cursor afterwards. The view borrows its pointers from FRows and must be rebuilt before use
// once rows are removed.
void TCustomMemDataSet::RebuildView() {
  FView.clear();
  FView.reserve(FRows.size());
  for (const auto& row : FRows) {
    if (RowPasses(*row)) {
      FView.push_back(row.get());
    }
  }
  if (!FSortFields.empty()) {
    // The stable sort is what keeps rows with equal keys in physical order.
    std::stable_sort(FView.begin(), FView.end(),
                     [this](const TMemRow* a, const TMemRow* b) { return CompareRows(*a, *b) < 0; });
  }
  IndexView();
}

void TCustomMemDataSet::IndexView() {
  FViewIndex.Clear();
  if (FView.empty()) {
    return;
  }
  // After a sort the lowest id can stand anywhere, so the whole view is scanned for the range. Ids
  // 7, 3, 9 prepare the range 3 to 9 and then store 7 at place 0, 3 at 1 and 9 at 2.
  int32_t first = FView.front()->Id, last = first;
  for (const TMemRow* row : FView) {
    first = std::min(first, row->Id);
    last = std::max(last, row->Id);
  }
  FViewIndex.Prepare(first, last);
  for (size_t i = 0; i < FView.size(); ++i) {
    FViewIndex.Set(FView[i]->Id, static_cast<int>(i));
  }
}

void TCustomMemDataSet::SetSortFields(std::vector<TSortField> fields) {
  if (!Active()) {
    // On a closed dataset the list is only stored; the view built at the next opening applies it.
    FSortFields = std::move(fields);
    return;
  }
  CheckBrowseMode();
  // The current row stays current in its new place.
  int32_t current = IsEmpty() ? 0 : BufferId(ActiveBuffer());
  FSortFields = std::move(fields);
  RebuildView();
  // The row is found again by id, as its old index means nothing after the rebuild. If it is no
  // longer in the view, the cursor goes to the first row.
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
  // The order of `fields` sets the sort priority; the other two lists only set flags, and names
  // found in them alone have no effect.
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
  // An id has no place when its row is filtered out or no longer exists.
  const int* place = FViewIndex.Find(id);
  return place == nullptr ? -1 : *place;
}

void TCustomMemDataSet::TRowDelete::operator()(TMemRow* row) const {
  if (InBulk) {
    std::destroy_at(row);
  } else {
    delete row;
  }
}

TCustomMemDataSet::TRowPtr TCustomMemDataSet::HeapRow(TMemRow row) {
  // A pmr vector keeps its memory resource when moved but falls back to the default one when
  // copied. A bulk row must therefore be passed as a copy for its images to become independent of
  // the bulk memory.
  return TRowPtr(new TMemRow(std::move(row)), TRowDelete{false});
}

std::span<uint8_t> TCustomMemDataSet::ReserveRows(size_t count) {
  FRows.reserve(FRows.size() + count);
  FById.Reserve(count);
  // An existing bulk resource is kept, since replacing it would free the memory under rows already
  // appended.
  if (FBulkMemory != nullptr || count == 0)
    return {};
  // AppendRowData's pieces one after the other: a row, then its image up to the next row's alignment.
  const size_t image = static_cast<size_t>(FLayout.RecordSize());
  // The image is rounded up so that the next row starts aligned: with an alignment of 8, an image
  // of 21 bytes takes 24.
  const size_t stride =
      sizeof(TMemRow) + (image + alignof(TMemRow) - 1) / alignof(TMemRow) * alignof(TMemRow);
  const size_t size = count * stride;
  FBulkBlock = qorvan::NewLargeBytes(size);
  FBulkMemory =
      std::make_unique<std::pmr::monotonic_buffer_resource>(FBulkBlock.get(), size, &qorvan::LargeRegions());
  return {FBulkBlock.get(), size};
}

TCustomMemDataSet::TMemRow& TCustomMemDataSet::AppendRowData(const uint8_t* image) {
  if (FBulkMemory == nullptr) {
    FBulkMemory = std::make_unique<std::pmr::monotonic_buffer_resource>(64 * 1024, &qorvan::LargeRegions());
  }
  void* place = FBulkMemory->allocate(sizeof(TMemRow), alignof(TMemRow));
  // The row is owned from the moment it is built, with the flag that makes its deleter run only
  // the destructor; a plain delete on this memory would be invalid.
  TRowPtr row(new (place) TMemRow(FBulkMemory.get()), TRowDelete{true});
  row->Id = ++FLastId;
  row->Data.assign(image, image + FLayout.RecordSize());
  FById.Set(row->Id, row.get());
  FRows.push_back(std::move(row));
  return *FRows.back();
}

// ---- Buffers and the cursor -----------------------------------------------------------------------

TRecordBuffer TCustomMemDataSet::AllocRecordBuffer() {
  // The buffer holds the record image, the calculated fields, a 4-byte row id and a 1-byte
  // bookmark flag. With a 40-byte image and 10 bytes of calculated fields, the id is at 50, the
  // flag at 54 and the size is 55. The trailing parentheses zero it all.
  return new uint8_t[static_cast<size_t>(BufferSize())]();
}

void TCustomMemDataSet::FreeRecordBuffer(TRecordBuffer& buffer) {
  delete[] buffer;
  buffer = nullptr;
}

void TCustomMemDataSet::InternalInitRecord(TRecordBuffer buffer) {
  // Only the image is cleared; calculated fields, row id and flag keep their contents.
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
  // A bookmark of any other length is ignored and the buffer keeps its row id.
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
      // Past the last row the cursor parks at n, so a following gmPrior returns the last row
      // again. With 3 rows, index 2 goes to 3 and then back to 2. The start works the same way
      // with -1.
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
  // A bookmark of the wrong size and one whose row has left the view end in the same error.
  int i = bookmark.size() == 4 ? ViewIndexOf(qorvan::GetInt32(bookmark.data())) : -1;
  if (i < 0) {
    DatabaseError(msg::BookmarkNotFound, this);
  }
  FPos = i;
}

void TCustomMemDataSet::InternalSetToRecord(TRecordBuffer buffer) {
  int i = ViewIndexOf(BufferId(buffer));
  // Unlike going to a bookmark, a row missing from the view is no error here; the cursor stays
  // where it was.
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
  // Rows outside the view have index -1, so they compare before every visible row and equal to
  // each other.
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
  // The active buffer's id is used because FPos moves whenever GetRecord fills another buffer. A
  // row that is not in the view gives -1 + 1 = 0.
  return ViewIndexOf(BufferId(ActiveBuffer())) + 1;
}

void TCustomMemDataSet::SetRecNo(int value) {
  CheckBrowseMode();
  // Numbers out of range and the current number are ignored without an error and without scroll
  // events.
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
  const TMemRow& row = *FView[static_cast<size_t>(recNo - 1)];
  ReadImage(row.Data.data(), row.Data.size(), row.Id, field, read);
}

TVariant TCustomMemDataSet::ImageValue(const std::vector<uint8_t>& image, TField& field) {
  TVariant value;
  ReadImage(image.data(), image.size(), 0, field, [&] { value = field.Value(); });
  return value;
}

void TCustomMemDataSet::ReadImage(const uint8_t* image, size_t size, int32_t rowId, TField& field,
                                  const std::function<void()>& read) {
  std::vector<uint8_t> scratch(static_cast<size_t>(BufferSize()), 0);
  std::memcpy(scratch.data(), image, std::min(size, scratch.size()));
  qorvan::PutInt32(scratch.data() + InfoOffset(), rowId);
  // Calculated fields cost a computation per read, so they are computed only when the field asked
  // for is one.
  if (field.IsCalculated()) {
    GetCalcFields(scratch.data());
  }
  TDataSetState saved = SetTempState(TDataSetState::dsFilter);
  TRecordBuffer savedBuffer = FilterBuffer();
  // The fields now read from the scratch copy, which lives only until this method returns; `read`
  // must take its value out before then.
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

} // namespace platform
