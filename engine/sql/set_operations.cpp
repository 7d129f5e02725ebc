// UNION, INTERSECT and EXCEPT: every merged query runs on its own and leaves a canned result; its
// rows are then merged into the first query's result table in text order. Rows are compared only
// through their record hash (MD5 over the record's field bytes, hidden columns read as zeros): a
// UNION keeps the hashes in memory (past its budget, and for the other forms, on a temporary "Merge"
// index of the result table), and drops the first result's own duplicates first, as building a
// unique index would. INTERSECT marks the rows it meets in a hidden Boolean column and deletes the
// unmarked ones afterwards.

#include "engine/expr/expression_verifier.h"
#include "engine/index/index_file_format.h"
#include "engine/runtime/bcd.h"
#include "engine/runtime/best_effort.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/data_types.h"
#include "engine/runtime/value_conversion.h"
#include "engine/sql/data_query.h"
#include "engine/sql/result_key_batch.h"
#include "engine/storage/data_file_format.h"
#include "engine/tables/cursor_blobs.h"
#include "engine/tables/data_cursor.h"
#include "engine/tables/record_buffer.h"

#include <array>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

namespace qorvan {

namespace {

const char* const kMergeIndexName = "Merge";
const char* const kTypeMismatch =
    "Internal error: type mismatch between columns in UNION, INTERSECT, or EXCEPT "
    "operation";

size_t VisibleColumnCount(const std::vector<std::unique_ptr<TResultField>>& fields) {
  size_t count = 0;
  for (const auto& field : fields)
    if (!field->FIsHidden)
      ++count;
  return count;
}

bool IsIntersect(TMergeType type) {
  return type == mtIntersect || type == mtIntersectAll;
}

bool IsDistinctMerge(TMergeType type) {
  return type == mtUnion || type == mtIntersect || type == mtExcept;
}

} // namespace

// ---- Preparation ---------------------------------------------------------------------------------------

void TDataQuery::CheckMergeColumns() {
  if (FMergeQueries.empty())
    return;
  TExpressionVerifier& verifier = Verifier();
  const auto raiseAt = [&](const TResultField& field, const std::string& message) {
    if (field.FExpressionTokens)
      verifier.GeneralError(*field.FExpressionTokens, message);
    ExecuteError(message);
  };
  const size_t count = VisibleColumnCount(FResultFields);
  for (const auto& pointer : FMergeQueries) {
    TDataQuery& merged = *pointer;
    const size_t mergedCount = VisibleColumnCount(merged.FResultFields);
    if (mergedCount != count && mergedCount > 0)
      raiseAt(*merged.FResultFields[mergedCount > count ? count : mergedCount - 1],
              "The number of columns in queries involved in a UNION, INTERSECT, or EXCEPT operation must "
              "match");
    if (FHasBlobFields && IsDistinctMerge(merged.FMergeType))
      for (size_t i = 0; i < count; ++i)
        if (FResultFields[i]->FResultDataType == dtBlob)
          raiseAt(*FResultFields[i], "You cannot perform a UNION, INTERSECT, or EXCEPT operation without the "
                                     "ALL clause on queries containing BLOB columns");
    for (size_t i = 0; i < count; ++i) {
      const TResultField& mine = *FResultFields[i];
      const TResultField& theirs = *merged.FResultFields[i];
      if (!mine.FExpressionTokens || !theirs.FExpressionTokens)
        continue;
      verifier.CheckArgumentTypes(*mine.FExpressionTokens, *theirs.FExpressionTokens, false);
      if (mine.FResultDataType == dtBlob || theirs.FResultDataType == dtBlob) {
        verifier.CheckBlobTypes(*theirs.FExpressionTokens, false);
        verifier.CheckBlobTypes(*mine.FExpressionTokens, false);
      }
    }
  }
}

bool TDataQuery::NeedsIntersectMark() const {
  for (const auto& merged : FMergeQueries)
    if (IsIntersect(merged->FMergeType))
      return true;
  return false;
}

// ---- Execution -----------------------------------------------------------------------------------------

void TDataQuery::AddMergeIndex(TMergeType mergeType) {
  TIndexDefinition definition;
  definition.IndexName = kMergeIndexName;
  definition.IndexNameLength = static_cast<uint8_t>(definition.IndexName.size());
  definition.KeyUnique = IsDistinctMerge(mergeType);
  definition.KeyCompressionType = 1;
  definition.KeyFieldCount = 1;
  definition.KeyFields[0] = kRecordHashField;
  definition.NoKeyStatistics = true;
  FResultTable->AddSecondaryIndex(
      definition, {.SuppressKeyViolation = true, .SendProgress = false, .SendDataLost = false});
  FResultTable->SetIndexName(kMergeIndexName);
}

void TDataQuery::DropMergeIndex() {
  TDataCursor& result = *FResultTable;
  for (uint8_t pos = 1; pos <= result.IndexCount(); ++pos) {
    if (result.GetIndexDefinition(pos).IndexName != kMergeIndexName)
      continue;
    result.DeleteIndex(kMergeIndexName);
    result.SetIndexPos(0);
    return;
  }
}

TDataQuery::TMergedColumns TDataQuery::MergedColumnsOf(TDataQuery& merged) {
  TDataCursor& result = *FResultTable;
  TDataCursor& source = *merged.FResultTable;
  const size_t count = VisibleColumnCount(merged.FResultFields);
  TMergedColumns columns;
  for (size_t i = 0; i < count; ++i) {
    const int column = static_cast<int>(i + 1);
    columns.From.push_back(&source.GetFieldDefinitionByPos(column));
    columns.To.push_back(&result.GetFieldDefinitionByPos(column));
  }
  // Alike records: the fields of the merged result were written by the same rules, so they hold the
  // bytes that the column-by-column copy below would write (texts trimmed as the subtype says, uncased
  // and zero-padded, Booleans normalised; a subtype changes nothing else, so an auto-increment column
  // takes an integer's bytes). BCD values are rescaled by that copy, so they take it.
  columns.SameBytes = count == source.PhysicalFieldCount() && count == result.PhysicalFieldCount() &&
                      source.RecordSize() == result.RecordSize();
  for (size_t i = 0; i < count && columns.SameBytes; ++i) {
    const TFieldDefinition& from = source.GetPhysicalFieldDefinition(static_cast<int>(i + 1));
    const TFieldDefinition& to = result.GetPhysicalFieldDefinition(static_cast<int>(i + 1));
    columns.SameBytes = columns.From[i]->Offset == from.Offset && columns.To[i]->Offset == to.Offset &&
                        from.DataType == to.DataType &&
                        (to.DataType != dtString ||
                         (from.SubType == to.SubType && to.CharCase == 0 && columns.To[i]->CharCase == 0)) &&
                        from.DataSize == to.DataSize && from.DataDecimals == to.DataDecimals &&
                        from.Offset == to.Offset && !from.Hidden && !to.Hidden && !from.ExpressionField &&
                        !to.ExpressionField && to.DataType != dtBlob && to.DataType != dtBcd;
  }
  return columns;
}

void TDataQuery::CopyMergedRow(const TMergedColumns& columns, TDataQuery& merged, uint8_t* sourceRecord,
                               uint8_t* row) {
  TDataCursor& result = *FResultTable;
  TDataCursor& source = *merged.FResultTable;
  if (columns.SameBytes) {
    const size_t first = record_layout::kFirstField;
    std::memcpy(row + first, sourceRecord + first, result.RecordSize() - first);
    return;
  }
  std::vector<uint8_t> blob;
  for (size_t i = 0; i < columns.From.size(); ++i) {
    const int column = static_cast<int>(i + 1);
    const TFieldDefinition& from = *columns.From[i];
    const TFieldDefinition& to = *columns.To[i];
    FValueBuffer.fill(0);
    bool isBlank = false;
    if (from.DataType == dtBlob) {
      if (to.DataType != dtBlob)
        ExecuteError(kTypeMismatch);
      source.GetField(column, sourceRecord, nullptr, isBlank);
      // Only UNION ALL stores the row. INTERSECT and EXCEPT look it up by its hash, which leaves
      // BLOBs out: a BLOB opened on it would stay pending and be written into the row found.
      if (isBlank || merged.FMergeType != mtUnionAll) {
        result.PutField(column, row, nullptr);
        continue;
      }
      int32_t size = 0;
      source.OpenBlob(column, sourceRecord, kBlobReadMode, size);
      try {
        blob.assign(static_cast<size_t>(std::max(size, 0)), 0);
        int32_t read = 0;
        if (size > 0)
          source.GetBlob(column, sourceRecord, 0, blob.data(), size, read, false);
      } catch (...) {
        source.FreeBlob(column, sourceRecord, false, false);
        throw;
      }
      source.FreeBlob(column, sourceRecord, false, false);
      int32_t unused = 0;
      // The engine's own buffer: the row's write frees it, so many rows never run out of handles.
      result.OpenBlob(column, row, kBlobReadWriteMode, unused, {.SystemBlob = true});
      if (!blob.empty())
        result.PutBlob(column, row, 0, blob.data(), static_cast<int32_t>(blob.size()), false);
      continue;
    }
    source.GetField(column, sourceRecord, FValueBuffer.data(), isBlank);
    if (isBlank) {
      result.PutField(column, row, nullptr);
      continue;
    }
    if (from.DataType == dtBcd && to.DataType == dtBcd) {
      // BCD bytes carry their scale: equal values of columns with other decimals would hash apart.
      CurrencyToBcd(BcdToCurrency(FValueBuffer.data()), FResultFields[i]->FResultDataDecimals,
                    FValueBuffer.data());
    } else if (from.DataType != to.DataType &&
               !ConvertDataValue(from.DataType, from.DataSize, from.DataDecimals, to.DataType, to.DataSize,
                                 to.DataDecimals, FValueBuffer.data())) {
      ExecuteError(kTypeMismatch);
    }
    // Bytes after a text's end stay zero, so that equal rows hash alike.
    if (to.DataType == dtString) {
      const size_t length =
          strnlen(reinterpret_cast<const char*>(FValueBuffer.data()), FValueBuffer.size() - 1);
      std::memset(FValueBuffer.data() + length, 0, FValueBuffer.size() - length);
    }
    result.PutField(column, row, FValueBuffer.data());
  }
}

bool TDataQuery::DropOwnDuplicatesInMemory(TRowHashSet& rows) {
  TDataCursor& result = *FResultTable;
  std::vector<uint8_t> record(result.RecordSize()), bytes;
  // As a unique index built over the table would: the first row in physical order stays, every later
  // one of its hash goes once the walk is over.
  std::vector<int32_t> duplicates;
  result.SetIndexPos(kPhysicalOrderPos);
  result.SetToBegin();
  const bool hashBytesInPlace = result.RecordHashBytesInPlace();
  while (result.GetNextRecord(record.data()) == 0) {
    const std::string_view key = result.RecordHashBytes(record.data(), hashBytesInPlace, bytes);
    switch (rows.Add(key, [&] { return GetRecordHash(record.data()); })) {
    case TRowHashSet::TOutcome::Full:
      return false;
    case TRowHashSet::TOutcome::Duplicate:
      duplicates.push_back(result.PhysicalRecordNumber());
      break;
    case TRowHashSet::TOutcome::Added:
      break;
    }
  }
  std::array<uint8_t, 4> bookmark{};
  for (const int32_t recordNumber : duplicates) {
    // In physical order a bookmark is the record number.
    PutInt32(bookmark.data(), recordNumber);
    if (!result.SetToBookmark(bookmark.data(), false) || result.GetCurrentRecord(record.data(), false) != 0)
      ExecuteError("Internal error: a merged result row vanished while its duplicates were removed");
    result.DeleteRecord(record.data());
  }
  return true;
}

void TDataQuery::MergeQueryResult(TDataQuery& merged, uint8_t* row, uint8_t* found) {
  TDataCursor& result = *FResultTable;
  TDataCursor& source = *merged.FResultTable;
  const TMergeType type = merged.FMergeType;
  const int mark = result.FieldCount();
  const auto unmarked = [&](const uint8_t* record) {
    bool isBlank = false;
    result.GetField(mark, record, nullptr, isBlank);
    return isBlank;
  };
  const uint8_t kTrue[2] = {1, 0};
  // A UNION tells rows apart in memory while the set keeps within its budget, and through a unique
  // "Merge" index on the record hash from there on. UNION ALL looks nothing up and needs no index.
  // Without an index to search, the appended rows' index entries go in after the loop.
  std::optional<TRowHashSet> unionRows;
  std::vector<uint8_t> bytes;
  TResultKeyBatch keyBatch(result);
  if (type == mtUnion) {
    unionRows.emplace(FResultRowSetBudget);
    if (!DropOwnDuplicatesInMemory(*unionRows)) {
      unionRows.reset();
      AddMergeIndex(type);
    } else {
      keyBatch.Begin();
    }
  } else if (type != mtUnionAll) {
    AddMergeIndex(type);
  } else {
    keyBatch.Begin();
  }
  const TMergedColumns columns = MergedColumnsOf(merged);
  // A merged row copied byte for byte keeps the hash its own result gave it.
  const bool keepHash = columns.SameBytes && merged.FCannedRowsHashed;
  const bool hashBytesInPlace = result.RecordHashBytesInPlace();
  std::vector<uint8_t> record(source.RecordSize());
  // Rows merge in the merged result's primary order; where its data file holds them in that order
  // (or in the opposite one) already, they are read straight from it.
  const TPhysicalOrder order = merged.FCannedRowsOrder;
  source.SetIndexPos(order == TPhysicalOrder::None ? 0 : kPhysicalOrderPos);
  const bool backward = order == TPhysicalOrder::Backward;
  if (backward)
    source.SetToEnd();
  else
    source.SetToBegin();
  while ((backward ? source.GetPriorRecord(record.data()) : source.GetNextRecord(record.data())) == 0) {
    if (GetRecordStatus(record.data()) != record_layout::kActive)
      continue;
    result.InitRecord(row);
    try {
      CopyMergedRow(columns, merged, record.data(), row);
    } catch (...) {
      result.CancelAllBlobs(row);
      throw;
    }
    if (keepHash)
      PutRecordHash(row, GetRecordHash(record.data()));
    if (type == mtUnionAll) {
      result.AppendRecord(row, {.SetRecordHash = !keepHash, .SkipKeyChecks = true, .SkipAutoInc = true});
      continue;
    }
    if (unionRows) {
      const std::string_view key = result.RecordHashBytes(row, hashBytesInPlace, bytes);
      const TRowHashSet::TOutcome outcome = unionRows->Add(key, [&] {
        if (keepHash)
          return GetRecordHash(row);
        const TMD5Digest digest = MD5Buffer(key.data(), key.size());
        PutRecordHash(row, digest);
        return digest;
      });
      if (outcome == TRowHashSet::TOutcome::Added)
        result.AppendRecord(row, {.SetRecordHash = false, .SkipKeyChecks = true, .SkipAutoInc = true});
      if (outcome != TRowHashSet::TOutcome::Full)
        continue;
      // Over the budget: the table holds each row once by now, so the unique index drops nothing.
      unionRows.reset();
      keyBatch.End();
      AddMergeIndex(type);
    }
    if (!keepHash)
      PutRecordHash(row, result.CalcRecordHash(row));
    switch (type) {
    case mtUnion:
      if (!result.ExactFind(row, found))
        result.AppendRecord(row, {.SetRecordHash = false, .SkipKeyChecks = true, .SkipAutoInc = true});
      break;
    case mtIntersect:
      if (result.ExactFind(row, found) && unmarked(found)) {
        result.PutField(mark, found, kTrue);
        result.ModifyRecord(found);
      }
      break;
    case mtIntersectAll:
      if (result.ExactFind(row, found)) {
        result.SetRange(false, row, 1, row, 1);
        try {
          result.SetToBegin();
          while (result.GetNextRecord(found) == 0) {
            if (!unmarked(found))
              continue;
            result.PutField(mark, found, kTrue);
            result.ModifyRecord(found);
            break;
          }
        } catch (...) {
          result.ResetRange();
          throw;
        }
        result.ResetRange();
      }
      break;
    default: // EXCEPT and EXCEPT ALL: one row out per merged row
      if (result.ExactFind(row, found))
        result.DeleteRecord(found);
      break;
    }
  }
  source.SetIndexPos(0);
  keyBatch.End();
}

void TDataQuery::FinishIntersect(bool clearMarks) {
  TDataCursor& result = *FResultTable;
  const int mark = result.FieldCount();
  std::vector<uint8_t> record(result.RecordSize());
  // The unmarked rows are collected first and deleted afterwards, each found again by its primary key
  // (unique: it ends in the record ID), so that no delete moves the walk.
  std::vector<std::vector<uint8_t>> unmatched;
  result.SetIndexPos(0);
  result.SetToBegin();
  while (result.GetNextRecord(record.data()) == 0) {
    bool isBlank = false;
    result.GetField(mark, record.data(), nullptr, isBlank);
    if (isBlank) {
      unmatched.push_back(record);
    } else if (clearMarks) {
      result.PutField(mark, record.data(), nullptr);
      result.ModifyRecord(record.data());
    }
  }
  std::vector<uint8_t> found(result.RecordSize());
  for (auto& row : unmatched)
    if (result.ExactFind(row.data(), found.data()))
      result.DeleteRecord(found.data());
}

void TDataQuery::MergeResults() {
  if (FMergeQueries.empty())
    return;
  TDataCursor& result = *FResultTable;
  std::vector<uint8_t> row(result.RecordSize());
  std::vector<uint8_t> found(result.RecordSize());
  result.ForceRefresh();
  try {
    for (size_t i = 0; i < FMergeQueries.size(); ++i) {
      TDataQuery& merged = *FMergeQueries[i];
      MergeQueryResult(merged, row.data(), found.data());
      DropMergeIndex();
      if (IsIntersect(merged.FMergeType))
        FinishIntersect(i + 1 < FMergeQueries.size() && IsIntersect(FMergeQueries[i + 1]->FMergeType));
    }
  } catch (...) {
    // The first error is the one to report; the result table goes with the statement.
    BestEffortCleanup([&] {
      result.ResetRange();
      DropMergeIndex();
    });
    throw;
  }
  result.SetIndexPos(0);
  if (FTopRows >= 0)
    DropRowsBeyondTop();
}

} // namespace qorvan
