/*
 * Routes a function token to the code that computes it: casts and host functions are picked out
 * first, then the groups are tried in turn.
 */
#include "engine/expr/builtin_functions.h"
#include "engine/expr/evaluation_context.h"
#include "engine/expr/function_groups.h"

namespace qorvan {

void EvaluateFunctionToken(TExpToken& token, const TEvaluationContext& context) {
  if (token.TokenOperator == eoCAST) {
    if (TExpToken* value = EvaluateArgument(token, 0, context))
      CastExpTokenValue(token, *value);
    return;
  }
  if (token.TokenOperator == eoCUSTOMFUNC) {
    CallCustomFunction(token, context);
    return;
  }
  // The first group to return true ends the chain, so the later ones are not called.
  if (EvaluateTextFunction(token, context) || EvaluateNumericFunction(token, context) ||
      EvaluateDateTimeFunction(token, context) || EvaluateConditionalFunction(token, context))
    return;
  EvaluateSourceFunction(token, context);
}

} // namespace qorvan
