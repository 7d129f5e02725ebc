/*
 * Turns numbers into fixed-width big-endian byte strings whose unsigned byte order is the numeric
 * order, and reads the integer forms back. The integer routines adjust the sign bit and share one
 * pair of byte loops, so a key reads back correctly only with the routine of the same type.
 */
#include "engine/runtime/key_encoding.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace qorvan {
namespace {

void PutBigEndian(uint64_t value, int width, uint8_t* key) {
  for (int i = width - 1; i >= 0; --i) {
    key[i] = static_cast<uint8_t>(value);
    value >>= 8;
  }
}

uint64_t GetBigEndian(const uint8_t* key, int width) {
  uint64_t value = 0;
  for (int i = 0; i < width; ++i)
    value = (value << 8) | key[i];
  return value;
}

} // namespace

void IntegerToKey(int32_t value, uint8_t* key) {
  // Negative values have the top bit set and would sort after the positive ones; flipping it puts
  // them first: -1, 0 and 1 become 7F FF FF FF, 80 00 00 00 and 80 00 00 01.
  PutBigEndian(static_cast<uint32_t>(value) ^ 0x80000000u, 4, key);
}

void SmallIntToKey(int16_t value, uint8_t* key) {
  PutBigEndian(static_cast<uint16_t>(value) ^ 0x8000u, 2, key);
}

void WordToKey(uint16_t value, uint8_t* key) {
  PutBigEndian(value, 2, key);
}

void LargeIntToKey(int64_t value, uint8_t* key) {
  PutBigEndian(static_cast<uint64_t>(value) ^ 0x8000000000000000ull, 8, key);
}

void CurrencyToKey(int64_t scaled, uint8_t* key) {
  LargeIntToKey(scaled, key);
}

void FloatToKey(double value, uint8_t* key) {
  uint64_t bits = std::bit_cast<uint64_t>(value);
  // Among negative doubles a larger magnitude has larger bits, so inverting them reverses that
  // order and clears the top bit: -2.0 starts 3F FF, -1.0 starts 40 0F, and 1.0 starts BF F0.
  if (value >= 0.0 || bits == 0x8000000000000000ull)
    bits |= 0x8000000000000000ull;
  else
    bits = ~bits;
  PutBigEndian(bits, 8, key);
}

int32_t IntegerFromKey(const uint8_t* key) {
  return static_cast<int32_t>(static_cast<uint32_t>(GetBigEndian(key, 4)) ^ 0x80000000u);
}

int16_t SmallIntFromKey(const uint8_t* key) {
  return static_cast<int16_t>(static_cast<uint16_t>(GetBigEndian(key, 2)) ^ 0x8000u);
}

uint16_t WordFromKey(const uint8_t* key) {
  return static_cast<uint16_t>(GetBigEndian(key, 2));
}

int64_t LargeIntFromKey(const uint8_t* key) {
  return static_cast<int64_t>(GetBigEndian(key, 8) ^ 0x8000000000000000ull);
}

int CommonPrefixLength(const uint8_t* a, const uint8_t* b, int n) {
  const int limit = std::min(n, 254);
  int count = 0;
  while (count < limit && a[count] == b[count])
    ++count;
  return count;
}

int TrailingZeroCount(const uint8_t* buffer, int length, int n) {
  // Capping by length keeps the backward index from passing the start of the buffer; a zero or
  // negative n or length gives 0.
  const int limit = std::min({n, length, 254});
  int count = 0;
  while (count < limit && buffer[length - 1 - count] == 0)
    ++count;
  return count;
}

void ZeroFill(uint8_t* buffer, int count) {
  if (count > 0)
    std::memset(buffer, 0, static_cast<size_t>(std::min(count, 255)));
}

} // namespace qorvan
