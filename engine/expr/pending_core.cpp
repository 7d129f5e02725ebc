#include "engine/expr/pending_core.h"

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
  case 1:
    if (subType == 31)
      return "CHAR(" + n + ")";
    if (subType == 32)
      return "WIDECHAR(" + n + ")";
    if (subType == 50)
      return "GUID";
    return "VARCHAR(" + n + ")";
  case 2:
    return "DATE";
  case 3:
    return subType == 22 ? "MEMO" : subType == 26 ? "GRAPHIC" : "BLOB";
  case 4:
    return "BOOLEAN";
  case 5:
    return "SMALLINT";
  case 6:
    return subType == 29 ? "AUTOINC" : "INTEGER";
  case 7:
    return subType == 21 ? "MONEY" : "FLOAT";
  case 8:
    return "DECIMAL(0," + std::to_string(decimals) + ")";
  case 9:
    return "BYTES(" + std::to_string(length) + ")";
  case 10:
    return "TIME";
  case 11:
    return "TIMESTAMP";
  case 12:
    return "WORD";
  case 15:
    return "VARBYTES(" + std::to_string(length) + ")";
  case 18:
    return "LARGEINT";
  default:
    return "";
  }
}

} // namespace qorvan::pending
