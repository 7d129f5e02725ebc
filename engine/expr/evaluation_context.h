#pragma once

// The walk of the evaluator as the built-in functions see it: they evaluate their own arguments
// (lazily where a function's rule says so) through EvaluateToken with the caller's context.

#include "engine/expr/evaluator.h"

namespace qorvan {

struct TEvaluationContext {
  const uint8_t* RecordData = nullptr;
  TExpObject* ClientData = nullptr;
  const pEvaluateFieldCallback* FieldCallback = nullptr;
  uint32_t LocaleID = 0;
};

// Evaluates one token and what it needs below it.
void EvaluateToken(TExpToken& token, const TEvaluationContext& context);
// Evaluates an argument when it exists; returns it (nullptr when absent).
TExpToken* EvaluateArgument(TExpToken& token, int index, const TEvaluationContext& context);

// The built-in, conditional, CAST and custom functions of an etFUNC token (aggregates, CASE lists and
// sub-select tests excepted, which the walk handles). IsNull has been cleared.
void EvaluateFunctionToken(TExpToken& token, const TEvaluationContext& context);

} // namespace qorvan
