// Column references of a statement: binding to a source table and column at verification, reading the
// current row's value at evaluation, and the evaluation of conditions and values.

#include "engine/expr/data_type_set.h"
#include "engine/expr/evaluator.h"
#include "engine/expr/exp_values.h"
#include "engine/expr/expression_verifier.h"
#include "engine/expr/operator_kernels.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/data_types.h"
#include "engine/runtime/locale_compare.h"
#include "engine/sql/data_query.h"
#include "engine/sql/query_statement.h"
#include "engine/tables/cursor_blobs.h"
#include "engine/tables/data_cursor.h"
#include "engine/tables/record_buffer.h"
#include "engine/tables/table_definition.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

namespace qorvan {

namespace {

bool SameName(const std::string& a, const std::string& b) {
  return CompareTextIgnoreCase(a, b) == 0;
}

bool ConditionTrue(const TExpToken& token) {
  return !token.IsNull && token.Value() != nullptr && GetFixed16(token.Value()) != 0;
}

// The source table of a column token with a cursor, or null. It is looked for among `sources` first
// (a pointer compare per table, run for every candidate row) before the general cast.
TSourceTable* SourceTableOf(const TExpToken& column,
                            const std::vector<std::unique_ptr<TSourceTable>>& sources) {
  TSourceTable* table = nullptr;
  for (const auto& source : sources)
    if (column.DataSource == source.get()) {
      table = source.get();
      break;
    }
  if (table == nullptr)
    table = dynamic_cast<TSourceTable*>(column.DataSource);
  return table != nullptr && table->DataCursor() != nullptr ? table : nullptr;
}

// The column of a condition that is only `column [NOT] LIKE constant` over a column of a source table,
// or null for a condition of any other form.
TExpToken* LikeColumn(TExpToken& token, const std::vector<std::unique_ptr<TSourceTable>>& sources,
                      TSourceTable*& table) {
  if (token.TokenType != etEXTBINARY || (token.TokenOperator != eoLIKE && token.TokenOperator != eoNOTLIKE))
    return nullptr;
  TExpToken* column = token.GetArgumentExpToken(0);
  const TExpToken* pattern = token.GetArgumentExpToken(1);
  if (column == nullptr || pattern == nullptr || column->TokenType != etFIELD ||
      pattern->TokenType != etCONST)
    return nullptr;
  table = SourceTableOf(*column, sources);
  return table != nullptr ? column : nullptr;
}

// Tests a bound `column [NOT] LIKE constant` condition over a text column on the current row: the
// column's text is matched where it lies in the record, with the evaluator's rules (a NULL text or
// pattern never matches, so NOT LIKE holds) but without copying it through the tree.
bool MatchBoundLike(TExpToken& token, const TFieldDefinition& field, const uint8_t* record,
                    uint32_t localeID) {
  const TExpToken& pattern = *token.GetArgumentExpToken(1);
  const bool like = token.TokenOperator == eoLIKE;
  if (pattern.IsNull || FieldIsNull(field, record))
    return !like;
  // As the column token would hold it: at most the longest string column (512 characters).
  const char* text = reinterpret_cast<const char*>(FieldData(field, record));
  const std::string_view value(text, strnlen(text, std::min<size_t>(field.DataSize, 512)));
  char escape = 0;
  if (const TExpToken* escapeToken = token.GetArgumentExpToken(2)) // a constant, read as it stands
    escape = static_cast<char>(escapeToken->Value()[0]);
  return token.LikePattern(localeID, TokenText(pattern), escape).Matches(value) == like;
}

// The column of a condition that is only a comparison of a non-text column of a source table with a
// constant (either way round), or null for a condition of any other form.
TExpToken* ComparedColumn(TExpToken& token, const std::vector<std::unique_ptr<TSourceTable>>& sources,
                          TSourceTable*& table) {
  const TExpOperator op = token.TokenOperator;
  if ((token.TokenType != etBINARY && token.TokenType != etCOMPARE) ||
      (op != eoEQ && op != eoNE && op != eoGT && op != eoLT && op != eoGE && op != eoLE))
    return nullptr;
  TExpToken* left = token.LeftExpToken();
  TExpToken* right = token.RightExpToken();
  if (left == nullptr || right == nullptr)
    return nullptr;
  TExpToken* column = left->TokenType == etFIELD && right->TokenType == etCONST   ? left
                      : right->TokenType == etFIELD && left->TokenType == etCONST ? right
                                                                                  : nullptr;
  // Texts compare through the tree's string comparison; BLOBs are read through their handles.
  if (column == nullptr)
    return nullptr;
  for (const TExpToken* operand : {left, right})
    if (IsTextKind(operand->DataType) || operand->DataType == dtBlob)
      return nullptr;
  table = SourceTableOf(*column, sources);
  return table != nullptr ? column : nullptr;
}

// Tests a bound `column op constant` condition on the current row: the column's value is copied from
// the record into its token and the evaluator's own rules compare, so NULLs and conversions follow
// them exactly; only the walk over the tree, its callback and the definition look-up are saved.
bool MatchBoundComparison(TExpToken& token, TExpToken& column, const TFieldDefinition& field,
                          const uint8_t* record, uint32_t localeID) {
  TExpToken& left = *token.LeftExpToken();
  TExpToken& right = *token.RightExpToken();
  // What the tree's walk does for these three tokens.
  token.InvalidValue = false;
  token.IsNull = false;
  left.InvalidValue = false;
  right.InvalidValue = false;
  column.IsNull = FieldIsNull(field, record);
  if (column.DataSize() != field.DataSize)
    column.SetDataSize(field.DataSize);
  std::memcpy(column.Value(), FieldData(field, record), field.DataSize);
  // The outcome alone, without the kernel's writing and normalising of the result and the reading
  // back; a pair the rules give no outcome for goes the kernel's way, which leaves the result as is.
  if (token.Value() != nullptr)
    if (const std::optional<bool> holds = ComparisonHolds(token.TokenOperator, left, right, localeID)) {
      PutBoolean(token, *holds);
      return *holds;
    }
  EvaluateBinaryOperator(token.TokenOperator, left, right, token, localeID);
  return ConditionTrue(token);
}

} // namespace

TSourceTable* TDataQuery::FindSourceTable(const std::string& alias, const std::string& fieldName,
                                          bool allowEmptyName, uint16_t& fieldNum) const {
  const bool anyColumn = fieldName == "*" || (fieldName.empty() && allowEmptyName);
  for (const auto& table : FSourceTables) {
    if (!alias.empty() && !SameName(table->AliasName(), alias))
      continue;
    if (anyColumn)
      return table.get();
    if (const uint16_t number = table->FindField(fieldName); number != 0) {
      fieldNum = number;
      return table.get();
    }
  }
  return nullptr;
}

TSourceTable* TDataQuery::FindSourceTableByAlias(const std::string& alias) const {
  if (alias.empty())
    return MasterSourceTable();
  // Bound columns carry the alias as their table spells it, and correlation names are unique, so a
  // byte-equal name is the one match; only text written otherwise needs the caseless compare.
  for (const auto& table : FSourceTables)
    if (table->AliasName() == alias)
      return table.get();
  for (const auto& table : FSourceTables)
    if (SameName(table->AliasName(), alias))
      return table.get();
  return nullptr;
}

TSourceTable* TDataQuery::BoundSourceTable(const TExpToken& fieldToken) const {
  // A statement with parameters is verified again at each execution. A token bound before names its
  // table by the alias the binding wrote and its column by number; when both still say what the
  // token says, the search by name (a locale compare per column) would find the same column.
  if (fieldToken.DataSource == nullptr || fieldToken.FieldNumber == 0)
    return nullptr;
  for (const auto& table : FSourceTables) {
    if (table.get() != fieldToken.DataSource)
      continue;
    TDataCursor* cursor = table->DataCursor();
    if (cursor == nullptr || fieldToken.SourceAlias != table->AliasName() ||
        fieldToken.FieldNumber > cursor->PhysicalFieldCount() ||
        cursor->GetPhysicalFieldDefinition(fieldToken.FieldNumber).FieldName != fieldToken.FieldName)
      return nullptr;
    return table.get();
  }
  return nullptr;
}

bool TDataQuery::BindSourceField(TExpToken& fieldToken) const {
  const auto* owner = dynamic_cast<const TDataQuery*>(fieldToken.SourceObject);
  const TDataQuery& query = owner != nullptr ? *owner : *this;
  if (&query != this && query.FSubSelectType == stSubSelect && !query.FLiveResult) {
    // A canned IN sub-select answers with its first result column.
    if (query.FResultFields.empty())
      return false;
    const TResultField& first = *query.FResultFields.front();
    fieldToken.SourceAlias = first.FAliasName;
    fieldToken.FieldNumber = first.FResultNum;
    fieldToken.FieldName = first.FResultName;
    fieldToken.DataType = first.FResultDataType;
    fieldToken.SubType = first.FResultSubType;
    fieldToken.SetDataSize(first.FResultDataSize);
    fieldToken.DataDecimals = first.FResultDataDecimals;
    return true;
  }
  uint16_t fieldNum = 0;
  TSourceTable* table = nullptr;
  if (&query != this && query.FSubSelectType == stSubSelect) {
    // A live IN sub-select answers with the table column behind its one result column.
    if (query.FResultFields.empty() || query.FResultFields.front()->FSourceTable == nullptr)
      return false;
    const TResultField& first = *query.FResultFields.front();
    table = first.FSourceTable;
    fieldNum = first.FFieldNum;
    if (table->DataCursor() == nullptr || fieldNum == 0 ||
        fieldNum > table->DataCursor()->PhysicalFieldCount())
      return false;
    fieldToken.FieldName = table->DataCursor()->GetPhysicalFieldDefinition(fieldNum).FieldName;
  } else if (TSourceTable* bound = query.BoundSourceTable(fieldToken)) {
    table = bound;
    fieldNum = fieldToken.FieldNumber;
  } else {
    table = query.FindSourceTable(fieldToken.SourceAlias, fieldToken.FieldName, false, fieldNum);
  }
  if (table == nullptr || fieldNum == 0)
    return false;
  const TFieldDefinition& field = table->DataCursor()->GetPhysicalFieldDefinition(fieldNum);
  fieldToken.DataSource = table;
  fieldToken.FieldNumber = fieldNum;
  fieldToken.SourceAlias = table->AliasName();
  fieldToken.DataType = field.DataType;
  fieldToken.SubType = field.SubType;
  fieldToken.SetDataSize(field.DataSize);
  fieldToken.DataDecimals = field.DataDecimals;
  return true;
}

void TDataQuery::EvaluateSourceField(TExpToken& fieldToken) {
  auto* table = dynamic_cast<TSourceTable*>(fieldToken.DataSource);
  if (table == nullptr || table->DataCursor() == nullptr) {
    fieldToken.IsNull = true;
    return;
  }
  ReadSourceField(*table, fieldToken);
}

void TDataQuery::ReadSourceField(TSourceTable& table, TExpToken& fieldToken) {
  TDataCursor& cursor = *table.DataCursor();
  uint8_t* record = table.CurRecordBuffer();
  const TFieldDefinition& field = cursor.GetPhysicalFieldDefinition(fieldToken.FieldNumber);
  fieldToken.IsNull = FieldIsNull(field, record);
  if (field.DataType == dtBlob) {
    const bool memo = field.SubType == stMemo;
    if (fieldToken.IsNull) {
      fieldToken.SetDataSize(memo ? 1 : 0);
      if (memo)
        fieldToken.Value()[0] = 0;
      return;
    }
    int32_t size = 0;
    cursor.OpenBlob(field.FieldNum, record, kBlobReadMode, size, {.UsePhysicalFields = true});
    try {
      fieldToken.SetDataSize(size + (memo ? 1 : 0));
      int32_t read = 0;
      if (size > 0)
        cursor.GetBlob(field.FieldNum, record, 0, fieldToken.Value(), size, read, true);
      if (memo)
        fieldToken.Value()[size] = 0;
    } catch (...) {
      cursor.FreeBlob(field.FieldNum, record, true, false);
      throw;
    }
    cursor.FreeBlob(field.FieldNum, record, true, false);
    return;
  }
  const uint8_t* value = FieldData(field, record);
  if (field.DataType == dtString) {
    // At most the longest string column (512 characters), then its terminator.
    const size_t length =
        strnlen(reinterpret_cast<const char*>(value), std::min<size_t>(field.DataSize, 512));
    fieldToken.SetDataSize(static_cast<int32_t>(length) + 1);
    std::memcpy(fieldToken.Value(), value, length);
    fieldToken.Value()[length] = 0;
    return;
  }
  fieldToken.SetDataSize(field.DataSize);
  std::memcpy(fieldToken.Value(), value, field.DataSize);
}

TSourceTable* TDataQuery::AddExtraTable(const std::string& tableName) {
  for (const auto& table : FExtraTables)
    if (SameName(table->TableName(), tableName))
      return table.get();
  auto table = std::make_unique<TSourceTable>(*this);
  table->SetTableName(tableName);
  FExtraTables.push_back(std::move(table));
  return FExtraTables.back().get();
}

void TDataQuery::SetVerifierCallbacks(bool fieldsAllowed) {
  TExpressionVerifier& verifier = Verifier();
  if (fieldsAllowed)
    verifier.SetFieldCallback([this](TExpToken& field) { return BindSourceField(field); });
  else
    verifier.SetFieldCallback([](TExpToken&) { return false; });
  verifier.SetTableCallback([this](const std::string& name) -> TExpObject* { return AddExtraTable(name); });
}

void TDataQuery::VerifyCondition(TExpToken& token, bool allowUnknownTypes) {
  TExpressionVerifier& verifier = Verifier();
  SetVerifierCallbacks(true);
  verifier.VerifyExpression(token, true, allowUnknownTypes);
  verifier.CheckTypes(token, TDataTypeSet{dtBoolean}, TSubTypeSet{stPlain}, allowUnknownTypes);
}

void TDataQuery::VerifyWhereExpression(bool allowUnknownTypes) {
  if (FWhereExpressionTokens)
    VerifyCondition(*FWhereExpressionTokens, allowUnknownTypes);
}

void TDataQuery::VerifyScanExpression(bool allowUnknownTypes) {
  if (FScanExpressionTokens)
    VerifyCondition(*FScanExpressionTokens, allowUnknownTypes);
}

void TDataQuery::VerifyJoins(bool allowUnknownTypes) {
  for (const auto& table : FSourceTables)
    for (const auto& join : table->Joins())
      if (join->JoinTokens() != nullptr)
        VerifyCondition(*join->JoinTokens(), allowUnknownTypes);
}

uint32_t TDataQuery::EvaluationLocale() const {
  return static_cast<uint32_t>(FLocaleID);
}

bool TDataQuery::EvaluateScanExpression() {
  if (!FScanExpressionTokens)
    return true;
  EvaluateSourceTokens(*FScanExpressionTokens);
  return ConditionTrue(*FScanExpressionTokens);
}

bool TDataQuery::EvaluateTempScanExpression() {
  if (!FTempScanExpressionTokens)
    return true;
  TExpToken& condition = *FTempScanExpressionTokens;
  TColumnComparisonBinding& binding = FTempScanBinding;
  if (binding.Condition != &condition) {
    binding = {};
    TSourceTable* table = nullptr;
    TExpToken* column = ComparedColumn(condition, FSourceTables, table);
    bool like = false;
    if (column == nullptr) {
      column = LikeColumn(condition, FSourceTables, table);
      like = column != nullptr;
    }
    if (column != nullptr) {
      const TFieldDefinition& field = table->DataCursor()->GetPhysicalFieldDefinition(column->FieldNumber);
      if (like ? field.DataType == dtString : !IsTextKind(field.DataType) && field.DataType != dtBlob) {
        binding.Field = field;
        binding.Column = column;
        binding.Table = table;
        binding.Like = like;
      }
    }
    binding.Condition = &condition;
  }
  if (binding.Table != nullptr && binding.Table->DataCursor() != nullptr) {
    const uint8_t* record = binding.Table->CurRecordBuffer();
    if (!binding.Like)
      return MatchBoundComparison(condition, *binding.Column, binding.Field, record, EvaluationLocale());
    const bool holds = MatchBoundLike(condition, binding.Field, record, EvaluationLocale());
    PutBoolean(condition, holds);
    condition.IsNull = false;
    return holds;
  }
  EvaluateSourceTokens(*FTempScanExpressionTokens);
  return ConditionTrue(*FTempScanExpressionTokens);
}

void TDataQuery::EvaluateSourceTokens(TExpToken& token) {
  EvaluateExpTokens(
      token, nullptr, this, [](TExpObject*, const uint8_t*, TExpToken& field) { EvaluateSourceField(field); },
      EvaluationLocale());
}

void TDataQuery::EvaluateConstantTokens(TExpToken& token) {
  EvaluateExpTokens(token, nullptr, this, {}, EvaluationLocale());
}

} // namespace qorvan
