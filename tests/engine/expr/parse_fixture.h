#pragma once

// Parses expression texts the way cursor filters and SQL statements do, and reports the tree, the
// token left over, or the parse error with its position.

#include "engine/expr/exp_tree.h"
#include "engine/expr/expression_parser.h"
#include "engine/runtime/engine_error.h"

#include <string>

namespace qorvan::test {

// Options a cursor filter passes, and every option (as the SQL grammar's richest clauses pass).
inline const TParseOptions kFilterOptions{pmAllowExtPredicates};
inline const TParseOptions kAllOptions{pmAllowAggregates, pmAllowAllFields,  pmAllowExtPredicates,
                                       pmAllowParameters, pmAllowSubSelects, pmAllowTableQualifier};

enum class TParseContext { Filter, Sql };

struct TParseOutcome {
  std::unique_ptr<TExpToken> Tree;
  std::string Rest; // the current token after the parse
  std::string Error;
  int Line = 0;
  int Column = 0;
  uint16_t Code = 0;
};

inline void SetUpParser(TExpressionParser& parser, TParseContext context) {
  parser.ErrorCode = context == TParseContext::Filter ? 10051 : 11949;
  parser.ErrorContext = context == TParseContext::Filter ? "filter expression" : "SQL statement";
  parser.ErrorDBName = "Dados";
  parser.ErrorTableName = "Produtos";
}

inline TParseOutcome ParseText(const std::string& text, TParseOptions options, TParseContext context,
                               TExpParserOwner* owner = nullptr) {
  TExpressionParser parser(owner);
  SetUpParser(parser, context);
  parser.SetExpression(text, 1, 1);
  TParseOutcome outcome;
  try {
    parser.NextToken();
    outcome.Tree = parser.ParseExpression1(options);
    outcome.Rest = parser.TokenLiteralString();
  } catch (const EQORVANEngineError& e) {
    outcome.Error = e.ErrorMessage();
    outcome.Line = e.ErrorLine();
    outcome.Column = e.ErrorColumn();
    outcome.Code = e.ErrorCode();
  }
  return outcome;
}

// The structure of a tree: a token's literal, then its operands or arguments in braces.
inline std::string Shape(const TExpToken* token) {
  if (token == nullptr)
    return "<none>";
  std::string children;
  const auto add = [&children](const TExpToken* child) {
    children += (children.empty() ? "" : ";") + Shape(child);
  };
  if (token->LeftExpToken())
    add(token->LeftExpToken());
  if (token->RightExpToken())
    add(token->RightExpToken());
  for (int i = 0; i < token->ArgumentCount(); ++i)
    add(token->GetArgumentExpToken(i));
  return children.empty() ? token->TokenLiteral : token->TokenLiteral + "{" + children + "}";
}

} // namespace qorvan::test
