#pragma once

// Verifies parsed expression texts against a small product table, the way cursor filters (transform
// booleans, unknown types allowed) and SQL statements do, and reports the root's type or the error.

#include "engine/expr/expression_verifier.h"
#include "engine/runtime/data_types.h"
#include "tests/engine/expr/parse_fixture.h"

#include <map>
#include <string>
#include <vector>

namespace qorvan::test {

struct TColumn {
  uint8_t DataType;
  uint8_t SubType;
  int32_t Size;
  uint8_t Decimals = 0;
};

// Column names with their types; every test verifies against this table.
inline const std::map<std::string, TColumn>& ProductColumns() {
  static const std::map<std::string, TColumn> columns = {
      {"Nome", {dtString, stPlain, 41}},     {"Codigo", {dtString, stFixedChar, 11}},
      {"Largo", {dtString, stWideChar, 21}}, {"Chave", {dtString, stGuid, 39}},
      {"Id", {dtInteger, stAutoInc, 4}},     {"Qtd", {dtInteger, stPlain, 4}},
      {"Pequeno", {dtSmallInt, stPlain, 2}}, {"Palavra", {dtWord, stPlain, 2}},
      {"Grande", {dtLargeInt, stPlain, 8}},  {"Preco", {dtFloat, stMoney, 8}},
      {"Peso", {dtFloat, stPlain, 8}},       {"Valor", {dtBcd, stPlain, 34, 2}},
      {"Ativo", {dtBoolean, stPlain, 2}},    {"Data", {dtDate, stPlain, 4}},
      {"Hora", {dtTime, stPlain, 4}},        {"Momento", {dtTimeStamp, stPlain, 8}},
      {"Obs", {dtBlob, stMemo, 8}},          {"Foto", {dtBlob, stGraphic, 8}},
      {"Dados", {dtBlob, stPlain, 8}},       {"Bin", {dtBytes, stPlain, 10}},
  };
  return columns;
}

inline bool ResolveProductColumn(TExpToken& token) {
  const auto found = ProductColumns().find(token.FieldName);
  if (found == ProductColumns().end())
    return false;
  const TColumn& column = found->second;
  token.FieldNumber = static_cast<uint16_t>(std::distance(ProductColumns().begin(), found) + 1);
  token.DataType = column.DataType;
  token.SubType = column.SubType;
  token.SetDataSize(column.Size);
  token.DataDecimals = column.Decimals;
  return true;
}

inline void SetUpVerifier(TExpressionVerifier& verifier, TParseContext context) {
  verifier.ErrorCode = context == TParseContext::Filter ? 10051 : 11949;
  verifier.ErrorContext = context == TParseContext::Filter ? "filter expression" : "SQL statement";
  verifier.ErrorDBName = "Dados";
  verifier.ErrorTableName = "Produtos";
  verifier.SetFieldCallback(ResolveProductColumn);
}

struct TVerifyOutcome {
  std::unique_ptr<TExpToken> Tree;
  std::string Error; // the error's message; empty when the text verified
  int Line = 0;
  int Column = 0;
  uint16_t Code = 0;
};

// Parses Text with the context's options and verifies it: filters transform booleans and allow unknown
// types; SQL expressions (select items) do neither unless asked. A parse error fails the test.
inline TVerifyOutcome VerifyText(const std::string& text, TParseContext context,
                                 TExpressionVerifier* verifier = nullptr, bool transformBooleans = false) {
  const bool filter = context == TParseContext::Filter;
  TParseOutcome parsed = ParseText(text, filter ? kFilterOptions : kAllOptions, context);
  TVerifyOutcome outcome;
  if (!parsed.Error.empty()) {
    outcome.Error = "parse error: " + parsed.Error;
    return outcome;
  }
  TExpressionVerifier own;
  if (verifier == nullptr) {
    SetUpVerifier(own, context);
    verifier = &own;
  }
  outcome.Tree = std::move(parsed.Tree);
  try {
    verifier->VerifyExpression(*outcome.Tree, filter || transformBooleans, filter);
  } catch (const EQORVANEngineError& e) {
    outcome.Error = e.ErrorMessage();
    outcome.Line = e.ErrorLine();
    outcome.Column = e.ErrorColumn();
    outcome.Code = e.ErrorCode();
  }
  return outcome;
}

} // namespace qorvan::test
