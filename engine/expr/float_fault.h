#pragma once

// The fault of floating-point arithmetic that the evaluator lets reach its caller: an invalid
// operation (the square root of a negative number), a division by zero inside a power, or a result
// beyond the range of a double or of the currency domain. Functions that turn faults into NULL catch
// nothing: they test their operands and results before computing.

#include <stdexcept>
#include <string_view>

namespace qorvan {

class EFloatingPointFault : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

[[noreturn]] void RaiseInvalidFloatOperation();
[[noreturn]] void RaiseFloatOverflow();
[[noreturn]] void RaiseFloatZeroDivide();
// True for the text of one of the faults above: a server reports them by their text alone.
bool IsFloatingPointFaultText(std::string_view text);

// The value stored as a double; raises the overflow or invalid-operation fault when it is not finite.
double CheckedFloatResult(long double value);

} // namespace qorvan
