// DISTINCT over the leading key fields of one index of its only table: each value's rows lie in one
// run of the index, and the row a scan keeps for it is the first in physical order, the run's least
// record. The generation then takes just those records, in record order, through the usual row loop:
// made from their index entries where the key holds all the row needs (the key fields, and the record
// ID a non-unique index ends its keys with), else read. The result is the scan's row for row.

#include "engine/core/data_table.h"
#include "engine/runtime/data_types.h"
#include "engine/sql/data_query.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/source_table.h"
#include "engine/storage/data_file.h"
#include "engine/tables/data_cursor.h"

#include <algorithm>
#include <vector>

namespace qorvan {

namespace {

// Types whose key bytes are equal exactly when the values are: not a text, whose collation may take
// different bytes for one text, nor a float or a decimal, whose key may join values a row tells apart.
bool KeyBytesTellValuesApart(const TFieldDefinition& field) {
  switch (field.DataType) {
  case dtSmallInt:
  case dtInteger:
  case dtWord:
  case dtLargeInt:
  case dtDate:
  case dtTime:
  case dtBoolean:
    return true;
  default:
    return false;
  }
}

// A share of the table's records past which the runs save too little to pay for their list.
constexpr int64_t kMostRunsPerRecords = 2;
// The most record numbers the list holds (16 MiB).
constexpr size_t kMostListedRecords = size_t{4} << 20;

} // namespace

bool TDataQuery::DistinctKeyReadsApply(TSourceTable& driver, uint8_t& indexPos, size_t& fieldCount,
                                       bool& keyBytesAreRows) {
  TDataCursor* cursor = driver.DataCursor();
  if (!FDistinctResult || FGroupedResult || FContainsCalcFields || FHavingResult ||
      FSourceTables.size() != 1 || !driver.Joins().empty() || FWhereExpressionTokens ||
      FScanExpressionTokens || FTempScanExpressionTokens || FTopRows >= 0 || FMaxNumOfRows >= 0 ||
      FRangeStart >= 0 || FRangeEnd >= 0 || !FOrderByFields.empty() || !FMergeQueries.empty() ||
      FMergeType != mtNone || FSubSelectType != stNone || FQueryStatement.HasAbortProgressCallback() ||
      cursor == nullptr || !cursor->IsPhysicalNavigation() || cursor->CachedUpdates() ||
      driver.ReadsKeyedRecords())
    return false;
  // The select list: plain columns of the table, each a field of a type whose key bytes tell its
  // values apart.
  std::vector<uint16_t> columns;
  keyBytesAreRows = true;
  for (const auto& field : FResultFields) {
    const TExpToken* token = field->FExpressionTokens.get();
    if (field->FIsHidden || field->FCalculationType != rcNone || field->FIsAggregateExpression ||
        token == nullptr || token->TokenType != etFIELD || token->DataSource != &driver ||
        token->FieldNumber == 0 || token->FieldNumber > cursor->PhysicalFieldCount())
      return false;
    const TFieldDefinition& definition = cursor->GetPhysicalFieldDefinition(token->FieldNumber);
    if (!KeyBytesTellValuesApart(definition) || definition.ExpressionField)
      return false;
    keyBytesAreRows = keyBytesAreRows && definition.DataType != dtBoolean;
    columns.push_back(definition.FieldNum);
  }
  std::sort(columns.begin(), columns.end());
  columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
  if (columns.empty())
    return false;
  // An index whose first key fields are those columns; one that is unique over them alone has a run
  // per record, which saves nothing.
  for (uint8_t position = 0; position <= cursor->IndexCount(); ++position) {
    if (position == kTextIndexPos)
      continue;
    const TIndexDefinition& index = cursor->GetIndexDefinition(position);
    if (index.KeyFieldCount < columns.size() || (index.KeyUnique && index.KeyFieldCount == columns.size()))
      continue;
    std::vector<uint16_t> leading(index.KeyFields.begin(), index.KeyFields.begin() + columns.size());
    std::sort(leading.begin(), leading.end());
    if (leading != columns)
      continue;
    indexPos = position;
    fieldCount = columns.size();
    return true;
  }
  return false;
}

bool TDataQuery::ReadFirstRecordsOfDistinctKeys(TSourceTable& driver) {
  uint8_t indexPos = 0;
  size_t fieldCount = 0;
  bool keyBytesAreRows = false;
  if (!DistinctKeyReadsApply(driver, indexPos, fieldCount, keyBytesAreRows))
    return false;
  TDataCursor& cursor = *driver.DataCursor();
  // The file's count of live records: the cursor's own would first read every record after another
  // process changed the table, to rebuild its set of live records.
  const int64_t records = cursor.DataTable()->DataFile().RecordCount();
  const size_t limit = std::min<size_t>(
      kMostListedRecords, static_cast<size_t>(std::max<int64_t>(records / kMostRunsPerRecords, 1)));
  TKeyRunRecords& runs = driver.KeyRunRoom();
  if (!cursor.FirstRecordsOfKeyValues(indexPos, fieldCount, limit, runs))
    return false;
  driver.UseKeyRunRecords();
  // Records read one by one after the walk may have changed since it, into a value another row has.
  return keyBytesAreRows && runs.KeyFields.has_value();
}

} // namespace qorvan
