/*
 * Small text and type helpers: SQL type names, quote and line break removal, base file names,
 * default value sizes and float parsing. The functions are independent of each other and keep no
 * state. Unknown types give an empty name or size 0 instead of raising.
 */
#include "engine/expr/pending_core.h"

#include "engine/core/data_types.h"

#include "engine/core/locale_compare.h"
#include <algorithm>

#include <cctype>
#include <charconv>

namespace qorvan::pending {

std::string DataTypeSQLName(uint8_t dataType, uint8_t subType, uint16_t length, uint8_t decimals) {
  // String lengths count one more than the declared size, so 21 gives VARCHAR(20). BYTES and
  // VARBYTES use the length unreduced.
  const std::string n = std::to_string(static_cast<int>(length) - 1);
  switch (dataType) {
  case dtString:
    if (subType == stFixedChar)
      return "CHAR(" + n + ")";
    if (subType == stWideChar)
      return "WIDECHAR(" + n + ")";
    if (subType == stGuid)
      return "GUID";
    return "VARCHAR(" + n + ")";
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
    return "DECIMAL(0," + std::to_string(decimals) + ")";
  case dtBytes:
    return "BYTES(" + std::to_string(length) + ")";
  case dtTime:
    return "TIME";
  case dtTimeStamp:
    return "TIMESTAMP";
  case dtWord:
    return "WORD";
  case dtVarBytes:
    return "VARBYTES(" + std::to_string(length) + ")";
  case dtLargeInt:
    return "LARGEINT";
  default:
    return "";
  }
}

std::string UndoubleQuotes(char kind, std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // A pair shrinks to one quote and the scan moves past both, so four quotes in a row become
    // two. With kind ' a doubled double quote stays doubled.
    const bool undouble = (c == '\'' && kind != '"') || (c == '"' && kind != '\'');
    result += c;
    if (undouble && i + 1 < text.size() && text[i + 1] == c)
      ++i;
  }
  return result;
}

std::string RemoveLineBreaks(std::string_view text) {
  std::string result;
  for (char c : text)
    if (c != '\r' && c != '\n')
      result += c;
  return result;
}

std::string ExtractBaseFileName(std::string_view path, std::string_view extension) {
  const size_t slash = path.find_last_of("/\\:");
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // The extension is matched as given, so it needs its dot: "/data/Orders.DAT" with ".dat" gives
  // "Orders", but with "dat" it gives "Orders.".
  if (!extension.empty() && name.size() >= extension.size() &&
      CompareTextIgnoreCase(name.substr(name.size() - extension.size()), extension) == 0)
    name.remove_suffix(extension.size());
  return std::string(name);
}

int32_t GetDataTypeValueSize(uint8_t dataType, uint8_t subType) {
  switch (dataType) {
  case dtString:
    return subType == stWideChar ? 256 : subType == stGuid ? 39 : 513;
  case dtBlob:
  case dtBytes:
  case dtVarBytes:
    return 513;
  case dtDate:
  case dtInteger:
  case dtTime:
    return 4;
  case dtFloat:
  case dtTimeStamp:
  case dtLargeInt:
    return 8;
  case dtBoolean:
  case dtSmallInt:
  case dtWord:
    return 2;
  case dtBcd:
    return kBcdValueSize;
  default:
    return 0;
  }
}

bool TryAnsiStrToFloat(std::string_view text, double& value) {
  if (text.empty())
    return false;
  const char* first = text.data();
  const char* last = first + text.size();
  // from_chars accepts a minus sign but no leading plus, so the plus is skipped here.
  if (*first == '+')
    ++first;
  const auto [end, error] = std::from_chars(first, last, value);
  // The whole text must be used: "1.5x" gives false, although value has by then been set to 1.5.
  // Callers must test the result before using value.
  return error == std::errc() && end == last;
}

} // namespace qorvan::pending
