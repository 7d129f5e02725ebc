// The query execution driver: nested queries first, then the statement by its kind, timed, with the
// plan's header and footer; the transaction statements; and the steps that later engine versions add.

#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/runtime/clock.h"
#include "engine/runtime/text_routines.h"
#include "engine/sql/data_query.h"
#include "engine/sql/query_statement.h"
#include "engine/tables/data_cursor.h"

#include <cstdio>

namespace qorvan {

namespace {

// The parentheses matter: with braces the two arguments would become a two-character string
// instead of 80 repeats. The '=' rule frames the outermost statement, the '-' rule the nested
// queries, so the levels stand apart in a plan.
const std::string kStatementRule(80, '=');
const std::string kNestedRule(80, '-');

std::string TrimTrailingBlanks(std::string text) {
  // Cuts spaces and every control character, line breaks included. Without the cast, bytes above
  // 127 would be negative where char is signed and would count as blanks, so a text ending in an
  // accented letter would lose it.
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32)
    text.pop_back();
  return text;
}

// General float text of at most 15 significant digits with the user's decimal separator.
std::string SecondsText(double seconds) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.15g", seconds);
  std::string text = buffer;
  TLocaleSettings settings;
  DataEngine().GetLocaleSettings(settings);
  // With a comma as separator, 0.25 comes out as "0,25". "%.15g" writes no thousands separators,
  // so the decimal point is the one character to swap.
  for (char& c : text)
    if (c == '.')
      c = settings.DecimalSeparator;
  return text;
}

// The statement type is the index, so the order of the names must follow the numbering of the type
// constants: type 5 gives "CREATE TABLE". A new kind needs its name at the matching place. Types
// past the end, from 21 on, give an empty name instead of reading outside the table.
const char* StatementKindName(uint8_t type) {
  static const char* const kNames[] = {"",
                                       "SELECT",
                                       "INSERT",
                                       "UPDATE",
                                       "DELETE",
                                       "CREATE TABLE",
                                       "ALTER TABLE",
                                       "EMPTY TABLE",
                                       "OPTIMIZE TABLE",
                                       "EXPORT TABLE",
                                       "IMPORT TABLE",
                                       "VERIFY TABLE",
                                       "REPAIR TABLE",
                                       "UPGRADE TABLE",
                                       "DROP TABLE",
                                       "RENAME TABLE",
                                       "CREATE INDEX",
                                       "DROP INDEX",
                                       "START TRANSACTION",
                                       "ROLLBACK",
                                       "COMMIT"};
  return type < std::size(kNames) ? kNames[type] : "";
}

} // namespace

// Runs this query and, through recursion, the queries nested in it. The clock starts before the
// nested queries, so the outer time includes theirs. Only a SELECT can make the result false; a
// nested one that does so ends the run before the outer statement starts its own work.
bool TDataQuery::ExecuteQuery(TDataCursor*& resultSet) {
  const int64_t started = CoarseTicks();
  WritePlanHeader();
  for (const auto& subQuery : FSubQueries)
    if (!subQuery->ExecuteQuery(resultSet))
      return false;
  for (const auto& mergeQuery : FMergeQueries)
    if (!mergeQuery->ExecuteQuery(resultSet))
      return false;
  // The nested queries wrote to the same reference. Clearing it here keeps a sub-query's cursor
  // from passing as the result of this one, and leaves null for statements that return no rows.
  resultSet = nullptr;
  bool completed = true;
  switch (FQueryType) {
  case sqlSelect:
    completed = ExecuteSelect(resultSet);
    break;
  case sqlInsert:
    ExecuteInsert();
    break;
  case sqlUpdate:
    ExecuteUpdate();
    break;
  case sqlDelete:
    ExecuteDelete();
    break;
  case sqlStartTransaction:
    ExecuteStartTransaction();
    break;
  case sqlRollback:
    ExecuteRollback();
    break;
  case sqlCommit:
    ExecuteCommit();
    break;
  default:
    ExecuteDefinition();
    break;
  }
  const int64_t finished = CoarseTicks();
  // Ticks are divided by 1000 to give seconds: 1250 ticks become 1.25. If the clock has not
  // advanced, or has gone back, the time is 0 and not negative. This must be set before
  // WritePlanFooter, which prints it.
  FExecutionTime = finished > started ? static_cast<double>(finished - started) / 1000.0 : 0.0;
  WritePlanFooter();
  return completed;
}

// The statement text passes through MaskStatementPasswords before it enters the plan, because the
// plan is handed to the caller as plain text.
std::vector<std::string> StatementPlanHeader(const std::string& sqlText) {
  return {kStatementRule,
          "SQL statement (Executed with 4.43 Build 1)",
          kStatementRule,
          "",
          TrimTrailingBlanks(MaskStatementPasswords(sqlText)),
          ""};
}

void TDataQuery::WritePlanHeader() {
  if (!GeneratePlan())
    return;
  // A query that is neither a sub-select nor part of a merge is the outermost one and shows the
  // whole statement. A nested query shows only its own FStatementText, under a title for its kind.
  if (FSubSelectType == stNone && FMergeType == mtNone) {
    for (const std::string& line : StatementPlanHeader(FQueryStatement.SQLText()))
      AddPlanLine(line);
    return;
  }
  AddPlanLine(kNestedRule);
  AddPlanLine(FSubSelectType != stNone ? std::string("Sub-query") : MergeTypeName(FMergeType) + " query");
  AddPlanLine(kNestedRule);
  AddPlanLine("");
  AddPlanLine(TrimTrailingBlanks(MaskStatementPasswords(FStatementText)));
  AddPlanLine("");
}

void TDataQuery::WritePlanFooter() {
  if (!GeneratePlan())
    return;
  // Nested queries close with a rule only. The row count and the time appear once, for the
  // outermost statement.
  if (FSubSelectType != stNone || FMergeType != mtNone) {
    AddPlanLine(kNestedRule);
    AddPlanLine("");
    return;
  }
  AddPlanLine(kStatementRule);
  AddPlanLine(">>>>> " + std::to_string(FRowsAffected) + " rows affected in " + SecondsText(FExecutionTime) +
              " seconds");
  AddPlanLine(kStatementRule);
}

// ---- Transactions -------------------------------------------------------------------------------------

void TDataQuery::ExecuteStartTransaction() {
  TDataDirectory& directory = DataDirectory();
  // A second START TRANSACTION is an error, not a nested level. ROLLBACK and COMMIT make the
  // opposite check, so each of the three fails before it changes the transaction state.
  if (directory.InTransaction())
    ExecuteError("Transaction already in progress for " + directory.ProperDataDirectoryName() + " database");
  // Without a table list an empty vector is passed, so StartTransaction cannot tell a missing list
  // from an empty one.
  directory.StartTransaction(FTransactionTables ? *FTransactionTables : std::vector<std::string>());
}

void TDataQuery::ExecuteRollback() {
  TDataDirectory& directory = DataDirectory();
  if (!directory.InTransaction())
    ExecuteError("No transaction in progress for " + directory.ProperDataDirectoryName() + " database");
  directory.RollbackTransaction();
}

void TDataQuery::ExecuteCommit() {
  TDataDirectory& directory = DataDirectory();
  if (!directory.InTransaction())
    ExecuteError("No transaction in progress for " + directory.ProperDataDirectoryName() + " database");
  directory.CommitTransaction(FCommitFlush, true);
}

// ---- Steps of later engine versions -------------------------------------------------------------------

void TDataQuery::NotYetSupported() const {
  ExecuteError(std::string("Execution of ") + StatementKindName(FQueryType) +
               " statements is not supported by this engine version");
}

bool TDataQuery::HasParameters() const {
  // The markers are counted for the whole statement, not for this query. A sub-query without a
  // marker therefore verifies its conditions again too when the outer query has one.
  return !FQueryStatement.ConstantParameters().empty();
}

bool TDataQuery::ExecuteSelect(TDataCursor*& resultSet) {
  // SELECT preparation does not open its tables yet.
  for (const auto& table : FSourceTables)
    if (table->DataCursor() == nullptr)
      NotYetSupported();
  // The filters of the last run go first, since the steps below build new ones. Conditions were
  // verified at preparation, so they need a second pass only when parameters can bring other
  // values into this run.
  ResetFilters();
  if (HasParameters())
    ReverifyConditions();
  RefreshSourceTables();
  RefreshExtraTables();
  const bool completed = GenerateSelectResult(resultSet);
  FIsOpen = true;
  return completed;
}

// INSERT takes one of two roads. Without a sub-query the VALUES row is written straight away, so
// the plan gets no "Tables Involved" part. With one, ExecuteQuery has already run the sub-query
// and InsertSelect copies its rows.
void TDataQuery::ExecuteInsert() {
  ResetFilters();
  if (HasParameters())
    VerifyUpdateValues(true);
  if (FSubQueries.empty()) {
    InsertValues();
    return;
  }
  RefreshSourceTables();
  RefreshExtraTables();
  InsertSelect();
}

void TDataQuery::ExecuteUpdate() {
  ResetFilters();
  // Parameters may stand in the SET list as well as in the conditions, so both are verified again.
  // DELETE has no SET list and repeats the conditions only.
  if (HasParameters()) {
    VerifyUpdateValues(true);
    ReverifyConditions();
  }
  RefreshSourceTables();
  RefreshExtraTables();
  UpdateRows();
}

void TDataQuery::ExecuteDelete() {
  ResetFilters();
  if (HasParameters())
    ReverifyConditions();
  RefreshSourceTables();
  RefreshExtraTables();
  DeleteRows();
}

// Puts the query back to its state before a run, so that a prepared statement can be executed many
// times. Each Execute method of a row statement calls it first.
void TDataQuery::ResetFilters() {
  // A kept filter stays until the next WHERE pass takes it up again or drops it.
  for (const auto& [table, handle] : FWhereFilters)
    if (table->DataCursor() != nullptr && table->DataCursor()->IsOpen() && !IsKeptWhereFilter(table, handle))
      table->DataCursor()->DropFilter(handle);
  // Clearing the marks lets the next WHERE pass show which kept filters it still needs.
  for (TKeptWhereFilter& kept : FKeptWhereFilters)
    kept.Used = false;
  // The list is emptied whole, kept filters included; those stay reachable through
  // FKeptWhereFilters. Ratings and cost belong to the dropped plan and would mislead the next one.
  FWhereFilters.clear();
  FWhereRatings.clear();
  FTotalWhereCost = 0;
  FWhereCostSet = false;
  for (const auto& table : FSourceTables) {
    for (const auto& join : table->Joins()) {
      join->DropJoinFilter();
      join->SetScanTokensGenerated(false);
    }
    table->SetEndOfTable(false);
    table->ClearKeyedRecords();
  }
  // A live result is the table's own cursor, which outlives the run: its IN filter goes with the run.
  if (FSubSelectFilterHandle != 0 && FInPlaceResult && FResultTable != nullptr && FResultTable->IsOpen())
    FResultTable->DropFilter(FSubSelectFilterHandle);
  // The handle is zeroed even if nothing was dropped above, so a later reset cannot drop a stale
  // handle.
  FSubSelectFilterHandle = 0;
  FSubSelectFilterToken = nullptr;
  FTempScanExpressionTokens.reset();
  FTempScanBinding = {};
  FHasTempScanExpressions = false;
}

void TDataQuery::RefreshSourceTables() {
  // All cursors are checked before the first plan line is written, so the loop below can
  // dereference them.
  for (const auto& table : FSourceTables)
    if (table->DataCursor() == nullptr)
      NotYetSupported();
  AddPlanLine("Tables Involved");
  AddPlanLine("---------------");
  AddPlanLine("");
  for (const auto& table : FSourceTables) {
    TDataCursor& cursor = *table->DataCursor();
    // The refresh comes before the count is read, so the plan shows the row count this run works
    // with.
    cursor.Refresh();
    // The line is only built for a plan: a lookup run many times would build it for nothing.
    if (GeneratePlan())
      AddPlanLine(table->TableName() + " (" + table->AliasName() +
                  (table->Exclusive() ? ") table opened exclusive, has " : ") table opened shared, has ") +
                  std::to_string(cursor.TotalRecordCount()) + " rows");
  }
  AddPlanLine("");
}

void TDataQuery::RefreshExtraTables() {
  for (const auto& table : FExtraTables) {
    // A missing cursor means OpenExtraTables did not open this table, and the message names the
    // functions that call for such tables.
    if (table->DataCursor() == nullptr)
      ExecuteError("Illegal use of LASTAUTOINC() or IDENT_CURRENT() functions");
    table->DataCursor()->Refresh();
  }
}

} // namespace qorvan
