// Verifying a prepared statement's conditions again when a run binds parameters of another shape.

#include "engine/expr/exp_token.h"
#include "engine/expr/exp_token_types.h"
#include "engine/runtime/data_types.h"
#include "engine/sql/data_query.h"
#include "engine/sql/query_statement.h"

#include <algorithm>

namespace qorvan {

namespace {

bool Contains(const std::vector<const TExpToken*>& tokens, const TExpToken& token) {
  return std::find(tokens.begin(), tokens.end(), &token) != tokens.end();
}

struct TParameterTokens {
  std::vector<const TExpToken*> All;
  std::vector<const TExpToken*> Texts; // bound as text or BLOB by this run
};

// True where verifying the tree looks at a parameter's value or rebuilds a parameter's token: a text
// compared with a date is converted in place, functions check constant arguments, a parameter turned
// into a comparison with TRUE takes its next value as the comparison's type.
bool ReadsParameterValues(const TExpToken& token, const TParameterTokens& parameters) {
  switch (token.TokenType) {
  case etUNARY:
  case etBINARY:
  case etEXTBINARY:
  case etFIELD:
    break;
  case etCONST:
    if (Contains(parameters.Texts, token))
      return true;
    break;
  default:
    return true;
  }
  if (token.TokenType != etCONST && Contains(parameters.All, token))
    return true;
  for (const TExpToken* child : {token.LeftExpToken(), token.RightExpToken()})
    if (child != nullptr && ReadsParameterValues(*child, parameters))
      return true;
  for (int i = 0; i < token.ArgumentCount(); ++i)
    if (const TExpToken* argument = token.GetArgumentExpToken(i))
      if (ReadsParameterValues(*argument, parameters))
        return true;
  return false;
}

} // namespace

bool TDataQuery::ConditionsReadParameterValues() const {
  // The shapes are the parameters as bound, before verification converted any of them.
  TParameterTokens parameters;
  const std::vector<TExpToken*>& tokens = FQueryStatement.ConstantParameters();
  for (size_t i = 0; i < tokens.size(); ++i) {
    parameters.All.push_back(tokens[i]);
    const uint8_t type =
        i < FVerifiedParameterShapes.size() ? FVerifiedParameterShapes[i].DataType : dtString;
    if (type == dtString || type == dtBlob)
      parameters.Texts.push_back(tokens[i]);
  }
  if (FWhereExpressionTokens && ReadsParameterValues(*FWhereExpressionTokens, parameters))
    return true;
  if (FScanExpressionTokens && ReadsParameterValues(*FScanExpressionTokens, parameters))
    return true;
  for (const auto& table : FSourceTables)
    for (const auto& join : table->Joins())
      if (join->JoinTokens() != nullptr && ReadsParameterValues(*join->JoinTokens(), parameters))
        return true;
  return false;
}

void TDataQuery::ReverifyConditions() {
  const std::vector<TExpToken*>& parameters = FQueryStatement.ConstantParameters();
  const auto shapeOf = [](const TExpToken& parameter) {
    return TParameterShape{parameter.TokenType,    parameter.DataType,   parameter.SubType,
                           parameter.DataDecimals, parameter.DataSize(), parameter.IsNull};
  };
  if (FConditionsVerifiedForShapes && FVerifiedParameterShapes.size() == parameters.size() &&
      std::equal(parameters.begin(), parameters.end(), FVerifiedParameterShapes.begin(),
                 [&](const TExpToken* parameter, const TParameterShape& shape) {
                   return shapeOf(*parameter) == shape;
                 }))
    return;
  // A verification that fails may leave the tree's types half set: nothing is skipped after it.
  FConditionsVerifiedForShapes = false;
  FVerifiedParameterShapes.clear();
  for (const TExpToken* parameter : parameters)
    FVerifiedParameterShapes.push_back(shapeOf(*parameter));
  VerifyWhereExpression(true);
  VerifyScanExpression(true);
  VerifyJoins(true);
  FQueryStatement.FollowMovedParameters();
  ++FConditionVerifications;
  FConditionsVerifiedForShapes = !ConditionsReadParameterValues();
}

} // namespace qorvan
