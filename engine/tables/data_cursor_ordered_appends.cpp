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
  auto records = std::make_unique<TKeyOrderedRecords>(
      writer.Tree(kPrimaryIndexPos), writer.Keys(kPrimaryIndexPos), static_cast<size_t>(RecordSize()),
      memoryBytes, index.ErrorContext());
  records->SetRecordHashing(writer.RecordHashing(FResultSet));
  return records;
}

void TDataCursor::AppendKeyOrderedRecords(TKeyOrderedRecords& records) {
  TIndexPageTree& tree = RecordWriter().Tree(kPrimaryIndexPos);
  const bool suppressRecordIDs = FSuppressRecordIDs;
  try {
    tree.SetKeySink(std::make_unique<TIndexOrderedFill>(tree));
    FSuppressRecordIDs = true;
    // Each run of rows is stored from where it waited, with the keys its order was made by.
    std::array<int32_t, TKeyOrderedRecords::kEmittedAtOnce> recordIDs{};
    records.Emit([&](uint8_t* const* rows, const uint8_t* const* keys, size_t count) {
      AppendGatheredRecords(rows, count, recordIDs.data(), keys);
    });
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
