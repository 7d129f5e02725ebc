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
  TJoin(const TJoin&) = delete;
  TJoin& operator=(const TJoin&) = delete;

  TSourceTable& SourceTable() const { return FSourceTable; }
  TJoinType JoinType() const { return FJoinType; }
  TSourceTable* TargetTable() const { return FTargetTable; }
  TExpToken* JoinTokens() const { return FJoinTokens.get(); }
  int32_t JoinFilterHandle() const { return FJoinFilterHandle; }
  bool ScanTokensGenerated() const { return FScanTokensGenerated; }
  void SetScanTokensGenerated(bool value) { FScanTokensGenerated = value; }

private:
  TSourceTable& FSourceTable;
  TJoinType FJoinType;
  TSourceTable* FTargetTable;
  std::unique_ptr<TExpToken> FJoinTokens;
  int32_t FJoinFilterHandle = 0;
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
  // The database of the table: a folder path, "Memory", or (inside the database server) a database
  // name.
  const std::string& DirectoryName() const { return FDirectoryName; }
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
  void RefreshRecord();
  // The reads of the statement's candidate rows; true while a row is current. Joined reads are not
  // built: a query with joins is refused at preparation.
  bool FirstRecordRead();
  bool NextRecordRead();
  bool RefreshRecordRead();
  const std::vector<std::unique_ptr<TJoin>>& Joins() const { return FJoins; }
  TExpToken* JoinScanTokens() const { return FJoinScanTokens.get(); }
  bool BeginOfTable() const { return FBeginOfTable; }
  bool EndOfTable() const { return FEndOfTable; }
  void SetEndOfTable(bool value) { FEndOfTable = value; }
  // Frees every outgoing join (the query does this for all tables before freeing any of them).
  void ClearJoins() { FJoins.clear(); }

private:
  bool CursorOpen() const;
  void ReadNextValidRecord();

  TDataQuery& FDataQuery;
  // Opened by preparation; null until then. The directory is closed through its session, the cursor
  // is the table's own.
  TDataDirectory* FDataDirectory = nullptr;
  std::unique_ptr<TDataCursor> FDataCursor;
  std::vector<uint8_t> FCurRecordBuffer;
  uint16_t FJoinOrder = 0;
  uint16_t FOutputOrder = 0;
  std::string FDirectoryName;
  std::string FTableName;
  std::string FAliasName;
  bool FExclusive = false;
  std::vector<std::unique_ptr<TJoin>> FJoins;
  bool FBeginOfTable = false;
  bool FEndOfTable = false;
  std::unique_ptr<TExpToken> FJoinScanTokens;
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
