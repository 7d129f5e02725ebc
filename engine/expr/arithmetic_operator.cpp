/*
 * Evaluates +, -, *, / and MOD on two operand tokens and writes the value into the result token's
 * buffer. EvaluateArithmetic tries the kinds in a fixed order: text joining, NULL operands, MOD,
 * date-time pairs, pairs with a BCD operand, then plain integers and floats. The date-time and
 * currency routines answer false, with nothing written, when the pair is not theirs, and the next
 * kind is tried. A zero divisor makes the result NULL, integer results wrap, and currency values
 * out of range raise the overflow fault.
 */
#include "engine/expr/exp_values.h"
#include "engine/expr/float_fault.h"
#include "engine/expr/kernel_parts.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/date_time.h"

#include <algorithm>
#include <cstring>

namespace qorvan {
namespace {

// 128 bits hold the full product of two 64-bit values, so the range can be tested after the
// multiplication instead of before it.
__extension__ typedef __int128 TInt128;

// num / den in whole units, the remainder rounded to the nearest unit with ties to even; raises the
// overflow fault when the quotient leaves the currency range. den is never 0.
TCurrency DivideRoundHalfEven(TInt128 num, TInt128 den) {
  // The sign moves to the numerator, so that the comparisons with den below work on a positive
  // number and num alone tells the direction of rounding.
  if (den < 0) {
    num = -num;
    den = -den;
  }
  TInt128 quotient = num / den;
  TInt128 remainder = num % den;
  // Doubling the remainder compares it with one half without a fraction. 7 / 2 leaves quotient 3
  // and twice 2, a tie on an odd quotient, and gives 4; 5 / 2 ties on the even 2 and stays 2.
  TInt128 twice = (remainder < 0 ? -remainder : remainder) * 2;
  // The direction comes from num because the quotient may be 0 and carry no sign: -3 / 4 has
  // quotient 0 and twice 6, and must become -1.
  if (twice > den || (twice == den && (quotient % 2) != 0))
    quotient += num < 0 ? -1 : 1;
  if (quotient > INT64_MAX || quotient < INT64_MIN)
    RaiseFloatOverflow();
  return static_cast<TCurrency>(quotient);
}

// The test runs on the wide value; after the cast an overflow could no longer be seen.
TCurrency CheckedCurrency(TInt128 value) {
  if (value > INT64_MAX || value < INT64_MIN)
    RaiseFloatOverflow();
  return static_cast<TCurrency>(value);
}

// An integer kind in currency units.
TInt128 IntegerAsCurrency(const TExpToken& token) {
  return static_cast<TInt128>(IntegerKindValue(token.DataType, token.Value())) * kCurrencyScale;
}

// Brings both operands to the same scale so that they can be added or subtracted directly. Float
// operands must have been handled before.
TInt128 CurrencyOperand(const TExpToken& token) {
  return token.DataType == dtBcd ? TokenCurrency(token) : IntegerAsCurrency(token);
}

long double FloatOperand(const TExpToken& token) {
  return GetFloatValue(token.DataType, token.Value());
}

// At least one operand must be BCD. When both are, the left one decides: scales 2 and 4 give 2.
int BcdResultScale(const TExpToken& left, const TExpToken& right) {
  return BcdScale(left.DataType == dtBcd ? left.Value() : right.Value());
}

bool IsZeroDivisor(const TExpToken& token) {
  if (token.DataType == dtBcd)
    return TokenCurrency(token) == 0;
  return FloatOperand(token) == 0;
}

void Concatenate(const TExpToken& left, const TExpToken& right, TExpToken& result) {
  std::string joined(TokenText(left));
  joined.append(TokenText(right));
  // One byte is kept for the terminator: a data size of 6 and a buffer of 10 leave room for 5
  // characters, and a longer text is cut. The lower limit of 1 keeps the unsigned subtraction from
  // wrapping.
  size_t room = static_cast<size_t>(std::max(1, std::min(result.DataSize(), result.ValueBufferSize()))) - 1;
  size_t length = std::min(joined.size(), room);
  std::memcpy(result.Value(), joined.data(), length);
  result.Value()[length] = 0;
}

// Integer kinds with integer kinds: 32-bit wrap, 64-bit with a largeint.
void IntegerArithmetic(TExpOperator op, const TExpToken& left, const TExpToken& right, uint8_t* out) {
  // Unsigned arithmetic makes the wrap well defined: 2147483647 + 1 in 32 bits stores the pattern
  // of -2147483648.
  uint64_t a = static_cast<uint64_t>(IntegerKindValue(left.DataType, left.Value()));
  uint64_t b = static_cast<uint64_t>(IntegerKindValue(right.DataType, right.Value()));
  uint64_t value = op == eoADD ? a + b : (op == eoSUB ? a - b : a * b);
  if (left.DataType == dtLargeInt || right.DataType == dtLargeInt)
    PutFixed64(out, value);
  else
    PutFixed32(out, static_cast<uint32_t>(value));
}

// The remainder takes the sign of the left operand: -7 MOD 3 is -1.
void Modulo(const TExpToken& left, const TExpToken& right, TExpToken& result) {
  int64_t a = IntegerKindValue(left.DataType, left.Value());
  int64_t b = IntegerKindValue(right.DataType, right.Value());
  if (b == 0) {
    result.IsNull = true;
    return;
  }
  // The most negative value MOD -1 is 0; computing it would trap.
  if (left.DataType == dtLargeInt || right.DataType == dtLargeInt)
    PutInt64(result.Value(), b == -1 ? 0 : a % b);
  else
    PutInt32(result.Value(), static_cast<int32_t>(b == -1 ? 0 : a % b));
}

// Dates, times and timestamps with integer kinds and with each other. False when the pair is not one.
bool DateTimeArithmetic(TExpOperator op, const TExpToken& left, const TExpToken& right, uint8_t* out) {
  const uint8_t lt = left.DataType;
  const uint8_t rt = right.DataType;
  const uint8_t* lv = left.Value();
  const uint8_t* rv = right.Value();
  // An integer may stand on either side of a plus, but for a minus it must be on the right. It
  // counts days against a date and milliseconds against a timestamp.
  if (op == eoADD) {
    if ((lt == dtDate || lt == dtTime) && IsIntegerKind(rt)) {
      PutFixed32(out, GetFixed32(lv) + static_cast<uint32_t>(GetIntegerValue(rt, rv)));
    } else if (IsIntegerKind(lt) && (rt == dtDate || rt == dtTime)) {
      PutFixed32(out, static_cast<uint32_t>(GetIntegerValue(lt, lv)) + GetFixed32(rv));
    } else if (lt == dtTimeStamp && IsIntegerKind(rt)) {
      PutDouble(out, CheckedFloatResult(GetDouble(lv) + static_cast<long double>(IntegerKindValue(rt, rv))));
    } else if (IsIntegerKind(lt) && rt == dtTimeStamp) {
      PutDouble(out, CheckedFloatResult(static_cast<long double>(IntegerKindValue(lt, lv)) + GetDouble(rv)));
    } else {
      return false;
    }
    return true;
  }
  if (op != eoSUB)
    return false;
  if ((lt == dtDate && rt == dtDate) || (lt == dtTime && rt == dtTime)) {
    PutFixed32(out, GetFixed32(lv) - GetFixed32(rv));
  } else if ((lt == dtDate || lt == dtTime) && IsIntegerKind(rt)) {
    PutFixed32(out, GetFixed32(lv) - static_cast<uint32_t>(GetIntegerValue(rt, rv)));
  } else if (lt == dtTimeStamp && rt == dtTimeStamp) {
    PutDouble(out, CheckedFloatResult(static_cast<long double>(GetDouble(lv)) - GetDouble(rv)));
  } else if (lt == dtTimeStamp && rt == dtDate) {
    // The date is a day count and is scaled to the timestamp's milliseconds first. A timestamp at
    // 06:00 minus its own date leaves 21600000.
    PutDouble(out, CheckedFloatResult(GetDouble(lv) - static_cast<long double>(GetInt32(rv)) * kMSecsPerDay));
  } else if (lt == dtTimeStamp && rt == dtTime) {
    PutDouble(out, CheckedFloatResult(static_cast<long double>(GetDouble(lv)) - GetInt32(rv)));
  } else if (lt == dtTimeStamp && IsIntegerKind(rt)) {
    PutDouble(out, CheckedFloatResult(GetDouble(lv) - static_cast<long double>(IntegerKindValue(rt, rv))));
  } else {
    return false;
  }
  return true;
}

// Division is the default branch, so callers must have dealt with MOD and a zero divisor. The
// value returned is not yet range-checked.
long double FloatArithmetic(TExpOperator op, long double a, long double b) {
  switch (op) {
  case eoADD:
    return a + b;
  case eoSUB:
    return a - b;
  case eoMUL:
    return a * b;
  default:
    return a / b;
  }
}

// Pairs with a BCD operand. False when the pair is not one.
bool CurrencyArithmetic(TExpOperator op, const TExpToken& left, const TExpToken& right, TExpToken& result) {
  const uint8_t lt = left.DataType;
  const uint8_t rt = right.DataType;
  if (lt != dtBcd && rt != dtBcd)
    return false;
  if (!IsNumericKind(lt) || !IsNumericKind(rt))
    return false;
  uint8_t* out = result.Value();
  if (lt == dtFloat || rt == dtFloat) { // the BCD value joins the float domain
    if (op == eoDIV && IsZeroDivisor(right)) {
      result.IsNull = true;
      return true;
    }
    PutDouble(out, CheckedFloatResult(FloatArithmetic(op, FloatOperand(left), FloatOperand(right))));
    return true;
  }
  const int scale = BcdResultScale(left, right);
  const TInt128 a = CurrencyOperand(left);
  const TInt128 b = CurrencyOperand(right);
  TCurrency value = 0;
  switch (op) {
  case eoADD:
    value = CheckedCurrency(a + b);
    break;
  case eoSUB:
    value = CheckedCurrency(a - b);
    break;
  case eoMUL:
    // Two currency factors carry the scale twice, so one division takes it off again. With scale
    // S, 1.5 * 2 is 1.5S * 2S = 3SS, and dividing by S leaves 3S. An integer factor brings no
    // scale and needs no rounding.
    if (lt == dtBcd && rt == dtBcd)
      value = DivideRoundHalfEven(a * b, kCurrencyScale);
    else // currency times the integer itself
      value = CheckedCurrency(lt == dtBcd ? a * IntegerKindValue(rt, right.Value())
                                          : IntegerKindValue(lt, left.Value()) * b);
    break;
  case eoDIV:
    if (b == 0) {
      result.IsNull = true;
      return true;
    }
    // Dividing currency by currency cancels the scale, so the numerator is scaled once more
    // beforehand. An integer divisor is used unscaled and leaves the scale in place; it is not 0
    // here, since b is a multiple of it.
    if (rt == dtBcd) // quotient in currency units
      value = DivideRoundHalfEven(a * kCurrencyScale, b);
    else
      value = DivideRoundHalfEven(a, IntegerKindValue(rt, right.Value()));
    break;
  default:
    return false;
  }
  PutCurrencyAsBcd(out, value, scale);
  return true;
}

} // namespace

void EvaluateArithmetic(TExpOperator op, const TExpToken& left, const TExpToken& right, TExpToken& result) {
  const uint8_t lt = left.DataType;
  const uint8_t rt = right.DataType;
  if (op == eoADD && IsTextKind(lt) && IsTextKind(rt)) {
    Concatenate(left, right, result); // joins the stored texts of NULL operands too
    return;
  }
  if (left.IsNull || right.IsNull) {
    SetTokenNullZeroed(result);
    return;
  }
  // MOD ends here for every pair of kinds, so the routines below do not meet it.
  if (op == eoMOD) {
    if (IsIntegerKind(lt) && IsIntegerKind(rt))
      Modulo(left, right, result);
    return;
  }
  if (DateTimeArithmetic(op, left, right, result.Value()))
    return;
  if (CurrencyArithmetic(op, left, right, result))
    return;
  if (!IsFloatDomain(lt) || !IsFloatDomain(rt))
    return;
  // Two integers are divided as floats too: 7 / 2 gives 3.5.
  if (op == eoDIV) { // never an integer division
    if (IsZeroDivisor(right)) {
      result.IsNull = true;
      return;
    }
    PutDouble(result.Value(), CheckedFloatResult(FloatOperand(left) / FloatOperand(right)));
    return;
  }
  if (IsIntegerKind(lt) && IsIntegerKind(rt))
    IntegerArithmetic(op, left, right, result.Value());
  else
    PutDouble(result.Value(),
              CheckedFloatResult(FloatArithmetic(op, FloatOperand(left), FloatOperand(right))));
}

} // namespace qorvan
