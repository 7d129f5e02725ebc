// The first record of each value of an index's leading key fields, and reading a sorted list of
// records with read-ahead over its close neighbours.

#include "engine/core/data_table.h"
#include "engine/tables/data_cursor.h"
#include "engine/tables/data_cursor_bracket.h"
#include "engine/tables/record_buffer.h"

#include <algorithm>

namespace qorvan {

bool TDataCursor::FirstRecordsOfKeyValues(uint8_t indexPos, size_t fieldCount, size_t limit,
                                          std::vector<int32_t>& numbers) {
  CheckLocal();
  numbers.clear();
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
  const bool within = sameFields && view->LeastRecordsOfKeyRuns(fieldCount, limit, numbers);
  KeepFilterIndexView(std::move(view));
  if (!within)
    numbers.clear();
  return within;
}

bool TDataCursor::ReadListedRecord(std::span<const int32_t> numbers, size_t at, uint8_t* into) {
  CheckLocal();
  if (at >= numbers.size())
    return false;
  TCursorReadBracket bracket(*this);
  struct TListedAhead {
    std::span<const int32_t>& Ahead;
    ~TListedAhead() { Ahead = {}; }
  } listed{FListedAhead};
  FListedAhead = numbers.subspan(at);
  if (!ReadRecord(numbers[at], kDirectionForward, into) || !RecordIsLive(into))
    return false;
  CalculateFields(into);
  return true;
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
