/*
 * Trims, cuts, repeats, searches and replaces text byte by byte. The trimming routines change the
 * caller's string in place, while the others leave their input alone and return a new value.
 * StrReplacedLength gets its result from StrOccurs, whose count has to step through the text just
 * as StrReplace does.
 */
#include "engine/runtime/sql_string_routines.h"

#include "engine/runtime/text_routines.h"

namespace qorvan {

void StrTrimLeading(std::string& text, char c) {
  const size_t first = text.find_first_not_of(c);
  // Text made up wholly of c has no first other character and is erased entirely.
  text.erase(0, first == std::string::npos ? text.size() : first);
}

void StrTrimTrailing(std::string& text, char c) {
  const size_t last = text.find_last_not_of(c);
  text.erase(last == std::string::npos ? 0 : last + 1);
}

void StrTrimBoth(std::string& text, char c) {
  StrTrimLeading(text, c);
  StrTrimTrailing(text, c);
}

std::string StrLeft(std::string_view text, int n) {
  return n <= 0 ? std::string() : std::string(text.substr(0, static_cast<size_t>(n)));
}

std::string StrRight(std::string_view text, int n) {
  // Asking for more than the text holds gives an empty result, unlike StrLeft: with "abc" and 5,
  // StrLeft returns "abc".
  if (n <= 0 || static_cast<size_t>(n) > text.size())
    return std::string();
  return std::string(text.substr(text.size() - static_cast<size_t>(n)));
}

std::string StrRepeat(std::string_view text, int n) {
  // Zero and negative counts still give one copy.
  const int times = n <= 1 ? 1 : n;
  std::string result;
  result.reserve(text.size() * static_cast<size_t>(times));
  for (int i = 0; i < times; ++i)
    result.append(text);
  return result;
}

// CP1252 has no double-byte characters, so a byte search respects character boundaries.
int StrPosition(std::string_view sub, std::string_view text) {
  return PosStr(sub, text);
}

int StrOccurs(std::string_view sub, std::string_view text) {
  if (sub.empty())
    return 0;
  int count = 0;
  // Matches do not overlap: "aa" occurs once in "aaa".
  for (size_t at = text.find(sub); at != std::string_view::npos; at = text.find(sub, at + sub.size()))
    ++count;
  return count;
}

int64_t StrReplacedLength(std::string_view oldText, std::string_view newText, std::string_view text) {
  // Signed arithmetic lets the text shrink: "a-b-c" with "-" replaced by nothing gives 5 + 2 * (0
  // - 1) = 3.
  return static_cast<int64_t>(text.size()) +
         static_cast<int64_t>(StrOccurs(oldText, text)) *
             (static_cast<int64_t>(newText.size()) - static_cast<int64_t>(oldText.size()));
}

std::string StrReplace(std::string_view oldText, std::string_view newText, std::string_view text) {
  if (oldText.empty() || oldText == newText)
    return std::string(text);
  std::string result;
  size_t from = 0;
  for (size_t at = text.find(oldText); at != std::string_view::npos; at = text.find(oldText, from)) {
    result.append(text.substr(from, at - from));
    result.append(newText);
    // Searching resumes behind the old text in the source, so inserted text is never replaced
    // again and "a" to "aa" ends.
    from = at + oldText.size();
  }
  result.append(text.substr(from));
  return result;
}

} // namespace qorvan
