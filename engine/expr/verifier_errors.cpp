// The verifier's messages: type lists, token kind lists and the routines that raise them.

#include "engine/expr/exp_tree.h"
#include "engine/expr/expression_verifier.h"
#include "engine/runtime/engine_error.h"

#include <string>
#include <vector>

namespace qorvan {
namespace {

// A printable name for a type, or for a type with one subtype. A row with a subtype is used only
// when both are in the sets, so dtFloat can appear as Currency, as Float or as both.
struct TTypeName {
  uint8_t DataType;
  // An int, so that -1 cannot collide with a uint8_t subtype.
  int SubType; // -1: named whenever the type is in the set
  const char* Name;
};

// The fixed order of the type list.
constexpr TTypeName kTypeNames[] = {
    {dtString, stFixedChar, "FixedChar"},
    {dtString, stGuid, "GUID"},
    {dtString, stPlain, "String"},
    {dtBytes, -1, "Bytes"},
    {dtVarBytes, -1, "VarBytes"},
    {dtBoolean, -1, "Boolean"},
    {dtSmallInt, -1, "SmallInt"},
    {dtWord, -1, "Word"},
    {dtInteger, stAutoInc, "AutoInc"},
    {dtInteger, stPlain, "Integer"},
    {dtLargeInt, -1, "LargeInt"},
    {dtFloat, stMoney, "Currency"},
    {dtFloat, stPlain, "Float"},
    {dtBcd, -1, "BCD"},
    {dtDate, -1, "Date"},
    {dtTime, -1, "Time"},
    {dtTimeStamp, -1, "Timestamp"},
    {dtBlob, stMemo, "Memo"},
    {dtBlob, stGraphic, "Graphic"},
    {dtBlob, stPlain, "BLOB"},
};

// Names joined by ", " with "or " before the last when there are two or more.
std::string JoinAlternatives(const std::vector<std::string>& names) {
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0)
      text += ", ";
    // The comma stays even with two names: "Date, or Time", and with three "Date, Time, or
    // Timestamp".
    if (i > 0 && i + 1 == names.size())
      text += "or ";
    text += names[i];
  }
  return text;
}

} // namespace

// Names come out in table order, whatever the order in the sets, and NULL always leads. {dtDate}
// gives "NULL, Date expression", {dtDate, dtTimeStamp} gives "NULL, Date, or Timestamp
// expression", and sets that match no row give "NULL expression".
std::string TExpressionVerifier::DataTypesAsString(const TDataTypeSet& dataTypes,
                                                   const TSubTypeSet& subTypes) {
  std::vector<std::string> names;
  for (const TTypeName& entry : kTypeNames) {
    if (dataTypes.Contains(entry.DataType) &&
        (entry.SubType < 0 || subTypes.Contains(static_cast<uint8_t>(entry.SubType))))
      names.emplace_back(entry.Name);
  }
  std::string text = "NULL";
  if (names.size() >= 2)
    text += ", " + JoinAlternatives(names);
  else if (names.size() == 1)
    text += ", " + names.front();
  return text + " expression";
}

// {etFIELD, etCONST} gives "column name, or constant value".
std::string TExpressionVerifier::TokenTypesAsString(TExpTokenTypeSet kinds) {
  static constexpr std::pair<TExpTokenType, const char*> kKindNames[] = {
      {etUNARY, "unary operator"},     {etBINARY, "binary operator"},
      {etCOMPARE, "compare operator"}, {etEXTBINARY, "extended binary operator"},
      {etFIELD, "column name"},        {etCONST, "constant value"},
      {etFUNC, "function name"}};
  std::vector<std::string> names;
  for (const auto& [kind, name] : kKindNames) {
    if (kinds.Contains(kind))
      names.emplace_back(name);
  }
  return JoinAlternatives(names);
}

// The other error routines here all end in this one. It adds the database, table and context names
// kept in the verifier, so those have to be set before a check can fail.
void TExpressionVerifier::GeneralError(int32_t line, int32_t column, std::string_view message) {
  TErrorContext context;
  context.DatabaseName = ErrorDBName;
  context.TableName = ErrorTableName;
  context.Message = std::string(message) + " in " + ErrorContext;
  context.Line = line;
  context.Column = column;
  RaiseError(ErrorCode, context);
}

// Reports the position of the token that FindLastExpToken returns, which can differ from the one
// passed in; ExpectedExpressionError points at its token directly.
void TExpressionVerifier::GeneralError(const TExpToken& token, std::string_view message) {
  const TExpToken* last = FindLastExpToken(&token);
  GeneralError(last->Line, last->Column, message);
}

void TExpressionVerifier::ExpectedTypesError(const TExpToken& token, const TDataTypeSet& dataTypes,
                                             const TSubTypeSet& subTypes) {
  ExpectedExpressionError(token, DataTypesAsString(dataTypes, subTypes));
}

// With "function name" expected and the literal Foo, the message starts "Expected function name
// but instead found Foo".
void TExpressionVerifier::ExpectedExpressionError(const TExpToken& token, std::string_view expected) {
  GeneralError(token.Line, token.Column,
               "Expected " + std::string(expected) + " but instead found " + token.TokenLiteral);
}

void TExpressionVerifier::ExpectedTokenTypesError(const TExpToken& token, TExpTokenTypeSet kinds) {
  ExpectedExpressionError(token, TokenTypesAsString(kinds));
}

// Tests the kind of token, not its data type, so an expression that merely yields a text is
// refused too.
void TExpressionVerifier::CheckFieldTokenType(const TExpToken& token) {
  if (token.TokenType != etFIELD)
    ExpectedTokenTypesError(token, {etFIELD});
}

// Guards arguments that are read during verification, such as the table name of LASTAUTOINC, and
// so cannot be computed values.
void TExpressionVerifier::CheckConstantTokenType(const TExpToken& token) {
  if (token.TokenType != etCONST)
    ExpectedTokenTypesError(token, {etCONST});
}

void TExpressionVerifier::CheckFieldConstantTokenType(const TExpToken& token) {
  if (token.TokenType != etFIELD && token.TokenType != etCONST)
    ExpectedTokenTypesError(token, {etFIELD, etCONST});
}

} // namespace qorvan
