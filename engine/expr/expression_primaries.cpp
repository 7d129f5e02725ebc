// Level 8 of the expression grammar: literals, columns, parameter placeholders, parentheses, the
// all-columns symbol, aggregates, CASE and custom functions. The built-in functions are in
// builtin_function_parse.cpp.

#include "engine/core/data_engine.h"
#include "engine/expr/exp_tree.h"
#include "engine/expr/expression_parser.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/data_types.h"
#include "engine/runtime/literal_text.h"
#include "engine/runtime/locale_compare.h"
#include "engine/runtime/numbers.h"
#include "engine/runtime/path_names.h"
#include "engine/storage/field_value_rules.h"

#include <cstring>

namespace qorvan {

namespace {

// Reads one operand of an expression and returns it as an owned tree of tokens. ParseExpression8
// bounds the nesting and hands over to ParsePrimary, which picks a branch by the kind of the
// current token; plain words go through ParseIdentifier, which tries the reserved meanings before
// it settles for a column. Compound operands call back into ParseExpression1 or ParseExpression5,
// so the parser recurses through its own levels. The methods share the parser's current token:
// each starts on the first token of its construct and leaves the parser on the one after it. The
// options passed down decide which constructs are accepted at that point.
struct TAggregateName {
  const char* Name;
  TExpOperator Operator;
};

// ParseIdentifier tests these names before it considers columns, so a new entry also stops an
// unquoted column of the same name from being read as one.
constexpr TAggregateName kAggregates[] = {
    {"SUM", eoSUM}, {"RUNSUM", eoRUNSUM}, {"AVG", eoAVG},     {"STDDEV", eoSTDDEV},
    {"MIN", eoMIN}, {"MAX", eoMAX},       {"COUNT", eoCOUNT}, {"LIST", eoLIST},
};

// Only spaces are cut; tabs stay. For "  ab " the first kept index is 2 and the last is 3, so the
// length is 3 - 2 + 1 = 2. A text of spaces alone gives an empty string.
std::string TrimBlanks(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos)
    return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

} // namespace

std::unique_ptr<TExpToken> TExpressionParser::ParseExpression8(TParseOptions options) {
  TDepthGuard guard(*this);
  // Tested before the increment, so a refusal here leaves the counter as it was.
  if (FPrimaryDepth >= kMaxNesting)
    InvalidExpressionError();
  ++FPrimaryDepth;
  // The destructor lowers the depth on a normal return and also when an error is thrown further
  // down. Without it a failed parse would leave the counter raised.
  struct TLeave {
    int& Depth;
    ~TLeave() { --Depth; }
  } leave{FPrimaryDepth};
  return Finish(ParsePrimary(options), guard.Outermost());
}

// Size may be 0 with null bytes, as for NULL; the copy is then skipped. SetDataSize has to come
// before the copy because it provides the room that Value() points to.
std::unique_ptr<TExpToken> TExpressionParser::NewConstant(uint8_t dataType, const void* bytes,
                                                          int32_t size) const {
  auto token = GetNewExpToken();
  token->TokenType = etCONST;
  token->TokenOperator = eoCONST;
  token->DataType = dataType;
  token->SetDataSize(size);
  if (size > 0)
    std::memcpy(token->Value(), bytes, static_cast<size_t>(size));
  return token;
}

std::unique_ptr<TExpToken> TExpressionParser::ParsePrimary(TParseOptions options) {
  MarkSaveToken();
  // Permission for * does not pass into nested expressions, so (*) is refused even where a bare *
  // is accepted.
  const TParseOptions inner = options.Without(pmAllowAllFields);
  switch (FToken) {
  case tkIdentifier:
    return ParseIdentifier(options);
  case tkBracketedName:
  case tkQuotedName:
    return ParseColumn(options);
  case tkString:
    return ParseStringConstant();
  case tkCharConstant:
    return ParseCharConstant();
  case tkInteger:
  case tkReal:
    return ParseNumber();
  // Parentheses leave no token of their own. The grouping survives only in the shape of the
  // returned tree.
  case '(': {
    NextToken();
    auto tree = ParseExpression1(inner);
    ErrorIfNotSkipToken(')');
    return tree;
  }
  case '*': {
    if (!options.Contains(pmAllowAllFields))
      InvalidExpressionError();
    auto token = GetNewExpToken();
    token->TokenType = etFIELD;
    token->TokenOperator = eoFIELD;
    // A character, not a one-letter text: gcc 12 takes the copy of a short text for one that may overlap.
    token->FieldName.assign(1, '*');
    NextToken();
    return token;
  }
  // A placeholder is a constant that starts as NULL with no data type set here. It is reported to
  // the owner if there is one.
  case '?': {
    if (!options.Contains(pmAllowParameters))
      InvalidExpressionError();
    auto token = GetNewExpToken();
    token->TokenType = etCONST;
    token->TokenOperator = eoCONST;
    token->IsNull = true;
    if (FOwner)
      FOwner->AddConstantParameter(*token);
    NextToken();
    return token;
  }
  default:
    ExpectedExpressionError("expression");
  }
}

// The order of the tests is the precedence: aggregate, built-in function, TRUE or FALSE, NULL,
// custom function, column. Bracketed and quoted names skip all of this and go straight to
// ParseColumn, which is how a column named SUM can be reached.
std::unique_ptr<TExpToken> TExpressionParser::ParseIdentifier(TParseOptions options) {
  for (const TAggregateName& aggregate : kAggregates)
    if (CheckTokenSymbol(aggregate.Name)) {
      // An aggregate name in the wrong place is an error; it does not fall back to being a column.
      if (!options.Contains(pmAllowAggregates))
        InvalidExpressionError();
      return ParseAggregate(aggregate.Operator, options);
    }
  if (auto function = ParseBuiltInFunction(options))
    return function;
  if (CheckTokenSymbol("TRUE") || CheckTokenSymbol("FALSE")) {
    // Booleans are stored as a 16-bit 1 or 0, hence the size of 2.
    uint8_t bytes[2];
    PutFixed16(bytes, CheckTokenSymbol("TRUE") ? 1 : 0);
    auto token = NewConstant(dtBoolean, bytes, 2);
    NextToken();
    return token;
  }
  if (CheckTokenSymbol("NULL")) {
    auto token = NewConstant(dtUnknown, nullptr, 0);
    token->IsNull = true;
    NextToken();
    return token;
  }
  if (const TFunctionDefinition* function = DataEngine().Hooks().GetFunctionDefinitionByName(TokenAsString()))
    return ParseCustomFunction(*function, options);
  return ParseColumn(options);
}

// The first name is taken as the column until a dot shows that it was a table qualifier. For
// orders.total, FieldName first holds orders, which then supplies SourceAlias, and FieldName
// becomes total.
std::unique_ptr<TExpToken> TExpressionParser::ParseColumn(TParseOptions options) {
  auto token = GetNewExpToken();
  token->TokenType = etFIELD;
  token->TokenOperator = eoFIELD;
  token->FieldName = TrimBlanks(TokenAsString());
  NextToken();
  if (!CheckToken('.'))
    return token;
  if (!options.Contains(pmAllowTableQualifier))
    InvalidExpressionError();
  NextToken();
  if (CheckToken('*')) {
    if (!options.Contains(pmAllowAllFields))
      InvalidExpressionError();
    token->SourceAlias = ExtractBaseFileName(token->FieldName, DataEngine().DataExtension);
    // A character, not a one-letter text: gcc 12 takes the copy of a short text for one that may overlap.
    token->FieldName.assign(1, '*');
  } else if (TokenIsSymbol()) {
    // The alias must be taken first, as the next line overwrites the name it comes from.
    token->SourceAlias = ExtractBaseFileName(token->FieldName, DataEngine().DataExtension);
    token->FieldName = TrimBlanks(TokenAsString());
  } else {
    ExpectedExpressionError("identifier");
  }
  // Taken again because the token was created at the first name; this has to happen before the
  // parser moves on.
  token->TokenLiteral = SaveTokenLiteralString();
  NextToken();
  return token;
}

// The size counts the terminator, so 'abc' takes 4 bytes. An empty text is marked NULL.
std::unique_ptr<TExpToken> TExpressionParser::ParseStringConstant() {
  const std::string text = TokenAsString();
  auto token = NewConstant(dtString, text.c_str(), static_cast<int32_t>(text.size()) + 1);
  token->IsNull = text.empty();
  NextToken();
  return token;
}

// The substr drops the leading #, so #65 gives the one-character string A with size 2. Codes
// outside 0 to 255 are refused.
std::unique_ptr<TExpToken> TExpressionParser::ParseCharConstant() {
  const std::string digits = TokenLiteralString().substr(1);
  // A # without digits is refused like any other bad character code.
  const int32_t code = IsIntegerText(digits) ? AnsiStrToInt(digits) : -1;
  if (code < 0 || code > 255)
    ExpectedExpressionError("character constant");
  const char bytes[2] = {static_cast<char>(code), '\0'};
  auto token = NewConstant(dtString, bytes, 2);
  NextToken();
  return token;
}

// Tries the narrowest type first: 42 becomes a four-byte dtInteger, and the 64-bit form is tried
// only when that test fails. An integer token that fails both can still be read as a float.
std::unique_ptr<TExpToken> TExpressionParser::ParseNumber() {
  const std::string text = TokenLiteralString();
  uint8_t bytes[8];
  std::unique_ptr<TExpToken> token;
  int64_t largeInt = 0;
  if (FToken == tkInteger && IsIntegerText(text)) {
    PutInt32(bytes, AnsiStrToInt(text));
    token = NewConstant(dtInteger, bytes, 4);
  } else if (FToken == tkInteger && IsLargeIntText(text) && TryStrToInt64(text, largeInt)) {
    PutInt64(bytes, largeInt);
    token = NewConstant(dtLargeInt, bytes, 8);
  } else if (IsFloatText(text)) {
    PutDouble(bytes, AnsiStrToFloat(text));
    token = NewConstant(dtFloat, bytes, 8);
  } else {
    ExpectedExpressionError("numeric expression");
  }
  NextToken();
  return token;
}

// Arguments start at level 5, so an operator of levels 1 to 4 needs its own parentheses, which
// restart at level 1. COUNT alone gets the permission for * back, and LIST alone may take a second
// argument.
std::unique_ptr<TExpToken> TExpressionParser::ParseAggregate(TExpOperator op, TParseOptions options) {
  auto token = GetNewExpToken();
  token->TokenType = etFUNC;
  token->TokenOperator = op;
  const TParseOptions inner = options.Without(pmAllowAllFields);
  NextToken();
  ErrorIfNotSkipToken('(');
  token->AddArgumentExpToken(ParseExpression5(op == eoCOUNT ? inner.With(pmAllowAllFields) : inner));
  if (op == eoLIST && SkipToken(','))
    token->AddArgumentExpToken(ParseExpression5(inner));
  ErrorIfNotSkipToken(')');
  return token;
}

// Takes exactly ParamCount arguments. With two parameters, one argument fails at the missing comma
// and three fail at the closing parenthesis. With none, the empty parentheses are still required.
std::unique_ptr<TExpToken> TExpressionParser::ParseCustomFunction(const TFunctionDefinition& function,
                                                                  TParseOptions options) {
  auto token = GetNewExpToken();
  token->TokenType = etFUNC;
  token->TokenOperator = eoCUSTOMFUNC;
  // The token keeps a pointer to the definition, so the definition must outlive the tree.
  token->FunctionDefinition = &function;
  token->DataType = function.ResultType;
  token->SubType = function.ResultSubType;
  token->SetDataSize(GetDataTypeValueSize(function.ResultType, function.ResultSubType));
  NextToken();
  ErrorIfNotSkipToken('(');
  for (int i = 0; i < function.ParamCount; ++i) {
    if (i > 0)
      ErrorIfNotSkipToken(',');
    token->AddArgumentExpToken(ParseExpression1(options.Without(pmAllowAllFields)));
  }
  ErrorIfNotSkipToken(')');
  return token;
}

// Builds a token with two arguments, a list of conditions and a list of results, matched by
// position. The results list is always one longer, its last entry being the ELSE value. CASE x
// WHEN 1 THEN 'a' ELSE 'b' END gives the condition x = 1 and the results 'a' and 'b'.
std::unique_ptr<TExpToken> TExpressionParser::ParseCase(TParseOptions options) {
  const TParseOptions inner = options.Without(pmAllowAllFields);
  auto token = GetNewExpToken();
  token->TokenType = etFUNC;
  token->TokenOperator = eoCASE;
  // Every token CASE makes itself stands at CASE, even those made after its operands were read.
  const auto placeAtCase = [&token](TExpToken& made) {
    made.Line = token->Line;
    made.Column = token->Column;
  };
  NextToken();
  // Both parts take their literal from CASE to the end of the token after it.
  auto conditions = GetNewExpToken();
  conditions->TokenType = etFUNC;
  conditions->TokenOperator = eoCASEOPTION;
  auto results = GetNewExpToken();
  results->TokenType = etFUNC;
  results->TokenOperator = eoCASERESULT;

  std::unique_ptr<TExpToken> operand;
  if (!CheckTokenSymbol("WHEN"))
    operand = ParseExpression1(inner);
  // Makes at least one WHEN compulsory; the loop alone would accept none.
  ErrorIfNotSymbol("WHEN");
  while (CheckTokenSymbol("WHEN")) {
    NextToken();
    auto condition = ParseExpression1(inner);
    if (operand) {
      auto equal = GetNewExpToken();
      // A character, not a one-letter text: gcc 12 takes the copy of a short text for one that may overlap.
      equal->TokenLiteral.assign(1, '=');
      equal->TokenType = etBINARY;
      equal->TokenOperator = eoEQ;
      equal->DataType = dtBoolean;
      placeAtCase(*equal);
      // Each comparison owns its operands, so every WHEN gets a fresh copy of the expression after
      // CASE.
      equal->SetLeftExpToken(CopyExpTokens(operand.get()));
      equal->SetRightExpToken(std::move(condition));
      condition = std::move(equal);
    }
    conditions->AddArgumentExpToken(std::move(condition));
    ErrorIfNotSymbol("THEN");
    NextToken();
    results->AddArgumentExpToken(ParseExpression1(inner));
  }
  if (CheckTokenSymbol("ELSE")) {
    NextToken();
    results->AddArgumentExpToken(ParseExpression1(inner));
  } else {
    // A missing ELSE becomes an explicit NULL, which keeps the results one longer than the
    // conditions.
    auto null = GetNewExpToken();
    null->TokenLiteral = "NULL";
    null->TokenType = etCONST;
    null->TokenOperator = eoCONST;
    null->IsNull = true;
    placeAtCase(*null);
    results->AddArgumentExpToken(std::move(null));
  }
  ErrorIfNotSymbol("END");
  NextToken();
  token->AddArgumentExpToken(std::move(conditions));
  token->AddArgumentExpToken(std::move(results));
  return token;
}

} // namespace qorvan
