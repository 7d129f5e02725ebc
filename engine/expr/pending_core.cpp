#include "engine/expr/pending_core.h"

#include "engine/core/data_types.h"

#include <algorithm>
#include <cctype>

namespace qorvan::pending {

int CompareTextIgnoreCase(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const int ca = std::toupper(static_cast<unsigned char>(a[i]));
    const int cb = std::toupper(static_cast<unsigned char>(b[i]));
    if (ca != cb)
      return ca < cb ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

std::string DataTypeSQLName(uint8_t dataType, uint8_t subType, uint16_t length, uint8_t decimals) {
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

} // namespace qorvan::pending
