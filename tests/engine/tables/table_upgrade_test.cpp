// Upgrades of tables in the layouts of versions 0 to 5, written here byte by byte: the records, BLOBs,
// indexes and options read back from the upgraded table, the old files kept under the upgrade names,
// and the old table left as it was when a write, flush or rename fails anywhere on the way.

#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/index/shared_index_file.h"
#include "engine/os/os_fault_injector.h"
#include "engine/runtime/bcd.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/locale_settings.h"
#include "engine/tables/closed_table_header.h"
#include "engine/tables/cursor_blobs.h"
#include "engine/tables/data_cursor.h"
#include "engine/tables/table_upgrade.h"
#include "tests/engine/core/data_directory_fixture.h"
#include "tests/engine/tables/record_table_fixture.h"
#include "tests/engine/tables/table_files_fixture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace qorvan {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), {});
}

void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void PutShort(Bytes& bytes, size_t at, size_t width, const std::string& text) {
  PutShortString(bytes.data() + at, width, text);
}

constexpr int kStopWords = 400;

std::string Memo() {
  std::string memo;
  for (int i = 0; i < 50; ++i)
    memo += static_cast<char>('a' + i % 26);
  return memo;
}

std::string StopWord(int i) {
  char word[16];
  std::snprintf(word, sizeof word, "palavra%03d", i);
  return word;
}

// An old table "estoque": ID (auto-increment), Codigo (string 10, upper case from 2.00 on), Preco (BCD,
// 2 decimals), Obs (memo), Quando (timestamp, default "now"), recordhash (integer, a reserved name now),
// Taxa (float, minimum "2.50"). Records: 1 active (C3, 12.34, a 50-byte memo over two blocks), 2
// deleted, 3 active (A1, no price, no memo), 4 active (B2, -0.5, memo "curto"). Indexes: the primary
// on ID (automatic in 1.08) and the unique PorCodigo; in 3.00 full-text parameters of 400 stop words
// on a chain of two pages (old pages 3 then 1).
struct OldTable {
  uint8_t version;
  int blockSize; // 60 is rounded up to 64 by the upgrade
  Bytes data, index, blobs;
  // Field offsets in the old record.
  uint16_t id = 9, codigo, preco, obs, quando, hash, taxa, length;

  explicit OldTable(uint8_t v, int blocks = 64) : version(v), blockSize(blocks) {
    codigo = id + 4;
    preco = codigo + 12;
    obs = preco + (v < 5 ? 9 : 35);
    quando = obs + (v < 4 ? 5 : 9);
    hash = quando + 9;
    taxa = hash + 5;
    length = taxa + 9 + 3; // three bytes the old format left unused
    BuildData();
    BuildIndex();
    BuildBlobs();
  }

  bool LongForm() const { return version >= 3; }
  int32_t BlockLink(int n) const { return n == 0 ? 0 : version < 5 ? 512 + (n - 1) * blockSize : n; }

  void Field(Bytes& out, size_t at, uint16_t number, const std::string& name, uint8_t type, uint8_t subType,
             uint8_t len, uint8_t decimals, uint16_t offset, const std::string& minimum = "",
             const std::string& deflt = "", uint8_t charCase = 0) {
    const bool l = LongForm();
    PutFixed16(out.data() + at, number);
    PutShort(out, at + 2, 31, name);
    PutShort(out, at + 33, 51, "campo " + name);
    out[at + 84] = type;
    out[at + 85] = subType;
    out[at + 86] = len;
    out[at + 87] = decimals;
    if (l)
      out[at + 89] = decimals;
    PutFixed16(out.data() + at + (l ? 90 : 88), offset);
    if (l)
      out[at + 93] = charCase;
    PutShort(out, at + (l ? 94 : 92), 51, minimum);
    PutShort(out, at + (l ? 196 : 194), 51, deflt);
  }

  void Record(Bytes& out, size_t at, int number, uint8_t status, int32_t idValue, const std::string& code,
              int64_t oldPrice, TCurrency price, int memoBlock, int32_t signature, int32_t hashValue) {
    out[at] = status;
    PutInt32(out.data() + at + 1, status == 0 ? number : 0);
    PutInt32(out.data() + at + 5, number);
    PutInt32(out.data() + at + id, idValue);
    out[at + codigo] = 1;
    std::memcpy(out.data() + at + codigo + 1, code.data(), code.size());
    if (price != 0) {
      out[at + preco] = 1;
      if (version < 5)
        PutInt64(out.data() + at + preco + 1, oldPrice);
      else
        CurrencyToBcd(price, 2, out.data() + at + preco + 1);
    }
    if (memoBlock != 0) {
      out[at + obs] = 1;
      PutInt32(out.data() + at + obs + 1, BlockLink(memoBlock));
      if (version >= 4)
        PutInt32(out.data() + at + obs + 5, signature);
    }
    out[at + quando] = 1;
    PutDouble(out.data() + at + quando + 1, 63840000000000.0 + number);
    out[at + hash] = 1;
    PutInt32(out.data() + at + hash + 1, hashValue);
    out[at + taxa] = 1;
    PutDouble(out.data() + at + taxa + 1, 2.5 + number);
  }

  void BuildData() {
    const size_t defSize = LongForm() ? 768 : 265;
    data.assign(127 + 7 * defSize + 4 * length, 0);
    uint8_t* h = data.data();
    PutInt32(h + 0, 7);
    PutInt32(h + 4, blockSize);
    h[8] = version;
    PutInt32(h + 9, 2);  // next free record: the deleted second one
    PutInt32(h + 13, 5); // next ending record
    PutInt32(h + 17, 4); // last record ID
    PutFixed16(h + 21, length);
    PutFixed16(h + 23, 7);
    PutFixed16(h + 25, 1);
    PutDouble(h + 27, 45000.25);
    PutShort(data, 35, 51, "Estoque antigo");
    PutFixed16(h + 107, 3);
    PutFixed16(h + 109, 1);
    PutInt32(h + 112, 2); // last BLOB signature, kept from 2.00 on
    size_t at = 127;
    Field(data, at, 1, "ID", dtInteger, stAutoInc, 0, 0, id);
    Field(data, at += defSize, 2, "Codigo", dtString, stPlain, 10, 0, codigo, "", "", 1);
    Field(data, at += defSize, 3, "Preco", dtBcd, stPlain, 20, 2, preco);
    Field(data, at += defSize, 4, "Obs", dtBlob, 7 /* a subtype no longer known */, 0, 0, obs);
    Field(data, at += defSize, 5, "Quando", dtTimeStamp, stPlain, 0, 0, quando, "", "now");
    Field(data, at += defSize, 6, "recordhash", dtInteger, stPlain, 0, 0, hash);
    Field(data, at += defSize, 7, "Taxa", dtFloat, stPlain, 0, 0, taxa, "2.50");
    at = 127 + 7 * defSize;
    Record(data, at, 1, 0, 1, "C3", 12342, 123400, 1, 1, 111);
    Record(data, at + length, 2, 1, 2, "ZZ", 0, 0, 0, 0, 222);
    Record(data, at + 2 * length, 3, 0, 3, "A1", 0, 0, 0, 0, 333);
    Record(data, at + 3 * length, 4, 0, 4, "B2", -51, -5000, 3, 2, 444);
  }

  void IndexDefinition(size_t at, const std::string& name, uint16_t keySize, bool unique, uint16_t field) {
    const bool l = LongForm();
    PutShort(index, at, 31, name);
    if (l)
      PutFixed16(index.data() + at + 31, keySize);
    else
      index[at + 31] = static_cast<uint8_t>(keySize);
    index[at + (l ? 35 : 34)] = unique ? 1 : 0;
    if (l)
      index[at + 36] = 1; // key compression
    index[at + (l ? 37 : 35)] = 1;
    PutFixed16(index.data() + at + (l ? 54 : 36), field);
  }

  void BuildIndex() {
    const size_t headerSize = LongForm() ? 4096 : 2560, defSize = LongForm() ? 120 : 76;
    index.assign(version == 5 ? 4 * 4096 : headerSize, 0);
    PutInt32(index.data(), 9);
    index[13] = 1;
    IndexDefinition(14, "", 5, true, 1);
    IndexDefinition(14 + defSize, "PorCodigo", 12, true, 2);
    if (version == 3)
      index[3978] = 1; // the automatic primary index
    if (version != 5)
      return;
    PutInt32(index.data() + 3950, 3);
    // The parameter stream, no item split over two pages: old page 3, then old page 1.
    Bytes stream;
    auto put32 = [&](int32_t v) {
      uint8_t b[4];
      PutInt32(b, v);
      stream.insert(stream.end(), b, b + 4);
    };
    std::vector<Bytes> items;
    auto item = [&](const Bytes& b) { items.push_back(b); };
    auto int32Item = [&](int32_t v) {
      stream.clear();
      put32(v);
      item(stream);
    };
    int32Item(kStopWords);
    for (int i = 0; i < kStopWords; ++i) {
      int32Item(10);
      const std::string w = StopWord(i);
      item(Bytes(w.begin(), w.end()));
    }
    for (int set = 0; set < 2; ++set) {
      int32Item(32);
      Bytes bits(32, 0);
      bits[set == 0 ? 4 : 6] = 0x01; // a space (32) / a zero (48)
      item(bits);
    }
    const size_t area = 4096 - 13;
    const int pages[2] = {3, 1};
    int page = 0;
    size_t pos = 0;
    for (const Bytes& b : items) {
      if (pos + b.size() > area) {
        ++page;
        pos = 0;
      }
      std::memcpy(index.data() + pages[page] * 4096 + 13 + pos, b.data(), b.size());
      pos += b.size();
    }
    EXPECT_EQ(page, 1);
    index[3 * 4096] = 4;
    PutInt32(index.data() + 3 * 4096 + 7, 1);
    index[1 * 4096] = 4;
    index[2 * 4096] = 2; // an old tree page the upgrade does not copy
    PutInt32(index.data() + 2 * 4096 + 7, 3);
  }

  void Block(int n, int prev, int next, uint16_t len, int32_t signature, int32_t total,
             const std::string& bytes) {
    uint8_t* b = blobs.data() + 512 + (n - 1) * blockSize;
    PutInt32(b, BlockLink(prev));
    PutInt32(b + 4, BlockLink(next));
    PutFixed16(b + 8, len);
    PutInt32(b + 10, signature);
    PutInt32(b + 14, total);
    std::memcpy(b + 18, bytes.data(), bytes.size());
  }

  void BuildBlobs() {
    blobs.assign(512 + 3 * blockSize, 0);
    PutInt32(blobs.data(), 5);
    PutInt32(blobs.data() + 25, 0);
    PutInt32(blobs.data() + 29, BlockLink(4));
    const std::string memo = Memo();
    // Before 2.00 the blocks carried no signature of the record.
    const size_t area = static_cast<size_t>(blockSize - 18);
    Block(1, 0, 2, static_cast<uint16_t>(area), version >= 4 ? 1 : 0, 50, memo.substr(0, area));
    Block(2, 1, 0, static_cast<uint16_t>(50 - area), 0, 0, memo.substr(area));
    Block(3, 0, 0, 5, version >= 4 ? 2 : 0, 5, "curto");
  }
};

class TableUpgrade : public ::testing::Test {
protected:
  test::TempDir dir;
  TDataSession session;
  TDataDirectory* directory = nullptr;
  std::vector<std::string> log;

  void SetUp() override {
    test::UseShortLockWaits();
    InstallSharedIndexFile();
    test::UseShortSessionWaits(session);
    directory = session.OpenDataDirectory("db", dir.Path().string() + "/");
  }

  std::string Path(const std::string& extension) const { return dir.File("estoque" + extension); }

  void WriteOld(const OldTable& old) {
    const TDataEngine& engine = DataEngine();
    WriteFile(Path(engine.DataExtension), old.data);
    WriteFile(Path(engine.IndexExtension), old.index);
    WriteFile(Path(engine.BlobExtension), old.blobs);
  }

  void Upgrade(TDataDirectory* in = nullptr) {
    TDataCursor cursor(in ? *in : *directory);
    cursor.SetTableName("estoque");
    cursor.SetExclusive(true);
    cursor.SetLogCallback(nullptr, [this](TClientData*, const std::string& line) { log.push_back(line); });
    cursor.UpgradeTable(false, true);
  }

  std::string UpgradeError(TDataDirectory* in = nullptr) {
    try {
      Upgrade(in);
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  }

  bool HasLine(const std::string& line) const { return std::find(log.begin(), log.end(), line) != log.end(); }

  std::set<std::string> Files() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
      names.insert(entry.path().filename().string());
    return names;
  }
};

struct Row {
  int32_t id = 0;
  std::string codigo;
  bool hasPrice = false;
  TCurrency price = 0;
  std::string memo;
  int32_t hash = 0;
};

std::vector<Row> RowsByCodigo(TDataCursor& cursor) {
  cursor.SetIndexName("PorCodigo");
  cursor.SetToBegin();
  std::vector<Row> rows;
  std::vector<uint8_t> record(cursor.RecordSize()), value(64);
  while (cursor.GetNextRecord(record.data()) == 0) {
    Row row;
    bool blank = false;
    cursor.GetField(1, record.data(), value.data(), blank);
    row.id = GetInt32(value.data());
    cursor.GetField(2, record.data(), value.data(), blank);
    row.codigo = reinterpret_cast<const char*>(value.data());
    cursor.GetField(3, record.data(), value.data(), blank);
    row.hasPrice = !blank;
    if (!blank)
      row.price = BcdToCurrency(value.data());
    int32_t size = 0;
    cursor.OpenBlob(4, record.data(), kBlobReadMode, false, false, size);
    std::string memo(static_cast<size_t>(size), '\0');
    int32_t actual = 0;
    if (size > 0)
      cursor.GetBlob(4, record.data(), 0, reinterpret_cast<uint8_t*>(memo.data()), size, actual, false);
    cursor.FreeBlob(4, record.data(), false, false);
    row.memo = memo;
    cursor.GetField(6, record.data(), value.data(), blank);
    row.hash = GetInt32(value.data());
    rows.push_back(row);
  }
  return rows;
}

// Each version with an old BLOB block size that stays (64) and one the upgrade rounds up (60).
class TableUpgradeVersions : public TableUpgrade,
                             public ::testing::WithParamInterface<std::tuple<int, int>> {};

TEST_P(TableUpgradeVersions, RecordsBlobsIndexesAndOptionsReadBackFromTheNewTable) {
  const uint8_t version = static_cast<uint8_t>(std::get<0>(GetParam()));
  const OldTable old(version, std::get<1>(GetParam()));
  WriteOld(old);
  WriteFile(Path(DataEngine().DataUpgradeExtension), Bytes(10, 0xEE)); // left by an earlier upgrade
  ASSERT_EQ(UpgradeError(), "");

  // The originals under the upgrade names, byte for byte.
  const TDataEngine& engine = DataEngine();
  EXPECT_EQ(ReadFile(Path(engine.DataUpgradeExtension)), old.data);
  EXPECT_EQ(ReadFile(Path(engine.IndexUpgradeExtension)), old.index);
  EXPECT_EQ(ReadFile(Path(engine.BlobUpgradeExtension)), old.blobs);

  EXPECT_EQ(log.front().rfind("Upgrade of table estoque to version 4.00 started at ", 0), 0u) << log.front();
  EXPECT_EQ(log.back().rfind("Upgrade of table estoque to version 4.00 completed at ", 0), 0u) << log.back();
  EXPECT_TRUE(
      HasLine("Field name 'recordhash' is a reserved field name and has been changed to '_recordhash'"));
  EXPECT_TRUE(HasLine("4 records of estoque upgraded to latest table version 4.00"));
  EXPECT_TRUE(HasLine("3 BLOB blocks of estoque upgraded to latest table version 4.00"));
  EXPECT_TRUE(HasLine("Invalid total record count of 0, error fixed"));

  TDataCursor cursor(*directory);
  cursor.SetTableName("estoque");
  cursor.OpenCursor();
  std::string password;
  const TDataHeader header = cursor.GetDataHeader(password);
  EXPECT_EQ(header.VersionNum, 6);
  EXPECT_EQ(header.Description, "Estoque antigo");
  EXPECT_EQ(header.UserMajorVersion, 3);
  EXPECT_EQ(header.UserMinorVersion, 1);
  EXPECT_EQ(header.BlobBlockSize, 64);
  EXPECT_EQ(header.RecordCount, 3);
  EXPECT_EQ(header.LastRecordID, 4);
  EXPECT_EQ(header.LastAutoIncID, 4);

  const TFieldDefinition& codigo = cursor.GetFieldDefinitionByPos(2);
  EXPECT_EQ(codigo.CharCase, version >= 4 ? 1 : 0);
  EXPECT_EQ(cursor.GetFieldDefinitionByPos(4).SubType, stPlain);
  // A 3.00 table keeps its text, which the closing repair then finds invalid and clears.
  EXPECT_EQ(cursor.GetFieldDefinitionByPos(5).Default, version <= 4 ? "CURRENT_TIMESTAMP" : "");
  EXPECT_EQ(HasLine("Invalid default value for field Quando in table header, error fixed"), version == 5);
  EXPECT_EQ(cursor.GetFieldDefinitionByPos(6).FieldName, "_recordhash");
  EXPECT_EQ(cursor.GetFieldDefinitionByPos(7).Minimum, version <= 4 ? "2.5" : "2.50");
  const TIndexDefinition primary = cursor.GetIndexDefinition(0);
  EXPECT_EQ(primary.KeyFields[0], version == 3 ? kRecordIDField : 1);

  const std::vector<Row> rows = RowsByCodigo(cursor);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].codigo, "A1");
  EXPECT_EQ(rows[0].id, 3);
  EXPECT_FALSE(rows[0].hasPrice);
  EXPECT_EQ(rows[0].memo, "");
  EXPECT_EQ(rows[0].hash, 333);
  EXPECT_EQ(rows[1].codigo, "B2");
  EXPECT_EQ(rows[1].price, -5000);
  EXPECT_EQ(rows[1].memo, "curto");
  EXPECT_EQ(rows[2].codigo, "C3");
  EXPECT_EQ(rows[2].id, 1);
  EXPECT_EQ(rows[2].price, 123400);
  EXPECT_EQ(rows[2].memo, Memo());
  EXPECT_EQ(rows[2].hash, 111);
  if (version == 5) {
    ASSERT_EQ(cursor.TextStopWords().size(), static_cast<size_t>(kStopWords));
    EXPECT_EQ(cursor.TextStopWords().back(), StopWord(kStopWords - 1));
  }
  const uint16_t obsOffset = cursor.GetFieldDefinitionByPos(4).Offset;
  const uint16_t recordLength = header.RecordLength;
  cursor.CloseCursor(false);

  // BLOB signatures: kept from 2.00 on, numbered across records and BLOB fields before.
  const Bytes data = ReadFile(Path(engine.DataExtension));
  const size_t firstRecord = 512 + 7 * 768;
  EXPECT_EQ(GetInt32(data.data() + firstRecord + obsOffset + 5), 1);
  EXPECT_EQ(GetInt32(data.data() + firstRecord + 3 * recordLength + obsOffset + 5), version >= 4 ? 2 : 4);
}

INSTANTIATE_TEST_SUITE_P(EveryOldVersion, TableUpgradeVersions,
                         ::testing::Combine(::testing::Range(0, 6), ::testing::Values(64, 60)));

TEST_F(TableUpgrade, CurrentTableIsOnlyLoggedAndOldEncryptedTableIsRefused) {
  TNewTableOptions options;
  std::vector<TFieldDefinition> fields{test::TableField(1, "Codigo", dtString, 10)};
  TIndexDefinitions indexes{};
  test::CreateTestTable(dir.Path().string(), "estoque", "db", options, fields, 0, indexes, false);
  const TDataEngine& engine = DataEngine();
  const Bytes current = ReadFile(Path(engine.DataExtension));
  ASSERT_EQ(UpgradeError(), "");
  EXPECT_EQ(log, std::vector<std::string>{
                     "estoque is already at the highest table version of 4.00, upgrade aborted"});
  EXPECT_EQ(ReadFile(Path(engine.DataExtension)), current);

  Bytes newer = current;
  newer[8] = 7;
  WriteFile(Path(engine.DataExtension), newer);
  log.clear();
  ASSERT_EQ(UpgradeError(), "");
  EXPECT_EQ(log,
            std::vector<std::string>{"estoque is already at a higher table version then the current engine "
                                     "version, upgrade aborted"});

  OldTable old(4);
  old.data[86] = 1; // encrypted
  WriteOld(old);
  const std::set<std::string> before = Files();
  EXPECT_EQ(UpgradeError(),
            "QORVAN Engine Error # 10498 Insufficient rights to the table 'estoque', a password is required");
  EXPECT_EQ(Files(), before);
  EXPECT_EQ(ReadFile(Path(engine.DataExtension)), old.data);
}

TEST_F(TableUpgrade, DamagedOldFilesFailWithoutTouchingTheTable) {
  struct Case {
    const char* what;
    std::function<void(OldTable&)> damage;
    std::string error;
  };
  const std::string corrupt = "QORVAN Engine Error # 8961";
  const std::vector<Case> cases{
      {"field beyond the old record", [](OldTable& t) { PutFixed16(t.data.data() + 127 + 768 + 90, 400); },
       corrupt},
      {"more records than the file holds", [](OldTable& t) { PutInt32(t.data.data() + 13, 50); }, corrupt},
      {"more blocks than the file holds", [](OldTable& t) { PutInt32(t.blobs.data() + 29, 9); }, corrupt},
      {"parameter chain in a circle", [](OldTable& t) { PutInt32(t.index.data() + 4096 + 7, 3); }, corrupt},
      {"too many indexes", [](OldTable& t) { t.index[13] = 31; }, corrupt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
      std::filesystem::remove(entry.path());
    OldTable old(5);
    c.damage(old);
    WriteOld(old);
    const std::set<std::string> before = Files();
    EXPECT_EQ(UpgradeError().rfind(c.error, 0), 0u);
    EXPECT_EQ(Files(), before);
    EXPECT_EQ(ReadFile(Path(DataEngine().DataExtension)), old.data);
  }
}

// Every write, flush and rename of an upgrade fails once in turn. Until the new files are swapped in the
// directory holds the old table exactly; a failure in the closing repair leaves the new files in place
// and the old ones under the upgrade names, byte for byte.
TEST_F(TableUpgrade, FaultAtEveryStepLeavesTheOldTableUsable) {
  DataEngine().TempTablesInDataDirectory = true; // every file of the upgrade in view
  const TDataEngine& engine = DataEngine();
  // A 1.04 table whose BLOB chains are rewritten, and a 3.00 table with full-text parameter pages.
  for (const OldTable& old : {OldTable(2, 60), OldTable(5, 64)}) {
    for (OSFaultOperation operation :
         {OSFaultOperation::kWrite, OSFaultOperation::kFlush, OSFaultOperation::kRename}) {
      int failedBeforeSwap = 0;
      for (int nth = 1;; ++nth) {
        SCOPED_TRACE("version " + std::to_string(old.version) + " operation " +
                     std::to_string(static_cast<int>(operation)) + " call " + std::to_string(nth));
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
          std::filesystem::remove(entry.path());
        WriteOld(old);
        const std::set<std::string> before = Files();
        std::string error;
        int fired = 0;
        {
          // A session of its own, gone before the table is looked at again.
          TDataSession failing;
          test::UseShortSessionWaits(failing);
          TDataDirectory* in = failing.OpenDataDirectory("db1", dir.Path().string() + "/");
          OSFault fault;
          fault.operation = operation;
          fault.nth = nth;
          ScopedOSFault armed(fault);
          error = UpgradeError(in);
          fired = OSFaultInjector::Fired();
        }
        if (fired == 0) {
          EXPECT_EQ(error, "");
          break;
        }
        ASSERT_NE(error, "");
        if (!std::filesystem::exists(Path(engine.DataUpgradeExtension))) {
          ++failedBeforeSwap;
          EXPECT_EQ(Files(), before) << error;
          EXPECT_EQ(ReadFile(Path(engine.DataExtension)), old.data);
          EXPECT_EQ(ReadFile(Path(engine.IndexExtension)), old.index);
          EXPECT_EQ(ReadFile(Path(engine.BlobExtension)), old.blobs);
          std::string password;
          TErrorContext context;
          EXPECT_EQ(ReadClosedDataHeader(session, Path(engine.DataExtension), context, password).Description,
                    "Estoque antigo");
        } else {
          EXPECT_EQ(ReadFile(Path(engine.DataUpgradeExtension)), old.data);
          EXPECT_EQ(ReadFile(Path(engine.IndexUpgradeExtension)), old.index);
          EXPECT_EQ(ReadFile(Path(engine.BlobUpgradeExtension)), old.blobs);
          EXPECT_EQ(ReadFile(Path(engine.DataExtension)).at(8), 6);
        }
        ASSERT_LT(nth, 400) << "the upgrade never ran without the fault";
      }
      EXPECT_GT(failedBeforeSwap, 0);
    }
  }
  DataEngine().TempTablesInDataDirectory = false;
}

TEST(UpgradeValueTextTest, WordsAndNumbersTakeTheCurrentForm) {
  TLocaleSettings comma;
  comma.DecimalSeparator = ',';
  comma.DateSeparator = '/';
  comma.ShortDateFormat = "dd/mm/yyyy";
  comma.TimeSeparator = ':';
  comma.TimeAMString = "AM";
  comma.TimePMString = "PM";
  struct Case {
    std::string text;
    uint8_t type;
    std::string expected;
  };
  const std::vector<Case> cases{
      {"date", dtDate, "CURRENT_DATE"},
      {"Time", dtTime, "CURRENT_TIME"},
      {"NoW", dtTimeStamp, "CURRENT_TIMESTAMP"},
      {"date", dtTimeStamp, "CURRENT_DATE"},
      {"time", dtTimeStamp, "CURRENT_TIME"},
      {"now", dtDate, "now"},
      {"1,50", dtFloat, "1.5"},
      {"12,345", dtBcd, "12.345"},
      {"", dtFloat, ""},
      {"date", dtString, "date"},
      {"05/03/2024", dtDate, "2024-03-05"},
      {"05/03/2024", dtTimeStamp, "2024-03-05"},
      {"31/02/2024", dtDate, "31/02/2024"},
      {"2024-03-05", dtDate, "2024-03-05"},
      // Local times and dates with times take the 24-hour current form; bad ones stay as they are.
      {"14:30", dtTime, "14:30"},
      {"2:05:09 pm", dtTime, "14:05:09"},
      {"12:00 AM", dtTime, "00:00"},
      {"25:00", dtTime, "25:00"},
      {"05/03/2024", dtTime, "05/03/2024"},
      {"05/03/2024 2:30 PM", dtTimeStamp, "2024-03-05 14:30"},
      {" 31/12/1899 23:59:58 ", dtTimeStamp, "1899-12-31 23:59:58"},
      {"7:15 PM", dtTimeStamp, "19:15"},
      {"31/02/2024 10:00", dtTimeStamp, "31/02/2024 10:00"},
      {"05/03/2024 10:61", dtTimeStamp, "05/03/2024 10:61"},
      {"14:30", dtDate, "14:30"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(UpgradeValueText(c.text, c.type, comma), c.expected) << c.text;
  EXPECT_THROW(UpgradeValueText("x1", dtFloat, comma), std::exception);
}

} // namespace
} // namespace qorvan
