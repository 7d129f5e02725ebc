// Rows appended while an insert batch gathers their index entries, with the cursor not following each
// row, must end up as AppendRecord leaves them: the same stored records, the same order by every
// index, and the cursor standing on the last row once anything looks at it.

#include "engine/core/data_directory.h"
#include "engine/core/data_session.h"
#include "engine/index/shared_index_file.h"
#include "engine/runtime/coding.h"
#include "engine/tables/data_cursor.h"
#include "engine/tables/record_buffer.h"
#include "tests/engine/core/data_directory_fixture.h"
#include "tests/engine/tables/record_table_fixture.h"
#include "tests/engine/tables/table_files_fixture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace qorvan {
namespace {

using test::TableField;

constexpr int kCodigo = 2, kQtde = 3, kNome = 4;
constexpr int kRows = 300;

class GatheredAppend : public ::testing::Test {
public:
  void SetUp() override {
    test::UseShortLockWaits();
    InstallSharedIndexFile();
    test::UseShortSessionWaits(session);
    for (const char* name : {"plain", "gathered"}) {
      TNewTableOptions options;
      options.IndexPageSize = 1024; // a few hundred rows make a tree of several levels
      options.LocaleID = 1046;
      // Plain integers: every row keeps the values it is given.
      std::vector<TFieldDefinition> fields{
          TableField(1, "ID", dtInteger), TableField(2, "Codigo", dtString, 10),
          TableField(3, "Qtde", dtInteger), TableField(4, "Nome", dtString, 30)};
      TIndexDefinitions indexes{};
      test::AddItemTableIndexes(indexes, true);
      test::CreateTestTable(dir.Path().string(), name, "db", options, fields, 3, indexes, false);
    }
    directory = session.OpenDataDirectory("db", dir.Path().string() + "/");
  }

  std::unique_ptr<TDataCursor> Open(const std::string& table) {
    auto cursor = std::make_unique<TDataCursor>(*directory);
    cursor->SetTableName(table);
    cursor->SetExclusive(true);
    cursor->OpenCursor();
    cursor->SetSuppressTriggers(true);
    return cursor;
  }

  static std::vector<uint8_t> Row(TDataCursor& cursor, int i) {
    std::vector<uint8_t> record(cursor.RecordSize());
    cursor.InitRecord(record.data());
    char code[11];
    std::snprintf(code, sizeof code, "C%04d", (i * 37) % kRows); // keys arrive out of order
    cursor.PutField(kCodigo, record.data(), reinterpret_cast<const uint8_t*>(code));
    uint8_t qty[4];
    PutInt32(qty, i % 7);
    cursor.PutField(kQtde, record.data(), qty);
    const std::string name = "Nome " + std::to_string(i % 11);
    cursor.PutField(kNome, record.data(), reinterpret_cast<const uint8_t*>(name.c_str()));
    return record;
  }

  // Every record (its stored bytes) in the order of each index, physical order first.
  static std::vector<std::vector<uint8_t>> ReadAll(TDataCursor& cursor) {
    std::vector<std::vector<uint8_t>> read;
    std::vector<uint8_t> record(cursor.RecordSize());
    for (uint8_t pos : {kPhysicalOrderPos, uint8_t(0), uint8_t(1), uint8_t(2), uint8_t(3)}) {
      cursor.SetIndexPos(pos);
      cursor.SetToBegin();
      while (cursor.GetNextRecord(record.data()) == 0)
        read.push_back(record);
    }
    return read;
  }

  test::TempDir dir;
  TDataSession session;
  TDataDirectory* directory = nullptr;
};

TEST_F(GatheredAppend, StoresWhatAppendRecordStoresAndStandsOnTheLastRow) {
  auto plain = Open("plain"), gathered = Open("gathered");
  std::vector<int32_t> plainIDs, gatheredIDs;
  for (TDataCursor* cursor : {plain.get(), gathered.get()}) {
    cursor->SetIndexPos(kPhysicalOrderPos);
    cursor->BeginIndexKeyBatch(true);
  }
  std::vector<uint8_t> last;
  for (int i = 0; i < kRows; ++i) {
    std::vector<uint8_t> row = Row(*plain, i);
    plain->AppendRecord(row.data(), true, true, true, true);
    plainIDs.push_back(GetRecordID(plain->CurrentRecord()));
    last.assign(plain->CurrentRecord(), plain->CurrentRecord() + plain->RecordSize());
    row = Row(*gathered, i);
    gatheredIDs.push_back(gathered->AppendGatheredRecord(row.data(), true));
    EXPECT_EQ(GetRecordID(row.data()), gatheredIDs.back()) << "the row gets the stored record";
  }
  EXPECT_EQ(gatheredIDs, plainIDs);

  // The first look at the cursor after the appends finds it on the last row, as AppendRecord left it.
  std::vector<uint8_t> current(gathered->RecordSize());
  ASSERT_EQ(gathered->GetCurrentRecord(current.data(), false), 0);
  EXPECT_EQ(current, last);
  EXPECT_EQ(gathered->PhysicalRecordNumber(), plain->PhysicalRecordNumber());
  EXPECT_EQ(gathered->RecordCount(), kRows);

  for (TDataCursor* cursor : {plain.get(), gathered.get()}) {
    cursor->ApplyIndexKeyBatch();
    cursor->DropIndexKeyBatch();
  }
  const std::vector<std::vector<uint8_t>> expected = ReadAll(*plain);
  ASSERT_EQ(expected.size(), size_t(5 * kRows));
  EXPECT_EQ(ReadAll(*gathered), expected);
  for (const std::vector<uint8_t>& record : expected)
    ASSERT_TRUE(SameMD5Digest(GetRecordHash(record.data()), gathered->CalcRecordHash(record.data())));

  // Elsewhere (no batch gathering) the append is AppendRecord's, and the row keeps its bytes.
  std::vector<uint8_t> row = Row(*gathered, kRows);
  const std::vector<uint8_t> given = row;
  const int32_t id = gathered->AppendGatheredRecord(row.data(), true);
  EXPECT_EQ(id, GetRecordID(gathered->CurrentRecord()));
  EXPECT_EQ(std::vector<uint8_t>(row.begin() + 5, row.end()),
            std::vector<uint8_t>(given.begin() + 5, given.end()));
  EXPECT_EQ(gathered->RecordCount(), kRows + 1);
}

TEST_F(GatheredAppend, HashesPutAheadStoreWhatTheAppendsOwnHashesStore) {
  auto plain = Open("plain"), gathered = Open("gathered");
  for (TDataCursor* cursor : {plain.get(), gathered.get()}) {
    cursor->SetIndexPos(kPhysicalOrderPos);
    cursor->BeginIndexKeyBatch(true);
  }
  ASSERT_TRUE(gathered->AppendsGathered());
  // Groups of one to six rows: a whole group of four, groups short of it and one past it.
  int next = 0;
  for (size_t group = 1; next < kRows; group = group % 6 + 1) {
    std::vector<std::vector<uint8_t>> rows;
    std::vector<uint8_t*> buffers;
    for (size_t i = 0; i < group && next < kRows; ++i, ++next) {
      std::vector<uint8_t> row = Row(*plain, next);
      plain->AppendRecord(row.data(), true, true, true, true);
      rows.push_back(Row(*gathered, next));
    }
    for (std::vector<uint8_t>& row : rows)
      buffers.push_back(row.data());
    gathered->PutGatheredRecordHashes(buffers.data(), buffers.size());
    for (uint8_t* row : buffers)
      gathered->AppendGatheredRecord(row, false);
  }
  for (TDataCursor* cursor : {plain.get(), gathered.get()}) {
    cursor->ApplyIndexKeyBatch();
    cursor->DropIndexKeyBatch();
  }
  EXPECT_EQ(ReadAll(*gathered), ReadAll(*plain));
}

} // namespace
} // namespace qorvan
