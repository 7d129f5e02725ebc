#pragma once

// The two halves of the binary kernel, kept in their own files: comparisons (with AND and OR) and
// arithmetic. Only binary_operator.cpp calls them.

#include "engine/expr/exp_token.h"

#include <cstdint>

namespace qorvan {

void EvaluateComparison(TExpOperator op, const TExpToken& left, const TExpToken& right, TExpToken& result,
                        uint32_t localeID);
void EvaluateArithmetic(TExpOperator op, const TExpToken& left, const TExpToken& right, TExpToken& result);

} // namespace qorvan
