/*
 * Applies NOT, minus and plus to an operand that already has its value, and writes the outcome
 * into the result token. EvaluateUnaryOperator settles NULL for the two signs, then hands the
 * bytes to Negate or CopyPlus. These choose the width from the operand's type and write nothing
 * for a type they do not list.
 */
#include "engine/expr/exp_values.h"
#include "engine/expr/operator_kernels.h"
#include "engine/runtime/coding.h"

#include <cstring>

namespace qorvan {
namespace {

void Negate(const TExpToken& operand, TExpToken& result) {
  const uint8_t* in = operand.Value();
  uint8_t* out = result.Value();
  switch (operand.DataType) {
  case dtSmallInt:
  case dtWord:
    // Unsigned subtraction wraps instead of overflowing: -32768 is stored as 0x8000, and 0 -
    // 0x8000 gives 0x8000 again.
    PutFixed16(out, static_cast<uint16_t>(0u - GetFixed16(in)));
    break;
  case dtInteger:
  case dtDate:
  case dtTime:
    PutFixed32(out, 0u - GetFixed32(in));
    break;
  case dtFloat:
  case dtTimeStamp:
    PutDouble(out, -GetDouble(in));
    break;
  case dtBcd:
    // The value is negated as currency and encoded again with the scale of the operand, so the
    // number of decimals is kept.
    PutCurrencyAsBcd(out, static_cast<TCurrency>(0ull - static_cast<uint64_t>(TokenCurrency(operand))),
                     BcdScale(in));
    break;
  case dtLargeInt:
    PutFixed64(out, 0ull - GetFixed64(in));
    break;
  default:
    break;
  }
}

void CopyPlus(const TExpToken& operand, TExpToken& result) {
  const uint8_t* in = operand.Value();
  uint8_t* out = result.Value();
  switch (operand.DataType) {
  case dtSmallInt:
  case dtWord:
    // memmove allows the operand and the result to share a buffer.
    std::memmove(out, in, 2);
    break;
  case dtInteger:
  case dtDate:
  case dtTime:
    std::memmove(out, in, 4);
    break;
  case dtFloat:
  case dtTimeStamp:
  case dtLargeInt:
    std::memmove(out, in, 8);
    break;
  case dtBcd:
    PutCurrencyAsBcd(out, TokenCurrency(operand), BcdScale(in));
    break;
  default:
    break;
  }
}

} // namespace

void EvaluateUnaryOperator(TExpOperator op, const TExpToken& operand, TExpToken& result) {
  TBooleanResultGuard normalise(result);
  switch (op) {
  case eoNOT:
    PutBoolean(result, GetFixed16(operand.Value()) == 0);
    break;
  case eoMINUS:
  case eoPLUS:
    if (operand.IsNull) {
      result.IsNull = true;
      break;
    }
    if (op == eoMINUS)
      Negate(operand, result);
    else
      CopyPlus(operand, result);
    break;
  default:
    break;
  }
}

} // namespace qorvan
