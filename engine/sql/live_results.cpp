// Live SELECT results: when the caller asks for an updatable result and the query is a plain
// selection from one table, the result is the table's own cursor, its fields mapped onto the result
// columns (an expression column computed by the cursor from each record it reads), its WHERE
// conditions placed as the cursor's filters and its order that of an existing index. Nothing is
// copied; a change made through the result is a change of the table.

#include "engine/core/data_directory.h"
#include "engine/core/data_session.h"
#include "engine/core/data_table.h"
#include "engine/index/index_file_format.h"
#include "engine/runtime/data_types.h"
#include "engine/runtime/locale_compare.h"
#include "engine/runtime/path_names.h"
#include "engine/sql/data_query.h"
#include "engine/storage/data_file_format.h"
#include "engine/tables/data_cursor.h"

#include <vector>

namespace qorvan {

bool TDataQuery::CanUseLiveResult() const {
  if (!FWantLiveResult || !FResultTableName.empty() || FIdentityOnly)
    return false;
  if (FDistinctResult || FJoinedResult || FSourceTables.size() != 1 || FGroupedResult || FSingleRowResult ||
      FContainsCalcFields || FHavingResult || FHavingExpressionTokens)
    return false;
  if (!FOrderByFields.empty() && (!FOrderByExistingIndex || FOrderByContainsExpressions))
    return false;
  if (FHasBlobExpressions || FTopRows >= 0 || !FMergeQueries.empty() || !FSubQueries.empty())
    return false;
  // Merged queries read their rows from a canned result of their own; the rows of INSERT ... SELECT
  // and of an IN sub-select may come straight from the table unless a statement around them writes it.
  if (FMergeType != mtNone)
    return false;
  if (FSubSelectType == stInsertSelect) {
    const TSourceTable* target = FParentQuery != nullptr ? FParentQuery->MasterSourceTable() : nullptr;
    if (target == nullptr || ReadsTable(*target))
      return false;
  } else if (FSubSelectType == stSubSelect) {
    // The sub-select's rows are asked for while the outer statement runs: rows that statement has
    // already changed must not change the answer for the rows still to come.
    for (const TDataQuery* outer = FParentQuery; outer != nullptr; outer = outer->FParentQuery) {
      if (outer->FQueryType == sqlSelect)
        continue;
      const TSourceTable* target = outer->MasterSourceTable();
      if (target == nullptr || ReadsTable(*target))
        return false;
    }
  } else if (FParentQuery != nullptr) {
    return false;
  }
  // A test made on each candidate row cannot be a filter of the cursor.
  if (FScanExpressionTokens)
    return false;
  const TSourceTable* driver = MasterSourceTable();
  if (driver == nullptr || driver->DataCursor() == nullptr)
    return false;
  const uint16_t physicalCount = driver->DataCursor()->PhysicalFieldCount();
  for (const auto& field : FResultFields) {
    if (field->FCalculationType != rcNone || field->FIsAggregateExpression)
      return false;
    if (field->FIsExpression) {
      // The cursor computes such a column from each record it reads. An IN sub-select is looked up
      // through a table column of its own, so it cannot answer with one.
      if (FSubSelectType == stSubSelect || !field->FExpressionTokens)
        return false;
      continue;
    }
    if (field->FSourceTable != driver || field->FFieldNum == 0 || field->FFieldNum > physicalCount)
      return false;
  }
  return true;
}

void TDataQuery::PrepareLiveResult() {
  FInPlaceResult = true;
  FLiveResult = true;
  if (FWhereExpressionTokens)
    VerifyWhereExpression(true);
  TSourceTable& driver = *MasterSourceTable();
  TDataCursor& cursor = *driver.DataCursor();
  if (FSubSelectType == stNone) {
    // Closing a result-set cursor of a source table gives back one client use of its table.
    cursor.SetResultSet(true);
    if (TDataTable* table = cursor.DataTable())
      table->IncClientUseCount();
  }
  OpenExtraTables();
  SetLiveFieldMapping();
  FResultTable = &cursor;
  // An IN sub-select is only asked how many rows its filter leaves: no order is needed.
  cursor.SetIndexPos(FSubSelectType == stSubSelect ? kPhysicalOrderPos : FOrderByIndexPos);
}

bool TDataQuery::ReadsTable(const TSourceTable& target) const {
  for (const auto& table : FSourceTables) {
    if (CompareTextIgnoreCase(table->TableName(), target.TableName()) != 0)
      continue;
    const TDataDirectory* directory = table->DataDirectory();
    if (directory == nullptr || DataSession().IsServer() || directory->InMemory() ||
        target.DirectoryName() == kMemoryDataDirectoryName) {
      if (directory == nullptr || CompareTextIgnoreCase(table->DirectoryName(), target.DirectoryName()) == 0)
        return true;
      continue;
    }
    if (SameFolder(directory->Directory(), target.FolderPath()))
      return true;
  }
  return false;
}

void TDataQuery::SetLiveFieldMapping() {
  TSourceTable& driver = *MasterSourceTable();
  TDataCursor& cursor = *driver.DataCursor();
  const bool server = DataSession().IsServer();
  const TDataDirectory* directory = driver.DataDirectory();
  const std::string databaseOrigin =
      directory == nullptr
          ? std::string()
          : (server ? directory->Name() : directory->Directory()).substr(0, kMaxOriginLength);
  std::vector<TFieldDefinition> fields;
  fields.reserve(FResultFields.size());
  for (const auto& pointer : FResultFields) {
    const TResultField& field = *pointer;
    TFieldDefinition definition;
    if (field.FIsExpression) {
      // Computed by the cursor from the tree the column was verified with; it has no origin.
      definition = ExpressionColumnDefinition(field);
      definition.ExpressionField = true;
      definition.ExpressionTokens = field.FExpressionTokens.get();
    } else {
      definition = cursor.GetPhysicalFieldDefinition(field.FFieldNum);
      definition.FieldOrigin = (driver.TableName() + "." + field.FieldName()).substr(0, kMaxOriginLength);
      definition.FieldDatabaseOrigin = databaseOrigin;
      definition.OriginFieldNum = field.FFieldNum;
    }
    definition.FieldName = field.FResultName.substr(0, kMaxResultNameLength);
    definition.FieldNum = field.FResultNum;
    fields.push_back(std::move(definition));
  }
  cursor.SetFieldMapping(std::move(fields));
}

bool TDataQuery::ExecuteLiveResult(TDataCursor*& resultSet) {
  TSourceTable& driver = *MasterSourceTable();
  TDataCursor& cursor = *driver.DataCursor();
  if (GeneratePlan()) {
    AddPlanLine("Result Set Generation");
    AddPlanLine("---------------------");
    AddPlanLine("");
    AddPlanLine("Result set will be live");
    AddPlanLine("");
    AddPlanLine("Result set will consist of one or more rows");
    AddPlanLine("");
    WriteOrderIndexPlanLine();
  }
  if (FWhereExpressionTokens) {
    WriteWherePlanHeader();
    ApplyWhereConditions(true);
  }
  cursor.SetToBegin();
  FRowsAffected = cursor.RecordCount();
  resultSet = &cursor;
  return true;
}

void TDataQuery::WriteOrderIndexPlanLine() {
  if (!GeneratePlan())
    return;
  TSourceTable& driver = *MasterSourceTable();
  const std::string table = driver.TableName();
  if (FOrderByIndexPos == kPhysicalOrderPos)
    AddPlanLine("Result set will be in physical record order for the table " + table);
  else if (FOrderByIndexPos == 0)
    AddPlanLine("Result set will be ordered by the primary index for the table " + table);
  else
    AddPlanLine("Result set will be ordered by the secondary index " +
                driver.DataCursor()->GetIndexDefinition(FOrderByIndexPos).IndexName + " for the table " +
                table);
  AddPlanLine("");
}

} // namespace qorvan
