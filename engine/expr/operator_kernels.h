#pragma once

// The operator kernels: one operator computed from operand tokens the evaluator has already
// evaluated, written into the result token's value buffer (and, where the rules say so, its IsNull).
// The engine's rules, not standard SQL's: NULL equals NULL and comparisons never give NULL; arithmetic
// with a NULL operand and division by zero give NULL; integers wrap; BCD values compute as currency
// (1/10,000 units, results rounded ties to even) and carry the scale of the BCD operand (the left one
// when both are BCD); integer division gives a float.
//
// An operator or operand pair without a rule leaves the result's value unchanged. Every kernel ends by
// normalising a boolean result to 0 or 1, also when it raises. The kernels raise nothing of their own;
// EFloatingPointFault (a result beyond a double or the currency domain) and EConvertError (a malformed
// BCD record) pass through.

#include "engine/expr/exp_token.h"

#include <cstdint>
#include <optional>

namespace qorvan {

// eoNOT, eoMINUS or eoPLUS of Operand into Result.
void EvaluateUnaryOperator(TExpOperator op, const TExpToken& operand, TExpToken& result);

// eoEQ, eoNE, eoGT, eoLT, eoGE, eoLE, eoAND, eoOR, eoADD, eoSUB, eoMUL, eoDIV or eoMOD. Texts compare
// under `localeID` (0: bytes). Concatenation writes into Result's existing DataSize (the caller sizes
// it) and joins the stored texts of NULL operands too.
void EvaluateBinaryOperator(TExpOperator op, const TExpToken& left, const TExpToken& right, TExpToken& result,
                            uint32_t localeID);

// Whether the comparison eoEQ, eoNE, eoGT, eoLT, eoGE or eoLE of two evaluated operands holds, as
// EvaluateBinaryOperator would put it into a boolean result; empty for a pair it gives no boolean by
// these rules alone (an ordering of texts, or a pair without a rule). For a caller that tests the
// same comparison once per row and needs only the outcome.
std::optional<bool> ComparisonHolds(TExpOperator op, const TExpToken& left, const TExpToken& right,
                                    uint32_t localeID);

// eoEQ or eoNE of two texts in a filter tree: the first `partialLength` characters (0: all), ignoring
// case when asked. NULL equals NULL; a non-NULL operand of no type equals nothing.
void EvaluateStringCompare(TExpOperator op, int32_t partialLength, bool caseInsensitive,
                           const TExpToken& left, const TExpToken& right, TExpToken& result,
                           uint32_t localeID);

} // namespace qorvan
