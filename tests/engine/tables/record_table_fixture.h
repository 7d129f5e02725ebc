#pragma once

// A real table in a temporary folder for the record write tests: an auto-increment ID, a unique code,
// a quantity, a name and a memo; the automatic primary index on the record ID, a unique secondary
// index on the code, a non-unique one on the quantity, and the name and memo text-indexed.

#include "engine/core/data_table.h"
#include "engine/index/shared_index_file.h"
#include "engine/runtime/coding.h"
#include "engine/tables/data_cursor.h"
#include "engine/tables/record_buffer.h"
#include "engine/tables/record_writer.h"
#include "engine/tables/table_creation.h"
#include "tests/engine/tables/table_files_fixture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qorvan::test {

inline TFieldDefinition TableField(uint16_t number, const std::string& name, uint8_t type,
                                   uint16_t length = 0, uint8_t subType = stPlain) {
  TFieldDefinition field;
  field.FieldNum = number;
  field.FieldName = name;
  field.DataType = type;
  field.SubType = subType;
  field.Length = length;
  return field;
}

// The stock table these tests share: ID (AUTOINC), Codigo, Qtde, Nome and, `withMemo`, Obs (a memo).
inline std::vector<TFieldDefinition> ItemTableFields(bool withMemo) {
  std::vector<TFieldDefinition> fields{TableField(1, "ID", dtInteger, 0, stAutoInc),
                                       TableField(2, "Codigo", dtString, 10),
                                       TableField(3, "Qtde", dtInteger), TableField(4, "Nome", dtString, 30)};
  if (withMemo)
    fields.push_back(TableField(5, "Obs", dtBlob, 0, stMemo));
  return fields;
}

// Its secondary indexes: 1 "PorCodigo" (unique), 2 "PorQtde" and, `byName`, 3 "PorNome".
inline void AddItemTableIndexes(TIndexDefinitions& indexes, bool byName) {
  indexes[1].IndexName = "PorCodigo";
  indexes[1].KeyFields[0] = 2;
  indexes[1].KeyUnique = true;
  indexes[2].IndexName = "PorQtde";
  indexes[2].KeyFields[0] = 3;
  if (byName) {
    indexes[3].IndexName = "PorNome";
    indexes[3].KeyFields[0] = 4;
  }
}

// The active records of a table by number.
inline std::vector<std::pair<int32_t, std::vector<uint8_t>>> ActiveRecords(TRecordWriter& writer,
                                                                           TDataFile& data) {
  std::vector<std::pair<int32_t, std::vector<uint8_t>>> live;
  for (int32_t n = 1; n < data.GetHeader().NextEndingRecord; ++n) {
    std::vector<uint8_t> record(writer.RecordLength());
    writer.ReadRecord(n, record.data());
    if (GetRecordStatus(record.data()) == record_layout::kActive)
      live.emplace_back(n, std::move(record));
  }
  return live;
}

// Every index tree of the table is sound, holds one entry per active record, and each record's key
// is there, pointing at it.
inline void VerifyTableIndexes(TRecordWriter& writer, TDataFile& data, TIndexFile& index) {
  const auto live = ActiveRecords(writer, data);
  ASSERT_EQ(static_cast<int32_t>(live.size()), data.RecordCount());
  std::vector<uint8_t> key(kMaxIndexKeySize);
  for (uint8_t pos = 0; pos <= index.IndexCount(); ++pos) {
    const int32_t root = index.GetRootPageNumber(pos);
    if (live.empty()) {
      EXPECT_EQ(root, 0) << "index " << int(pos);
      continue;
    }
    EXPECT_TRUE(writer.Tree(pos).VerifyIndexPages(root, nullptr, static_cast<int32_t>(live.size()),
                                                  data.GetHeader().NextEndingRecord - 1))
        << "index " << int(pos);
    for (const auto& [number, record] : live) {
      writer.Keys(pos).GetKeyValues(record.data(), key.data());
      ASSERT_TRUE(writer.Tree(pos).IndexKeyExistsForRecord(key.data(), number))
          << "index " << int(pos) << " record " << number;
    }
  }
}

// VerifyTableIndexes for the table an open cursor reads.
inline void VerifyCursorTableIndexes(TDataCursor& cursor) {
  TDataTable& table = *cursor.DataTable();
  TRecordWriter writer(table.DataFile(), IndexFileOf(table), table.BlobFile());
  VerifyTableIndexes(writer, table.DataFile(), IndexFileOf(table));
}

struct TRecordTable {
  TempDir dir;
  std::unique_ptr<test::TestTableFiles> files;
  std::unique_ptr<TRecordWriter> writer;

  explicit TRecordTable(bool textIndex = false, int32_t localeID = 0, int32_t indexPageSize = 1024,
                        bool withMemo = true) {
    TNewTableOptions options;
    options.IndexPageSize = indexPageSize;
    options.LocaleID = localeID;
    std::vector<TFieldDefinition> fields = ItemTableFields(withMemo);
    TIndexDefinitions indexes{};
    AddItemTableIndexes(indexes, false);
    if (textIndex) {
      indexes[31].KeyFields[0] = 4;
      indexes[31].KeyFields[1] = 5;
    }
    files = test::CreateTestTable(dir.Path().string(), "Estoque", "Main", options, fields, 2, indexes, true);
    writer = std::make_unique<TRecordWriter>(files->Data(), files->Index(), files->Blob());
  }

  // Writes everything, closes the files and opens them again.
  void Reopen() {
    writer.reset();
    files->Close();
    files->Open();
    writer = std::make_unique<TRecordWriter>(files->Data(), files->Index(), files->Blob());
  }

  TDataFile& Data() { return files->Data(); }
  const TFieldDefinition& Field(int pos) { return *Data().GetFieldDefinitionByPos(pos); }

  std::vector<uint8_t> Record(const std::string& code, int32_t qty, const std::string& name = "") {
    std::vector<uint8_t> record(writer->RecordLength(), 0);
    PutFieldValue(Field(2), record.data(), reinterpret_cast<const uint8_t*>(code.c_str()), false, 0);
    uint8_t value[4];
    PutInt32(value, qty);
    PutFieldValue(Field(3), record.data(), value, false, 0);
    PutFieldValue(Field(4), record.data(), reinterpret_cast<const uint8_t*>(name.c_str()), false, 0);
    return record;
  }
  std::string Code(const std::vector<uint8_t>& record) {
    return reinterpret_cast<const char*>(FieldData(Field(2), record.data()));
  }
  int32_t Qty(const std::vector<uint8_t>& record) { return GetInt32(FieldData(Field(3), record.data())); }
  int32_t AutoInc(const std::vector<uint8_t>& record) { return GetInt32(FieldData(Field(1), record.data())); }

  std::vector<std::pair<int32_t, std::vector<uint8_t>>> LiveRecords() {
    return ActiveRecords(*writer, Data());
  }
  void VerifyIndexes() { VerifyTableIndexes(*writer, Data(), files->Index()); }
};

} // namespace qorvan::test
