#include "engine/expr/exp_values.h"
#include "engine/expr/kernel_parts.h"
#include "engine/expr/operator_kernels.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/date_time.h"
#include "engine/runtime/locale_compare.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace qorvan {
namespace {

template <typename T> int ThreeWay(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

bool IsBytesKind(uint8_t dataType) {
  return dataType == dtBytes || dataType == dtVarBytes;
}

// The currency-unit value of a numeric operand compared against a BCD: a whole count of units, rounded
// to the nearest (ties to even) as a value turned into currency is, so that 1.23 (just below it as a
// float) equals the BCD 1.23. A value beyond the units' 64-bit range stays as it is and still compares.
long double CurrencyUnits(const TExpToken& token) {
  if (token.DataType == dtBcd)
    return static_cast<long double>(TokenCurrency(token));
  const long double units = GetFloatValue(token.DataType, token.Value()) * kCurrencyScale;
  constexpr long double kUnitsLimit = 9223372036854775807.0L;
  return std::fabs(units) < kUnitsLimit ? std::nearbyint(units) : units;
}

long double MSecsOfDate(const TExpToken& token) {
  return static_cast<long double>(GetInt32(token.Value())) * kMSecsPerDay;
}

// -1, 0 or 1 for a pair that has a comparison rule; false for a pair without one.
bool CompareValues(TExpOperator op, const TExpToken& left, const TExpToken& right, uint32_t localeID,
                   int& outcome) {
  const uint8_t lt = left.DataType;
  const uint8_t rt = right.DataType;
  const uint8_t* lv = left.Value();
  const uint8_t* rv = right.Value();
  const bool equality = op == eoEQ || op == eoNE;
  if (IsTextKind(lt) && IsTextKind(rt)) {
    outcome = CompareLocaleStr(localeID, TokenText(left), TokenText(right), false, 0);
  } else if (IsIntegerKind(lt) && IsIntegerKind(rt)) {
    outcome = ThreeWay(IntegerKindValue(lt, lv), IntegerKindValue(rt, rv));
  } else if ((lt == dtBcd && IsNumericKind(rt)) || (rt == dtBcd && IsNumericKind(lt))) {
    outcome = ThreeWay(CurrencyUnits(left), CurrencyUnits(right));
  } else if (IsFloatDomain(lt) && IsFloatDomain(rt)) {
    outcome = ThreeWay(GetFloatValue(lt, lv), GetFloatValue(rt, rv));
  } else if (lt == dtDate && rt == dtDate) {
    outcome = ThreeWay(GetInt32(lv), GetInt32(rv));
  } else if (lt == dtDate && rt == dtTimeStamp) {
    outcome = ThreeWay(MSecsOfDate(left), static_cast<long double>(GetDouble(rv)));
  } else if (lt == dtTimeStamp && rt == dtDate) {
    outcome = ThreeWay(static_cast<long double>(GetDouble(lv)), MSecsOfDate(right));
  } else if (lt == dtTime && rt == dtTime) {
    outcome = ThreeWay(GetInt32(lv), GetInt32(rv));
  } else if (lt == dtTimeStamp && rt == dtTimeStamp) {
    outcome = ThreeWay(GetDouble(lv), GetDouble(rv));
  } else if (equality && ((lt == dtBoolean && (rt == dtBoolean || IsIntegerKind(rt))) ||
                          (rt == dtBoolean && IsIntegerKind(lt)))) {
    bool leftZero = lt == dtBoolean ? GetFixed16(lv) == 0 : IntegerKindValue(lt, lv) == 0;
    bool rightZero = rt == dtBoolean ? GetFixed16(rv) == 0 : IntegerKindValue(rt, rv) == 0;
    outcome = leftZero == rightZero ? 0 : 1;
  } else if (equality && IsBytesKind(lt) && IsBytesKind(rt)) {
    // Only the left operand's size counts; never read past either buffer.
    int32_t n = std::min({left.DataSize(), left.ValueBufferSize(), right.ValueBufferSize(), 0xFFFF});
    outcome = CompareBytes(lv, rv, static_cast<uint16_t>(std::max(0, n)));
  } else {
    return false;
  }
  return true;
}

bool OutcomeHolds(TExpOperator op, int outcome) {
  switch (op) {
  case eoEQ:
    return outcome == 0;
  case eoNE:
    return outcome != 0;
  case eoGT:
    return outcome > 0;
  case eoLT:
    return outcome < 0;
  case eoGE:
    return outcome >= 0;
  default: // eoLE
    return outcome <= 0;
  }
}

} // namespace

void EvaluateComparison(TExpOperator op, const TExpToken& left, const TExpToken& right, TExpToken& result,
                        uint32_t localeID) {
  const bool ordering = op != eoEQ && op != eoNE;
  if (ordering && IsTextKind(left.DataType)) {
    // Ordering of texts reads the stored texts, NULL or not.
    bool rightAccepted =
        IsTextKind(right.DataType) || ((op == eoGE || op == eoLE) && right.DataType == dtUnknown);
    if (rightAccepted)
      PutBoolean(result,
                 OutcomeHolds(op, CompareLocaleStr(localeID, TokenText(left), TokenText(right), false, 0)));
    return;
  }
  if (const std::optional<bool> holds = ComparisonHolds(op, left, right, localeID))
    PutBoolean(result, *holds);
}

std::optional<bool> ComparisonHolds(TExpOperator op, const TExpToken& left, const TExpToken& right,
                                    uint32_t localeID) {
  if (op != eoEQ && op != eoNE && IsTextKind(left.DataType))
    return std::nullopt;
  if (left.IsNull || right.IsNull) {
    const bool both = left.IsNull && right.IsNull;
    switch (op) {
    case eoEQ:
    case eoGE:
    case eoLE:
      return both;
    case eoNE:
      return !both;
    default:
      return false;
    }
  }
  int outcome = 0;
  if (!CompareValues(op, left, right, localeID, outcome))
    return std::nullopt;
  return OutcomeHolds(op, outcome);
}

} // namespace qorvan
