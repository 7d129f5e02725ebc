#pragma once

// Readers and writers of the values held in expression tokens, shared by the operator kernels and the
// built-in functions. Values use the engine's field value encoding (data_types.h), little-endian.
// Currency values count 1/10,000 units; BCD values enter arithmetic through BcdToCurrency (which may
// raise EConvertError for a malformed record) and leave through CurrencyToBcd.

#include "engine/expr/exp_token.h"
#include "engine/runtime/data_types.h"
#include "engine/runtime/numbers.h"

#include <cstdint>
#include <string_view>

namespace qorvan {

// Texts computed from user counts (LEFT, RIGHT, REPEAT, REPLACE, concatenation) larger than this,
// terminator included, make the result NULL instead of growing the value buffer.
constexpr int64_t kMaxComputedTextSize = 1024 * 1024;

// A smallint or word as its value, an integer as its value, a largeint as its low 32 bits (signed),
// any other type 0. Every integer argument of the functions (start, length, count, digits) is read so.
int32_t GetIntegerValue(uint8_t dataType, const uint8_t* value);
// A smallint, integer, word, float or largeint as an extended float, a BCD as its currency value
// (four decimals), any other type 0.
long double GetFloatValue(uint8_t dataType, const uint8_t* value);

inline bool IsIntegerKind(uint8_t dataType) {
  return dataType == dtSmallInt || dataType == dtInteger || dataType == dtWord || dataType == dtLargeInt;
}
inline bool IsTextKind(uint8_t dataType) {
  return dataType == dtString || dataType == dtBlob;
}
// An integer kind or a float: the operands of the extended-float domain.
inline bool IsFloatDomain(uint8_t dataType) {
  return IsIntegerKind(dataType) || dataType == dtFloat;
}
inline bool IsNumericKind(uint8_t dataType) {
  return IsFloatDomain(dataType) || dataType == dtBcd;
}

// The exact value of an integer kind (a word unsigned), 0 for other types.
int64_t IntegerKindValue(uint8_t dataType, const uint8_t* value);

// The text of a token: its bytes up to the first zero, never past its DataSize nor its buffer.
std::string_view TokenText(const TExpToken& token);
// Writes a zero-terminated text into the token, sizing DataSize to length + 1. An empty text makes the
// token NULL when `emptyIsNull`.
void SetTokenText(TExpToken& token, std::string_view text, bool emptyIsNull = true);
// Makes the token NULL with a one-byte zero value (the result of a text size beyond the limit).
void SetTokenTextNull(TExpToken& token);

// The currency value of a BCD token (0 when its record has precision 0).
TCurrency TokenCurrency(const TExpToken& token);
// The scale stored in a BCD value record.
int BcdScale(const uint8_t* bcd);
// Writes a currency value as a BCD of precision 32 with `scale` decimals.
void PutCurrencyAsBcd(uint8_t* value, TCurrency currency, int scale);

// The currency unit nearest to an extended value, ties to even; raises the overflow fault outside the
// 64-bit range.
TCurrency RoundToCurrency(long double units);

// Stores a 16-bit boolean 0 or 1.
void PutBoolean(TExpToken& token, bool value);
// When the token is a boolean, replaces its stored 16-bit value by its normalised form.
void NormalizeBooleanToken(TExpToken& token);
// Normalises a boolean result when it leaves scope, also when a fault is raised.
class TBooleanResultGuard {
public:
  explicit TBooleanResultGuard(TExpToken& token) : FToken(token) {}
  ~TBooleanResultGuard() { NormalizeBooleanToken(FToken); }
  TBooleanResultGuard(const TBooleanResultGuard&) = delete;
  TBooleanResultGuard& operator=(const TBooleanResultGuard&) = delete;

private:
  TExpToken& FToken;
};

// Zeroes the token's DataSize bytes and marks it NULL.
void SetTokenNullZeroed(TExpToken& token);

} // namespace qorvan
