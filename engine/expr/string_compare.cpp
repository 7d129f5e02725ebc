/*
 * Decides = and <> between two text tokens under a locale and gives NULL a definite answer: NULL =
 * NULL is true, NULL = 'a' is false and NULL <> 'a' is true.
 */
#include "engine/expr/exp_values.h"
#include "engine/expr/operator_kernels.h"
#include "engine/runtime/locale_compare.h"

namespace qorvan {

void EvaluateStringCompare(TExpOperator op, int32_t partialLength, bool caseInsensitive,
                           const TExpToken& left, const TExpToken& right, TExpToken& result,
                           uint32_t localeID) {
  TBooleanResultGuard normalise(result);
  if (op != eoEQ && op != eoNE)
    return;
  bool equal;
  if (left.IsNull || right.IsNull) {
    equal = left.IsNull && right.IsNull;
  } else if (left.DataType == dtUnknown || right.DataType == dtUnknown) {
    equal = false; // a value of no type matches nothing
  } else if (IsTextKind(left.DataType) && IsTextKind(right.DataType)) {
    equal = CompareLocaleStr(localeID, TokenText(left), TokenText(right), caseInsensitive,
                             static_cast<uint16_t>(partialLength)) == 0;
  } else {
    // At least one side has a known type that is not text, so PutBoolean is not reached.
    return;
  }
  PutBoolean(result, op == eoEQ ? equal : !equal);
}

} // namespace qorvan
