#pragma once

// A LIKE pattern prepared once and matched against many texts: the pattern is cut into steps (one
// character, any one character, a run, a run that ends the pattern) and every character is reduced to
// its class under the locale, so a match compares bytes through one table instead of asking the
// collation for each pair. It answers exactly as MatchLikePattern does for the same locale, pattern
// and escape character, including its reading of a trailing % and of a trailing escape character.
// Immutable after construction; safe to share between threads.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qorvan {

class TLikePattern {
public:
  // `escape` 0 means no escape character.
  TLikePattern(uint32_t localeID, std::string_view pattern, char escape);

  bool Matches(std::string_view text) const;

  // Whether this pattern was built from exactly these arguments.
  bool BuiltFrom(uint32_t localeID, std::string_view pattern, char escape) const {
    return localeID == FLocaleID && escape == FEscape && pattern == FPattern;
  }

private:
  enum class TStep : uint8_t {
    kChar,    // one character of the step's class
    kAnyChar, // _
    kRun,     // % with more pattern after it: the point a mismatch returns to
    kRestRun, // % as the pattern's last byte: the rest of the text matches
    kNever,   // an escape character with nothing after it
  };
  struct TElement {
    TStep Step;
    uint8_t Class;
    // Only the byte `Byte` is of this class: a run before it finds it with memchr.
    bool SoleByte = false;
    uint8_t Byte = 0;
  };

  // The first position from `t` on whose character can start element `e`, when it is a character.
  size_t SkipToStart(size_t e, std::string_view text, size_t t) const;

  uint32_t FLocaleID;
  std::string FPattern;
  char FEscape;
  const std::array<uint8_t, 256>* FClasses;
  std::vector<TElement> FElements;
  // The locale's code page has double-byte characters: matching is left to MatchLikePattern.
  bool FDoubleByte = false;
};

} // namespace qorvan
