/*
 * Implements splitting, padding, slicing, searching and quoting on 8-bit strings, and turns
 * numeric codes into the names that plans print. SplitString is a loop over CutNextPart, which
 * consumes its text from the front. The slicing routines check for counts of zero or less before
 * converting to size_t, and the searches turn the library's 0-based results into 1-based positions
 * with 0 for none.
 */
#include "engine/runtime/text_routines.h"

#include "engine/runtime/data_types.h"

#include <algorithm>

namespace qorvan {

void CutNextPart(std::string& text, std::string_view separator, std::string& part) {
  const size_t at = separator.empty() ? std::string::npos : text.find(separator);
  if (at == std::string::npos) {
    part = std::move(text);
    // A moved-from string has an unspecified value; the clear makes it surely empty, which is what
    // ends the loop in SplitString.
    text.clear();
    return;
  }
  part = text.substr(0, at);
  text.erase(0, at + separator.size());
}

void SplitString(std::string_view text, std::string_view separator, std::vector<std::string>& list) {
  // The list is emptied before the text is copied, so the text must not be a view into one of the
  // list's items.
  list.clear();
  std::string rest(text);
  std::string part;
  while (!rest.empty()) {
    CutNextPart(rest, separator, part);
    list.push_back(part);
  }
}

std::string OptimizeLevelName(int level) {
  switch (level) {
  case 0:
    return "UN-OPTIMIZED";
  case 1:
    return "PARTIALLY-OPTIMIZED";
  case 2:
    return "OPTIMIZED";
  default:
    return "";
  }
}

std::string JoinTypeName(int joinType) {
  switch (joinType) {
  case 0:
    return "CARTESIAN JOIN";
  case 1:
    return "INNER JOIN";
  case 2:
    return "LEFT OUTER JOIN";
  default:
    return "";
  }
}

std::string MergeTypeName(int mergeType) {
  static const char* const kNames[] = {"UNION",         "UNION ALL", "INTERSECT",
                                       "INTERSECT ALL", "EXCEPT",    "EXCEPT ALL"};
  // Merge types count from 1 while the array counts from 0: type 3 reads kNames[2], "INTERSECT".
  return mergeType >= 1 && mergeType <= 6 ? kNames[mergeType - 1] : "";
}

std::string DataTypeSQLName(uint8_t dataType, uint8_t subType, int size, int scale) {
  switch (dataType) {
  case dtString:
    // For the character types size is one more than the number of characters, so a size of 21
    // prints as CHAR(20). A subtype not tested here prints as VARCHAR.
    if (subType == stFixedChar)
      return "CHAR(" + std::to_string(size - 1) + ")";
    if (subType == stWideChar)
      return "WIDECHAR(" + std::to_string(size - 1) + ")";
    if (subType == stGuid)
      return "GUID";
    return "VARCHAR(" + std::to_string(size - 1) + ")";
  case dtDate:
    return "DATE";
  case dtBlob:
    return subType == stMemo ? "MEMO" : subType == stGraphic ? "GRAPHIC" : "BLOB";
  case dtBoolean:
    return "BOOLEAN";
  case dtSmallInt:
    return "SMALLINT";
  case dtInteger:
    return subType == stAutoInc ? "AUTOINC" : "INTEGER";
  case dtFloat:
    return subType == stMoney ? "MONEY" : "FLOAT";
  case dtBcd:
    return "DECIMAL(0," + std::to_string(scale) + ")";
  case dtBytes:
    return "BYTES(" + std::to_string(size) + ")";
  case dtTime:
    return "TIME";
  case dtTimeStamp:
    return "TIMESTAMP";
  case dtWord:
    return "WORD";
  case dtVarBytes:
    return "VARBYTES(" + std::to_string(size) + ")";
  case dtLargeInt:
    return "LARGEINT";
  default:
    return "";
  }
}

std::string PadLeftStr(std::string_view text, int length, char c) {
  // The size is capped before the cast so that it cannot turn negative. A negative length returns
  // the text as it is, and past this test length minus size is above zero: "ab" to length 5 takes
  // 3 fill characters.
  if (length <= static_cast<int>(std::min<size_t>(text.size(), INT32_MAX)))
    return std::string(text);
  return std::string(static_cast<size_t>(length) - text.size(), c) + std::string(text);
}

std::string PadRightStr(std::string_view text, int length, char c) {
  if (length <= static_cast<int>(std::min<size_t>(text.size(), INT32_MAX)))
    return std::string(text);
  return std::string(text) + std::string(static_cast<size_t>(length) - text.size(), c);
}

std::string_view TrimBlanks(std::string_view text) {
  // The cast keeps codes from 128 up from comparing as negative where char is signed; they would
  // otherwise be trimmed as blanks. The result views the caller's text and lives no longer than
  // it.
  while (!text.empty() && static_cast<uint8_t>(text.front()) <= ' ')
    text.remove_prefix(1);
  while (!text.empty() && static_cast<uint8_t>(text.back()) <= ' ')
    text.remove_suffix(1);
  return text;
}

std::string RepeatStr(std::string_view text, int n) {
  std::string result;
  if (n <= 0)
    return result;
  result.reserve(text.size() * static_cast<size_t>(n));
  for (int i = 0; i < n; ++i)
    result.append(text);
  return result;
}

std::string LeftStr(std::string_view text, int n) {
  return n <= 0 ? std::string() : std::string(text.substr(0, static_cast<size_t>(n)));
}

std::string RightStr(std::string_view text, int n) {
  if (n <= 0)
    return std::string();
  // Capping the count at the text's size keeps the start position from wrapping below zero.
  const size_t count = std::min(text.size(), static_cast<size_t>(n));
  return std::string(text.substr(text.size() - count));
}

std::string MidStr(std::string_view text, int from, int count) {
  if (count <= 0)
    return std::string();
  // Position 2 with count 3 in "ABCDE" gives start 1 and "BCD". A start beyond the text must
  // return early, because substr throws for it.
  const size_t start = from < 1 ? 0 : static_cast<size_t>(from) - 1;
  if (start >= text.size())
    return std::string();
  return std::string(text.substr(start, static_cast<size_t>(count)));
}

int PosStr(std::string_view sub, std::string_view text) {
  // The library finds an empty string at position 0, which would be reported as 1.
  if (sub.empty())
    return 0;
  const size_t at = text.find(sub);
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

int LastPosStr(std::string_view sub, std::string_view text) {
  if (sub.empty())
    return 0;
  const size_t at = text.rfind(sub);
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

std::string RemoveLineBreaks(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (char c : text)
    if (c != '\r' && c != '\n')
      result.push_back(c);
  return result;
}

std::string UndoubleQuotes(char quoteKind, std::string_view text) {
  const auto isQuote = [quoteKind](char c) {
    if (quoteKind == '"' || quoteKind == '\'')
      return c == quoteKind;
    return c == '"' || c == '\'';
  };
  std::string result(text);
  // Walk down from the end; a pair found becomes one character and the walk moves past the pair.
  size_t i = result.size();
  while (i > 1) {
    // A run of three quotes shrinks to two: the last pair becomes one, and the walk then stands on
    // the first quote, which has no partner left. Erasing at i - 1 leaves the characters still to
    // be visited in place.
    if (isQuote(result[i - 1]) && result[i - 2] == result[i - 1]) {
      result.erase(i - 1, 1);
      i -= 2;
    } else {
      i -= 1;
    }
  }
  return result;
}

std::string SQLStringLiteral(std::string_view text) {
  std::string result = "'";
  bool open = true;
  for (char c : text) {
    const auto code = static_cast<uint8_t>(c);
    if (code < 32) {
      // The open quote is closed before the first code of a run only. A text that begins with a
      // control character therefore starts with an empty literal, as in ''+#10, which gives the +
      // a left operand.
      if (open)
        result += '\'';
      open = false;
      result += "+#" + std::to_string(code);
      continue;
    }
    if (!open) {
      result += "+'";
      open = true;
    }
    if (c == '\'')
      result += "''";
    else
      result += c;
  }
  // After a trailing control character the quote is already closed, so "a" and a line feed end as
  // 'a'+#10.
  if (open)
    result += '\'';
  return result;
}

} // namespace qorvan
