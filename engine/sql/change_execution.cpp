// INSERT ... VALUES, UPDATE and DELETE through the cursor of the target table (the first source
// table, the driver of the joins). UPDATE and DELETE walk the candidate (joined) rows in physical order,
// change each under a record lock, with change detection of the target's cursors suppressed, inside the
// caller's transaction or one of their own over the target table that is committed every commit interval.

#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_table.h"
#include "engine/expr/exp_tree.h"
#include "engine/expr/filter_tree_tools.h"
#include "engine/runtime/best_effort.h"
#include "engine/runtime/data_bitmap.h"
#include "engine/runtime/data_types.h"
#include "engine/runtime/locale_compare.h"
#include "engine/runtime/value_conversion.h"
#include "engine/sql/data_query.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/row_progress.h"
#include "engine/tables/cursor_blobs.h"
#include "engine/tables/data_cursor.h"
#include "engine/tables/record_buffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <utility>

namespace qorvan {

namespace {

// The physical record numbers a statement changed so far.
class TRecordNumberSet {
public:
  void Add(int32_t number) {
    if (number > FBits.GetBitCount())
      FBits.SetBitCount(std::max(number, std::min(FBits.GetBitCount(), INT32_MAX / 2) * 2));
    FBits.SetBit(number);
  }
  bool Contains(int32_t number) const { return FBits.BitSet(number); }

private:
  TDataBitmap FBits;
};

// The data-changing statement's transaction: the caller's when the database is in one, otherwise its
// own over the target table, committed every interval without giving up its locks.
class TChangeTransaction {
public:
  TChangeTransaction(TDataQuery& query, TSourceTable& target, int32_t& commitInterval, bool commitIntervalSet,
                     bool commitFlush, std::vector<std::string>& tables)
      : FDirectory(*target.DataDirectory()), FCursor(*target.DataCursor()), FInterval(commitInterval),
        FFlush(commitFlush), FOwn(!FDirectory.InTransaction()), FCommits(FOwn || commitIntervalSet) {
    (void)query;
    if (!FOwn) {
      FInterval = std::max(FInterval, 1);
      return;
    }
    if (!commitIntervalSet) {
      const int64_t recordSize = FCursor.DataTable() ? FCursor.DataTable()->DataFile().IOBlockSize() : 0;
      const int64_t byBuffers =
          recordSize > 0 ? (static_cast<int64_t>(DataEngine().MaxDataBufferSize) * 2) / recordSize : 1;
      FInterval = static_cast<int32_t>(std::min<int64_t>(byBuffers, DataEngine().MaxDataBufferCount));
    }
    // The interval divides the row count: at least 1.
    FInterval = std::max(FInterval, 1);
    tables.assign(1, FCursor.TableName());
    FDirectory.StartTransaction(tables);
  }
  ~TChangeTransaction() {
    if (FOwn && FDirectory.InTransaction()) {
      BestEffortCleanup([&] { FDirectory.RollbackTransaction(); });
    }
  }
  TChangeTransaction(const TChangeTransaction&) = delete;
  TChangeTransaction& operator=(const TChangeTransaction&) = delete;

  // After each row written: the rows affected so far, committed at each interval of an own
  // transaction, and of the caller's only when the statement gives COMMIT INTERVAL.
  bool Own() const { return FOwn; }
  // Runs before each commit: work that must reach the files with it.
  void SetBeforeCommit(std::function<void()> beforeCommit) { FBeforeCommit = std::move(beforeCommit); }

  void RowWritten(int32_t count, int32_t& rowsAffected) {
    if (!FOwn)
      rowsAffected = count;
    if (FCommits && count % FInterval == 0) {
      if (FBeforeCommit)
        FBeforeCommit();
      FDirectory.CommitTransaction(FFlush, false);
      FCursor.SynchLastUpdateStamps();
      rowsAffected = count;
    }
  }
  void Finish(int32_t count, int32_t& rowsAffected) {
    if (FBeforeCommit)
      FBeforeCommit();
    if (FOwn) {
      FDirectory.CommitTransaction(FFlush, true);
      FCursor.SynchLastUpdateStamps();
    }
    rowsAffected = count;
  }

private:
  TDataDirectory& FDirectory;
  TDataCursor& FCursor;
  int32_t& FInterval;
  bool FFlush;
  bool FOwn;
  bool FCommits; // at each interval
  std::function<void()> FBeforeCommit;
};

// The index key batch of a DELETE's target cursor, ended when the statement ends: on the way out
// after a failure it is applied inside the caller's transaction (whose rows stay deleted) and dropped
// when the statement's own transaction rolls back.
class TKeyBatchScope {
public:
  TKeyBatchScope(TDataCursor* cursor, bool ownTransaction) : FCursor(cursor), FOwn(ownTransaction) {
    if (FCursor)
      FCursor->BeginIndexKeyBatch();
  }
  ~TKeyBatchScope() {
    if (!FCursor)
      return;
    // The statement's own error is on its way; the caller must roll back either way.
    BestEffortCleanup([&] {
      if (!FOwn)
        FCursor->ApplyIndexKeyBatch();
    });
    FCursor->DropIndexKeyBatch();
  }
  TKeyBatchScope(const TKeyBatchScope&) = delete;
  TKeyBatchScope& operator=(const TKeyBatchScope&) = delete;

private:
  TDataCursor* FCursor;
  bool FOwn;
};

// The record hash batch of an UPDATE's target cursor, ended when the statement ends: the hashes still
// waiting are written also on the way out after a failure, before the statement's own transaction
// rolls back (the rolled-back slots are then left alone) or inside the caller's, whose rows stay changed.
class THashBatchScope {
public:
  explicit THashBatchScope(TDataCursor* cursor) : FCursor(cursor) {
    if (FCursor)
      FCursor->BeginRecordHashBatch();
  }
  ~THashBatchScope() {
    if (!FCursor)
      return;
    // The statement's own error is on its way, or the end raises it below.
    BestEffortCleanup([&] { FCursor->EndRecordHashBatch(); });
  }
  // Writes what waits; raises what the write raises.
  void End() {
    if (FCursor)
      std::exchange(FCursor, nullptr)->EndRecordHashBatch();
  }
  THashBatchScope(const THashBatchScope&) = delete;
  THashBatchScope& operator=(const THashBatchScope&) = delete;

private:
  TDataCursor* FCursor;
};

// While the statement walks its target in physical order, its record locks are taken ahead of the
// walk (TDataTable::SetLockRecordsAhead); those it has not reached are given back when it ends.
class TLockAheadScope {
public:
  explicit TLockAheadScope(TDataTable* table) : FTable(table) {
    if (FTable)
      FTable->SetLockRecordsAhead(true);
  }
  ~TLockAheadScope() {
    if (FTable)
      FTable->SetLockRecordsAhead(false);
  }
  TLockAheadScope(const TLockAheadScope&) = delete;
  TLockAheadScope& operator=(const TLockAheadScope&) = delete;

private:
  TDataTable* FTable;
};

} // namespace

// BLOB values are written into buffers of the engine's own, which the record write frees again: a
// statement over many rows never runs out of BLOB handles.
void TDataQuery::WriteColumnValue(size_t index, TExpToken& value, bool updating) {
  const TUpdateField& field = *FUpdateFields[index];
  TSourceTable& target = *MasterSourceTable();
  TDataCursor& cursor = *target.DataCursor();
  uint8_t* record = target.CurRecordBuffer();
  if (value.IsNull) {
    if (updating && field.FDataType == dtBlob) {
      int32_t size = 0;
      cursor.OpenBlob(field.FFieldNum, record, kBlobReadWriteMode, size, {.SystemBlob = true});
      cursor.TruncateBlob(field.FFieldNum, record, 0, false);
    } else {
      cursor.PutField(field.FFieldNum, record, nullptr);
    }
    return;
  }
  if (field.FDataType == dtBlob) {
    int32_t size = 0;
    cursor.OpenBlob(field.FFieldNum, record, kBlobReadWriteMode, size, {.SystemBlob = true});
    if (updating)
      cursor.TruncateBlob(field.FFieldNum, record, 0, false);
    const int32_t bytes = BlobValueLength(value);
    if (bytes > 0)
      cursor.PutBlob(field.FFieldNum, record, 0, value.Value(), bytes, false);
    return;
  }
  FValueBuffer.fill(0);
  const size_t copied =
      std::min<size_t>(static_cast<size_t>(std::max(value.DataSize(), 0)), FValueBuffer.size());
  if (copied > 0 && value.Value() != nullptr)
    std::memcpy(FValueBuffer.data(), value.Value(), copied);
  if (field.FDataType != value.DataType) {
    const uint16_t sourceSize = static_cast<uint16_t>(std::min<size_t>(copied, FValueBuffer.size()));
    if (!ConvertDataValue(value.DataType, sourceSize, value.DataDecimals, field.FDataType, field.FDataSize,
                          field.FDataDecimals, FValueBuffer.data()))
      ExecuteError("Internal error: type mismatch between column " + field.FFieldName +
                   " and constant value " + FUpdateValues[index]->FExpressionLiteral +
                   (updating ? " in UPDATE statement" : " in INSERT statement"));
  }
  if (field.FDataType == dtString) {
    // A longer text is cut to the column's length and always ends.
    const size_t end =
        std::min<size_t>(field.FDataSize > 0 ? field.FDataSize - 1 : 0, FValueBuffer.size() - 1);
    FValueBuffer[end] = 0;
    FValueBuffer.back() = 0;
  }
  cursor.PutField(field.FFieldNum, record, FValueBuffer.data());
}

void TDataQuery::InsertValues() {
  FRowsAffected = 0;
  TSourceTable& target = *MasterSourceTable();
  TDataCursor& cursor = *target.DataCursor();
  uint8_t* record = target.CurRecordBuffer();
  cursor.InitRecord(record);
  try {
    for (size_t i = 0; i < FUpdateFields.size(); ++i) {
      TExpToken& value = *FUpdateValues[i]->FExpressionTokens;
      EvaluateConstantTokens(value);
      WriteColumnValue(i, value, false);
    }
    // The append leaves the statement's cursor on the new record, wherever it stood before.
    TStatementPositionedCursor positioned(cursor);
    cursor.AppendRecord(record);
  } catch (...) {
    cursor.CancelAllBlobs(record);
    throw;
  }
  FRowsAffected = 1;
}

void TDataQuery::InsertSelect() {
  FRowsAffected = 0;
  TDataQuery& source = *FSubQueries.front();
  TDataCursor* rows = source.ResultTable();
  if (rows == nullptr || !rows->IsOpen())
    return;
  TSourceTable& target = *MasterSourceTable();
  TDataCursor& cursor = *target.DataCursor();
  uint8_t* record = target.CurRecordBuffer();
  if (!FTransactionTables)
    FTransactionTables = std::make_unique<std::vector<std::string>>();
  TChangeTransaction transaction(*this, target, FCommitInterval, FCommitIntervalSet, FCommitFlush,
                                 *FTransactionTables);
  TRowProgress progress(FQueryStatement, *rows, FQueryStatement.ProgressPercent());
  std::vector<uint8_t> row(rows->RecordSize());
  int32_t count = 0;
  rows->SetToBegin();
  while (rows->GetNextRecord(row.data()) == 0) {
    if (!progress.Reached())
      return; // aborted: the own transaction rolls back, the caller's stays open
    // Only active records of the result are copied (not the changes a cached-updates copy holds).
    if (GetRecordStatus(row.data()) != record_layout::kActive)
      continue;
    cursor.InitRecord(record);
    try {
      for (size_t i = 0; i < FUpdateFields.size() && i < FUpdateValues.size(); ++i) {
        TExpToken& value = *FUpdateValues[i]->FExpressionTokens;
        EvaluateResultTokens(*rows, row.data(), value);
        WriteColumnValue(i, value, false);
      }
      TStatementPositionedCursor positioned(cursor);
      cursor.AppendRecord(record);
    } catch (...) {
      cursor.CancelAllBlobs(record);
      throw;
    }
    transaction.RowWritten(++count, FRowsAffected);
  }
  transaction.Finish(count, FRowsAffected);
  progress.Done();
}

void TDataQuery::UpdateRows() {
  ChangeRows(false);
}

void TDataQuery::DeleteRows() {
  ChangeRows(true);
}

void TDataQuery::WriteScanPlan() {
  if (!FScanExpressionTokens || !GeneratePlan())
    return;
  AddPlanLine("Scan Expression Execution");
  AddPlanLine("-------------------------");
  AddPlanLine("");
  AddPlanLine("The expression:");
  AddPlanLine("");
  AddPlanLine(ExpTokensAsString(FScanExpressionTokens.get()));
  AddPlanLine("");
  AddPlanLine("is UN-OPTIMIZED and will be applied to each candidate row in the result set as the result set "
              "is generated");
  AddPlanLine("");
}

bool TDataQuery::FieldFreeScanExpressionsHold() {
  if (FScanExpressionTokens && !ExpTokensContainField(FScanExpressionTokens.get()) &&
      !EvaluateScanExpression())
    return false;
  return !FTempScanExpressionTokens || ExpTokensContainField(FTempScanExpressionTokens.get()) ||
         EvaluateTempScanExpression();
}

bool TDataQuery::FirstSourceRecord() {
  return FieldFreeScanExpressionsHold() && MasterSourceTable()->FirstRecordRead();
}

bool TDataQuery::NextSourceRecord() {
  return MasterSourceTable()->NextRecordRead();
}

bool TDataQuery::LastSourceRecord() {
  // A condition that no row can change is as false read backwards as forwards.
  return FieldFreeScanExpressionsHold() && MasterSourceTable()->LastRecordRead();
}

bool TDataQuery::PriorSourceRecord() {
  return MasterSourceTable()->PriorRecordRead();
}

bool TDataQuery::RefreshSourceRecord() {
  return MasterSourceTable()->RefreshRecordRead();
}

void TDataQuery::SuppressChangeDetection(bool suppress) {
  TSourceTable& target = *MasterSourceTable();
  for (const auto& table : FSourceTables)
    if (table->DataCursor() != nullptr && table->DataDirectory() == target.DataDirectory() &&
        CompareTextIgnoreCase(table->TableName(), target.TableName()) == 0)
      table->DataCursor()->SetNoCursorChangeDetection(suppress);
}

void TDataQuery::ChangeRows(bool deleting) {
  const bool joined = FSourceTables.size() > 1;
  const bool hostFunctions =
      FWhereExpressionTokens && ExpTokensContainCustomFunction(FWhereExpressionTokens.get());
  if (FWhereExpressionTokens) {
    WriteWherePlanHeader();
    // A change by key of a few rows of one table walks the rows the index gives: a set of the
    // table's records, built at every run, would make each run cost more the larger the table.
    const TDataCursor* targetCursor = MasterSourceTable()->DataCursor();
    ApplyFirstWherePass(!joined && targetCursor != nullptr && targetCursor->IsPhysicalNavigation());
  }
  if (joined)
    OptimizeJoins();
  if (FWhereExpressionTokens)
    ApplyWhereConditions(false);
  WriteScanPlan();
  TSourceTable& target = *MasterSourceTable();
  TDataCursor& cursor = *target.DataCursor();
  uint8_t* record = target.CurRecordBuffer();
  if (!FTransactionTables)
    FTransactionTables = std::make_unique<std::vector<std::string>>();
  TChangeTransaction transaction(*this, target, FCommitInterval, FCommitIntervalSet, FCommitFlush,
                                 *FTransactionTables);
  struct TDetectionOff {
    TDataQuery& Query;
    ~TDetectionOff() { Query.SuppressChangeDetection(false); }
  } detectionOff{*this};
  SuppressChangeDetection(true);
  // Work on one table may wait to be done in batches while nothing else can look at it: the host gets
  // no record events and has no function in the WHERE, and each batch is applied before every
  // progress report and every commit. A DELETE walking its table in physical order reads no index, so
  // the index entries of the rows it removes wait and go index by index in key order; an UPDATE
  // digests the hashes of the records it changes sixteen at a time.
  const bool keyed = target.ReadsKeyedRecords();
  const bool onlyThisWalkLooks = !joined && !cursor.CachedUpdates() && !hostFunctions &&
                                 (cursor.SuppressTriggers() || !DataEngine().Hooks().RecordEventsWanted());
  const bool batchKeys = deleting && !keyed && cursor.IsPhysicalNavigation() && onlyThisWalkLooks;
  TKeyBatchScope keyBatch(batchKeys ? &cursor : nullptr, transaction.Own());
  const bool batchHashes = !deleting && onlyThisWalkLooks;
  THashBatchScope hashBatch(batchHashes ? &cursor : nullptr);
  TLockAheadScope lockAhead(cursor.IsPhysicalNavigation() && !keyed ? cursor.DataTable() : nullptr);
  FRowsAffected = 0;
  int32_t count = 0;
  int32_t lastChanged = -1;
  TRecordNumberSet changed;
  TRowProgress progress(FQueryStatement, cursor, FQueryStatement.ProgressPercent());
  progress.FollowKeyedRecords(target);
  if (batchKeys) {
    progress.SetBeforeReport([&cursor] { cursor.ApplyIndexKeyBatch(); });
    transaction.SetBeforeCommit([&cursor] { cursor.ApplyIndexKeyBatch(); });
  } else if (batchHashes) {
    progress.SetBeforeReport([&cursor] { cursor.ApplyRecordHashBatch(); });
    transaction.SetBeforeCommit([&cursor] { cursor.ApplyRecordHashBatch(); });
  }
  bool current = FirstSourceRecord();
  while (current) {
    if (!progress.Reached())
      return; // aborted: the own transaction rolls back, the caller's stays open
    // A keyed record is changed through the cursor standing on it, as it is now; one gone since the
    // index gave it is not a candidate any more.
    if ((keyed && !cursor.StandOnLiveRecord(target.KeyedRecordNumber(), record)) ||
        !EvaluateScanExpression() || !EvaluateTempScanExpression()) {
      current = NextSourceRecord();
      continue;
    }
    if (deleting) {
      cursor.DeleteRecord(record, false);
      transaction.RowWritten(++count, FRowsAffected);
      current = RefreshSourceRecord();
      continue;
    }
    bool advanced = false;
    // A joined row changes the target once per matching combination.
    if (joined || cursor.PhysicalRecordNumber() != lastChanged) {
      const int32_t changing = cursor.PhysicalRecordNumber();
      try {
        cursor.GetCurrentRecord(record, true);
        // Each value is worked out and written in turn: a later one reads the columns written before it.
        for (size_t i = 0; i < FUpdateFields.size(); ++i) {
          EvaluateSourceTokens(*FUpdateValues[i]->FExpressionTokens);
          WriteColumnValue(i, *FUpdateValues[i]->FExpressionTokens, true);
        }
        cursor.ModifyRecord(record, {.RefreshFilter = false});
        // A row that no longer passes the table's filters leaves the cursor on the next candidate, or,
        // when none follows, back on a row this statement changed already: the walk goes on from there.
        advanced =
            cursor.GetCurrentRecord(record, false) != 0 ||
            (cursor.PhysicalRecordNumber() != changing && !changed.Contains(cursor.PhysicalRecordNumber()));
      } catch (...) {
        cursor.CancelRecord();
        throw;
      }
      lastChanged = changing;
      changed.Add(changing);
      transaction.RowWritten(++count, FRowsAffected);
    }
    current = advanced ? RefreshSourceRecord() : NextSourceRecord();
  }
  hashBatch.End();
  transaction.Finish(count, FRowsAffected);
  progress.Done();
}

} // namespace qorvan
