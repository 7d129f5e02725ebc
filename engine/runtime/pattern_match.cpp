#include "engine/runtime/pattern_match.h"

#include "engine/runtime/cp1252.h"
#include "engine/runtime/locale_compare.h"

namespace qorvan {
namespace {

// No backtracking point yet.
constexpr size_t kNoRun = std::string_view::npos;

// A pattern's rest is exactly one unescaped run wildcard.
bool RestIsSingleRun(std::string_view pattern, size_t p, char run) {
  return p + 1 == pattern.size() && pattern[p] == run;
}

} // namespace

// One backtracking point: the last % seen. On a mismatch the % takes one more text character and
// matching resumes after it. A % reached at the end of the text matches the empty run.
bool MatchLikePattern(uint32_t localeID, std::string_view text, std::string_view pattern, char escape) {
  size_t t = 0;
  size_t p = 0;
  size_t savedPattern = kNoRun;
  size_t savedText = 0;
  while (!RestIsSingleRun(pattern, p, '%')) {
    const bool textEnd = t >= text.size();
    const bool patternEnd = p >= pattern.size();
    if (textEnd && patternEnd)
      return true;
    bool matched = false;
    if (!patternEnd) {
      if (escape != '\0' && pattern[p] == escape) {
        size_t literal = p;
        NextMBChar(localeID, pattern, literal);
        if (!textEnd && literal < pattern.size() && CompareMBChar(localeID, pattern, literal, text, t) == 0) {
          p = literal;
          matched = true;
        }
      } else if (pattern[p] == '%') {
        savedPattern = p;
        savedText = t;
        NextMBChar(localeID, pattern, p);
        continue;
      } else if (!textEnd && (pattern[p] == '_' || CompareMBChar(localeID, pattern, p, text, t) == 0)) {
        matched = true;
      }
    }
    if (matched) {
      NextMBChar(localeID, pattern, p);
      NextMBChar(localeID, text, t);
      continue;
    }
    if (savedPattern == kNoRun || savedText >= text.size())
      return false;
    p = savedPattern;
    t = savedText;
    NextMBChar(localeID, text, t);
    savedPattern = kNoRun;
  }
  return true;
}

namespace {

bool SameMaskChar(char a, char b, bool caseSensitive) {
  return caseSensitive ? a == b : UpperCaseChar1252(a) == UpperCaseChar1252(b);
}

} // namespace

// The same single-backtrack walk as LIKE, with the run wildcard as the backtracking point.
bool MatchWildcardMask(std::string_view text, std::string_view mask, bool sqlMode, bool caseSensitive,
                       char escape) {
  const char run = sqlMode ? '%' : '*';
  size_t t = 0;
  size_t m = 0;
  size_t savedMask = kNoRun;
  size_t savedText = 0;
  for (;;) {
    if (m < mask.size() && mask[m] == run) {
      while (m < mask.size() && mask[m] == run)
        ++m;
      if (m == mask.size())
        return true;
      savedMask = m;
      savedText = t;
      continue;
    }
    if (t == text.size() && m == mask.size())
      return true;
    bool matched = false;
    size_t step = 1;
    if (t < text.size() && m < mask.size()) {
      if (escape != '\0' && mask[m] == escape && m + 1 < mask.size()) {
        matched = SameMaskChar(text[t], mask[m + 1], caseSensitive);
        step = 2;
      } else if (sqlMode && mask[m] == '_') {
        matched = true;
      } else {
        matched = SameMaskChar(text[t], mask[m], caseSensitive);
      }
    }
    if (matched) {
      m += step;
      ++t;
      continue;
    }
    if (savedMask == kNoRun || savedText >= text.size())
      return false;
    m = savedMask;
    t = ++savedText;
  }
}

} // namespace qorvan
