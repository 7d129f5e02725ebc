#pragma once

// A table "stock" for cursor tests: Code (integer, the primary key), Name (text of 20, the non-unique
// index "ByName") and Qtde (integer), created in a temporary folder with small index pages so that a
// few dozen records make trees of several levels. Records and their keys are put in place the way a
// writer does it: under the table's write lock, through the data file's buffers and the page tree of
// every index, flushed by the table (which moves the update stamps other cursors watch).

#include "engine/core/data_directory.h"
#include "engine/core/data_session.h"
#include "engine/core/data_table.h"
#include "engine/index/index_file.h"
#include "engine/index/index_keys.h"
#include "engine/index/page_tree.h"
#include "engine/index/shared_index_file.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/engine_error.h"
#include "engine/tables/table_creation.h"
#include "tests/engine/core/data_directory_fixture.h"
#include "tests/engine/tables/table_files_fixture.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace qorvan::test {

inline constexpr uint32_t kStockLocale = 1046;

inline TFieldDefinition CursorField(uint16_t number, const std::string& name, uint8_t type,
                                    uint16_t length = 0) {
  TFieldDefinition field;
  field.FieldNum = number;
  field.FieldName = name;
  field.DataType = type;
  field.Length = length;
  return field;
}

// Creates "stock" in `folder` (with its trailing separator or not) and leaves it closed.
inline void CreateCursorStockTable(const std::string& folder) {
  TNewTableOptions options;
  options.IndexPageSize = 1024;
  options.LocaleID = kStockLocale;
  std::vector<TFieldDefinition> fields{CursorField(1, "Code", dtInteger),
                                       CursorField(2, "Name", dtString, 20),
                                       CursorField(3, "Qtde", dtInteger)};
  TIndexDefinitions indexes{};
  indexes[0].KeyFields[0] = 1;
  indexes[1].IndexName = "ByName";
  indexes[1].KeyFields[0] = 2;
  test::CreateTestTable(folder, "stock", "db", options, fields, 1, indexes, false);
}

struct StockRow {
  int32_t code;
  std::string name;
  int32_t qtde;
};

// Reads and writes "stock" records of an open table object.
class StockWriter {
public:
  explicit StockWriter(TDataTable& table) : FTable(table) {}

  // Appends a record with its keys in every index and, with `flush`, has the table write it; returns
  // its record number.
  int32_t Append(const StockRow& row, bool flush = true) {
    const bool locked = LockUnlessHeld();
    TDataFile& file = FTable.DataFile();
    const int32_t number = file.GetNextFreeRecordNumber();
    TBuffer* buffer = nullptr;
    file.GetBuffer(nullptr, 0, number, false, 0, buffer);
    auto* record = static_cast<TRecord*>(buffer);
    std::memset(record->Buffer(), 0, record->Size());
    record->SetStatus(record_layout::kActive);
    record->SetOriginalNumber(number);
    record->SetID(file.GetNextRecordID());
    Put(file, record->Buffer(), row);
    record->SetDirty();
    ForEachIndex([&](TIndexPageTree& tree, const TIndexKeyDescription& keys) {
      std::vector<uint8_t> key(keys.KeySize());
      keys.GetKeyValues(record->Buffer(), key.data());
      tree.InsertIndexKey(key.data(), number);
    });
    file.IncRecordCount();
    file.PutBuffer(record);
    if (flush)
      FTable.FlushBuffers({.ForceHeaders = {.Data = true, .Index = true}});
    if (locked)
      FTable.WriteUnlockTable();
    return number;
  }

  // Marks the record deleted and removes its keys; with `flush` the table writes it.
  void Delete(int32_t number, bool flush = true) {
    const bool locked = LockUnlessHeld();
    TDataFile& file = FTable.DataFile();
    TBuffer* buffer = nullptr;
    file.GetBuffer(nullptr, 0, number, false, 0, buffer);
    auto* record = static_cast<TRecord*>(buffer);
    ForEachIndex([&](TIndexPageTree& tree, const TIndexKeyDescription& keys) {
      std::vector<uint8_t> key(keys.KeySize());
      keys.GetKeyValues(record->Buffer(), key.data());
      tree.DeleteIndexKey(key.data());
    });
    record->SetStatus(record_layout::kDeleted);
    record->SetDirty();
    file.DecRecordCount();
    file.PutBuffer(record);
    if (flush)
      FTable.FlushBuffers({.ForceHeaders = {.Data = true, .Index = true}});
    if (locked)
      FTable.WriteUnlockTable();
  }

  // Gives the record a new Qtde (no index holds it) and has the table write it.
  void SetQtde(int32_t number, int32_t qtde) {
    const bool locked = LockUnlessHeld();
    TDataFile& file = FTable.DataFile();
    TBuffer* buffer = nullptr;
    file.GetBuffer(nullptr, 0, number, false, 0, buffer);
    auto* record = static_cast<TRecord*>(buffer);
    StockRow row = Get(file, record->Buffer());
    row.qtde = qtde;
    Put(file, record->Buffer(), row);
    record->SetDirty();
    file.PutBuffer(record);
    FTable.FlushBuffers({.ForceHeaders = {.Data = true, .Index = true}});
    if (locked)
      FTable.WriteUnlockTable();
  }

  // Takes the table's write lock unless the caller holds it (true when taken). A lock state is a flag,
  // not a count: giving back a lock the caller holds would end the caller's hold too.
  bool LockUnlessHeld() {
    const TDataTableLocks* locks = FTable.DataTableLocks();
    if (locks != nullptr && locks->LockStates().Contains(TLockState::lsWriteLocked))
      return false;
    FTable.WriteLockTable();
    return true;
  }

  static void Put(TDataFile& file, uint8_t* record, const StockRow& row) {
    const TFieldDefinition& code = *file.GetFieldDefinitionByPos(1);
    const TFieldDefinition& name = *file.GetFieldDefinitionByPos(2);
    const TFieldDefinition& qtde = *file.GetFieldDefinitionByPos(3);
    record[code.Offset] = 1;
    PutInt32(record + code.Offset + 1, row.code);
    record[name.Offset] = 1;
    std::memset(record + name.Offset + 1, 0, name.DataSize);
    std::memcpy(record + name.Offset + 1, row.name.data(),
                std::min<size_t>(row.name.size(), name.DataSize - 1));
    record[qtde.Offset] = 1;
    PutInt32(record + qtde.Offset + 1, row.qtde);
  }

  static StockRow Get(TDataFile& file, const uint8_t* record) {
    const TFieldDefinition& code = *file.GetFieldDefinitionByPos(1);
    const TFieldDefinition& name = *file.GetFieldDefinitionByPos(2);
    const TFieldDefinition& qtde = *file.GetFieldDefinitionByPos(3);
    return {GetInt32(record + code.Offset + 1), reinterpret_cast<const char*>(record + name.Offset + 1),
            GetInt32(record + qtde.Offset + 1)};
  }

private:
  void ForEachIndex(const std::function<void(TIndexPageTree&, const TIndexKeyDescription&)>& action) {
    TIndexFile& index = IndexFileOf(FTable);
    TDataFile& file = FTable.DataFile();
    for (uint8_t pos = 0; pos <= index.IndexCount(); ++pos) {
      const TIndexKeyDescription keys(
          pos, index.GetIndexDefinition(pos),
          [&file](uint16_t n) { return file.GetFieldDefinitionByNumber(n); },
          static_cast<uint32_t>(file.LocaleID()));
      TIndexPageTree tree(index, pos, index.KeyAttributes(pos), keys.Compare());
      action(tree, keys);
    }
  }

  TDataTable& FTable;
};

} // namespace qorvan::test
