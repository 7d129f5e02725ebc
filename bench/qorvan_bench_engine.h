#pragma once

// What the QORVAN side of the benchmarks shares: field definitions of the benchmark tables, text values
// as the cursor takes them, and a session with the benchmark folder open and one cursor.

#include "engine/core/data_directory.h"
#include "engine/core/data_session.h"
#include "engine/storage/data_file_format.h"
#include "engine/tables/data_cursor.h"

#include <memory>
#include <string>

namespace qorvan::bench {

inline TFieldDefinition BenchField(uint16_t number, const std::string& name, uint8_t type,
                                   uint16_t length = 0) {
  TFieldDefinition field;
  field.FieldNum = number;
  field.FieldName = name;
  field.DataType = type;
  field.Length = length;
  return field;
}

// A text value as the cursor takes it: the characters up to the first zero byte.
inline const uint8_t* BenchText(const std::string& text) {
  return reinterpret_cast<const uint8_t*>(text.c_str());
}

struct TBenchEngine {
  TDataSession Session;
  TDataDirectory* Directory = nullptr;
  std::unique_ptr<TDataCursor> Cursor;

  TBenchEngine() = default;
  TBenchEngine(const TBenchEngine&) = delete;
  TBenchEngine& operator=(const TBenchEngine&) = delete;
  ~TBenchEngine() {
    Cursor.reset();
    if (Directory)
      Session.CloseDataDirectory(Directory);
  }
};

} // namespace qorvan::bench
