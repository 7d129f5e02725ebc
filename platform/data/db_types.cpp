/*
 * Gives field types their message names and sorts them into text and BLOB groups; both depend on
 * the numeric order of the enumeration.
 */
#include "platform/data/db_types.h"

#include <array>

namespace platform {

std::string FieldTypeName(TFieldType type) {
  // A name's position is its enum value, so ftInteger (3) finds "Integer"; a new type needs its
  // name at the same position.
  static const std::array<const char*, kFieldTypeCount> names = {
      "Unknown",    "String",          "SmallInt",      "Integer",     "Word",         "Boolean",
      "Float",      "Currency",        "BCD",           "Date",        "Time",         "DateTime",
      "Bytes",      "VarBytes",        "AutoInc",       "Blob",        "Memo",         "Graphic",
      "FmtMemo",    "ParadoxOle",      "dBaseOle",      "TypedBinary", "Cursor",       "FixedChar",
      "WideString", "LargeInt",        "ADT",           "Array",       "Reference",    "DataSet",
      "OraBlob",    "OraClob",         "Variant",       "Interface",   "IDispatch",    "Guid",
      "TimeStamp",  "FMTBcd",          "FixedWideChar", "WideMemo",    "OraTimeStamp", "OraInterval",
      "LongWord",   "ShortInt",        "Byte",          "Extended",    "Connection",   "Params",
      "Stream",     "TimeStampOffset", "Object",        "Single"};
  // A value outside the enumeration gives "Unknown" instead of reading past the table.
  return type < kFieldTypeCount ? names[type] : "Unknown";
}

bool IsStringFieldType(TFieldType type) {
  return type == ftString || type == ftFixedChar || type == ftWideString || type == ftGuid;
}

bool IsBlobFieldType(TFieldType type) {
  // The range runs from 15 to 21, so a type inserted between those two would count as a BLOB.
  return (type >= ftBlob && type <= ftTypedBinary) || type == ftOraBlob || type == ftOraClob ||
         type == ftWideMemo;
}

} // namespace platform
