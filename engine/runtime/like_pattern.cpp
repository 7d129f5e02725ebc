#include "engine/runtime/like_pattern.h"

#include "engine/runtime/locale_compare.h"
#include "engine/runtime/pattern_match.h"

#include <cstring>

namespace qorvan {

// The steps follow the walk of MatchLikePattern over the pattern: a % that is the last byte ends the
// match whatever precedes it, the escape character is read before the wildcards, and an escape
// character at the end never matches.
TLikePattern::TLikePattern(uint32_t localeID, std::string_view pattern, char escape)
    : FLocaleID(localeID), FPattern(pattern), FEscape(escape), FClasses(&LocaleCharClasses(localeID)) {
  for (int c = 0; c < 256 && !FDoubleByte; ++c)
    FDoubleByte = IsLeadByte(localeID, static_cast<char>(c));
  if (FDoubleByte)
    return;
  const auto classOf = [this](char c) { return (*FClasses)[static_cast<uint8_t>(c)]; };
  size_t p = 0;
  while (p < pattern.size()) {
    const char c = pattern[p];
    if (p + 1 == pattern.size() && c == '%') {
      FElements.push_back({TStep::kRestRun, 0});
      break;
    }
    if (escape != '\0' && c == escape) {
      if (p + 1 == pattern.size()) {
        FElements.push_back({TStep::kNever, 0});
        break;
      }
      FElements.push_back({TStep::kChar, classOf(pattern[p + 1])});
      p += 2;
      continue;
    }
    if (c == '%')
      FElements.push_back({TStep::kRun, 0});
    else if (c == '_')
      FElements.push_back({TStep::kAnyChar, 0});
    else
      FElements.push_back({TStep::kChar, classOf(c)});
    ++p;
  }
  for (TElement& element : FElements) {
    if (element.Step != TStep::kChar)
      continue;
    int bytes = 0;
    for (int c = 0; c < 256; ++c)
      if ((*FClasses)[c] == element.Class) {
        ++bytes;
        element.Byte = static_cast<uint8_t>(c);
      }
    element.SoleByte = bytes == 1;
  }
}

size_t TLikePattern::SkipToStart(size_t e, std::string_view text, size_t t) const {
  if (e >= FElements.size() || FElements[e].Step != TStep::kChar || t >= text.size())
    return t;
  const TElement& element = FElements[e];
  if (element.SoleByte) {
    const void* at = std::memchr(text.data() + t, element.Byte, text.size() - t);
    return at ? static_cast<size_t>(static_cast<const char*>(at) - text.data()) : text.size();
  }
  const std::array<uint8_t, 256>& classes = *FClasses;
  while (t < text.size() && classes[static_cast<uint8_t>(text[t])] != element.Class)
    ++t;
  return t;
}

// One backtracking point, the last run passed: on a mismatch the run takes one more character and
// matching resumes after it. A run followed by a character skips the text positions that cannot start
// that character, which are exactly the attempts that would fail on their first step.
bool TLikePattern::Matches(std::string_view text) const {
  if (FDoubleByte)
    return MatchLikePattern(FLocaleID, text, FPattern, FEscape);
  const std::array<uint8_t, 256>& classes = *FClasses;
  const size_t count = FElements.size();
  const size_t length = text.size();
  const auto classAt = [&](size_t t) { return classes[static_cast<uint8_t>(text[t])]; };
  size_t e = 0;
  size_t t = 0;
  bool saved = false;
  size_t savedElement = 0;
  size_t savedText = 0;
  for (;;) {
    if (e == count) {
      if (t == length)
        return true;
    } else {
      const TElement& element = FElements[e];
      switch (element.Step) {
      case TStep::kRestRun:
        return true;
      case TStep::kRun:
        ++e;
        t = SkipToStart(e, text, t);
        saved = true;
        savedElement = e;
        savedText = t;
        continue;
      case TStep::kChar:
        if (t < length && classAt(t) == element.Class) {
          ++e;
          ++t;
          continue;
        }
        break;
      case TStep::kAnyChar:
        if (t < length) {
          ++e;
          ++t;
          continue;
        }
        break;
      case TStep::kNever:
        break;
      }
    }
    if (!saved || savedText >= length)
      return false;
    // The run takes one more character; the element after it starts again from there.
    e = savedElement;
    t = savedText = SkipToStart(e, text, savedText + 1);
  }
}

} // namespace qorvan
