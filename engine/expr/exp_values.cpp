/*
 * Reads and writes typed values in their raw byte form. The numeric readers switch on the data
 * type code and give 0 for types they do not handle. The text writers size the token's buffer
 * themselves and count the terminating zero in the stored size. The writers of fixed-size values
 * put bytes straight into place without resizing, so room for them must exist beforehand.
 */
#include "engine/expr/exp_values.h"

#include "engine/expr/float_fault.h"
#include "engine/runtime/bcd.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/value_normalise.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace qorvan {

int32_t GetIntegerValue(uint8_t dataType, const uint8_t* value) {
  if (value == nullptr)
    return 0;
  switch (dataType) {
  case dtSmallInt:
    return GetInt16(value);
  case dtWord:
    return GetFixed16(value);
  case dtInteger:
    return GetInt32(value);
  case dtLargeInt:
    // Only the low 32 bits are kept, so 4294967301 (0x100000005) reads as 5.
    return static_cast<int32_t>(GetFixed64(value) & 0xFFFFFFFFu);
  default:
    return 0;
  }
}

long double GetFloatValue(uint8_t dataType, const uint8_t* value) {
  switch (dataType) {
  case dtSmallInt:
  case dtWord:
  case dtInteger:
  case dtLargeInt:
    // IntegerKindValue keeps all 64 bits of a large integer, which GetIntegerValue would cut to
    // 32.
    return static_cast<long double>(IntegerKindValue(dataType, value));
  case dtFloat:
    return GetDouble(value);
  case dtBcd:
    return static_cast<long double>(BcdToCurrency(value)) / kCurrencyScale;
  default:
    return 0;
  }
}

int64_t IntegerKindValue(uint8_t dataType, const uint8_t* value) {
  switch (dataType) {
  case dtSmallInt:
    return GetInt16(value);
  case dtWord:
    return GetFixed16(value);
  case dtInteger:
    return GetInt32(value);
  case dtLargeInt:
    return GetInt64(value);
  default:
    return 0;
  }
}

// The view points into the token's buffer and holds only until that buffer is resized or
// rewritten. Without a zero inside the bounded size, all of those bytes are the text.
std::string_view TokenText(const TExpToken& token) {
  const uint8_t* value = token.Value();
  if (value == nullptr)
    return {};
  size_t limit = static_cast<size_t>(std::max(0, std::min(token.DataSize(), token.ValueBufferSize())));
  const void* end = std::memchr(value, 0, limit);
  size_t length = end == nullptr ? limit : static_cast<size_t>(static_cast<const uint8_t*>(end) - value);
  return {reinterpret_cast<const char*>(value), length};
}

// IsNull is set for an empty text when asked and otherwise left as it was, so a token that was
// null stays null unless the caller resets it.
void SetTokenText(TExpToken& token, std::string_view text, bool emptyIsNull) {
  const uint8_t* own = token.Value();
  if (own != nullptr && !text.empty() && reinterpret_cast<const uint8_t*>(text.data()) >= own &&
      reinterpret_cast<const uint8_t*>(text.data()) < own + token.ValueBufferSize()) {
    std::string copy(text); // resizing the buffer would move the bytes the view points at
    SetTokenText(token, copy, emptyIsNull);
    return;
  }
  token.SetDataSize(static_cast<int32_t>(text.size() + 1));
  uint8_t* value = token.Value();
  if (!text.empty())
    std::memmove(value, text.data(), text.size());
  value[text.size()] = 0;
  if (text.empty() && emptyIsNull)
    token.IsNull = true;
}

void SetTokenTextNull(TExpToken& token) {
  token.SetDataSize(1);
  token.Value()[0] = 0;
  token.IsNull = true;
}

TCurrency TokenCurrency(const TExpToken& token) {
  return BcdToCurrency(token.Value());
}

int BcdScale(const uint8_t* bcd) {
  return bcd[kBcdSignScaleOffset] & kBcdScaleMask;
}

void PutCurrencyAsBcd(uint8_t* value, TCurrency currency, int scale) {
  CurrencyToBcd(currency, scale, value);
}

TCurrency RoundToCurrency(long double units) {
  // NaN is tested first because it fails every range comparison and would otherwise be reported as
  // an overflow.
  if (std::isnan(units))
    RaiseInvalidFloatOperation();
  long double rounded = std::nearbyint(units); // the default rounding mode: ties to even
  // The bounds are -2^63 and 2^63; the upper one is excluded because the largest signed 64-bit
  // value is 2^63 - 1. Infinities fail here too.
  if (!(rounded >= -9223372036854775808.0L && rounded < 9223372036854775808.0L))
    RaiseFloatOverflow();
  return static_cast<TCurrency>(rounded);
}

void PutBoolean(TExpToken& token, bool value) {
  PutFixed16(token.Value(), value ? 1 : 0);
}

void NormalizeBooleanToken(TExpToken& token) {
  if (token.DataType == dtBoolean && token.Value() != nullptr)
    PutFixed16(token.Value(), NormalizeBoolean(GetFixed16(token.Value())));
}

// DataSize is kept, unlike in SetTokenTextNull, which cuts it to 1. The smaller of size and buffer
// limits the clearing.
void SetTokenNullZeroed(TExpToken& token) {
  if (token.Value() != nullptr && token.DataSize() > 0)
    std::memset(token.Value(), 0, static_cast<size_t>(std::min(token.DataSize(), token.ValueBufferSize())));
  token.IsNull = true;
}

} // namespace qorvan
