#pragma once

// The groups of built-in functions behind EvaluateFunctionToken. Each returns false for an operator
// that is not its own. Only function_dispatch.cpp calls them.

#include "engine/expr/evaluation_context.h"

namespace qorvan {

bool EvaluateTextFunction(TExpToken& token, const TEvaluationContext& context);
bool EvaluateNumericFunction(TExpToken& token, const TEvaluationContext& context);
bool EvaluateDateTimeFunction(TExpToken& token, const TEvaluationContext& context);
bool EvaluateConditionalFunction(TExpToken& token, const TEvaluationContext& context);
bool EvaluateSourceFunction(TExpToken& token, const TEvaluationContext& context);
// A host-registered function (eoCUSTOMFUNC): arguments evaluated, the host called through the engine
// object's hook; a missing definition, a missing result or any exception of the host gives NULL.
void CallCustomFunction(TExpToken& token, const TEvaluationContext& context);

} // namespace qorvan
