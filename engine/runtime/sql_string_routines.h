#pragma once

// The text routines behind the SQL string functions (TRIM, LEFT, RIGHT, REPEAT, POSITION, OCCURS,
// REPLACE). They take the text of zero-terminated value buffers as views and return new text; the
// evaluator copies results back into its value buffers. Stateless and thread-safe.

#include <cstdint>
#include <string>
#include <string_view>

namespace qorvan {

// TRIM LEADING / TRAILING / BOTH: removes every `c` from the start / end / both ends (end after start).
void StrTrimLeading(std::string& text, char c);
void StrTrimTrailing(std::string& text, char c);
void StrTrimBoth(std::string& text, char c);

// At most the first n characters (the whole text when shorter; empty for n <= 0).
std::string StrLeft(std::string_view text, int n);

// The last n characters; the empty text when n exceeds the text's length (not the whole text).
std::string StrRight(std::string_view text, int n);

// The text n times, at least once (n <= 1 gives it once).
std::string StrRepeat(std::string_view text, int n);

// 1-based position of the first occurrence of sub; 0 when none or when sub is empty.
int StrPosition(std::string_view sub, std::string_view text);

// Number of non-overlapping occurrences, searching on after each match; 0 for an empty sub.
int StrOccurs(std::string_view sub, std::string_view text);

// The length of StrReplace's result: length + occurrences x (length(new) - length(old)).
int64_t StrReplacedLength(std::string_view oldText, std::string_view newText, std::string_view text);

// Every non-overlapping occurrence of old, left to right, replaced by new; the text unchanged when old
// is empty or old and new are the same text.
std::string StrReplace(std::string_view oldText, std::string_view newText, std::string_view text);

} // namespace qorvan
