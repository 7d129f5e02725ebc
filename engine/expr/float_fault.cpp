/*
 * Raises the floating-point faults with fixed texts and recognises them by those same constants,
 * so a fault known only by its text still matches.
 */
#include "engine/expr/float_fault.h"

#include <cmath>

namespace qorvan {

namespace float_fault {
constexpr const char* kInvalid = "Invalid floating point operation";
constexpr const char* kOverflow = "Floating point overflow";
constexpr const char* kZeroDivide = "Floating point division by zero";
} // namespace float_fault

bool IsFloatingPointFaultText(std::string_view text) {
  using namespace float_fault;
  return text == kInvalid || text == kOverflow || text == kZeroDivide;
}

void RaiseInvalidFloatOperation() {
  throw EFloatingPointFault(float_fault::kInvalid);
}

void RaiseFloatOverflow() {
  throw EFloatingPointFault(float_fault::kOverflow);
}

void RaiseFloatZeroDivide() {
  throw EFloatingPointFault(float_fault::kZeroDivide);
}

double CheckedFloatResult(long double value) {
  // NaN goes first, since it is not finite either and would be reported as an overflow. A value
  // beyond double's range becomes infinite in the conversion.
  if (std::isnan(value))
    RaiseInvalidFloatOperation();
  double result = static_cast<double>(value);
  if (!std::isfinite(result))
    RaiseFloatOverflow();
  return result;
}

} // namespace qorvan
