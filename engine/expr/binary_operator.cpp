/*
 * Dispatches one binary operator: AND and OR are computed here from the operands' 16-bit stored
 * values, while arithmetic and comparisons go to their own routines. The locale matters to
 * comparisons alone. An operator of none of these groups reaches no routine and writes no value in
 * the switch.
 */
#include "engine/expr/exp_values.h"
#include "engine/expr/kernel_parts.h"
#include "engine/expr/operator_kernels.h"
#include "engine/runtime/coding.h"

namespace qorvan {

void EvaluateBinaryOperator(TExpOperator op, const TExpToken& left, const TExpToken& right, TExpToken& result,
                            uint32_t localeID) {
  TBooleanResultGuard normalise(result);
  switch (op) {
  case eoAND: // the stored values decide; null flags take no part
    PutBoolean(result, GetFixed16(left.Value()) != 0 && GetFixed16(right.Value()) != 0);
    break;
  case eoOR:
    PutBoolean(result, GetFixed16(left.Value()) != 0 || GetFixed16(right.Value()) != 0);
    break;
  case eoADD:
  case eoSUB:
  case eoMUL:
  case eoDIV:
  case eoMOD:
    EvaluateArithmetic(op, left, right, result);
    break;
  default:
    if (IsComparisonOperator(op))
      EvaluateComparison(op, left, right, result, localeID);
    break;
  }
}

} // namespace qorvan
