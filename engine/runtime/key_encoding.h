#pragma once

// Sortable encodings of values inside index keys: comparing two encoded keys byte by byte, unsigned,
// orders the values. Each routine writes exactly its width into `key` (the caller sizes the buffer),
// plus the small helpers of key compression. Stateless; any thread may call them.

#include <cstddef>
#include <cstdint>

namespace qorvan {

constexpr int kIntegerKeySize = 4;
constexpr int kSmallIntKeySize = 2;
constexpr int kWordKeySize = 2;
constexpr int kLargeIntKeySize = 8;
constexpr int kCurrencyKeySize = 8;
constexpr int kFloatKeySize = 8;

// Integers, dates and times: 32 bits big-endian with the top bit inverted.
void IntegerToKey(int32_t value, uint8_t* key);
// 16 bits big-endian with the top bit inverted.
void SmallIntToKey(int16_t value, uint8_t* key);
// Words and booleans: 16 bits big-endian.
void WordToKey(uint16_t value, uint8_t* key);
// 64 bits big-endian with the top bit inverted.
void LargeIntToKey(int64_t value, uint8_t* key);
// A currency value is its 64-bit count of 1/10,000 units, encoded like a large integer.
void CurrencyToKey(int64_t scaled, uint8_t* key);
// The IEEE double big-endian: the sign bit set for values >= 0 (-0 included, so -0 and 0 give one
// key), every bit inverted for negative values.
void FloatToKey(double value, uint8_t* key);

// The values back from the keys above: each reads exactly its width.
int32_t IntegerFromKey(const uint8_t* key);
int16_t SmallIntFromKey(const uint8_t* key);
uint16_t WordFromKey(const uint8_t* key);
int64_t LargeIntFromKey(const uint8_t* key);

// -value, wrapping for the most negative value (a record buffer's open BLOB field holds the negated
// handle of its BLOB buffer).
inline int32_t NegateInteger(int32_t value) {
  return static_cast<int32_t>(0u - static_cast<uint32_t>(value));
}

// Number of equal leading bytes of a and b, at most n and at most 254.
int CommonPrefixLength(const uint8_t* a, const uint8_t* b, int n);

// Number of zero bytes at the end of buffer[0, length), counted backward from its last byte, at most
// n and at most 254.
int TrailingZeroCount(const uint8_t* buffer, int length, int n);

// Zeroes min(count, 255) bytes of the buffer.
void ZeroFill(uint8_t* buffer, int count);

} // namespace qorvan
