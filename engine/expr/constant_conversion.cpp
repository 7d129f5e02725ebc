/*
 * Converts a raw constant value between the engine's data types and records what was lost on the
 * way. ConvertConstantValue picks a helper by the target type; the helper reads the source, passes
 * it through a 64-bit integer, a double or a currency, and writes the target. One TConstantLoss
 * travels through the helpers, which only ever raise its flags, so a loss in an early step
 * survives to the end. Clamped is raised together with Changed.
 */
#include "engine/expr/constant_conversion.h"

#include "engine/expr/exp_values.h"
#include "engine/runtime/bcd.h"
#include "engine/runtime/data_types.h"
#include "engine/runtime/date_time.h"
#include "engine/runtime/numbers.h"

#include <cmath>
#include <cstring>
#include <exception>
#include <limits>

namespace qorvan {

namespace {

// Goes through memcpy because the value buffers are plain bytes with no promised alignment.
template <typename T> T Load(const uint8_t* p) {
  T value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

template <typename T> void Store(uint8_t* p, T value) {
  std::memcpy(p, &value, sizeof value);
}

int64_t LoadInteger(uint8_t type, const uint8_t* p) {
  return IntegerKindValue(type, p);
}

// Bytes a fixed-size value of the type takes; 1 for the variable-size kinds (their zero value is an
// empty text).
int FixedValueSize(uint8_t type) {
  switch (type) {
  case dtBoolean:
  case dtSmallInt:
  case dtWord:
    return 2;
  case dtInteger:
  case dtDate:
  case dtTime:
    return 4;
  case dtFloat:
  case dtLargeInt:
  case dtTimeStamp:
    return 8;
  case dtBcd:
    return kBcdValueSize;
  default:
    return 1;
  }
}

// Both bounds are inclusive.
struct TRange {
  int64_t Low;
  int64_t High;
};

TRange IntegerRange(uint8_t type) {
  switch (type) {
  case dtSmallInt:
    return {std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()};
  case dtWord:
    return {0, std::numeric_limits<uint16_t>::max()};
  case dtInteger:
    return {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};
  // Largeint takes the full 64-bit range, so Clamp lets each value through.
  default:
    return {std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()};
  }
}

// The value must already lie in the type's range, as the casts keep only the low bits: 70000
// stored as a word would become 4464.
void StoreInteger(uint8_t type, uint8_t* p, int64_t value) {
  switch (type) {
  case dtSmallInt:
    Store<int16_t>(p, static_cast<int16_t>(value));
    break;
  case dtWord:
    Store<uint16_t>(p, static_cast<uint16_t>(value));
    break;
  case dtInteger:
    Store<int32_t>(p, static_cast<int32_t>(value));
    break;
  default:
    Store<int64_t>(p, value);
    break;
  }
}

// The currency value of a BCD; a malformed or out-of-range BCD reads as 0, flagged.
TCurrency LoadCurrency(const uint8_t* p, TConstantLoss& loss) {
  try {
    return BcdToCurrency(p);
  } catch (const std::exception&) {
    loss.Clamped = loss.Changed = true;
    return 0;
  }
}

// A double cut toward zero into 64 bits; outside them (or NaN) it is clamped and flagged.
int64_t CutToInt64(double value, TConstantLoss& loss) {
  // 2^63 is exact as a double, while the largest int64_t is not and would round up to it. Hence
  // the upper test is >=, and the lower one is a strict < because -2^63 itself still fits. Both
  // tests must come before the final cast, which is undefined for a value outside the range.
  constexpr double kTwo63 = 9223372036854775808.0;
  if (std::isnan(value)) {
    loss.Clamped = loss.Changed = true;
    return 0;
  }
  double cut = std::trunc(value);
  if (cut != value)
    loss.Changed = true;
  if (cut >= kTwo63) {
    loss.Clamped = loss.Changed = true;
    return std::numeric_limits<int64_t>::max();
  }
  if (cut < -kTwo63) {
    loss.Clamped = loss.Changed = true;
    return std::numeric_limits<int64_t>::min();
  }
  return static_cast<int64_t>(cut);
}

// Returns the nearest bound for a value outside the range: 40000 clamped for a smallint gives
// 32767.
int64_t Clamp(int64_t value, TRange range, TConstantLoss& loss) {
  if (value < range.Low || value > range.High) {
    loss.Clamped = loss.Changed = true;
    return value < range.Low ? range.Low : range.High;
  }
  return value;
}

void ToIntegerKind(uint8_t sourceType, const uint8_t* source, uint8_t targetType, uint8_t* target,
                   TConstantLoss& loss) {
  int64_t value = 0;
  if (sourceType == dtBoolean) {
    // A boolean compares with integers as zero against non-zero; a 1 would not.
    value = Load<uint16_t>(source) != 0 ? 1 : 0;
    loss.Changed = true;
  } else if (IsIntegerKind(sourceType)) {
    value = LoadInteger(sourceType, source);
  } else if (sourceType == dtFloat) {
    value = CutToInt64(Load<double>(source), loss);
  } else if (sourceType == dtBcd) {
    TCurrency currency = LoadCurrency(source, loss);
    value = currency / kCurrencyScale;
    // A remainder means that the BCD had a fraction, which the division has just cut.
    if (currency % kCurrencyScale != 0)
      loss.Changed = true;
  } else {
    // No rule for this source type: 0 is stored and flagged.
    loss.Changed = true;
  }
  StoreInteger(targetType, target, Clamp(value, IntegerRange(targetType), loss));
}

// A float source does not arrive here, as equal types are copied by the caller. Sources other than
// integers and BCD give 0, flagged as changed.
void ToFloat(uint8_t sourceType, const uint8_t* source, uint8_t* target, TConstantLoss& loss) {
  double value = 0;
  if (IsIntegerKind(sourceType)) {
    int64_t integer = LoadInteger(sourceType, source);
    value = static_cast<double>(integer);
    // Compared as long double because a comparison in double would round both sides alike and hide
    // the loss: 9007199254740993 (2^53 + 1) becomes 9007199254740992.
    if (static_cast<long double>(value) != static_cast<long double>(integer))
      loss.Changed = true;
  } else if (sourceType == dtBcd) {
    value = static_cast<double>(LoadCurrency(source, loss)) / kCurrencyScale;
  } else {
    loss.Changed = true;
  }
  Store<double>(target, value);
}

void ToBcd(uint8_t sourceType, const uint8_t* source, uint8_t decimals, uint8_t* target,
           TConstantLoss& loss) {
  // The largest whole number that can be multiplied by kCurrencyScale without overflowing 64 bits;
  // integers are clamped to it before the multiplication.
  constexpr int64_t kMaxUnits = std::numeric_limits<int64_t>::max() / kCurrencyScale;
  TCurrency currency = 0;
  if (IsIntegerKind(sourceType)) {
    currency = Clamp(LoadInteger(sourceType, source), {-kMaxUnits, kMaxUnits}, loss) * kCurrencyScale;
  } else if (sourceType == dtFloat) {
    double value = Load<double>(source);
    double scaled = std::isnan(value) ? 0 : RoundFloat(4, value) * kCurrencyScale;
    // Rounded before the cut, since a product just below a whole number would otherwise lose one
    // unit.
    currency = CutToInt64(std::round(scaled), loss);
    // Converting back shows whether the four decimals were enough: 1.23456 becomes 1.2346 and is
    // flagged. NaN was replaced by 0 above, so it is tested separately.
    if (std::isnan(value) || static_cast<double>(currency) / kCurrencyScale != value)
      loss.Changed = true;
  } else {
    loss.Changed = true;
  }
  // With 2 target decimals 1.2345 loses digits and is flagged; from 4 decimals on, a currency
  // loses none.
  if (decimals < 4 && RoundCurrency(decimals, currency) != currency)
    loss.Changed = true;
  try {
    CurrencyToBcd(currency, decimals, target);
  } catch (const std::exception&) {
    // The target's decimals leave no room for the integer part.
    std::memset(target, 0, kBcdValueSize);
    loss.Clamped = loss.Changed = true;
  }
}

void ToDate(uint8_t sourceType, const uint8_t* source, uint8_t* target, TConstantLoss& loss) {
  int64_t day = 0;
  if (sourceType == dtTimeStamp) {
    double stamp = Load<double>(source);
    // Rounding to whole milliseconds can move the day: 86399999.6 becomes 86400000, which is day
    // 1, not day 0.
    int64_t msecs = CutToInt64(std::round(stamp), loss);
    if (static_cast<double>(msecs) != stamp)
      loss.Changed = true;
    day = msecs / kMSecsPerDay;
    // Division cuts toward zero, so a negative stamp with a time of day needs one day less: -1 ms
    // gives quotient 0 and remainder -1, hence day -1.
    if (msecs % kMSecsPerDay != 0) {
      loss.Changed = true;
      if (msecs < 0)
        --day;
    }
    // A 64-bit millisecond count can span more days than the 32-bit date holds.
    day = Clamp(day, {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()}, loss);
  } else {
    loss.Changed = true;
  }
  Store<int32_t>(target, static_cast<int32_t>(day));
}

} // namespace

void ConvertConstantValue(uint8_t sourceType, const uint8_t* sourceValue, uint8_t targetType,
                          uint8_t targetDecimals, uint8_t* target, bool& lost, TConstantLoss* loss) {
  TConstantLoss result;
  // Size 1 marks the variable-size kinds, which must not be copied as a single byte and fall
  // through to the last branch. A BCD is copied as it stands, without applying targetDecimals.
  if (sourceType == targetType && FixedValueSize(targetType) > 1) {
    std::memmove(target, sourceValue, FixedValueSize(targetType));
  } else if (IsIntegerKind(targetType)) {
    ToIntegerKind(sourceType, sourceValue, targetType, target, result);
  } else if (targetType == dtBoolean) {
    bool known = IsIntegerKind(sourceType);
    // An integer such as 5 becomes 1 without being flagged, because comparison with a boolean only
    // asks whether the value is zero.
    Store<uint16_t>(target, known && LoadInteger(sourceType, sourceValue) != 0 ? 1 : 0);
    result.Changed = !known;
  } else if (targetType == dtFloat) {
    ToFloat(sourceType, sourceValue, target, result);
  } else if (targetType == dtBcd) {
    ToBcd(sourceType, sourceValue, targetDecimals, target, result);
  } else if (targetType == dtDate) {
    ToDate(sourceType, sourceValue, target, result);
  } else if (targetType == dtTimeStamp && sourceType == dtDate) {
    // The product is exact and needs no flag: 86400000 is 84375 times 2^10, so a 32-bit day stays
    // within a double's 53 bits.
    Store<double>(target, static_cast<double>(Load<int32_t>(sourceValue)) * kMSecsPerDay);
  } else {
    std::memset(target, 0, FixedValueSize(targetType));
    result.Changed = true;
  }
  if (result.Clamped)
    lost = true;
  // Overwritten as a whole, unlike lost, so flags from an earlier call do not linger.
  if (loss != nullptr)
    *loss = result;
}

} // namespace qorvan
