#pragma once

// Field definitions laid out as a table would store them, for the record tests.

#include "engine/storage/data_file_format.h"
#include "engine/tables/record_rules.h"

#include <string>
#include <vector>

namespace qorvan::test {

inline TFieldDefinition Field(uint16_t number, const std::string& name, uint8_t type, uint16_t length = 0,
                              uint8_t subType = stPlain) {
  TFieldDefinition field;
  field.FieldNum = number;
  field.FieldName = name;
  field.DataType = type;
  field.SubType = subType;
  field.Length = length;
  field.DataSize = FieldDataSize(type, subType, length);
  return field;
}

// Definitions with their offsets and the record length that goes with them.
struct TLaidOutFields {
  std::vector<TFieldDefinition> Definitions;
  size_t RecordSize = 0;

  explicit TLaidOutFields(std::vector<TFieldDefinition> definitions) : Definitions(std::move(definitions)) {
    RecordSize = static_cast<size_t>(LayOutFields(Definitions.data(), Definitions.size()));
  }
  TRecordFields Pointers() const {
    TRecordFields pointers;
    for (const TFieldDefinition& field : Definitions)
      pointers.push_back(&field);
    return pointers;
  }
  const TFieldDefinition& operator[](size_t i) const { return Definitions[i]; }
  TFieldDefinition& operator[](size_t i) { return Definitions[i]; }
  std::vector<uint8_t> NewRecord() const { return std::vector<uint8_t>(RecordSize, 0); }
};

} // namespace qorvan::test
