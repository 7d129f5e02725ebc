#pragma once

// Routines on 8-bit text values: splitting, padding, slicing and searching (1-based positions, as SQL
// and the plan texts count), quoting, and the fixed names that query plans print. Stateless and
// thread-safe.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qorvan {

inline constexpr char kCR = '\r';
inline constexpr char kLF = '\n';

// A line of a text ends at CR, LF or the terminating zero.
inline bool IsLineEndOrEnd(char c) {
  return c == '\0' || c == kCR || c == kLF;
}

// When the separator occurs: part := the text before its first occurrence and text := the rest after
// it; otherwise part := the whole text and text := empty. An empty separator never occurs.
void CutNextPart(std::string& text, std::string_view separator, std::string& part);

// Clears the list, then adds the parts of the text by CutNextPart until the text is empty ("a;;b"
// gives a, "" and b; a trailing separator adds nothing; an empty text gives no item).
void SplitString(std::string_view text, std::string_view separator, std::vector<std::string>& list);

// Plan texts: "UN-OPTIMIZED", "PARTIALLY-OPTIMIZED", "OPTIMIZED"; "CARTESIAN JOIN", "INNER JOIN",
// "LEFT OUTER JOIN"; "UNION" … "EXCEPT ALL" (1 to 6). Other values give "".
std::string OptimizeLevelName(int level);
std::string JoinTypeName(int joinType);
std::string MergeTypeName(int mergeType);

// The SQL name of a field type: VARCHAR(n), CHAR(n), WIDECHAR(n) with n = size - 1, GUID, DATE, MEMO,
// GRAPHIC, BLOB, BOOLEAN, SMALLINT, AUTOINC, INTEGER, MONEY, FLOAT, DECIMAL(0,scale), BYTES(size),
// TIME, TIMESTAMP, WORD, VARBYTES(size), LARGEINT; "" for other types.
std::string DataTypeSQLName(uint8_t dataType, uint8_t subType, int size, int scale);

// The text unchanged when it is already `length` long or longer, else padded with `c` on the left /
// right up to the length.
std::string PadLeftStr(std::string_view text, int length, char c);
std::string PadRightStr(std::string_view text, int length, char c);

// The text without blanks (spaces and control characters) at either end.
std::string_view TrimBlanks(std::string_view text);

// n copies of the text (empty for n <= 0).
std::string RepeatStr(std::string_view text, int n);

// The first / last n characters (the whole text when n is at least its length, empty for n <= 0).
std::string LeftStr(std::string_view text, int n);
std::string RightStr(std::string_view text, int n);

// `count` characters from 1-based position `from` (a position below 1 counts from 1).
std::string MidStr(std::string_view text, int from, int count);

// 1-based position of the first / last occurrence of sub, 0 when none or when sub is empty.
int PosStr(std::string_view sub, std::string_view text);
int LastPosStr(std::string_view sub, std::string_view text);

// The text without any carriage return or line feed.
std::string RemoveLineBreaks(std::string_view text);

// Walking from the end to the start, every pair of equal adjacent quote characters becomes one.
// A quote kind of " or ' treats only that character, any other value both.
std::string UndoubleQuotes(char quoteKind, std::string_view text);

// The text as an SQL string literal: quoted parts joined by + with control characters (below 32)
// written as #code: "ab\r\ncd" gives 'ab'+#13+#10+'cd', a quote is doubled, "" gives ''.
std::string SQLStringLiteral(std::string_view text);

} // namespace qorvan
