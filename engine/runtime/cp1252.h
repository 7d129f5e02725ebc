#pragma once

// Windows-1252, the engine core's 8-bit text encoding: conversion to and from UTF-16 (for ICU) and
// UTF-8 (the component layer's API), and the case mapping of single characters. A character with no
// CP1252 form becomes '?'; the five bytes that CP1252 leaves undefined map to the C1 controls of the
// same value, so every byte survives a round trip. Stateless; any thread may call them.

#include <cstdint>
#include <string>
#include <string_view>

namespace qorvan {

// The Unicode code point of one CP1252 byte.
char16_t Cp1252ToUnicode(uint8_t c);

// The CP1252 byte of a code point, or -1 when it has none.
int UnicodeToCp1252(char32_t code);

std::u16string Cp1252ToUtf16(std::string_view text);
std::string Utf16ToCp1252(std::u16string_view text);

std::string Cp1252ToUtf8(std::string_view text);
// Malformed UTF-8 sequences become '?' as well.
std::string Utf8ToCp1252(std::string_view text);

// Simple (one character to one character) Unicode case mapping of a CP1252 character; a character
// whose mapped form has no CP1252 byte is left as it is (so 'ÿ' upper-cases to 'Ÿ', 'ß' stays).
char UpperCaseChar1252(char c);
char LowerCaseChar1252(char c);

// The plain mapping used without a locale: only A-Z and a-z change.
inline char AsciiUpperChar(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}
inline char AsciiLowerChar(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

} // namespace qorvan
