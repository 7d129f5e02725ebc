// Rows appended while an insert batch gathers their index entries, with the cursor not following each
// row, must end up as AppendRecord leaves them: the same stored records, the same order by every
// index, and the cursor standing on the last row once anything looks at it.

#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/index/index_file_format.h"
#include "engine/index/shared_index_file.h"
#include "engine/runtime/coding.h"
#include "engine/storage/data_file_format.h"
#include "engine/tables/data_cursor.h"
#include "engine/tables/record_buffer.h"
#include "tests/engine/core/data_directory_fixture.h"
#include "tests/engine/tables/record_table_fixture.h"
#include "tests/engine/tables/table_files_fixture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace qorvan {
namespace gathered_append_test {

using test::TableField;

constexpr int kCodigo = 2, kQtde = 3, kNome = 4;
constexpr int kRows = 300;

class GatheredAppend : public ::testing::Test {
public:
  void SetUp() override {
    test::UseShortLockWaits();
    InstallSharedIndexFile();
    test::UseShortSessionWaits(session);
    for (const char* name : {"plain", "gathered"})
      CreateItemTable(name);
    directory = session.OpenDataDirectory("db", dir.Path().string() + "/");
  }

  void CreateItemTable(const std::string& name) {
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
    plain->AppendRecord(row.data(), {.SkipKeyChecks = true, .SkipAutoInc = true});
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

// An insert batch that fills the empty indexes of a stored table leaves room in their leaves: rows
// appended afterwards go into the leaves they reach without splitting them, so the index file takes
// no new page.
TEST_F(GatheredAppend, AFillOfAStoredTableLeavesRoomForTheRowsAfterIt) {
  const std::filesystem::path indexFile = dir.Path() / "gathered.idx";
  {
    auto cursor = Open("gathered");
    cursor->SetIndexPos(kPhysicalOrderPos);
    cursor->BeginIndexKeyBatch(true);
    for (int i = 0; i < kRows; ++i) {
      std::vector<uint8_t> row = Row(*cursor, i);
      cursor->AppendRecord(row.data(), {.SkipKeyChecks = true, .SkipAutoInc = true});
    }
    cursor->ApplyIndexKeyBatch();
    cursor->DropIndexKeyBatch();
  }
  directory->CloseUnusedDataTables();
  const uintmax_t filledBytes = std::filesystem::file_size(indexFile);
  {
    auto cursor = Open("gathered");
    // Codes between two of the fill's, so that the unique index too takes them inside the tree.
    const char* const codes[] = {"C0100A", "C0200A"};
    for (int i = 0; i < 2; ++i) {
      std::vector<uint8_t> row = Row(*cursor, i + 1);
      cursor->PutField(kCodigo, row.data(), reinterpret_cast<const uint8_t*>(codes[i]));
      cursor->AppendRecord(row.data());
    }
    EXPECT_EQ(cursor->RecordCount(), kRows + 2);
  }
  directory->CloseUnusedDataTables();
  EXPECT_EQ(std::filesystem::file_size(indexFile), filledBytes) << "a leaf of the fill split";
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
      plain->AppendRecord(row.data(), {.SkipKeyChecks = true, .SkipAutoInc = true});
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

// A table's files as they lie on disk, but for the header bytes that tell when they were written.
std::vector<uint8_t> TableFileBytes(const std::filesystem::path& folder, const std::string& table) {
  std::vector<uint8_t> all;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().stem() == table)
      files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  for (const std::filesystem::path& file : files) {
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto blank = [&](size_t at, size_t count) {
      std::fill(bytes.begin() + std::min(at, bytes.size()),
                bytes.begin() + std::min(at + count, bytes.size()), 0);
    };
    blank(data_header::kUpdateStamp, 4);
    if (file.extension() == files.front().extension())
      blank(data_header::kLastUpdated, 8);
    all.push_back(static_cast<uint8_t>(files.size()));
    all.insert(all.end(), bytes.begin(), bytes.end());
  }
  return all;
}

TEST_F(GatheredAppend, RowsAppendedTogetherWriteTheFilesOfRowsAppendedOneByOne) {
  struct TCase {
    const char* Name;
    bool CopiedIDs;     // the rows keep the record IDs they bring (a result copying its source's)
    bool FreedSlot;     // a slot freed before the rows come is taken first
    int32_t CacheBytes; // 0: the engine's; else a cache of a few records, written out mid-fill
    // The cursors asked for their counts and positions between groups: the live-record set is then
    // built and follows every row as it goes in.
    bool CountsBetweenGroups = false;
  };
  const TCase cases[] = {
      {"assigned record IDs", false, false, 0},
      {"copied record IDs", true, false, 0},
      {"a freed slot first", false, true, 0},
      {"a cache of a few records", true, false, 2000},
      {"counts asked between groups", false, true, 0, true},
  };
  TDataEngine& engine = DataEngine();
  const int32_t savedCache = engine.MaxDataBufferSize;
  struct TRestoreCache {
    TDataEngine& Engine;
    int32_t Bytes;
    ~TRestoreCache() { Engine.MaxDataBufferSize = Bytes; }
  } restoreCache{engine, savedCache};
  for (size_t c = 0; c < std::size(cases); ++c) {
    const TCase& test = cases[c];
    SCOPED_TRACE(test.Name);
    const std::string oneByOne = "one" + std::to_string(c), together = "run" + std::to_string(c);
    for (const std::string& name : {oneByOne, together})
      CreateItemTable(name);
    engine.MaxDataBufferSize = test.CacheBytes != 0 ? test.CacheBytes : savedCache;
    {
      auto one = Open(oneByOne), run = Open(together);
      for (TDataCursor* cursor : {one.get(), run.get()}) {
        if (test.FreedSlot) {
          for (int i = 0; i < 3; ++i) {
            std::vector<uint8_t> row = Row(*cursor, 1000 + i);
            cursor->AppendRecord(row.data());
          }
          cursor->SetIndexPos(kPhysicalOrderPos);
          cursor->SetToBegin();
          std::vector<uint8_t> record(cursor->RecordSize());
          ASSERT_EQ(cursor->GetNextRecord(record.data()), 0);
          ASSERT_EQ(cursor->GetNextRecord(record.data()), 0);
          cursor->DeleteRecord(record.data());
        }
        cursor->SetIndexPos(kPhysicalOrderPos);
        cursor->SetSuppressRecordIDs(test.CopiedIDs);
        cursor->BeginIndexKeyBatch(true);
      }
      ASSERT_TRUE(run->AppendsGathered());
      // Groups of one to eight rows, as the result's held and queued rows come.
      int next = 0;
      for (size_t group = 1; next < kRows; group = group % 8 + 1) {
        std::vector<std::vector<uint8_t>> oneRows, runRows;
        for (size_t i = 0; i < group && next < kRows; ++i, ++next) {
          oneRows.push_back(Row(*one, next));
          runRows.push_back(Row(*run, next));
          if (test.CopiedIDs) {
            PutRecordID(oneRows.back().data(), 5 * next + 3);
            PutRecordID(runRows.back().data(), 5 * next + 3);
          }
        }
        std::vector<uint8_t*> oneBuffers, runBuffers;
        for (size_t i = 0; i < oneRows.size(); ++i) {
          oneBuffers.push_back(oneRows[i].data());
          runBuffers.push_back(runRows[i].data());
        }
        one->PutGatheredRecordHashes(oneBuffers.data(), oneBuffers.size());
        std::vector<int32_t> oneIDs;
        for (uint8_t* row : oneBuffers)
          oneIDs.push_back(one->AppendGatheredRecord(row, false));
        run->PutGatheredRecordHashes(runBuffers.data(), runBuffers.size());
        std::vector<int32_t> runIDs(runBuffers.size());
        run->AppendGatheredRecords(runBuffers.data(), runBuffers.size(), runIDs.data());
        ASSERT_EQ(runIDs, oneIDs);
        ASSERT_TRUE(runRows == oneRows) << "each row gets its stored bytes and record number";
        if (test.CountsBetweenGroups) {
          ASSERT_EQ(run->RecordCount(), one->RecordCount());
          ASSERT_EQ(run->RecordCount(), next + (test.FreedSlot ? 2 : 0));
          ASSERT_EQ(run->PhysicalRecordNumber(), one->PhysicalRecordNumber());
        }
      }
      // Both stand on the last row.
      std::vector<uint8_t> oneCurrent(one->RecordSize()), runCurrent(run->RecordSize());
      ASSERT_EQ(one->GetCurrentRecord(oneCurrent.data(), false), 0);
      ASSERT_EQ(run->GetCurrentRecord(runCurrent.data(), false), 0);
      EXPECT_EQ(runCurrent, oneCurrent);
      for (TDataCursor* cursor : {one.get(), run.get()}) {
        cursor->ApplyIndexKeyBatch();
        cursor->DropIndexKeyBatch();
        cursor->SetSuppressRecordIDs(false);
      }
      EXPECT_EQ(run->RecordCount(), kRows + (test.FreedSlot ? 2 : 0));
      EXPECT_TRUE(ReadAll(*run) == ReadAll(*one));
    }
    engine.MaxDataBufferSize = savedCache;
    directory->CloseUnusedDataTables();
    const std::vector<uint8_t> expected = TableFileBytes(dir.Path(), oneByOne);
    ASSERT_GT(expected.size(), size_t(kRows) * 60);
    EXPECT_TRUE(TableFileBytes(dir.Path(), together) == expected);
  }
}

} // namespace gathered_append_test
} // namespace qorvan
