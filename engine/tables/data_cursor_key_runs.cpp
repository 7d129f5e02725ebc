// The first record of each value of an index's leading key fields, and reading a sorted list of
// records with read-ahead over its close neighbours.

#include "engine/core/data_table.h"
#include "engine/tables/data_cursor.h"
#include "engine/tables/data_cursor_bracket.h"
#include "engine/tables/record_buffer.h"

#include <algorithm>
#include <cstring>

namespace qorvan {

bool TDataCursor::FirstRecordsOfKeyValues(uint8_t indexPos, size_t fieldCount, size_t limit,
                                          TKeyRunRecords& runs) {
  CheckLocal();
  runs.Clear();
  TCursorReadBracket bracket(*this);
  if (FCachedUpdates || RangeInEffect() || (FFilters && FFilters->AnyActive()) || indexPos == kTextIndexPos ||
      indexPos > IndexCount())
    return false;
  const TIndexDefinition& definition = GetIndexDefinition(indexPos);
  if (fieldCount == 0 || fieldCount > definition.KeyFieldCount)
    return false;
  std::unique_ptr<TFilterIndexView> view = MakeFilterIndexView(indexPos);
  // The key's parts must be the definition's fields in order: a field the table no longer knows is
  // left out of the key.
  const auto& parts = view->Keys().Parts();
  bool sameFields = parts.size() >= fieldCount;
  for (size_t i = 0; sameFields && i < fieldCount; ++i)
    sameFields = !parts[i].Hidden && parts[i].Field->FieldNum == definition.KeyFields[i];
  // Without the table's read lock another process may commit between the bracket's look for changes
  // and the walk's first page miss, which then takes the lock and reads the changed index: the walk
  // would join two states of the tree, and a key moved meanwhile could be met twice. A moved stamp
  // tells so; the walk is then made again under the lock the miss took, which holds until the bracket
  // ends. Such a walk may also have looked damaged (keys out of order, a link off the leaves): only
  // a walk over one state raises that.
  bool within = false;
  for (int walk = 0; sameFields && walk < 2; ++walk) {
    const int32_t stamp = IndexFile().LastUpdateStamp();
    try {
      within = view->LeastRecordsOfKeyRuns(fieldCount, limit, runs);
    } catch (...) {
      if (walk > 0 || IndexFile().LastUpdateStamp() == stamp)
        throw;
    }
    if (IndexFile().LastUpdateStamp() == stamp)
      break;
    within = false;
  }
  if (within && !view->Keys().KeyUnique())
    runs.KeyFields.emplace(view->Keys());
  KeepFilterIndexView(std::move(view));
  if (!within)
    runs.Clear();
  return within;
}

bool TDataCursor::ReadKeyRunRecord(const TKeyRunRecords& runs, size_t at, uint8_t* into) {
  CheckLocal();
  if (at >= runs.Numbers.size())
    return false;
  if (runs.KeyFields) {
    std::memset(into, 0, static_cast<size_t>(RecordSize()));
    if (runs.Keys.size() < (at + 1) * runs.KeySize ||
        !runs.KeyFields->PutKeyRecord(runs.KeyAt(at), runs.FieldCount, into))
      IndexFile().BufferCorruptError();
    PutRecordStatus(into, record_layout::kActive);
    PutRecordNo(into, runs.Numbers[at]);
    return true;
  }
  TCursorReadBracket bracket(*this);
  if (!ReadListedRecord(std::span<const int32_t>(runs.Numbers).subspan(at), into) || !RecordIsLive(into))
    return false;
  CalculateFields(into);
  return true;
}

bool TDataCursor::ReadListedRecord(std::span<const int32_t> listed, uint8_t* into) {
  struct TListedAhead {
    std::span<const int32_t>& Ahead;
    ~TListedAhead() { Ahead = {}; }
  } ahead{FListedAhead};
  FListedAhead = listed;
  // A lone record is a plain read: no look for blocks ahead, and not a block a scan brought in, which
  // would go first when the cache needs room.
  return ReadRecord(listed.front(), listed.size() > 1 ? kDirectionForward : kDirectionNone, into);
}

int32_t TDataCursor::ListedRecordsAhead(int32_t allowance) const {
  // A gap of a few records costs less to read through than a read of its own; past one transfer's
  // worth the next run is read by its own miss.
  const int32_t recordSize = std::max<int32_t>(1, RecordSize());
  const int32_t maxGap = std::max(2, 4096 / recordSize);
  const int64_t most = std::min<int64_t>(allowance, std::max(1, kReadOnBytes / recordSize));
  const int64_t first = FListedAhead.front();
  int64_t last = first;
  for (size_t i = 1; i < FListedAhead.size(); ++i) {
    const int64_t next = FListedAhead[i];
    if (next - last - 1 > maxGap || next - first + 1 > most)
      break;
    last = next;
  }
  return static_cast<int32_t>(last - first + 1);
}

} // namespace qorvan
