// Rows of a table filled in one go, stored in the order of its primary index (data_cursor.h).

#include "engine/index/index_file.h"
#include "engine/runtime/best_effort.h"
#include "engine/tables/data_cursor.h"
#include "engine/tables/index_bulk_build.h"
#include "engine/tables/key_ordered_records.h"
#include "engine/tables/record_writer.h"

#include <array>
#include <cstring>

namespace qorvan {

std::unique_ptr<TKeyOrderedRecords> TDataCursor::NewKeyOrderedRecords(size_t memoryBytes) {
  if (!AppendsGathered())
    return nullptr;
  TIndexFile& index = IndexFile();
  const TIndexDefinition& primary = index.GetIndexDefinition(kPrimaryIndexPos);
  if (primary.KeySize == 0 || primary.KeyFieldCount == 0 ||
      primary.KeyFields[primary.KeyFieldCount - 1] != kRecordIDField ||
      index.GetRootPageNumber(kPrimaryIndexPos) != 0)
    return nullptr;
  for (int position = 1; position <= index.IndexCount(); ++position)
    if (index.GetIndexDefinition(static_cast<uint8_t>(position)).KeySize != 0)
      return nullptr;
  TRecordWriter& writer = RecordWriter();
  return std::make_unique<TKeyOrderedRecords>(writer.Tree(kPrimaryIndexPos), writer.Keys(kPrimaryIndexPos),
                                              static_cast<size_t>(RecordSize()), memoryBytes,
                                              index.ErrorContext());
}

void TDataCursor::AppendKeyOrderedRecords(TKeyOrderedRecords& records) {
  TIndexPageTree& tree = RecordWriter().Tree(kPrimaryIndexPos);
  const bool suppressRecordIDs = FSuppressRecordIDs;
  const size_t recordSize = static_cast<size_t>(RecordSize());
  // Rows go in as runs of this many (AppendGatheredRecords), each copied out of the sort's memory.
  constexpr size_t kRowsAtOnce = 64;
  std::vector<uint8_t> rows(kRowsAtOnce * recordSize);
  std::array<uint8_t*, kRowsAtOnce> buffers{};
  for (size_t i = 0; i < kRowsAtOnce; ++i)
    buffers[i] = rows.data() + i * recordSize;
  std::array<int32_t, kRowsAtOnce> recordIDs{};
  size_t waiting = 0;
  const auto appendWaiting = [&] {
    AppendGatheredRecords(buffers.data(), waiting, recordIDs.data());
    waiting = 0;
  };
  try {
    tree.SetKeySink(std::make_unique<TIndexOrderedFill>(tree));
    FSuppressRecordIDs = true;
    records.Emit([&](const uint8_t* record) {
      std::memcpy(buffers[waiting], record, recordSize);
      if (++waiting == kRowsAtOnce)
        appendWaiting();
    });
    appendWaiting();
    FSuppressRecordIDs = suppressRecordIDs;
    const std::unique_ptr<TIndexPageTree::TKeySink> sink = tree.TakeKeySink();
    static_cast<TIndexOrderedFill&>(*sink).Finish();
  } catch (...) {
    FSuppressRecordIDs = suppressRecordIDs;
    tree.TakeKeySink();
    // The rows stored so far have no entries: none is left for the catch-up to stand on.
    FGatheredAppend = 0;
    BestEffortCleanup([&] { EmptyTable(); });
    throw;
  }
}

} // namespace qorvan
