/*
 * Computes the numeric functions, from PI and RAND to POWER and SQRT, into the value buffer of the
 * function's own token. EvaluateNumericFunction is the entry: it evaluates the arguments, applies
 * the NULL rule and hands the rest to a helper chosen by operator. ABS, ROUND and TRUNCATE work in
 * the argument's own type, while the other one-argument functions take it as a long double. An
 * argument outside a function's domain gives NULL or raises, depending on the function. The random
 * generator is the only state kept between calls.
 */
#include "engine/expr/exp_values.h"
#include "engine/expr/float_fault.h"
#include "engine/expr/function_groups.h"
#include "engine/expr/operator_kernels.h"
#include "engine/runtime/coding.h"

#include <cmath>
#include <cstring>
#include <numbers>
#include <random>

namespace qorvan {
namespace {

// The check runs before the store, so a value that raises there leaves the token's old bytes in
// place.
void PutFloat(TExpToken& token, long double value) {
  PutDouble(token.Value(), CheckedFloatResult(value));
}

long double FloatArgument(const TExpToken& argument) {
  return GetFloatValue(argument.DataType, argument.Value());
}

void Absolute(TExpToken& token, const TExpToken& argument) {
  const uint8_t* in = argument.Value();
  uint8_t* out = token.Value();
  switch (argument.DataType) {
  case dtSmallInt: {
    const int16_t v = GetInt16(in);
    // Unsigned negation wraps where signed negation could overflow, so -32768 stays -32768. For -5
    // the unsigned form is 65531, and 0 minus that leaves 5 in the low 16 bits.
    PutFixed16(out, static_cast<uint16_t>(v < 0 ? 0u - static_cast<uint16_t>(v) : static_cast<uint16_t>(v)));
    break;
  }
  case dtInteger: {
    const int32_t v = GetInt32(in);
    PutFixed32(out, v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v));
    break;
  }
  case dtLargeInt: {
    const int64_t v = GetInt64(in);
    PutFixed64(out, v < 0 ? 0ull - static_cast<uint64_t>(v) : static_cast<uint64_t>(v));
    break;
  }
  case dtWord:
    std::memmove(out, in, 2);
    break;
  case dtFloat:
    PutDouble(out, std::fabs(GetDouble(in)));
    break;
  case dtBcd: {
    const TCurrency c = TokenCurrency(argument);
    PutCurrencyAsBcd(out, c < 0 ? static_cast<TCurrency>(0ull - static_cast<uint64_t>(c)) : c,
                     token.DataDecimals);
    break;
  }
  default:
    break;
  }
}

// ROUND and TRUNCATE: digits are the unsigned byte of the integer argument (so -1 reads as 255).
void RoundOrTruncate(TExpToken& token, const TExpToken& argument, const TExpToken* digitsToken) {
  const int digits = digitsToken == nullptr
                         ? 0
                         : static_cast<uint8_t>(GetIntegerValue(digitsToken->DataType, digitsToken->Value()));
  const bool round = token.TokenOperator == eoROUND;
  switch (argument.DataType) {
  case dtFloat: {
    const double x = GetDouble(argument.Value());
    PutDouble(token.Value(),
              round ? RoundFloat(std::min(digits, 20), x) : TruncateFloat(std::min(digits, 20), x));
    break;
  }
  case dtBcd: {
    const TCurrency c = TokenCurrency(argument);
    // Currency holds four decimals, so a larger count changes nothing: 9 digits work as 4.
    const int n = std::min(digits, 4);
    PutCurrencyAsBcd(token.Value(), round ? RoundCurrency(n, c) : TruncateCurrency(n, c),
                     round ? token.DataDecimals : BcdScale(argument.Value()));
    break;
  }
  // Whole numbers have no decimals to drop, so the digits are ignored and the bytes copied at the
  // type's width.
  case dtSmallInt:
  case dtWord:
    std::memmove(token.Value(), argument.Value(), 2);
    break;
  case dtInteger:
    std::memmove(token.Value(), argument.Value(), 4);
    break;
  case dtLargeInt:
    std::memmove(token.Value(), argument.Value(), 8);
    break;
  default:
    break;
  }
}

// CEILING and FLOOR: the integer as a 32-bit value (its low bits) stored sign-extended in 64 bits.
void CeilingOrFloor(TExpToken& token, long double x) {
  // From 2 to the 63rd upwards the cast to int64_t below would be undefined. NaN needs its own
  // test because it compares false with everything.
  if (std::isnan(x) || std::fabs(x) >= 9223372036854775808.0L)
    RaiseInvalidFloatOperation();
  const long double whole = std::trunc(x);
  // Truncation goes towards zero, so a step is needed in one direction only: CEILING(2.1) goes
  // from 2 to 3 and FLOOR(-2.1) from -2 to -3, while CEILING(-2.1) stays at -2.
  uint32_t value = static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(whole)));
  if (token.TokenOperator == eoCEILING && x > whole)
    value += 1;
  else if (token.TokenOperator == eoFLOOR && x < whole)
    value -= 1;
  PutInt64(token.Value(), static_cast<int32_t>(value));
}

std::mt19937_64& RandomGenerator() {
  // One generator per thread, seeded on first use there, so calls need no lock.
  thread_local std::mt19937_64 generator{std::random_device{}()};
  return generator;
}

void Random(TExpToken& token, const TExpToken* range) {
  // A NULL range counts as no range and gives a fraction from 0 up to, but not including, 1; RAND
  // does not pass NULL on.
  if (range == nullptr || range->IsNull) {
    PutDouble(token.Value(), std::uniform_real_distribution<double>(0.0, 1.0)(RandomGenerator()));
    return;
  }
  const int32_t n = GetIntegerValue(range->DataType, range->Value());
  if (n <= 0) {
    PutDouble(token.Value(), 0);
    return;
  }
  // The distribution includes both ends, hence n - 1: a range of 6 gives 0 to 5, stored as a
  // float.
  PutDouble(token.Value(),
            static_cast<double>(std::uniform_int_distribution<int32_t>(0, n - 1)(RandomGenerator())));
}

// Functions of one float argument. NULL gives NULL; those with a fault rule give NULL on a fault.
void OneArgument(TExpToken& token, long double x) {
  switch (token.TokenOperator) {
  case eoACOS:
  case eoASIN:
    // Written as a negated range test so that NaN gives NULL too.
    if (!(x >= -1 && x <= 1)) {
      SetTokenNullZeroed(token);
      return;
    }
    PutFloat(token, token.TokenOperator == eoACOS ? std::acos(x) : std::asin(x));
    return;
  case eoATAN:
    PutFloat(token, std::atan(x));
    return;
  case eoCOS:
    PutFloat(token, std::cos(x));
    return;
  case eoSIN:
    PutFloat(token, std::sin(x));
    return;
  case eoTAN:
    PutFloat(token, std::tan(x));
    return;
  case eoCOT: {
    const long double tangent = std::tan(x);
    const long double value = tangent == 0 ? 0 : 1 / tangent;
    // Besides a zero tangent, this catches a quotient that fits a long double but becomes infinite
    // as the stored double.
    if (tangent == 0 || !std::isfinite(static_cast<double>(value))) {
      SetTokenNullZeroed(token);
      return;
    }
    PutFloat(token, value);
    return;
  }
  case eoDEGREES:
    PutFloat(token, x * 180 / std::numbers::pi_v<long double>);
    return;
  case eoRADIANS:
    PutFloat(token, x * std::numbers::pi_v<long double> / 180);
    return;
  case eoEXP: {
    const long double value = std::exp(x);
    // Tested ahead of PutFloat so that overflow gives NULL instead of meeting the check there: the
    // exponential of 710 is beyond the largest double.
    if (!std::isfinite(static_cast<double>(value))) {
      SetTokenNullZeroed(token);
      return;
    }
    PutFloat(token, value);
    return;
  }
  case eoLOG:
  case eoLOG10:
    if (!(x > 0)) {
      SetTokenNullZeroed(token);
      return;
    }
    PutFloat(token, token.TokenOperator == eoLOG ? std::log(x) : std::log10(x));
    return;
  case eoSQRT:
    if (x < 0)
      RaiseInvalidFloatOperation();
    PutFloat(token, std::sqrt(x));
    return;
  case eoSIGN:
    PutInt32(token.Value(), x < 0 ? -1 : (x > 0 ? 1 : 0));
    return;
  case eoCEILING:
  case eoFLOOR:
    CeilingOrFloor(token, x);
    return;
  default:
    return;
  }
}

long double Power(long double base, long double exponent) {
  // The order of the tests matters: exponent 0 wins over base 0, so 0 to the power 0 is 1, and
  // only then does a negative power of 0 raise.
  if (exponent == 0)
    return 1;
  if (base == 0) {
    if (exponent < 0)
      RaiseFloatZeroDivide();
    return 0;
  }
  // A negative base needs a whole exponent: -2 to the power 3 is -8, but -2 to the power 0.5 has
  // no real value.
  if (base < 0 && exponent != std::trunc(exponent))
    RaiseInvalidFloatOperation();
  return std::pow(base, exponent);
}

} // namespace

// False means the operator is not handled here and the token was not touched. True means it was
// handled, even if an argument was missing and no result was written.
bool EvaluateNumericFunction(TExpToken& token, const TEvaluationContext& context) {
  switch (token.TokenOperator) {
  case eoPI:
    PutDouble(token.Value(), 3.141592653589793);
    return true;
  case eoRAND:
    Random(token, EvaluateArgument(token, 0, context));
    return true;
  case eoMOD: {
    TExpToken* a = EvaluateArgument(token, 0, context);
    TExpToken* b = EvaluateArgument(token, 1, context);
    // No NULL test is needed here, because the binary kernel itself gives NULL for a NULL operand.
    if (a != nullptr && b != nullptr)
      EvaluateBinaryOperator(eoMOD, *a, *b, token, context.LocaleID);
    return true;
  }
  case eoATAN2:
  case eoPOWER: {
    TExpToken* a = EvaluateArgument(token, 0, context);
    TExpToken* b = EvaluateArgument(token, 1, context);
    if (a == nullptr || b == nullptr)
      return true;
    if (a->IsNull || b->IsNull) {
      SetTokenNullZeroed(token);
      return true;
    }
    const long double x = FloatArgument(*a);
    const long double y = FloatArgument(*b);
    PutFloat(token, token.TokenOperator == eoATAN2 ? std::atan2(x, y) : Power(x, y));
    return true;
  }
  case eoABS:
  case eoROUND:
  case eoTRUNCATE:
  case eoACOS:
  case eoASIN:
  case eoATAN:
  case eoCEILING:
  case eoCOS:
  case eoCOT:
  case eoDEGREES:
  case eoEXP:
  case eoFLOOR:
  case eoLOG:
  case eoLOG10:
  case eoRADIANS:
  case eoSIGN:
  case eoSIN:
  case eoSQRT:
  case eoTAN:
    break;
  default:
    return false;
  }
  TExpToken* argument = EvaluateArgument(token, 0, context);
  TExpToken* digits = token.TokenOperator == eoROUND || token.TokenOperator == eoTRUNCATE
                          ? EvaluateArgument(token, 1, context)
                          : nullptr;
  if (argument == nullptr)
    return true;
  if (argument->IsNull) {
    SetTokenNullZeroed(token);
    return true;
  }
  if (token.TokenOperator == eoABS)
    Absolute(token, *argument);
  else if (token.TokenOperator == eoROUND || token.TokenOperator == eoTRUNCATE)
    RoundOrTruncate(token, *argument, digits);
  else
    OneArgument(token, FloatArgument(*argument));
  return true;
}

} // namespace qorvan
