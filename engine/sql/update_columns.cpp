// The target columns of INSERT and UPDATE: bound to the table being changed (a star becomes every
// visible column), counted against the values, and each value verified against its column.

#include "engine/expr/exp_tree.h"
#include "engine/expr/expression_verifier.h"
#include "engine/runtime/data_types.h"
#include "engine/sql/data_query.h"
#include "engine/sql/query_statement.h"
#include "engine/tables/data_cursor.h"
#include "engine/tables/table_definition.h"

namespace qorvan {

// Appends one bound entry per visible column, in physical order, as if the statement had named
// each one. The line and column are those of the star, so a later error about such a column points
// at the star in the statement text.
void TDataQuery::AddTableUpdateFields(TSourceTable& table, int32_t line, int32_t column,
                                      std::vector<std::unique_ptr<TUpdateField>>& into) {
  TDataCursor& cursor = *table.DataCursor();
  for (uint16_t number = 1; number <= cursor.PhysicalFieldCount(); ++number) {
    const TFieldDefinition& definition = cursor.GetPhysicalFieldDefinition(number);
    if (definition.Hidden)
      continue;
    auto field = std::make_unique<TUpdateField>(*this);
    field->FSourceTable = &table;
    field->FAliasName = table.AliasName();
    field->FFieldName = definition.FieldName;
    // The physical number is kept, not the position in the list: with column 2 hidden, the entries
    // of a three-column table carry 1 and 3.
    field->FFieldNum = number;
    field->FExpressionLiteral = definition.FieldName;
    field->FDataType = definition.DataType;
    field->FSubType = definition.SubType;
    field->FDataSize = definition.DataSize;
    field->FDataDecimals = definition.DataDecimals;
    // This token must carry the same binding that ResolveUpdateFields writes into the token of a
    // named column, because the later checks of values against columns read only the token and do
    // not know which way it was made.
    auto token = std::make_unique<TExpToken>();
    token->TokenType = etFIELD;
    token->TokenOperator = eoFIELD;
    token->SourceObject = this;
    token->SourceAlias = table.AliasName();
    token->TokenLiteral = definition.FieldName;
    token->FieldName = definition.FieldName;
    token->FieldNumber = number;
    token->DataSource = &table;
    token->DataType = definition.DataType;
    token->SubType = definition.SubType;
    token->SetDataSize(definition.DataSize);
    token->DataDecimals = definition.DataDecimals;
    token->Line = line;
    token->Column = column;
    field->FExpressionTokens = std::move(token);
    into.push_back(std::move(field));
  }
}

// Binds each target column, then compares the number of columns with FUpdateValues. The values
// must therefore be in place first, including those AddSubQueryUpdateValues adds, and the count
// has to wait until stars are expanded.
void TDataQuery::ResolveUpdateFields(bool allowStar) {
  TExpressionVerifier& verifier = Verifier();
  TSourceTable* target = MasterSourceTable();
  // A star may turn one entry into many, so a new list is built instead of changing the one being
  // walked. Statement order is kept, since column i takes value i.
  std::vector<std::unique_ptr<TUpdateField>> resolved;
  for (auto& entry : FUpdateFields) {
    TExpToken& token = *entry->FExpressionTokens;
    uint16_t fieldNum = 0;
    if (entry->FFieldName == "*") {
      if (!allowStar)
        verifier.ExpectedTokenTypesError(token, {etFIELD});
      TSourceTable* table = FindSourceTable(entry->FAliasName, "*", false, fieldNum);
      if (table == nullptr)
        verifier.ExpectedTokenTypesError(token, {etFIELD});
      if (table != target)
        verifier.GeneralError(token, "Only columns from the table being updated can be assigned a value");
      AddTableUpdateFields(*table, token.Line, token.Column, resolved);
      continue;
    }
    TSourceTable* table = FindSourceTable(entry->FAliasName, entry->FFieldName, false, fieldNum);
    if (table == nullptr)
      verifier.ExpectedTokenTypesError(token, {etFIELD});
    // The comparison is of source table objects, not names, so a column found in any other table
    // of the statement is refused.
    if (table != target)
      verifier.GeneralError(token, "Only columns from the table being updated can be assigned a value");
    const TFieldDefinition& definition = table->DataCursor()->GetPhysicalFieldDefinition(fieldNum);
    entry->FSourceTable = table;
    // The names as written give way to the table's alias and the definition's own spelling, so an
    // unqualified column ends up qualified.
    entry->FAliasName = table->AliasName();
    entry->FFieldName = definition.FieldName;
    entry->FFieldNum = fieldNum;
    entry->FDataType = definition.DataType;
    entry->FSubType = definition.SubType;
    entry->FDataSize = definition.DataSize;
    entry->FDataDecimals = definition.DataDecimals;
    token.SourceAlias = table->AliasName();
    token.FieldName = definition.FieldName;
    token.FieldNumber = fieldNum;
    token.DataSource = table;
    token.DataType = definition.DataType;
    token.SubType = definition.SubType;
    token.SetDataSize(definition.DataSize);
    token.DataDecimals = definition.DataDecimals;
    resolved.push_back(std::move(entry));
  }
  FUpdateFields = std::move(resolved);
  // Too many values: no column matches the first surplus value, so the error is placed at the last
  // column. Without any column there is no token to point at, hence the plain error.
  if (FUpdateFields.size() < FUpdateValues.size()) {
    if (FUpdateFields.empty())
      ExecuteError("The number of columns must match match the number of values");
    verifier.GeneralError(*FUpdateFields.back()->FExpressionTokens,
                          "The number of columns must match match the number of values");
  }
  // Too many columns: the error points at the first one without a value. With three columns and
  // two values that is index 2, the third column.
  if (FUpdateFields.size() > FUpdateValues.size())
    verifier.GeneralError(*FUpdateFields[FUpdateValues.size()]->FExpressionTokens,
                          "The number of columns must match match the number of values");
  // Worked out from the bound types, so BLOB columns that came from a star count too.
  FHasBlobFields = false;
  for (const auto& field : FUpdateFields)
    FHasBlobFields = FHasBlobFields || field->FDataType == dtBlob;
}

// Turns each visible result column of the first sub-query into a value, in order, so that INSERT
// ... SELECT is counted and checked like a list of values. There must be at least one sub-query,
// since front() is taken unchecked.
void TDataQuery::AddSubQueryUpdateValues() {
  TDataQuery& source = *FSubQueries.front();
  for (const auto& pointer : source.FResultFields) {
    const TResultField& field = *pointer;
    if (field.FIsHidden)
      continue;
    auto value = std::make_unique<TUpdateValue>(*this);
    value->FExpressionLiteral = field.FExpressionLiteral;
    // A live result's column is its own expression: a constant goes in as itself, so that a text
    // written for a date, time or timestamp column becomes one as it does in INSERT ... VALUES.
    if (source.FLiveResult && field.FExpressionTokens && field.FExpressionTokens->TokenType == etCONST) {
      // A copy, because the source query keeps its own expression. The position is set as well, so
      // that an error points at the constant in the SELECT.
      value->FExpressionTokens = CopyExpTokens(field.FExpressionTokens.get());
      value->FExpressionTokens->Line = field.FExpressionTokens->Line;
      value->FExpressionTokens->Column = field.FExpressionTokens->Column;
      FUpdateValues.push_back(std::move(value));
      continue;
    }
    auto token = std::make_unique<TExpToken>();
    token->TokenType = etFIELD;
    token->TokenOperator = eoFIELD;
    // The value is read from the sub-query's result, so the source object is the sub-query and the
    // name, number and type below are those of the result column, not of the table column behind
    // it.
    token->SourceObject = &source;
    token->SourceAlias = field.FAliasName;
    token->TokenLiteral = field.FResultName;
    token->FieldName = field.FResultName;
    token->FieldNumber = field.FResultNum;
    token->DataType = field.FResultDataType;
    token->SubType = field.FResultSubType;
    token->SetDataSize(field.FResultDataSize);
    token->DataDecimals = field.FResultDataDecimals;
    if (field.FExpressionTokens) {
      token->Line = field.FExpressionTokens->Line;
      token->Column = field.FExpressionTokens->Column;
    }
    value->FExpressionTokens = std::move(token);
    FUpdateValues.push_back(std::move(value));
  }
}

// Checks value i against column i. ResolveUpdateFields must have run, because the column tokens
// get their data types there.
void TDataQuery::VerifyUpdateValues(bool allowUnknownTypes) {
  TExpressionVerifier& verifier = Verifier();
  for (size_t i = 0; i < FUpdateValues.size() && i < FUpdateFields.size(); ++i) {
    TUpdateValue& value = *FUpdateValues[i];
    if (!value.FExpressionTokens)
      continue;
    // The values of INSERT ... SELECT are the source query's columns, verified with it; an INSERT value
    // cannot refer to columns.
    if (FQueryType != sqlInsert || FSubQueries.empty()) {
      // Every statement but INSERT passes true here, which lets a value such as Price + 1 in an
      // UPDATE refer to columns.
      SetVerifierCallbacks(FQueryType != sqlInsert);
      verifier.VerifyExpression(*value.FExpressionTokens, false, allowUnknownTypes);
    }
    TExpToken& column = *FUpdateFields[i]->FExpressionTokens;
    // This comes before the type check because a text constant given for a date, time or timestamp
    // column may become one here; checked first, it would still be seen as text. It also runs for
    // constants taken from a sub-query, which skip the verification above.
    verifier.VerifyDateTimeLiteral(column, *value.FExpressionTokens);
    verifier.CheckArgumentTypes(column, *value.FExpressionTokens, allowUnknownTypes);
  }
}

} // namespace qorvan
