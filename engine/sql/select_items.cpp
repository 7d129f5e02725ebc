// Select-list items: what kind of column each item is (a plain column, a computed expression, one
// aggregate, or an expression over aggregates), its text and result name, and the hidden result fields
// made for aggregates inside larger expressions.

#include "engine/expr/evaluator.h"
#include "engine/expr/exp_tree.h"
#include "engine/expr/expression_parser.h"
#include "engine/expr/expression_verifier.h"
#include "engine/expr/filter_tree_tools.h"
#include "engine/sql/data_query.h"

#include <cstring>

namespace qorvan {

// The first column name also becomes the result name, unless it is *, which stands for many
// columns. A result name already present is kept.
void TResultField::SetFieldName(const std::string& value) {
  if (value == FFieldName)
    return;
  FFieldName = value;
  if (FResultName.empty() && value != "*")
    FResultName = value;
}

// Sorts the item by its tree: a plain column, a single aggregate, an expression over aggregates,
// or an expression without any. The result name is settled last.
void TDataQuery::ParseResultField(TResultField& field) {
  TExpressionParser& parser = Parser();
  parser.MarkExpression();
  field.FExpressionTokens = parser.ParseExpression1(
      {pmAllowAggregates, pmAllowAllFields, pmAllowExtPredicates, pmAllowTableQualifier});
  if (parser.CheckTokenSymbol("AS")) {
    parser.NextToken();
    field.FResultExpressionTokens = parser.ParseExpression8({pmAllowTableQualifier});
  } else if (TokenIsName() && !parser.CheckTokenSymbol("INTO") && !parser.CheckTokenSymbol("FROM")) {
    field.FResultExpressionTokens = parser.ParseExpression8({pmAllowTableQualifier});
  }
  const std::string text = parser.ExpressionAsString();
  TExpToken& tree = *field.FExpressionTokens;
  if (tree.TokenType == etFIELD) {
    field.FIsExpression = false;
    field.FExpressionLiteral = text;
    field.FAliasName = tree.SourceAlias;
    field.SetFieldName(tree.FieldName);
  } else if (ExpTokensContainAggregate(&tree)) {
    // "SUM(x)" is calculated by this field itself. "SUM(x) / COUNT(y)" needs two hidden fields for
    // the aggregates, and this field is then an expression over them.
    if (IsAggregateFunction(tree)) {
      SetAggregateCalculation(field, tree, text, tree);
    } else {
      AddHiddenAggregates(tree);
      field.FIsExpression = true;
      field.FIsAggregateExpression = true;
      field.FExpressionLiteral = text;
      FHasExpressions = true;
      FHasAggregateCalcs = true;
    }
  } else {
    field.FIsExpression = true;
    field.FExpressionLiteral = text;
    FHasExpressions = true;
  }
  // Has to come after the classification, which sets or clears FResultName. For "SUM(x) AS total"
  // the name is first x, then cleared, and finally total.
  if (field.FResultExpressionTokens) {
    Verifier().CheckFieldTokenType(*field.FResultExpressionTokens);
    field.FResultName = field.FResultExpressionTokens->FieldName;
    field.FResultExpressionLiteral = field.FResultName;
    field.FAutoResultName = false;
  }
}

// Makes `field` calculate one aggregate. `position` is the token that a nesting error points at;
// for a hidden field it is the original in the select list, not the copy.
void TDataQuery::SetAggregateCalculation(TResultField& field, TExpToken& aggregate, const std::string& text,
                                         const TExpToken& position) {
  TExpressionVerifier& verifier = Verifier();
  TExpToken* first = aggregate.GetArgumentExpToken(0);
  // Refuses an aggregate anywhere inside the first argument, such as SUM(MAX(x)) or SUM(1 +
  // MAX(x)).
  if (first != nullptr && ExpTokensContainAggregate(first))
    verifier.GeneralError(position, "Invalid nesting of aggregate functions");
  switch (aggregate.TokenOperator) {
  case eoSUM:
    field.FCalculationType = rcSum;
    break;
  case eoRUNSUM:
    field.FCalculationType = rcRunSum;
    FHasRunSums = true;
    break;
  case eoCOUNT:
    field.FCalculationType = rcCount;
    break;
  case eoMIN:
    field.FCalculationType = rcMin;
    break;
  case eoMAX:
    field.FCalculationType = rcMax;
    break;
  case eoAVG:
    field.FCalculationType = rcAvg;
    FHasAvgs = true;
    break;
  case eoSTDDEV:
    field.FCalculationType = rcStdDev;
    FHasStdDevs = true;
    break;
  default:
    field.FCalculationType = rcList;
    // A character, not a one-letter text: gcc 12 takes the copy of a short text for one that may overlap.
    field.FListSeparator.assign(1, ',');
    if (TExpToken* separator = aggregate.GetArgumentExpToken(1)) {
      // The separator is a constant text, evaluated once now.
      verifier.VerifyExpression(*separator, false, false);
      verifier.CheckStringTypes(*separator, false);
      EvaluateExpTokens(*separator, nullptr, this, {}, static_cast<uint32_t>(FLocaleID));
      const uint8_t* value = separator->Value();
      // A null separator becomes an empty text, so it replaces the default comma. Otherwise the
      // text ends at the first zero byte or, if there is none, at the end of the buffer.
      field.FListSeparator = separator->IsNull || value == nullptr
                                 ? std::string()
                                 : std::string(reinterpret_cast<const char*>(value),
                                               strnlen(reinterpret_cast<const char*>(value),
                                                       static_cast<size_t>(separator->ValueBufferSize())));
    }
    break;
  }
  // Without an argument there is no column or expression to record; the field keeps just its
  // calculation type.
  if (first == nullptr)
    return;
  field.FExpressionLiteral = text;
  if (first->TokenType == etFIELD) {
    field.FIsExpression = false;
    field.FAliasName = first->SourceAlias;
    field.SetFieldName(first->FieldName);
    // SetFieldName has just copied the column name, and SUM(price) must not appear in the result
    // as price.
    field.FResultName.clear();
  } else {
    field.FIsExpression = true;
    FHasExpressions = true;
  }
}

// Walks the expression and gives each aggregate a hidden field of its own; equal ones are not
// shared, so "SUM(x) / SUM(x)" makes two. The walk ends at an aggregate, hence columns inside its
// arguments are not reached by the check for plain columns.
void TDataQuery::AddHiddenAggregates(TExpToken& token) {
  switch (token.TokenType) {
  case etUNARY:
    if (token.LeftExpToken())
      AddHiddenAggregates(*token.LeftExpToken());
    return;
  case etBINARY:
    if (token.LeftExpToken())
      AddHiddenAggregates(*token.LeftExpToken());
    if (token.RightExpToken())
      AddHiddenAggregates(*token.RightExpToken());
    return;
  case etEXTBINARY:
    for (int i = 0; i < token.ArgumentCount(); ++i)
      if (TExpToken* argument = token.GetArgumentExpToken(i))
        AddHiddenAggregates(*argument);
    return;
  case etFIELD:
    // In "SUM(a) + b" this refuses b, which has no single value for a group. The case has no
    // return and counts on GeneralError raising.
    Verifier().GeneralError(token, "Invalid use of non-aggregated column in expression");
  case etFUNC:
    if (IsAggregateFunction(token)) {
      auto hidden = std::make_unique<TResultField>(*this);
      // The field gets a copy, because the original token stays in the tree of the visible
      // expression.
      hidden->FExpressionTokens = CopyExpTokens(&token);
      // Errors about the hidden column point at the aggregate in the text.
      hidden->FExpressionTokens->Line = token.Line;
      hidden->FExpressionTokens->Column = token.Column;
      hidden->FIsHidden = true;
      const std::string text = ExpTokensAsString(&token);
      SetAggregateCalculation(*hidden, *hidden->FExpressionTokens, text, token);
      // Ties the original token to the field that calculates its value. These bare pointers are
      // taken before the move below and stay valid after it, since moving the owner does not move
      // the field; FPendingHiddenFields then owns it.
      token.DataSource = hidden.get();
      FHiddenResultFields.push_back(hidden.get());
      FPendingHiddenFields.push_back(std::move(hidden));
      return;
    }
    // An ordinary function is searched through its arguments, so that the SUM in ROUND(SUM(x), 2)
    // is found.
    for (int i = 0; i < token.ArgumentCount(); ++i)
      if (TExpToken* argument = token.GetArgumentExpToken(i))
        AddHiddenAggregates(*argument);
    return;
  default:
    return;
  }
}

} // namespace qorvan
