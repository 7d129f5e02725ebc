// Query preparation: the tables of INSERT, UPDATE and DELETE are opened, their columns bound and their
// values and conditions verified once per prepared statement; UPDATE and DELETE over several tables get
// their join graph and their conditions placed. SELECT is prepared in select_preparation.cpp.

#include "engine/core/data_directory.h"
#include "engine/expr/expression_verifier.h"
#include "engine/sql/data_query.h"
#include "engine/sql/query_statement.h"
#include "engine/tables/data_cursor.h"

namespace qorvan {

void TDataQuery::PrepareQuery() {
  // Nested queries are prepared first, in the order ExecuteQuery runs them, so that an outer
  // INSERT can build its values from a sub-query that is ready.
  for (const auto& subQuery : FSubQueries)
    subQuery->PrepareQuery();
  for (const auto& mergeQuery : FMergeQueries)
    mergeQuery->PrepareQuery();
  switch (FQueryType) {
  case sqlSelect:
    PrepareSelect();
    break;
  case sqlInsert:
    PrepareInsert();
    break;
  case sqlUpdate:
    PrepareUpdate();
    break;
  case sqlDelete:
    PrepareDelete();
    break;
  default:
    CheckStatementRights(DataDirectory());
    PrepareDefinition();
    break;
  }
}

void TDataQuery::OpenSourceTables() {
  // Join orders start at 1 and follow the written order of the tables; PrepareChange renumbers
  // them after sorting.
  uint16_t order = 0;
  for (const auto& table : FSourceTables) {
    table->SetJoinOrder(++order);
    table->Open(FWantLiveResult);
  }
  // Unless the statement sets a locale, the first table decides it, which needs its cursor open.
  if (!FLocaleIDSet && !FSourceTables.empty())
    FLocaleID = static_cast<int32_t>(FSourceTables.front()->DataCursor()->LocaleID());
}

void TDataQuery::OpenExtraTables() {
  for (const auto& table : FExtraTables)
    table->Open(false);
}

void TDataQuery::InitializeSourceRecordBuffers() {
  for (const auto& table : FSourceTables)
    table->InitializeCurRecordBuffer();
}

void TDataQuery::PrepareInsert() {
  OpenSourceTables();
  InitializeSourceRecordBuffers();
  CheckStatementRights(MasterSourceTable()->DataDirectory() ? *MasterSourceTable()->DataDirectory()
                                                            : DataDirectory());
  // The sub-query's columns become update values here, so this must precede the steps that resolve
  // and verify them.
  if (!FSubQueries.empty())
    AddSubQueryUpdateValues();
  ResolveUpdateFields(true);
  VerifyUpdateValues(true);
  OpenExtraTables();
}

void TDataQuery::PrepareUpdate() {
  PrepareChange(true);
}

void TDataQuery::PrepareDelete() {
  PrepareChange(false);
}

void TDataQuery::PrepareJoins(bool allowUnknownTypes) {
  ChainSourceTables();
  AddJoinExpressions(allowUnknownTypes);
  ResolveRightOuterJoins();
}

void TDataQuery::PrepareChange(bool withSetList) {
  OpenSourceTables();
  InitializeSourceRecordBuffers();
  PrepareJoins(true);
  ExtractWhereJoins();
  // Sorting changes the sequence given by OpenSourceTables, so the join orders must be numbered
  // again.
  SortSourceTables();
  RenumberJoinOrders();
  CheckStatementRights(*MasterSourceTable()->DataDirectory());
  RemoveRedundantJoins();
  if (withSetList) {
    ResolveUpdateFields(false);
    VerifyUpdateValues(true);
  }
  VerifyConditionsAndOpenExtraTables();
}

void TDataQuery::VerifyConditionsAndOpenExtraTables() {
  // Verification starts afresh, so an earlier mark must not survive it.
  FConditionsVerifiedForShapes = false;
  if (FWhereExpressionTokens)
    VerifyWhereExpression(true);
  if (FScanExpressionTokens)
    VerifyScanExpression(true);
  // A single table has no joins to verify or reduce. ExtractWhereJoins runs a second time here
  // because its first pass, in PrepareChange, came before the conditions were verified and the
  // joins reduced.
  if (FSourceTables.size() > 1) {
    VerifyJoins(true);
    ReduceJoins();
    ExtractWhereJoins();
  }
  OpenExtraTables();
}

} // namespace qorvan
