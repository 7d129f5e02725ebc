#pragma once

// The first record of each value of an index's leading key fields, as TDataCursor::FirstRecordsOfKeyValues
// lists them: in record order (the order a physical scan meets them in), each with the key of its index
// entry. One thread at a time.

#include "engine/index/index_keys.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace qorvan {

struct TKeyRunRecords {
  std::vector<int32_t> Numbers; // ascending
  std::vector<uint8_t> Keys;    // KeySize bytes for each of Numbers, in the same order
  uint16_t KeySize = 0;
  size_t FieldCount = 0; // the leading key fields that tell the runs apart
  // The index's keys, when its entries give back each record's key fields and record ID
  // (PutKeyRecord: a non-unique index); without them the records are read from the table.
  std::optional<TIndexKeyDescription> KeyFields;

  void Clear() {
    Numbers.clear();
    Keys.clear();
    KeyFields.reset();
  }
  const uint8_t* KeyAt(size_t at) const { return Keys.data() + at * KeySize; }
};

} // namespace qorvan
