/*
 * Evaluates the functions that choose among their arguments. EvaluateConditionalFunction
 * dispatches on the token's operator, and apart from NULLIF arguments are evaluated only as far as
 * the choice needs, so a branch not taken is not run. The chosen value is cast into the token's
 * type; NULLIF copies its first value instead.
 */
#include "engine/expr/builtin_functions.h"
#include "engine/expr/exp_values.h"
#include "engine/expr/function_groups.h"
#include "engine/expr/operator_kernels.h"
#include "engine/runtime/coding.h"

namespace qorvan {
namespace {

void DeliverArgument(TExpToken& token, int index, const TEvaluationContext& context) {
  if (TExpToken* chosen = EvaluateArgument(token, index, context))
    CastExpTokenValue(token, *chosen);
}

// Stops at the first non-NULL argument: (NULL, 5, 7) delivers 5 and leaves 7 unevaluated. If there
// is none, the result is NULL.
void Coalesce(TExpToken& token, const TEvaluationContext& context) {
  for (int i = 0; i < token.ArgumentCount(); ++i) {
    TExpToken* argument = EvaluateArgument(token, i, context);
    if (argument != nullptr && !argument->IsNull) {
      CastExpTokenValue(token, *argument);
      return;
    }
  }
  SetTokenNullZeroed(token);
}

// Needs a third argument, a work token that receives the outcome of the equality test; without it
// the result is not touched.
void NullIf(TExpToken& token, const TEvaluationContext& context) {
  TExpToken* a = EvaluateArgument(token, 0, context);
  TExpToken* b = EvaluateArgument(token, 1, context);
  TExpToken* work = token.GetArgumentExpToken(2);
  if (a == nullptr || b == nullptr || work == nullptr)
    return;
  EvaluateBinaryOperator(eoEQ, *a, *b, *work, context.LocaleID);
  if (GetFixed16(work->Value()) != 0) {
    SetTokenNullZeroed(token);
    return;
  }
  token.CopyValue(*a); // so a NULL first value against a non-NULL second gives NULL
}

// Argument 0 holds the conditions as its own arguments and argument 1 the results, paired by
// index.
void Case(TExpToken& token, const TEvaluationContext& context) {
  TExpToken* conditions = token.GetArgumentExpToken(0);
  TExpToken* results = token.GetArgumentExpToken(1);
  if (conditions == nullptr || results == nullptr)
    return;
  const int count = conditions->ArgumentCount();
  for (int i = 0; i < count; ++i) {
    TExpToken* condition = EvaluateArgument(*conditions, i, context);
    if (condition != nullptr && GetFixed16(condition->Value()) != 0) {
      if (TExpToken* chosen = EvaluateArgument(*results, i, context))
        CastExpTokenValue(token, *chosen);
      return;
    }
  }
  // One result more than conditions means an ELSE: with 2 conditions and 3 results it is the
  // result at index 2.
  if (results->ArgumentCount() == count + 1) {
    if (TExpToken* otherwise = EvaluateArgument(*results, count, context)) {
      CastExpTokenValue(token, *otherwise);
      return;
    }
  }
  SetTokenNullZeroed(token);
}

} // namespace

bool EvaluateConditionalFunction(TExpToken& token, const TEvaluationContext& context) {
  switch (token.TokenOperator) {
  case eoIF: {
    TExpToken* condition = EvaluateArgument(token, 0, context);
    if (condition != nullptr) // a NULL condition counts by its stored value
      DeliverArgument(token, GetFixed16(condition->Value()) != 0 ? 1 : 2, context);
    return true;
  }
  // Argument 1 is delivered for a NULL, argument 2 otherwise; the tested value only decides.
  case eoIFNULL: {
    TExpToken* tested = EvaluateArgument(token, 0, context);
    if (tested != nullptr)
      DeliverArgument(token, tested->IsNull ? 1 : 2, context);
    return true;
  }
  case eoCOALESCE:
    Coalesce(token, context);
    return true;
  case eoNULLIF:
    NullIf(token, context);
    return true;
  case eoCASE:
    Case(token, context);
    return true;
  default:
    // False tells the caller that the operator is not handled here; the token is unchanged.
    return false;
  }
}

} // namespace qorvan
