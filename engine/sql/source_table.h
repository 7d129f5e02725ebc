#pragma once

// The tables a statement names, as the grammar records them: every FROM, INTO, UPDATE and DELETE table
// is a TSourceTable of its query tree, every JOIN ... ON clause a TJoinExpression until the join builder
// turns it into joins (TJoin) between source tables. Preparation opens the tables; execution reads the
// candidate rows through them.
//
// Ownership: the query tree owns its source tables and join expressions; a source table owns its
// joins, a join and a join expression own their condition trees. One thread at a time.

#include "engine/expr/evaluator.h"
#include "engine/expr/exp_token.h"
#include "engine/sql/query_types.h"
#include "engine/tables/key_run_records.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qorvan {

class TDataQuery;
class TDataDirectory;
class TDataCursor;
class TSourceTable;

class TJoin {
public:
  // Owner is the outer table; the condition (may be empty: a cartesian join) becomes the join's.
  TJoin(TSourceTable& owner, TJoinType joinType, std::unique_ptr<TExpToken> joinTokens,
        TSourceTable* targetTable);
  // Drops the join filter from the target's cursor.
  ~TJoin();
  TJoin(const TJoin&) = delete;
  TJoin& operator=(const TJoin&) = delete;

  TSourceTable& SourceTable() const { return *FSourceTable; }
  TJoinType JoinType() const { return FJoinType; }
  void SetJoinType(TJoinType value) { FJoinType = value; }
  TSourceTable* TargetTable() const { return FTargetTable; }
  TExpToken* JoinTokens() const { return FJoinTokens.get(); }
  std::unique_ptr<TExpToken>& JoinTokensSlot() { return FJoinTokens; }
  int32_t JoinFilterHandle() const { return FJoinFilterHandle; }
  TOptimizeLevel JoinOptimizeLevel() const { return FJoinOptimizeLevel; }
  void SetJoinOptimizeLevel(TOptimizeLevel value) { FJoinOptimizeLevel = value; }
  bool ScanTokensGenerated() const { return FScanTokensGenerated; }
  void SetScanTokensGenerated(bool value) { FScanTokensGenerated = value; }

  // With a condition: the join takes the type and ANDs the condition onto its own; without one nothing
  // changes.
  void AddJoinTokens(TJoinType joinType, std::unique_ptr<TExpToken> condition);
  // Turns every comparison of the condition round (the join now runs the other way).
  void FlipJoinTokens();
  // The join now leads from `source` to `target` (a reversed join).
  void Reverse(TSourceTable& source, TSourceTable& target);
  // True when the condition, or a join below the target, refers to `parentTable`.
  bool DependsUpon(const TSourceTable& parentTable) const;
  // Installs the join filter on the target's cursor the first time, resets its outer values from the
  // current outer rows afterwards, then reads the target's first joined row (its last, fromEnd). False
  // when the target has
  // no row for the current outer row (a LEFT OUTER join keeps the outer row: true).
  bool InitializeJoin(bool fromEnd = false);
  // The join filter: built once per run, only its outer values refreshed per outer row.
  void BuildJoinFilter();
  // The filter form of a condition for the target's cursor (owned by the caller): the target's
  // columns stay columns, every outer side becomes a constant linked to the expression it came from.
  std::unique_ptr<TExpToken> BuildNextJoinFilter(TExpToken& token);
  // Drops the filter from the target's cursor (handle back to 0).
  void DropJoinFilter();

private:
  void PlanJoinScanTokens();
  // The target's rows for the current outer values as a keyed list (false: the filter's set must be
  // built and the cursor read).
  bool ReadKeyedTargetRows();

  TSourceTable* FSourceTable;
  TJoinType FJoinType;
  TSourceTable* FTargetTable;
  std::unique_ptr<TExpToken> FJoinTokens;
  int32_t FJoinFilterHandle = 0;
  TOptimizeLevel FJoinOptimizeLevel = olNone;
  bool FScanTokensGenerated = false;
};

class TSourceTable : public TExpRecordSource {
public:
  explicit TSourceTable(TDataQuery& owner);
  ~TSourceTable() override;
  TSourceTable(const TSourceTable&) = delete;
  TSourceTable& operator=(const TSourceTable&) = delete;

  TDataQuery& DataQuery() const { return FDataQuery; }
  uint16_t JoinOrder() const { return FJoinOrder; }
  void SetJoinOrder(uint16_t value) { FJoinOrder = value; }
  uint16_t OutputOrder() const { return FOutputOrder; }
  void SetOutputOrder(uint16_t value) { FOutputOrder = value; }
  // The database of the table: a folder path (a written one with \ delimiters), "Memory", or (inside
  // the database server) a database name.
  const std::string& DirectoryName() const { return FDirectoryName; }
  // The folder the table's database is opened from (native; empty for "Memory" and the server).
  const std::string& FolderPath() const { return FFolderPath; }
  // The table name without folder and data extension.
  const std::string& TableName() const { return FTableName; }
  // Value is a plain name or a database and a table joined by "\" or "/"; the table part loses the
  // data extension and becomes the correlation name when none is set. Ignored while the cursor is open.
  void SetTableName(const std::string& value);
  const std::string& AliasName() const { return FAliasName; }
  void SetAliasName(const std::string& value);
  bool Exclusive() const { return FExclusive; }
  void SetExclusive(bool value) { FExclusive = value; }
  int32_t Line() const { return FLine; }
  int32_t Column() const { return FColumn; }
  void SetPosition(int32_t line, int32_t column) {
    FLine = line;
    FColumn = column;
  }
  TDataCursor* DataCursor() const { return FDataCursor.get(); }
  // What the evaluator asks of the table behind a column, LASTAUTOINC and IDENT_CURRENT.
  bool IsQuerySourceTable() const override { return true; }
  bool TextSearch(uint16_t fieldNumber, const std::string& fieldName, std::string_view words,
                  std::string_view fieldValue) override;
  int32_t TextOccurs(uint16_t fieldNumber, const std::string& fieldName, std::string_view words,
                     std::string_view fieldValue) override;
  int32_t LastAutoIncID() override;
  std::string SourceTableName() const override { return FTableName; }
  TDataDirectory* DataDirectory() const { return FDataDirectory; }
  // Opens the table's database directory and a cursor on the table (read-only unless wantLive).
  void Open(bool wantLive);
  // The cursor's field number of a column name (without regard to case); 0 when there is none.
  uint16_t FindField(const std::string& sourceFieldName);
  // A current-record buffer of the cursor's record size.
  void InitializeCurRecordBuffer();
  uint8_t* CurRecordBuffer() { return FCurRecordBuffer.data(); }
  // Single-table reads of valid records (status 0) into the current-record buffer; EndOfTable tells
  // whether the read ran off the table.
  void FirstRecord();
  void NextRecord();
  void LastRecord();
  void PriorRecord();
  void RefreshRecord();
  // Joined reads: the statement's candidate rows as a walk over the join tree rooted at this table
  // (the driver). True while a joined row is current: this table and every table below it hold their
  // current records in their current-record buffers (a LEFT OUTER target without a match holds an
  // all-null record). FirstRecordRead starts the walk, NextRecordRead moves to the next joined row
  // (the last join's target first, like an odometer), RefreshRecordRead continues from the record the
  // cursor stands on after the current one was changed or deleted. Each join reads its target through
  // one filter on the target's cursor (see TJoin::InitializeJoin).
  bool FirstRecordRead();
  bool NextRecordRead();
  bool RefreshRecordRead();
  // The same walk from the end: LastRecordRead starts at the last joined row, PriorRecordRead moves to
  // the one before; together they give the forward rows in reverse order.
  bool LastRecordRead();
  bool PriorRecordRead();
  const std::vector<std::unique_ptr<TJoin>>& Joins() const { return FJoins; }
  TExpToken* JoinScanTokens() const { return FJoinScanTokens.get(); }
  // ---- Join bookkeeping ----
  // The first join to the target whose type is the same or cartesian takes the condition; else a new
  // join is appended.
  void AddJoin(TJoinType joinType, std::unique_ptr<TExpToken> condition, TSourceTable& target);
  // Every non-cartesian join's target gets this table's join order plus 1, down the tree.
  void BumpJoinOrders();
  // 1-based position of the last join whose target `join` depends upon; 0 when none.
  size_t GetJoinPosition(const TJoin& join) const;
  TJoin* GetJoin(TJoinType joinType, const TSourceTable& target) const;
  bool IsJoinedTo(TJoinType joinType, const TSourceTable& target) const {
    return GetJoin(joinType, target) != nullptr;
  }
  // Takes the join to `target` out of the list (null when none).
  std::unique_ptr<TJoin> TakeJoin(const TSourceTable& target);
  void InsertJoin(size_t position, std::unique_ptr<TJoin> join);
  void RemoveJoinAt(size_t position) { FJoins.erase(FJoins.begin() + static_cast<std::ptrdiff_t>(position)); }
  // ANDs a condition that each candidate row of this table must pass while joining.
  void AddJoinScanTokens(std::unique_ptr<TExpToken> condition);
  bool BeginOfTable() const { return FBeginOfTable; }
  bool EndOfTable() const { return FEndOfTable; }
  void SetEndOfTable(bool value) { FEndOfTable = value; }
  // The records a run reads in place of the cursor's (`count` records of the cursor's record size, in
  // scan order), as a keyed condition read them; until ClearKeyedRecords the reads step through them.
  std::vector<uint8_t>& KeyedRecordRoom() { return FKeyedRecords; }
  void UseKeyedRecords(size_t count);
  // The same for the records listed in KeyRunRoom, each made from its key or read from the cursor
  // as the reads reach it (TDataCursor::ReadKeyRunRecord); records no longer live are passed over.
  TKeyRunRecords& KeyRunRoom() { return FKeyRuns; }
  void UseKeyRunRecords();
  void ClearKeyedRecords() { FKeyedCount = -1; }
  bool ReadsKeyedRecords() const { return FKeyedCount >= 0; }
  // While keyed: the physical record number of the record read last (0 off the list), and how many.
  int32_t KeyedRecordNumber() const;
  int32_t KeyedRecordCount() const { return static_cast<int32_t>(std::max<int64_t>(FKeyedCount, 0)); }
  // Frees every outgoing join (the query does this for all tables before freeing any of them).
  void ClearJoins() { FJoins.clear(); }
  // Closes the table's cursor for good, as the table's end does; a failure to close is let go.
  void CloseCursor();

private:
  bool CursorOpen() const;
  // The next (prior) keyed record into the current-record buffer: 0, or the end reached.
  uint16_t ReadKeyedRecord(bool forward, bool fromEdge);
  // Reads on to the next valid record (the prior one when !forward), setting EndOfTable (BeginOfTable)
  // when the read runs off the table. fromEdge starts again from the first (last) record.
  void ReadValidRecord(bool forward, bool fromEdge = false);
  bool EvaluateJoinScanTokens();
  // Initialises the joins in list order (each target at its first joined row, or its last fromEnd);
  // stopAtFailure ends at the first that fails. True when all succeeded.
  bool InitializeJoins(bool stopAtFailure, bool fromEnd);
  // From the record just read, reads on (backwards fromEnd) to the first one whose joins all find a
  // row; true unless the table runs out first.
  bool SeekJoinedRecord(bool stopAtFailure, bool fromEnd);
  // The next joined row (the prior one when !forward): NextRecordRead and PriorRecordRead.
  bool StepRecordRead(bool forward);
  // Moves the join at joinPosition to its target's next (prior) joined row; a target that runs out
  // starts again once the joins before it have moved on.
  bool PriorJoinRead(std::ptrdiff_t joinPosition, bool forward);
  bool IsDriver() const;

  TDataQuery& FDataQuery;
  // Opened by preparation; null until then. The directory is closed through its session, the cursor
  // is the table's own.
  TDataDirectory* FDataDirectory = nullptr;
  std::unique_ptr<TDataCursor> FDataCursor;
  std::vector<uint8_t> FCurRecordBuffer;
  uint16_t FJoinOrder = 0;
  uint16_t FOutputOrder = 0;
  std::string FDirectoryName;
  std::string FFolderPath;
  std::string FTableName;
  std::string FAliasName;
  bool FExclusive = false;
  std::vector<std::unique_ptr<TJoin>> FJoins;
  bool FBeginOfTable = false;
  bool FEndOfTable = false;
  std::unique_ptr<TExpToken> FJoinScanTokens;
  std::vector<uint8_t> FKeyedRecords;
  TKeyRunRecords FKeyRuns;
  bool FKeyedByRuns = false; // the keyed records are FKeyRuns, not FKeyedRecords
  int64_t FKeyedCount = -1;  // -1: the cursor is read
  int64_t FKeyedAt = -1;
  int32_t FLine = 0;
  int32_t FColumn = 0;
};

// One JOIN ... ON clause as written.
class TJoinExpression {
public:
  TJoinExpression(TDataQuery& owner, TJoinType joinType, std::unique_ptr<TExpToken> joinTokens,
                  TSourceTable* targetTable)
      : FDataQuery(owner), FJoinType(joinType), FTargetTable(targetTable),
        FJoinTokens(std::move(joinTokens)) {}
  TJoinExpression(const TJoinExpression&) = delete;
  TJoinExpression& operator=(const TJoinExpression&) = delete;

  TDataQuery& DataQuery() const { return FDataQuery; }
  TJoinType JoinType() const { return FJoinType; }
  TSourceTable* TargetTable() const { return FTargetTable; }
  TExpToken* JoinTokens() const { return FJoinTokens.get(); }
  std::unique_ptr<TExpToken> ReleaseJoinTokens() { return std::move(FJoinTokens); }

private:
  TDataQuery& FDataQuery;
  TJoinType FJoinType;
  TSourceTable* FTargetTable;
  std::unique_ptr<TExpToken> FJoinTokens;
};

} // namespace qorvan
