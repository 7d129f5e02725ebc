/*
 * Converts one field value to another type inside a single shared buffer. ConvertDataValue first
 * settles the pairs that need no computing (blobs, raw bytes, equal types), then hands text to
 * TextToValue or ValueToText, numeric pairs to ReadNumber and WriteNumber by way of TNumber, and
 * the rest to ConvertDateTimePair. Source and target overlap, so each path reads the source
 * completely before it writes. A helper that cannot convert returns False, and ConvertDataValue
 * then clears the result.
 */
#include "engine/runtime/value_conversion.h"

#include "engine/runtime/bcd.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/data_types.h"
#include "engine/runtime/date_time.h"
#include "engine/runtime/literal_text.h"
#include "engine/runtime/numbers.h"
#include "engine/runtime/value_text.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <optional>

namespace qorvan {

namespace {

constexpr uint16_t kTrueValue = 0xFFFF; // True as written by every conversion from a non-text source

bool IsIntegerType(uint8_t type) {
  return type == dtSmallInt || type == dtInteger || type == dtWord || type == dtLargeInt;
}

bool IsNumericType(uint8_t type) {
  return IsIntegerType(type) || type == dtBoolean || type == dtFloat || type == dtBcd;
}

// A numeric source value in the form it is computed with: an integer (integers and booleans), a float,
// or a currency value (BCD).
struct TNumber {
  enum TKind { nkInteger, nkFloat, nkCurrency } Kind = nkInteger;
  int64_t Int = 0;
  double Flt = 0;
  TCurrency Curr = 0;
};

TNumber IntegerNumber(int64_t value) {
  return {TNumber::nkInteger, value, 0, 0};
}
TNumber FloatNumber(double value) {
  return {TNumber::nkFloat, 0, value, 0};
}
TNumber CurrencyNumber(TCurrency value) {
  return {TNumber::nkCurrency, 0, 0, value};
}

// Widens by the signedness of the source: the bits 0xFFFF are −1 as dtSmallInt but 65535 as
// dtWord. The default branch stands for dtBcd, because the caller admits numeric types only.
TNumber ReadNumber(uint8_t type, const uint8_t* buffer) {
  switch (type) {
  case dtBoolean:
    return IntegerNumber(GetFixed16(buffer) != 0 ? 1 : 0);
  case dtSmallInt:
    return IntegerNumber(GetInt16(buffer));
  case dtWord:
    return IntegerNumber(GetFixed16(buffer));
  case dtInteger:
    return IntegerNumber(GetInt32(buffer));
  case dtLargeInt:
    return IntegerNumber(GetInt64(buffer));
  case dtFloat:
    return FloatNumber(GetDouble(buffer));
  default:
    return CurrencyNumber(BcdToCurrency(buffer));
  }
}

bool IsZero(const TNumber& n) {
  switch (n.Kind) {
  case TNumber::nkInteger:
    return n.Int == 0;
  case TNumber::nkFloat:
    return n.Flt == 0;
  default:
    return n.Curr == 0;
  }
}

// A float cut toward zero, when it fits 64 bits.
std::optional<int64_t> TruncToInt64(double value) {
  // Written as a negated range test so that NaN, for which every comparison is false, is rejected
  // as well. The upper bound is exclusive because 2^63 is one more than the largest int64_t, and
  // casting it would be undefined.
  if (!(value > -9223372036854775808.0 - 1.0 && value < 9223372036854775808.0))
    return std::nullopt;
  const double cut = std::trunc(value);
  if (cut < -9223372036854775808.0 || cut >= 9223372036854775808.0)
    return std::nullopt;
  return static_cast<int64_t>(cut);
}

std::optional<int64_t> ToInt64(const TNumber& n) {
  switch (n.Kind) {
  case TNumber::nkInteger:
    return n.Int;
  case TNumber::nkFloat:
    return TruncToInt64(n.Flt);
  default:
    // Integer division drops the four decimals toward zero: −1.9999 is held as −19999 and gives
    // −1.
    return n.Curr / kCurrencyScale;
  }
}

// The value as currency: integers scaled, floats rounded to four decimals (ties to even, as the
// floating-point unit rounds); nothing when it leaves the currency range.
std::optional<TCurrency> ToCurrency(const TNumber& n) {
  switch (n.Kind) {
  case TNumber::nkInteger: {
    TCurrency scaled;
    // The scaling by 10000 leaves room for whole numbers up to 922337203685477 in magnitude; a
    // larger one overflows and fails the conversion.
    if (__builtin_mul_overflow(n.Int, kCurrencyScale, &scaled))
      return std::nullopt;
    return scaled;
  }
  // An exact tie goes to the even neighbour in the default rounding mode: 0.03125 scales to 312.5
  // and becomes 312, that is 0.0312.
  case TNumber::nkFloat: {
    // Scaled in extended precision: a double product would round 0.00025 (a little above the tie) to
    // the tie itself before the rounding to four decimals sees it.
    const long double scaled =
        std::nearbyint(static_cast<long double>(n.Flt) * static_cast<long double>(kCurrencyScale));
    if (!(scaled >= -9223372036854775808.0L && scaled < 9223372036854775808.0L))
      return std::nullopt;
    return static_cast<TCurrency>(scaled);
  }
  default:
    return n.Curr;
  }
}

bool WriteNumber(uint8_t type, uint8_t decimals, const TNumber& n, uint8_t* buffer) {
  switch (type) {
  case dtBoolean:
    // Tested on the value in its own kind, before any cut to an integer, so 0.5 becomes True.
    PutFixed16(buffer, IsZero(n) ? 0 : kTrueValue);
    return true;
  case dtFloat:
    if (n.Kind == TNumber::nkInteger)
      PutDouble(buffer, static_cast<double>(n.Int));
    else if (n.Kind == TNumber::nkCurrency)
      PutDouble(buffer, static_cast<double>(n.Curr) / static_cast<double>(kCurrencyScale));
    else
      PutDouble(buffer, n.Flt);
    return true;
  case dtBcd: {
    const std::optional<TCurrency> value = ToCurrency(n);
    if (!value)
      return false;
    CurrencyToBcd(*value, decimals, buffer);
    return true;
  }
  default: {
    const std::optional<int64_t> value = ToInt64(n);
    if (!value)
      return false;
    // Narrowing goes through unsigned bits, so an out-of-range value wraps and does not fail:
    // 70000 stored in 16 bits becomes 4464, and −1 stored as dtWord becomes 65535.
    const uint64_t bits = static_cast<uint64_t>(*value);
    if (type == dtSmallInt || type == dtWord)
      PutFixed16(buffer, static_cast<uint16_t>(bits));
    else if (type == dtInteger)
      PutFixed32(buffer, static_cast<uint32_t>(bits));
    else
      PutFixed64(buffer, bits);
    return true;
  }
  }
}

// Milliseconds of a stored timestamp, rounded to a whole millisecond; nothing for a value that is no
// timestamp of a day from 1 onwards.
std::optional<int64_t> TimeStampMSecs(double value) {
  const double ms = std::round(value);
  // The added 1.0 lets in every millisecond of the last day, kMaxDayNumber. NaN fails the negated
  // test too.
  if (!(ms >= 0 && ms < static_cast<double>(kMSecsPerDay) * (kMaxDayNumber + 1.0)))
    return std::nullopt;
  return static_cast<int64_t>(ms);
}

int32_t TodayDayNumber() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return DateToDayNumber(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

// A timestamp is a double counting milliseconds from day 0, a date a 32-bit day number, a time the
// milliseconds since midnight. Day 2 at 01:00 is 2 × 86400000 + 3600000 = 176400000; dividing by
// the day length gives back 2, the remainder 3600000. A date and a time do not convert into each
// other.
bool ConvertDateTimePair(uint8_t sourceType, uint8_t targetType, uint8_t* buffer) {
  if (targetType == dtTimeStamp && sourceType == dtDate) {
    PutDouble(buffer, static_cast<double>(GetInt32(buffer)) * static_cast<double>(kMSecsPerDay));
    return true;
  }
  if (targetType == dtTimeStamp && sourceType == dtTime) {
    // A time alone has no day, so it gets the current local one, and the result depends on when
    // the conversion runs. The day is widened to 64 bits first because the product does not fit
    // 32.
    const int64_t ms = static_cast<int64_t>(TodayDayNumber()) * kMSecsPerDay + GetInt32(buffer);
    PutDouble(buffer, static_cast<double>(ms));
    return true;
  }
  if (sourceType == dtTimeStamp && (targetType == dtDate || targetType == dtTime)) {
    const std::optional<int64_t> ms = TimeStampMSecs(GetDouble(buffer));
    if (!ms)
      return false;
    PutInt32(buffer, static_cast<int32_t>(targetType == dtDate ? *ms / kMSecsPerDay : *ms % kMSecsPerDay));
    return true;
  }
  return false;
}

} // namespace

bool ConvertDataValue(uint8_t sourceType, uint16_t sourceSize, uint8_t sourceDecimals, uint8_t targetType,
                      uint16_t targetSize, uint8_t targetDecimals, uint8_t* buffer,
                      const TLocaleSettings& settings) {
  // Text results may use the larger of the two sizes, while zeroTarget clears only the target's
  // own bytes.
  const size_t room = std::max(sourceSize, targetSize);
  auto zeroTarget = [&] {
    std::memset(buffer, 0, targetSize);
    return false;
  };

  // Nothing is converted here: the buffer stays as it is and the call succeeds, whatever the
  // target type.
  if (sourceType == dtBlob || !IsDataTypeCode(sourceType))
    return true;
  if (sourceType == dtBytes || sourceType == dtVarBytes) {
    if (targetType == dtBlob) {
      std::memset(buffer, 0, room);
      return false;
    }
    // The bytes pass unchanged; a shorter target gets a zero in its last byte, so with sizes 10
    // and 5 buffer[4] is cleared.
    if (targetSize > 0 && targetSize < sourceSize)
      buffer[targetSize - 1] = 0;
    return true;
  }
  if (targetType == dtBytes || targetType == dtVarBytes)
    return true;
  // Equal types return before the numeric path, so a BCD value keeps its bytes even when the two
  // decimals differ.
  if (sourceType == targetType) {
    if (sourceType == dtString && targetSize > 0 && targetSize < sourceSize)
      buffer[targetSize - 1] = 0;
    return true;
  }

  // The text readers raise on text they cannot read; the catch below turns that into the False
  // result that callers expect.
  try {
    if (sourceType == dtString) {
      if (!TextToValue(targetType, targetDecimals, buffer, sourceSize, settings))
        return zeroTarget();
      return true;
    }
    if (targetType == dtString) {
      if (!ValueToText(sourceType, sourceDecimals, buffer, room, settings)) {
        if (room > 0)
          buffer[0] = 0;
        return false;
      }
      return true;
    }
    if (IsNumericType(sourceType) && IsNumericType(targetType)) {
      // ReadNumber runs as an argument, so the source is already copied into a TNumber when
      // WriteNumber overwrites the buffer.
      if (!WriteNumber(targetType, targetDecimals, ReadNumber(sourceType, buffer), buffer))
        return zeroTarget();
      return true;
    }
    if (!ConvertDateTimePair(sourceType, targetType, buffer))
      return zeroTarget();
    return true;
  } catch (const std::exception&) {
    // Needed when targetSize is 0: zeroTarget then clears nothing, but the buffer still has room
    // for an empty text.
    if (targetType == dtString && room > 0)
      buffer[0] = 0;
    return zeroTarget();
  }
}

} // namespace qorvan
