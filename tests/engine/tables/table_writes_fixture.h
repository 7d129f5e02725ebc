#pragma once

// Tables written outside a transaction: "exclusivo", appended to by a cursor that opened it
// exclusively, and tables being created. Each is a table of Doc and Qtde (Qtde = Doc % 97 + 1),
// indexed on both, optionally with a memo field; a table is whole when both indexes walk over exactly
// its records and its primary order holds Doc 1..n with their quantities.

#include "engine/core/data_session.h"
#include "engine/index/shared_index_file.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/data_types.h"
#include "engine/runtime/engine_error.h"
#include "engine/tables/cursor_blobs.h"
#include "engine/tables/data_cursor.h"
#include "engine/tables/table_creation.h"
#include "tests/engine/core/data_directory_fixture.h"

#include <filesystem>
#include <string>
#include <vector>

namespace qorvan::test {

inline constexpr uint16_t kWritesDoc = 1, kWritesQtde = 2, kWritesObs = 3;
inline constexpr const char* kExclusiveTableName = "exclusivo";
// Records a created table is given after its creation.
inline constexpr int32_t kCreatedTableRecords = 3;

inline int32_t WritesQuantity(int32_t doc) {
  return doc % 97 + 1;
}

inline void CreateWritesTable(TDataDirectory& directory, const std::string& name, bool memo) {
  auto field = [](uint16_t number, const char* fieldName, uint8_t type, uint8_t subType) {
    TFieldDefinition definition;
    definition.FieldNum = number;
    definition.FieldName = fieldName;
    definition.DataType = type;
    definition.SubType = subType;
    return definition;
  };
  std::vector<TFieldDefinition> fields{field(kWritesDoc, "Doc", dtInteger, stPlain),
                                       field(kWritesQtde, "Qtde", dtInteger, stPlain)};
  if (memo)
    fields.push_back(field(kWritesObs, "Obs", dtBlob, stMemo));
  TIndexDefinitions indexes{};
  indexes[0].KeyFields[0] = kWritesDoc;
  indexes[1].IndexName = "ByQtde";
  indexes[1].KeyFields[0] = kWritesQtde;
  TNewTableOptions options;
  CreateTableInDirectory(directory, name, options, fields, 1, indexes, TCreateTableOptions{}, false);
}

inline void PutWritesInt(TDataCursor& cursor, uint16_t field, std::vector<uint8_t>& record, int32_t value) {
  uint8_t bytes[4];
  PutInt32(bytes, value);
  cursor.PutField(field, record.data(), bytes);
}

// Appends Doc `from` .. `from + count - 1` (with a memo when the table has one).
inline void AppendWritesRecords(TDataCursor& cursor, int32_t from, int32_t count, bool memo) {
  std::vector<uint8_t> record(cursor.RecordSize());
  const std::string text(700, 'm');
  for (int32_t doc = from; doc < from + count; ++doc) {
    cursor.InitRecord(record.data());
    PutWritesInt(cursor, kWritesDoc, record, doc);
    PutWritesInt(cursor, kWritesQtde, record, WritesQuantity(doc));
    if (memo) {
      int32_t size = 0;
      cursor.OpenBlob(kWritesObs, record.data(), kBlobReadWriteMode, size);
      cursor.PutBlob(kWritesObs, record.data(), 0, reinterpret_cast<const uint8_t*>(text.data()),
                     static_cast<int32_t>(text.size()), false);
    }
    cursor.AppendRecord(record.data());
  }
}

struct WritesTableState {
  int32_t records = -1; // -1: the table is not there
  std::string fault;    // empty when whole
};

// Opens the table (when its data file is there) and walks it: its record count, or what is wrong.
inline WritesTableState ReadWritesTable(TDataDirectory& directory, const std::string& name) {
  WritesTableState state;
  if (!std::filesystem::exists(directory.Directory() + name + ".dat"))
    return state;
  try {
    TDataCursor cursor(directory);
    cursor.SetTableName(name);
    cursor.OpenCursor();
    std::vector<uint8_t> record(cursor.RecordSize());
    const auto walk = [&](uint8_t pos) {
      cursor.SetIndexPos(pos);
      cursor.SetToBegin();
      int32_t count = 0;
      while (cursor.GetNextRecord(record.data()) == 0)
        ++count;
      return count;
    };
    state.records = cursor.TotalRecordCount();
    if (walk(kPrimaryIndexPos) != state.records || walk(1) != state.records)
      state.fault = "an index does not hold every record";
    cursor.SetIndexPos(kPrimaryIndexPos);
    cursor.SetToBegin();
    uint8_t value[4];
    bool blank = true;
    for (int32_t expected = 1; state.fault.empty() && cursor.GetNextRecord(record.data()) == 0; ++expected) {
      cursor.GetField(kWritesDoc, record.data(), value, blank);
      const int32_t doc = GetInt32(value);
      cursor.GetField(kWritesQtde, record.data(), value, blank);
      if (doc != expected || GetInt32(value) != WritesQuantity(doc))
        state.fault = "record " + std::to_string(doc) + " where " + std::to_string(expected) + " belongs";
    }
  } catch (const EQORVANEngineError& error) {
    state.fault = std::string("does not open: ") + error.what();
  }
  return state;
}

} // namespace qorvan::test
