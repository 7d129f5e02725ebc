/*
 * Checks index building over records already stored in a table, from the order of the finished
 * leaves to what is left when a build is stopped, fails or is refused. The tests append records,
 * have TIndexMaintenance add an index, then check the tree with Verifies and compare LeafRecords,
 * the record numbers in leaf order, with an order worked out separately. Position 0 is the primary
 * index, and secondary indexes take positions from 1 in the order they are added. Where the
 * automatic primary index is checked after the fixture's raw appends, RebuildAutoPrimaryIndex has
 * to run first. One test works on a directory's shared table object instead of the fixture's
 * files.
 */
#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/index/shared_index_file.h"
#include "engine/runtime/locale_compare.h"
#include "engine/runtime/locale_ids.h"
#include "engine/tables/record_writer.h"
#include "tests/engine/core/data_directory_fixture.h"
#include "tests/engine/tables/index_maintenance_fixture.h"
#include "tests/engine/tables/table_files_fixture.h"

#include <algorithm>
#include <filesystem>
#include <random>

namespace qorvan {
namespace index_build_test {

using test::MakeIndex;

// Keeps a copy in memory of what was appended, so that the expected leaf order comes from sorting
// plain values and not from the key code being tested.
class IndexBuildTest : public test::IndexTableFixture {
protected:
  // The record number Append returned, with the values to sort by. `nome` is whichever text the
  // test orders on: Fill stores the code there, while the locale test stores the real name.
  struct Row {
    int32_t number;
    std::optional<int32_t> qtde;
    std::string nome;
  };
  std::vector<Row> rows;

  // `count` records with distinct codes in shuffled order and quantities from -50 to 50, every
  // seventh one null; the automatic primary index built over them.
  void Fill(int count) {
    // A fixed seed gives the same data on each run of a given library. The expected orders are
    // computed from `rows`, so they hold whatever shuffle results.
    std::mt19937 random(7);
    std::vector<int> codes(count);
    for (int i = 0; i < count; ++i)
      codes[i] = i;
    std::shuffle(codes.begin(), codes.end(), random);
    for (int i = 0; i < count; ++i) {
      std::optional<int32_t> qtde;
      if (i % 7 != 3)
        qtde = static_cast<int32_t>(random() % 101) - 50;
      // Starting at 10000 keeps the codes at five digits, so comparing them as text gives the same
      // order as comparing the numbers. Without it "C10" would sort before "C9".
      const std::string code = "C" + std::to_string(10000 + codes[i]);
      rows.push_back({Append(code, qtde), qtde, code});
    }
    // The records were appended before this call, so the primary index is built over the whole set
    // in one go.
    TIndexMaintenance(Data(), Index()).RebuildAutoPrimaryIndex();
  }

  // Record numbers ordered by quantity (null first, reversed when descending), ties by record ID,
  // which equals the record number here.
  std::vector<int32_t> ByQuantity(bool descending) const {
    // An empty optional compares less than any value, which puts nulls first ascending and last
    // descending. Quantities 5, null and -3 give null, -3, 5 one way and 5, -3, null the other.
    // Equal quantities stay in rising record number in both directions, because the record ID at
    // the end of the key is not reversed.
    std::vector<Row> sorted = rows;
    std::stable_sort(sorted.begin(), sorted.end(), [descending](const Row& a, const Row& b) {
      if (a.qtde != b.qtde)
        return descending ? a.qtde > b.qtde : a.qtde < b.qtde; // nullopt sorts first
      return a.number < b.number;
    });
    std::vector<int32_t> numbers;
    for (const Row& row : sorted)
      numbers.push_back(row.number);
    return numbers;
  }
};

TEST_F(IndexBuildTest, IndexesBuiltOverRecordsVerifyAndFollowTheirKeyOrder) {
  CreateTable();
  Fill(600);
  ASSERT_TRUE(Verifies(0, 600));
  std::vector<int32_t> physical;
  for (const Row& row : rows)
    physical.push_back(row.number);
  EXPECT_EQ(LeafRecords(0), physical); // record IDs rise with record numbers

  TIndexMaintenance maintenance(Data(), Index());
  TIndexDefinition byQtde = MakeIndex("ByQtde", {2});
  EXPECT_TRUE(maintenance.AddSecondaryIndex(byQtde, false));
  // The build fills in KeySize on the definition it was given: one null byte and four value bytes
  // for Qtde, then the four-byte record ID suffix, 9 in all.
  EXPECT_EQ(byQtde.KeySize, 9);
  // The three indexes differ in compression as well as in fields and direction, so the order and
  // verification checks below also cover the kcNone and kcDuplicateByte settings.
  TIndexDefinition descending = MakeIndex("ByQtdeDesc", {2}, false, kcNone);
  descending.KeyDescendingFields[0] = true;
  EXPECT_TRUE(maintenance.AddSecondaryIndex(descending, false));
  TIndexDefinition byCode = MakeIndex("ByCodigo", {1}, true, kcDuplicateByte);
  EXPECT_TRUE(maintenance.AddSecondaryIndex(byCode, false));

  // Closing and opening the files again makes the checks below read the definitions and pages back
  // from disk and not from the objects that built them.
  files->Flush();
  files->Close();
  files = std::make_unique<test::TestTableFiles>(dir.Path().string(), "Stock", "Main");
  files->Open();
  ASSERT_EQ(Index().IndexCount(), 3);
  EXPECT_TRUE(Verifies(1, 600));
  EXPECT_TRUE(Verifies(2, 600));
  EXPECT_TRUE(Verifies(3, 600));
  EXPECT_EQ(LeafRecords(1), ByQuantity(false));
  EXPECT_EQ(LeafRecords(2), ByQuantity(true));
  // Fill put the code in `nome`, so this is the order expected of ByCodigo. The codes are
  // distinct, so a sort that is not stable still has only one possible result.
  std::vector<Row> byName = rows;
  std::sort(byName.begin(), byName.end(), [](const Row& a, const Row& b) { return a.nome < b.nome; });
  std::vector<int32_t> expected;
  for (const Row& row : byName)
    expected.push_back(row.number);
  EXPECT_EQ(LeafRecords(3), expected);
  EXPECT_GT(TIndexMaintenance(Data(), Index()).GetIndexSpaceStats(1).InternalCount,
            0); // more than one level was built
  EXPECT_FALSE(std::filesystem::exists(dir.File("Stock.ibk")));
}

// Accented and mixed-case names must sort by the collation of locale 1046, not by their bytes. The
// test is skipped where that collation is not installed, since the expected order comes from the
// same CompareLocaleStr.
TEST_F(IndexBuildTest, TextKeysFollowTheTableLocale) {
  if (!IsLocaleInstalled(1046))
    GTEST_SKIP() << "no Portuguese collation";
  CreateTable(1046);
  const std::vector<std::string> names = {"zebra", "Óleo", "abacate", "Élan", "ábaco", "Abacate",
                                          "elo",   "ovo",  "Zé",      "_x",   "Ébano", "oca"};
  for (const std::string& name : names)
    rows.push_back({Append("X", 1, name), 1, name});
  TIndexMaintenance maintenance(Data(), Index());
  TIndexDefinition caseSensitive = MakeIndex("ByNome", {3});
  TIndexDefinition caseInsensitive = MakeIndex("ByNomeCI", {3});
  caseInsensitive.KeyCaseInsensitive = true;
  TIndexDefinition descending = MakeIndex("ByNomeDesc", {3});
  descending.KeyDescendingFields[0] = true;
  ASSERT_TRUE(maintenance.AddSecondaryIndex(caseSensitive, false));
  ASSERT_TRUE(maintenance.AddSecondaryIndex(caseInsensitive, false));
  ASSERT_TRUE(maintenance.AddSecondaryIndex(descending, false));
  // A descending index is the exact mirror of the ascending one only when there are no ties, since
  // tied keys would keep rising record IDs in both.
  std::vector<int32_t> reversed = LeafRecords(1);
  std::reverse(reversed.begin(), reversed.end());
  EXPECT_EQ(LeafRecords(3), reversed); // no two names are equal with case counting

  for (const bool ignoreCase : {false, true}) {
    // Ignoring case, "abacate" (record 3) and "Abacate" (record 6) are equal. The stable sort
    // leaves them in append order, 3 before 6, which is also how the record ID suffix settles the
    // tie in the index.
    std::vector<Row> sorted = rows;
    std::stable_sort(sorted.begin(), sorted.end(), [ignoreCase](const Row& a, const Row& b) {
      return CompareLocaleStr(1046, a.nome, b.nome, ignoreCase) < 0;
    });
    std::vector<int32_t> expected;
    for (const Row& row : sorted)
      expected.push_back(row.number);
    const uint8_t pos = ignoreCase ? 2 : 1;
    EXPECT_TRUE(Verifies(pos, static_cast<int32_t>(names.size())));
    EXPECT_EQ(LeafRecords(pos), expected) << (ignoreCase ? "case-insensitive" : "case-sensitive");
  }
}

// Pins the key layout byte by byte. Each field starts with a flag byte, 0 for null and 1 for a
// value, and integers are stored high byte first with the sign bit flipped, so that comparing
// bytes gives numeric order.
TEST_F(IndexBuildTest, KeyHoldsNullBytesEncodedValuesAndTheRecordID) {
  CreateTable();
  Append("ab", std::nullopt, "Z");
  Append("ab", -2, "");
  // Field number 0xFFFF puts the record ID into the key as an ordinary field with its own null
  // byte. The suffix then holds it a second time without one, hence 5 bytes and later 4.
  TIndexDefinition definition = MakeIndex("Both", {1, 2, 0xFFFF});
  TIndexMaintenance(Data(), Index()).AddSecondaryIndex(definition, false);
  const TIndexKeyDescription keys = Keys(1);
  // Codigo takes 12 bytes: the null byte and 11 for the text, padded with zeros. Together with
  // Qtde, RecordID and the suffix the key is 26 bytes long.
  ASSERT_EQ(keys.KeySize(), 12 + 5 + 5 + 4);
  std::vector<uint8_t> key(keys.KeySize());
  keys.GetKeyValues(Record(1).data(), key.data());
  EXPECT_EQ(key, (std::vector<uint8_t>{1,    'a',  'b', 0, 0, 0, 0, 0, 0, 0, 0, 0, // Codigo
                                       0,    0,    0,   0, 0,                      // Qtde null
                                       1,    0x80, 0,   0, 1,                      // RecordID 1
                                       0x80, 0,    0,   1}));                      // record ID suffix
  std::vector<uint8_t> second(keys.KeySize());
  keys.GetKeyValues(Record(2).data(), second.data());
  // Bytes 12 to 16 are the Qtde part. -2 is FF FF FF FE, and flipping its sign bit gives 7F FF FF
  // FE, which sorts below any non-negative value, as those start at 80.
  EXPECT_EQ(std::vector<uint8_t>(second.begin() + 12, second.begin() + 17),
            (std::vector<uint8_t>{1, 0x7F, 0xFF, 0xFF, 0xFE}));
  EXPECT_LT(keys.CompareKeys(key.data(), second.data()), 0); // null before -2
  // With the comparison limited to the 12 bytes of Codigo the two keys are equal, although they
  // differ from Qtde onwards.
  EXPECT_EQ(keys.CompareKeys(key.data(), second.data(), 12), 0);
}

// When a unique index is built, the later record of a duplicate pair is deleted from the table
// itself. It must also leave the indexes that already exist, and its slot must join the free
// chain.
TEST_F(IndexBuildTest, DuplicateOfAUniqueKeyIsDroppedFromTheTable) {
  CreateTable();
  Append("A", 1);
  Append("B", 2);
  Append("A", 3);
  Append("C", 4);
  TIndexMaintenance maintenance(Data(), Index());
  maintenance.RebuildAutoPrimaryIndex();
  TIndexDefinition byQtde = MakeIndex("ByQtde", {2});
  // ByQtde is in place before the unique build so that the removal of record 3 can be checked in a
  // secondary index as well as in the primary.
  ASSERT_TRUE(maintenance.AddSecondaryIndex(byQtde, false));
  std::vector<std::pair<uint8_t, std::string>> told;
  maintenance.SetDataLostCallback(
      [&](uint8_t cause, const std::string& context, bool&, bool&) { told.emplace_back(cause, context); });

  TIndexDefinition byCode = MakeIndex("ByCodigo", {1}, true);
  EXPECT_TRUE(maintenance.AddSecondaryIndex(byCode, false));
  EXPECT_EQ(told, (std::vector<std::pair<uint8_t, std::string>>{{dlKeyViolation, "ByCodigo"}}));
  EXPECT_EQ(Data().RecordCount(), 3);
  // A deleted record keeps its slot: the first byte marks it deleted and the next four hold the
  // number of the next free record, with 0 ending the chain.
  EXPECT_EQ(Record(3)[0], record_layout::kDeleted);
  EXPECT_EQ(GetInt32(Record(3).data() + 1), 0); // the free chain was empty
  EXPECT_EQ(Data().GetNextFreeRecordNumber(), 3);
  for (uint8_t pos = 0; pos <= 2; ++pos) {
    EXPECT_TRUE(Verifies(pos, 3)) << int(pos);
    EXPECT_EQ(LeafRecords(pos), (std::vector<int32_t>{1, 2, 4})) << int(pos);
  }

  // A primary index over the same duplicates, suppressed: dropped without asking.
  Append("C", 5);
  maintenance.RebuildAutoPrimaryIndex();
  {
    // Record 5 was appended without touching ByQtde at position 1, so its key is inserted by hand.
    // Otherwise the index would not hold the record that the primary build is about to drop, and
    // its removal from there would go unchecked.
    const TIndexKeyDescription keys = Keys(1);
    std::vector<uint8_t> key(keys.KeySize());
    keys.GetKeyValues(Record(5).data(), key.data());
    TIndexPageTree(Index(), 1, Index().KeyAttributes(1), keys.Compare()).InsertIndexKey(key.data(), 5);
  }
  told.clear();
  TIndexDefinition primary = MakeIndex("", {1}, true);
  Index().DeleteIndex(2, true); // ByCodigo would refuse the record
  ASSERT_TRUE(maintenance.AddPrimaryIndex(primary, true));
  EXPECT_TRUE(told.empty());
  EXPECT_EQ(Data().RecordCount(), 3);
  // The free chain grows at its head. Record 3 was freed first and points to 0, then record 5
  // points to 3, so the chain runs 5, 3, end.
  EXPECT_EQ(GetInt32(Record(5).data() + 1), 3); // chained ahead of record 3
  EXPECT_TRUE(Verifies(0, 3));
  EXPECT_TRUE(Verifies(1, 3));
  EXPECT_EQ(LeafRecords(1), (std::vector<int32_t>{1, 2, 4}));
}

// Answering false to the first duplicate must undo the build: no index, no root page, no extra
// pages in use, and the duplicate records still active.
TEST_F(IndexBuildTest, StoppedBuildLeavesTheTableAsItWas) {
  CreateTable();
  for (const char* code : {"A", "B", "A", "B"})
    Append(code, 1);
  TIndexMaintenance maintenance(Data(), Index());
  maintenance.RebuildAutoPrimaryIndex();
  files->Flush();
  const int32_t pagesBefore = Index().IOBlocksUsed();
  int asked = 0;
  maintenance.SetDataLostCallback([&](uint8_t, const std::string&, bool& keepGoing, bool&) {
    ++asked;
    keepGoing = false;
  });
  TIndexDefinition byCode = MakeIndex("ByCodigo", {1}, true);
  EXPECT_FALSE(maintenance.AddSecondaryIndex(byCode, false));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(Index().IndexCount(), 0);
  EXPECT_EQ(Index().GetRootPageNumber(1), 0);
  EXPECT_EQ(Index().IOBlocksUsed(), pagesBefore);
  EXPECT_EQ(Data().RecordCount(), 4);
  EXPECT_EQ(Record(3)[0], record_layout::kActive);
  EXPECT_TRUE(Verifies(0, 4));
  EXPECT_FALSE(std::filesystem::exists(dir.File("Stock.ibk")));

  // Stop asking: every later duplicate goes without a question.
  asked = 0;
  maintenance.SetDataLostCallback([&](uint8_t, const std::string&, bool&, bool& stopAsking) {
    ++asked;
    stopAsking = true;
  });
  // The callback leaves keepGoing as it was, so the build goes on. Record 3 raises the only
  // question, record 4 is dropped without one, and two of the four records remain.
  EXPECT_TRUE(maintenance.AddSecondaryIndex(byCode, false));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(Data().RecordCount(), 2);
}

// An exception thrown from the progress callback stands for any failure that is not a duplicate
// key. It must reach the caller unchanged, with the half-built index gone.
TEST_F(IndexBuildTest, FailureOutsideKeyViolationsUndoesTheBuild) {
  CreateTable();
  Append("A", 1);
  TIndexMaintenance maintenance(Data(), Index());
  maintenance.RebuildAutoPrimaryIndex();
  maintenance.SetProgressCallback([](int) { throw std::runtime_error("stop"); });
  TIndexDefinition byCode = MakeIndex("ByCodigo", {1}, true);
  EXPECT_THROW(maintenance.AddSecondaryIndex(byCode, false), std::runtime_error);
  EXPECT_EQ(Index().IndexCount(), 0);
  EXPECT_FALSE(std::filesystem::exists(dir.File("Stock.ibk")));
}

TEST_F(IndexBuildTest, ProgressIsReportedInStepsAndNotForAnEmptyTable) {
  CreateTable(0, 4096);
  std::vector<int> reports;
  TIndexMaintenance maintenance(Data(), Index());
  maintenance.SetProgressCallback([&](int percent) { reports.push_back(percent); });
  TIndexDefinition byQtde = MakeIndex("ByQtde", {2});
  EXPECT_TRUE(maintenance.AddSecondaryIndex(byQtde, false));
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(Index().IndexCount(), 1);
  // An index over no records is still defined, but it has no tree, and root page 0 says so.
  EXPECT_EQ(Index().GetRootPageNumber(1), 0);

  for (int i = 0; i < 1000; ++i)
    Append("X", i);
  TIndexDefinition byCode = MakeIndex("ByQtde2", {2});
  EXPECT_TRUE(maintenance.AddSecondaryIndex(byCode, false));
  // Without a step being set, reports come every 10 percent.
  EXPECT_EQ(reports, (std::vector<int>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));

  reports.clear();
  maintenance.SetProgressPercent(30);
  TIndexDefinition third = MakeIndex("ByQtde3", {2});
  EXPECT_TRUE(maintenance.AddSecondaryIndex(third, false));
  // The step need not divide 100: after 30, 60 and 90 a final report of 100 still closes the
  // build.
  EXPECT_EQ(reports, (std::vector<int>{30, 60, 90, 100}));
}

TEST_F(IndexBuildTest, RefusedDefinitionsChangeNothing) {
  CreateTable();
  Append("A", 1);
  TIndexMaintenance maintenance(Data(), Index());
  // `primary` picks the method to call, and `message` is the expected text without the prefix that
  // the loop adds. The last case has no name and expects the error to call the index 'Primary'.
  struct Case {
    TIndexDefinition definition;
    bool primary;
    std::string message;
  } cases[] = {
      {MakeIndex("Big",
                 {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}),
       false, "10026 Invalid key size specified in the index 'Big' for the table 'Stock'"},
      {MakeIndex("None", {}), false,
       "10026 Invalid key size specified in the index 'None' for the table 'Stock'"},
      {MakeIndex("Ghost", {9}), false,
       "10023 Invalid field number '9' specified in the index 'Ghost' for the table 'Stock'"},
      {MakeIndex("ByObs", {4}), false,
       "12292 Invalid field 'Obs' specified for the index 'ByObs' in the table 'Stock'"},
      {MakeIndex("", {2}), false,
       "10010 The secondary index name is missing or not specified for the table 'Stock'"},
      {MakeIndex("", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}),
       true, "10026 Invalid key size specified in the index 'Primary' for the table 'Stock'"},
  };
  // The same maintenance object takes the cases one after another, so a refusal that left
  // something behind would show in the checks after the loop. If a definition were accepted,
  // `message` would stay empty and the comparison would fail.
  for (Case& c : cases) {
    std::string message;
    try {
      if (c.primary)
        maintenance.AddPrimaryIndex(c.definition, false);
      else
        maintenance.AddSecondaryIndex(c.definition, false);
    } catch (const EQORVANEngineError& e) {
      message = e.Message();
    }
    EXPECT_EQ(message, "QORVAN Engine Error # " + c.message);
  }
  EXPECT_EQ(Index().IndexCount(), 0);
  // The refused AddPrimaryIndex must not have taken the place of the automatic primary index.
  EXPECT_TRUE(Index().AutoPrimaryIndex());
  EXPECT_FALSE(std::filesystem::exists(dir.File("Stock.ibk")));
}

} // namespace index_build_test
} // namespace qorvan

namespace qorvan {
namespace index_build_test {

// Building on a directory's shared table object: its own backup and restore, and another session
// that opens the table afterwards sees the built index.
TEST(SharedTableIndexBuild, StoppedThenCompletedBuildOnTheTableObject) {
  test::UseShortLockWaits();
  InstallSharedIndexFile();
  test::TempDir dir;
  TDataSession session, other;
  test::UseShortSessionWaits(session);
  test::UseShortSessionWaits(other);
  TDataDirectory* directory = session.OpenDataDirectory("db", dir.Path().string());
  TNewTableOptions options;
  options.IndexPageSize = 1024;
  std::vector<TFieldDefinition> fields{test::Field(1, "Codigo", dtString, 10),
                                       test::Field(2, "Qtde", dtInteger)};
  TIndexDefinitions indexes{};
  TDataTable* table = CreateTableInDirectory(*directory, "stock", options, fields, 0, indexes, {}, true);
  ASSERT_NE(table, nullptr);
  TDataFile& data = table->DataFile();
  for (int i = 0; i < 300; ++i) {
    TBuffer* buffer = nullptr;
    // Record numbers start at 1, so the next slot is one past the blocks in use.
    const int32_t number = data.IOBlocksUsed() + 1;
    ASSERT_TRUE(data.GetBuffer(nullptr, 0, number, false, 0, buffer));
    auto* record = static_cast<TRecord*>(buffer);
    record->SetOriginalNumber(number);
    // The records are written straight into the data file's buffers, so the ID, the dirty mark and
    // the record count have to be set here. No index is touched, which is why the primary index is
    // rebuilt after the loop.
    record->SetID(data.GetNextRecordID());
    // Byte 25 is the null flag of Codigo, the first field, and its text starts at 26.
    record->Buffer()[25] = 1;
    const std::string code = "K" + std::to_string(i % 250); // 50 duplicates
    std::memcpy(record->Buffer() + 26, code.data(), code.size());
    record->SetDirty();
    data.IncRecordCount();
    data.PutBuffer(record);
  }
  TIndexMaintenance maintenance(*table);
  maintenance.RebuildAutoPrimaryIndex();
  table->FlushBuffers({.ForceHeaders = {.Data = true, .Index = true}});

  maintenance.SetDataLostCallback(
      [](uint8_t, const std::string&, bool& keepGoing, bool&) { keepGoing = false; });
  TIndexDefinition byCode = MakeIndex("ByCodigo", {1}, true);
  EXPECT_FALSE(maintenance.AddSecondaryIndex(byCode, false));
  EXPECT_EQ(IndexFileOf(*table).IndexCount(), 0);
  EXPECT_EQ(data.RecordCount(), 300);
  EXPECT_FALSE(std::filesystem::exists(dir.File("stock.ibk")));

  // With no callback there is nobody to ask, so the duplicates are dropped and the build
  // completes. Codes K0 to K49 occur twice among the 300 records, which leaves 250.
  maintenance.SetDataLostCallback(nullptr);
  EXPECT_TRUE(maintenance.AddSecondaryIndex(byCode, false));
  EXPECT_EQ(data.RecordCount(), 250);
  table->FlushBuffers({.ForceHeaders = {.Data = true, .Index = true}, .ForceOSFlush = true});
  directory->CloseDataTable(*table);

  TDataDirectory* second = other.OpenDataDirectory("db", dir.Path().string());
  TDataTable& reopened = second->OpenDataTable(CutTableName("stock"), TOpenTableOptions());
  TIndexFile& index = IndexFileOf(reopened);
  ASSERT_EQ(index.IndexCount(), 1);
  EXPECT_EQ(reopened.DataFile().RecordCount(), 250);
  for (uint8_t pos = 0; pos <= 1; ++pos) {
    // The key description is made from the definitions the second session read, so a wrongly
    // stored definition would make the verification fail too.
    const TIndexKeyDescription keys(
        pos, index.GetIndexDefinition(pos),
        [&](uint16_t n) -> const TFieldDefinition* {
          return reopened.DataFile().GetFieldDefinitionByNumber(n);
        },
        0);
    TIndexPageTree tree(index, pos, index.KeyAttributes(pos), keys.Compare());
    EXPECT_TRUE(
        tree.VerifyIndexPages(index.GetRootPageNumber(pos), nullptr, 250, reopened.DataFile().IOBlocksUsed()))
        << int(pos);
  }
  second->CloseDataTable(reopened);
}

} // namespace index_build_test
} // namespace qorvan

namespace qorvan {
namespace index_build_test {

// A record dropped by a unique build must also lose its words in the full-text index, which has an
// entry for each word and not one for each record.
TEST_F(IndexBuildTest, DroppedRecordLeavesTheFullTextIndex) {
  TNewTableOptions options;
  options.IndexPageSize = 1024;
  std::vector<TFieldDefinition> fields{test::Field(1, "Codigo", dtString, 10),
                                       test::Field(2, "Qtde", dtInteger),
                                       test::Field(3, "Nome", dtString, 20)};
  TIndexDefinitions indexes{};
  indexes[kTextIndexPos].KeyFields[0] = 3;
  files = test::CreateTestTable(dir.Path().string(), "Stock", "Main", options, fields, 0, indexes, true);
  {
    TRecordWriter writer(Data(), Index(), nullptr);
    for (const auto& [code, text] : std::vector<std::pair<std::string, std::string>>{
             {"A", "alfa beta"}, {"B", "gama"}, {"A", "delta epsilon"}}) {
      std::vector<uint8_t> record(writer.RecordLength());
      record[25] = 1;
      std::memcpy(record.data() + 26, code.data(), code.size());
      // Nome's null flag is at 42: Codigo takes 12 bytes from 25 and Qtde 5 bytes from 37. Byte 37
      // stays zero, so Qtde is null.
      record[42] = 1;
      std::memcpy(record.data() + 43, text.data(), text.size());
      writer.Append(record.data(), TAppendOptions());
    }
  }
  // The three texts have 2, 1 and 2 words, which makes 5 entries.
  ASSERT_EQ(LeafRecords(kTextIndexPos).size(), 5u);
  TIndexDefinition byCode = MakeIndex("ByCodigo", {1}, true);
  ASSERT_TRUE(TIndexMaintenance(Data(), Index()).AddSecondaryIndex(byCode, false));
  std::vector<int32_t> words = LeafRecords(kTextIndexPos);
  std::sort(words.begin(), words.end());
  // Record 3 repeats code "A" and is dropped along with "delta" and "epsilon". What remains is two
  // entries for record 1 and one for record 2.
  EXPECT_EQ(words, (std::vector<int32_t>{1, 1, 2}));
  EXPECT_EQ(Data().RecordCount(), 2);
  EXPECT_TRUE(Verifies(0, 2));
  EXPECT_TRUE(Verifies(1, 2));
}

} // namespace index_build_test
} // namespace qorvan
