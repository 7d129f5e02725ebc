#pragma once

// Bit words, 256-bit character sets and the classes of single 8-bit characters that the lexers and
// name checks use. Stateless; any thread may call them.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace qorvan {

// A set of 8-bit characters: bit n (byte n div 8, bit n mod 8) is set when character n belongs to it.
struct TCharSet {
  std::array<uint8_t, 32> Bits{};

  bool Contains(uint8_t c) const { return (Bits[c >> 3] >> (c & 7)) & 1; }
  void Include(uint8_t c) { Bits[c >> 3] = static_cast<uint8_t>(Bits[c >> 3] | (1u << (c & 7))); }
  void Exclude(uint8_t c) { Bits[c >> 3] = static_cast<uint8_t>(Bits[c >> 3] & ~(1u << (c & 7))); }
  bool operator==(const TCharSet&) const = default;
};
static_assert(sizeof(TCharSet) == 32);

// Bit n mod 32 of a 32-bit set.
inline bool IsBitSet(uint32_t set, int n) {
  return (set >> (static_cast<unsigned>(n) & 31u)) & 1u;
}

// Sets or clears bit n mod 32.
inline void PutBit(uint32_t& set, int n, bool on) {
  const uint32_t mask = 1u << (static_cast<unsigned>(n) & 31u);
  set = on ? (set | mask) : (set & ~mask);
}

// The characters 1 to 255 of the set in ascending order; character 0 is never listed.
std::string CharSetToStr(const TCharSet& set);

// The set of the text's bytes.
TCharSet StrToCharSet(std::string_view text);

// A-Z, a-z, _ and the characters 128 to 254 (not 255).
inline bool IsIdentStartChar(char c) {
  const auto u = static_cast<uint8_t>(c);
  return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_' || (u >= 128 && u <= 254);
}

inline bool IsDigitChar(char c) {
  return c >= '0' && c <= '9';
}

inline bool IsIdentChar(char c) {
  return IsIdentStartChar(c) || IsDigitChar(c);
}

// !, $ and @.
inline bool IsIdentExtraChar(char c) {
  return c == '!' || c == '$' || c == '@';
}

// * + , - . / : ; < = > \ and `.
bool IsPunctuationChar(char c);

} // namespace qorvan
