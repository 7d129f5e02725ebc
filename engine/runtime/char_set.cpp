/*
 * Turns character sets into text and back, and tells which characters count as punctuation.
 */
#include "engine/runtime/char_set.h"

namespace qorvan {

std::string CharSetToStr(const TCharSet& set) {
  std::string result;
  for (int c = 1; c < 256; ++c)
    if (set.Contains(static_cast<uint8_t>(c)))
      result.push_back(static_cast<char>(c));
  return result;
}

// Order and duplicates are lost: "baa" comes back from CharSetToStr as "ab", and a zero byte is
// not listed.
TCharSet StrToCharSet(std::string_view text) {
  TCharSet set;
  for (char c : text)
    set.Include(static_cast<uint8_t>(c));
  return set;
}

bool IsPunctuationChar(char c) {
  switch (c) {
  case '*':
  case '+':
  case ',':
  case '-':
  case '.':
  case '/':
  case ':':
  case ';':
  case '<':
  case '=':
  case '>':
  case '\\':
  case '`':
    return true;
  default:
    return false;
  }
}

} // namespace qorvan
