#pragma once

// Locale-aware comparison and case mapping of CP1252 text. A locale code selects an ICU collator
// (created once per code and flavour, cached for the life of the process, shared by all threads);
// unknown codes use ICU's root collation. Locale 0 compares bytes and maps only A-Z / a-z.
// With a locale, texts compare with string sort (punctuation counts and sorts before digits and
// letters) and non-spacing marks ignored ("é" equals "e"); case counts unless ignoring it is asked.
// All routines are thread-safe.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qorvan {

// 0 when the first n bytes are equal; else 1 when a's first differing byte is greater (unsigned), -1
// otherwise, both negated when descending. A missing a gives 1, a missing b -1.
int CompareBytes(const uint8_t* a, const uint8_t* b, uint16_t n, bool descending = false);

// -1, 0 or 1. With a locale: the two one-character texts under its collation, marks ignored, case
// counting; without: the two bytes.
int CompareLocaleChar(uint32_t localeID, char c1, char c2);
inline int CompareCharInLocale(uint32_t localeID, char c1, char c2) {
  return CompareLocaleChar(localeID, c1, c2);
}

// -1, 0 or 1. With a locale: the whole texts (n = 0) or their first min(length, n) characters under
// its collation, marks ignored, case ignored when asked. Without a locale: the bytes of the texts as
// zero-terminated buffers (bytes past a text's end read as 0) over n bytes, or over length(s1) + 1
// bytes when n = 0; ASCII upper-cased copies when case is ignored.
int CompareLocaleStr(uint32_t localeID, std::string_view s1, std::string_view s2, bool ignoreCase, int n = 0);

// Appends to `out` bytes that stand for `text` under CompareLocaleStr over whole texts: two texts give
// the same bytes exactly when they compare equal. With a locale they are the collation's sort key
// (which holds no zero byte and ends in one); without, the text's bytes up to its first zero, then a
// zero (ASCII upper-cased when case is ignored).
void AppendLocaleSortKey(uint32_t localeID, std::string_view text, bool ignoreCase, std::string& out);

// -1, 0 or 1: the texts under the user's default locale ignoring case, marks counting (names of
// tables, databases, extensions and aliases).
int CompareTextIgnoreCase(std::string_view a, std::string_view b);

// In place. With a locale: each character's Unicode case mapping where it has a CP1252 form; without:
// only A-Z / a-z.
void UpperCaseLocale(uint32_t localeID, std::string& text);
void LowerCaseLocale(uint32_t localeID, std::string& text);

// Whether a byte begins a double-byte character in the locale's code page. Texts are CP1252, which
// has none, so this is always false; the walking routines below keep the double-byte rules anyway.
bool IsLeadByte(uint32_t localeID, char c);

// Advances `position` by one character of `text`: two bytes when a locale is given and the byte is a
// lead byte (never past the end or a zero byte), else one. Never moves past text.size().
void NextMBChar(uint32_t localeID, std::string_view text, size_t& position);

// Compares the characters at a[pa] and b[pb] (a position at or past the end reads as 0) with
// CompareLocaleChar; equal lead bytes under a locale let the trail bytes decide.
int CompareMBChar(uint32_t localeID, std::string_view a, size_t pa, std::string_view b, size_t pb);

} // namespace qorvan
