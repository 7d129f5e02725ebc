#include "engine/expr/float_fault.h"

#include <cmath>

namespace qorvan {

void RaiseInvalidFloatOperation() {
  throw EFloatingPointFault("Invalid floating point operation");
}

void RaiseFloatOverflow() {
  throw EFloatingPointFault("Floating point overflow");
}

void RaiseFloatZeroDivide() {
  throw EFloatingPointFault("Floating point division by zero");
}

double CheckedFloatResult(long double value) {
  if (std::isnan(value))
    RaiseInvalidFloatOperation();
  double result = static_cast<double>(value);
  if (!std::isfinite(result))
    RaiseFloatOverflow();
  return result;
}

} // namespace qorvan
