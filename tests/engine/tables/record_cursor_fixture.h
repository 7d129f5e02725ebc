#pragma once

// A table "estoque" opened through cursors of a real session and directory: an auto-increment ID, a
// unique code, a quantity, a name and a compressed memo; secondary indexes on the code (unique), the
// quantity, the name, and the quantity descending with the code; the name and the memo text-indexed
// (locale pt-BR).

#include "engine/core/data_directory.h"
#include "engine/core/data_session.h"
#include "engine/core/data_table.h"
#include "engine/index/shared_index_file.h"
#include "engine/os/os_system.h"
#include "engine/runtime/coding.h"
#include "engine/tables/data_cursor.h"
#include "engine/tables/record_buffer.h"
#include "engine/tables/table_creation.h"
#include "tests/engine/core/data_directory_fixture.h"
#include "tests/engine/tables/record_table_fixture.h"
#include "tests/engine/tables/table_files_fixture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace qorvan::test {

inline constexpr uint32_t kEstoqueLocale = 1046;
inline constexpr int kID = 1, kCodigo = 2, kQtde = 3, kNome = 4, kObs = 5;

class RecordCursorTest : public ::testing::Test {
public:
  void SetUp() override {
    UseShortLockWaits();
    InstallSharedIndexFile();
    UseShortSessionWaits(session);
    CreateTable("estoque");
    directory = session.OpenDataDirectory("db", dir.Path().string() + "/");
  }

  // A table of the fixture's shape, in its folder; keyed by its code instead of its record IDs.
  void CreateTable(const std::string& name, bool keyedByCode = false) {
    TNewTableOptions options;
    options.IndexPageSize = 1024;
    options.BlobBlockSize = 64; // a few hundred bytes make a chain of several blocks
    options.LocaleID = kEstoqueLocale;
    std::vector<TFieldDefinition> fields = ItemTableFields(true);
    fields[4].Compression = 6;
    TIndexDefinitions indexes{};
    AddItemTableIndexes(indexes, true);
    indexes[4].IndexName = "PorQtdeDesc";
    indexes[4].KeyFields[0] = 3;
    indexes[4].KeyFields[1] = 2;
    indexes[4].KeyDescendingFields[0] = true;
    indexes[31].KeyFields[0] = 4;
    indexes[31].KeyFields[1] = 5;
    if (keyedByCode) {
      indexes[0].KeyFields[0] = kCodigo;
      indexes[0].KeyUnique = true;
    }
    test::CreateTestTable(dir.Path().string(), name, "db", options, fields, 4, indexes, false);
  }

  std::unique_ptr<TDataCursor> Open(bool exclusive = false, const std::string& table = "estoque") {
    auto cursor = std::make_unique<TDataCursor>(*directory);
    cursor->SetTableName(table);
    cursor->SetExclusive(exclusive);
    cursor->OpenCursor();
    return cursor;
  }

  // A cursor on the fixture's table through another session, whose locks conflict with the fixture's
  // as another process's do.
  std::unique_ptr<TDataCursor> OpenInSession(TDataSession& other, const std::string& table = "estoque") {
    UseShortSessionWaits(other);
    auto cursor = std::make_unique<TDataCursor>(*other.OpenDataDirectory("db2", dir.Path().string() + "/"));
    cursor->SetTableName(table);
    cursor->OpenCursor();
    return cursor;
  }

  static void PutText(TDataCursor& cursor, uint8_t* record, int field, const std::string& text) {
    cursor.PutField(field, record, reinterpret_cast<const uint8_t*>(text.c_str()));
  }
  static void PutInt(TDataCursor& cursor, uint8_t* record, int field, int32_t value) {
    uint8_t bytes[4];
    PutInt32(bytes, value);
    cursor.PutField(field, record, bytes);
  }
  static std::string Text(TDataCursor& cursor, const uint8_t* record, int field) {
    std::vector<uint8_t> value(64, 0);
    bool blank = false;
    cursor.GetField(field, record, value.data(), blank);
    return blank ? std::string() : std::string(reinterpret_cast<const char*>(value.data()));
  }
  static int32_t Int(TDataCursor& cursor, const uint8_t* record, int field) {
    uint8_t value[4] = {};
    bool blank = false;
    cursor.GetField(field, record, value, blank);
    return GetInt32(value);
  }
  // Inserts (code, quantity, name) and returns the record as stored (the new current record).
  static std::vector<uint8_t> Insert(TDataCursor& cursor, const std::string& code, int32_t qty,
                                     const std::string& name = "") {
    std::vector<uint8_t> record(cursor.RecordSize());
    cursor.InitRecord(record.data());
    PutText(cursor, record.data(), kCodigo, code);
    PutInt(cursor, record.data(), kQtde, qty);
    if (!name.empty())
      PutText(cursor, record.data(), kNome, name);
    cursor.AppendRecord(record.data());
    return std::vector<uint8_t>(cursor.CurrentRecord(), cursor.CurrentRecord() + cursor.RecordSize());
  }
  // The codes of the visible records in the cursor's order.
  static std::vector<std::string> Codes(TDataCursor& cursor) {
    std::vector<std::string> codes;
    std::vector<uint8_t> record(cursor.RecordSize());
    cursor.SetToBegin();
    while (cursor.GetNextRecord(record.data()) == 0)
      codes.push_back(Text(cursor, record.data(), kCodigo));
    return codes;
  }
  // Every index of the table checked against its records.
  static void VerifyIndexes(TDataCursor& cursor) { VerifyCursorTableIndexes(cursor); }
  // Files the process holds open in its private temporary folder, such as the sorted runs of an index
  // built in bulk past its memory budget.
  static int OpenPrivateTempFiles() {
    const std::string folder = GetTempDirectoryStr();
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
      std::error_code error;
      const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
      if (!error && target.rfind(folder, 0) == 0)
        ++count;
    }
    return count;
  }

  TempDir dir;
  TDataSession session;
  TDataDirectory* directory = nullptr;
};

} // namespace qorvan::test
