// What an index of the driver table answers without reading the table: the ORDER BY order (the
// index's leading keys are the ORDER BY columns), and a lone MIN or MAX of a column that leads an
// index (the first non-null value from the matching end). A lone COUNT(*) is the driver cursor's
// filtered record count.

#include "engine/index/index_file_format.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/data_types.h"
#include "engine/sql/data_query.h"
#include "engine/storage/data_file_format.h"
#include "engine/tables/data_cursor.h"
#include "engine/tables/table_definition.h"

#include <array>
#include <vector>

namespace qorvan {

void TDataQuery::CheckOrderByIndex() {
  FOrderByContainsExpressions = false;
  FOrderByIndexPos = 0;
  FOrderByExistingIndex = false;
  if (FOrderByFields.empty())
    return;
  TSourceTable* driver = MasterSourceTable();
  if (driver == nullptr || driver->DataCursor() == nullptr)
    return;
  TIndexDefinition wanted;
  wanted.KeyCaseInsensitive = FOrderByCaseInsensitive;
  uint8_t count = 0;
  for (const auto& entry : FOrderByFields) {
    if (count >= kMaxKeyFields || entry->FFieldNum == 0 || entry->FFieldNum > FResultFields.size())
      return;
    const TResultField& field = *FResultFields[entry->FFieldNum - 1];
    if (field.FSourceTable != driver)
      return;
    if (field.FIsExpression || field.FCalculationType != rcNone) {
      FOrderByContainsExpressions = true;
      return;
    }
    wanted.KeyFields[count] = field.FFieldNum;
    wanted.KeyDescendingFields[count] = entry->FDescending;
    wanted.KeyDescending = wanted.KeyDescending || entry->FDescending;
    ++count;
  }
  wanted.KeyFieldCount = count;
  if (!FMergeQueries.empty())
    return;
  TDataCursor& cursor = *driver->DataCursor();
  const auto isText = [&cursor](uint16_t number) {
    return number <= cursor.PhysicalFieldCount() &&
           cursor.GetPhysicalFieldDefinition(number).DataType == dtString;
  };
  // An IN sub-select ordered only for its own lookups takes an index in either direction.
  const bool matchDescending = !(FAutoOrderedResult && FSubSelectType == stSubSelect);
  for (int pos = 0; pos <= cursor.IndexCount() && pos < kTextIndexPos; ++pos) {
    const TIndexDefinition& definition = cursor.GetIndexDefinition(static_cast<uint8_t>(pos));
    if (definition.KeySize != 0 &&
        TDataCursor::CompareIndexDefinitions(wanted, definition, true, matchDescending, isText)) {
      FOrderByExistingIndex = true;
      FOrderByIndexPos = static_cast<uint8_t>(pos);
      return;
    }
  }
}

bool TDataQuery::IsSimpleFunctionResult() {
  if (!FSubQueries.empty() || FSourceTables.size() != 1 || FResultFields.size() != 1)
    return false;
  const TResultField& field = *FResultFields.front();
  if (field.FCountAll)
    return true;
  if (field.FCalculationType != rcMin && field.FCalculationType != rcMax)
    return false;
  const TExpToken* argument =
      field.FExpressionTokens ? field.FExpressionTokens->GetArgumentExpToken(0) : nullptr;
  TSourceTable* driver = MasterSourceTable();
  if (field.FIsExpression || argument == nullptr || argument->TokenType != etFIELD ||
      field.FSourceTable != driver || driver->DataCursor() == nullptr || field.FFieldNum == 0)
    return false;
  uint8_t position = 0;
  if (!driver->DataCursor()->IndexAvailableForFields(1, {field.FFieldNum}, false, false, position))
    return false;
  FSimpleFunctionIndexPos = position;
  return true;
}

bool TDataQuery::ReadIndexEnd(TSourceTable& driver, bool fromEnd, TExpToken& argument) {
  TDataCursor& cursor = *driver.DataCursor();
  uint8_t* record = driver.CurRecordBuffer();
  if (fromEnd)
    cursor.SetToEnd();
  else
    cursor.SetToBegin();
  for (;;) {
    const uint16_t status = fromEnd ? cursor.GetPriorRecord(record) : cursor.GetNextRecord(record);
    if (status == QORVAN_EOF || status == QORVAN_BOF)
      return false;
    if (status != 0)
      cursor.CheckError(status);
    if (record[0] != 0)
      continue;
    EvaluateSourceTokens(argument);
    if (!argument.IsNull)
      return true;
  }
}

void TDataQuery::GenerateSimpleFunctionResult(TSourceTable& driver) {
  TDataCursor& result = *FResultTable;
  TDataCursor& source = *driver.DataCursor();
  TResultField& field = *FResultFields.front();
  std::vector<uint8_t> row(result.RecordSize());
  result.InitRecord(row.data());
  if (field.FCountAll) {
    // The filtered count: no record is read.
    std::array<uint8_t, 4> value{};
    PutInt32(value.data(), source.RecordCount());
    result.PutField(field.FResultNum, row.data(), value.data());
  } else {
    // The cursor stays on the index: going back to physical order would read the whole table, and
    // every run of the statement selects the index again.
    source.SetIndexPos(FSimpleFunctionIndexPos);
    const TIndexDefinition& index = source.GetIndexDefinition(FSimpleFunctionIndexPos);
    const bool descending = index.KeyDescendingFields[0];
    // Nulls lead an ascending index: MIN reads past them, MAX stops at the last row.
    const bool fromEnd = (field.FCalculationType == rcMax) != descending;
    if (ReadIndexEnd(driver, fromEnd, *field.FExpressionTokens->GetArgumentExpToken(0)))
      FillAggregateColumns(row.data());
  }
  result.AppendRecord(row.data(), {.SkipKeyChecks = true, .SkipAutoInc = true});
}

} // namespace qorvan
