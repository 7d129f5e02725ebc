#pragma once

// Reading whole numbers out of a result cursor, whatever integer or float type the column has (a SUM
// of INTEGER is a LARGEINT, a COUNT an INTEGER).

#include "engine/runtime/coding.h"
#include "engine/runtime/data_types.h"
#include "engine/tables/data_cursor.h"

#include <cstdint>
#include <vector>

namespace qorvan::test {

// The integers of a result's first column in the result's order (a blank reads -1).
inline std::vector<int32_t> ResultFirstColumnIntegers(TDataCursor& result) {
  const uint8_t type = result.GetFieldDefinitionByPos(1).DataType;
  std::vector<int32_t> values;
  std::vector<uint8_t> record(result.RecordSize());
  result.SetToBegin();
  while (result.GetNextRecord(record.data()) == 0) {
    uint8_t value[8] = {};
    bool blank = false;
    result.GetField(1, record.data(), value, blank);
    int64_t number = GetInt32(value);
    if (type == dtSmallInt)
      number = GetInt16(value);
    else if (type == dtLargeInt)
      number = GetInt64(value);
    else if (type == dtFloat)
      number = static_cast<int64_t>(GetDouble(value));
    values.push_back(blank ? -1 : static_cast<int32_t>(number));
  }
  return values;
}

} // namespace qorvan::test
