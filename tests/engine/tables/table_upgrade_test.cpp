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
#include "tests/engine/tables/old_table_files.h"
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
namespace table_upgrade_test {

using test::Bytes;
using test::kStopWords;
using test::Memo;
using test::OldTable;
using test::ReadFile;
using test::StopWord;
using test::WriteFile;

// Gives each test a temporary directory, a session on it and the calls to write an old table,
// upgrade it and collect the log. The tests look at the result in two ways: through cursors, and
// as plain files compared byte for byte.
class TableUpgrade : public ::testing::Test {
protected:
  // Declared before the session, so it is destroyed after it: the session is gone by the time the
  // directory object goes.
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

  void WriteOld(const OldTable& old) { old.WriteFiles(Path("")); }

  // Without an argument the upgrade runs in the fixture's directory; the fault test passes one
  // from a session of its own. The table is set to exclusive use before the upgrade starts. Log
  // lines add up over calls, so a test that upgrades twice clears `log` in between.
  void Upgrade(TDataDirectory* in = nullptr) {
    TDataCursor cursor(in ? *in : *directory);
    cursor.SetTableName("estoque");
    cursor.SetExclusive(true);
    cursor.SetLogCallback(nullptr, [this](TClientData*, const std::string& line) { log.push_back(line); });
    cursor.UpgradeTable(false, true);
  }

  // An empty string means success. Comparing with "" instead of a flag makes a failed expectation
  // print the engine's message.
  std::string UpgradeError(TDataDirectory* in = nullptr) {
    try {
      Upgrade(in);
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  }

  bool HasLine(const std::string& line) const { return std::find(log.begin(), log.end(), line) != log.end(); }

  // Names alone, to show that no file was added or lost; contents are compared separately with
  // ReadFile.
  std::set<std::string> Files() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
      names.insert(entry.path().filename().string());
    return names;
  }
};

// `price` has a meaning only where `hasPrice` is true; for a null price it stays 0.
struct Row {
  int32_t id = 0;
  std::string codigo;
  bool hasPrice = false;
  TCurrency price = 0;
  std::string memo;
  int32_t hash = 0;
};

// Reads by way of the PorCodigo index, so an index that was rebuilt wrongly shows as missing or
// misplaced rows. The cursor is left on that index.
std::vector<Row> RowsByCodigo(TDataCursor& cursor) {
  cursor.SetIndexName("PorCodigo");
  cursor.SetToBegin();
  std::vector<Row> rows;
  // The value buffer serves every GetField of a row, so each value has to be taken out of it
  // before the next call.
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
    cursor.OpenBlob(4, record.data(), kBlobReadMode, size);
    std::string memo(static_cast<size_t>(size), '\0');
    int32_t actual = 0;
    // A null or empty memo has size 0 and nothing to fetch. The BLOB was opened all the same, so
    // it is freed below in both cases.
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
  // The upgrade has to replace this leftover; the comparison with `old.data` below would find the
  // ten bytes otherwise.
  WriteFile(Path(DataEngine().DataUpgradeExtension), Bytes(10, 0xEE)); // left by an earlier upgrade
  ASSERT_EQ(UpgradeError(), "");

  // The originals under the upgrade names, byte for byte.
  const TDataEngine& engine = DataEngine();
  EXPECT_EQ(ReadFile(Path(engine.DataUpgradeExtension)), old.data);
  EXPECT_EQ(ReadFile(Path(engine.IndexUpgradeExtension)), old.index);
  EXPECT_EQ(ReadFile(Path(engine.BlobUpgradeExtension)), old.blobs);

  // The line ends with a time, so its beginning is all that can be compared: rfind from position 0
  // finds the text at the very start or not at all.
  EXPECT_EQ(log.front().rfind("Upgrade of table estoque to version 4.00 started at ", 0), 0u) << log.front();
  EXPECT_EQ(log.back().rfind("Upgrade of table estoque to version 4.00 completed at ", 0), 0u) << log.back();
  EXPECT_TRUE(
      HasLine("Field name 'recordhash' is a reserved field name and has been changed to '_recordhash'"));
  // The log counts 4 records, while the header and the index below give 3. LastRecordID stays at
  // 4, so a new record won't get an ID that was already in use.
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
  // Holds for both parameters: 64 is kept, and 60 becomes 64.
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
  // Up to version 4 the text is rewritten as a number in the current form, which drops the last
  // zero; in version 5 it is kept as it stands.
  EXPECT_EQ(cursor.GetFieldDefinitionByPos(7).Minimum, version <= 4 ? "2.5" : "2.50");
  const TIndexDefinition primary = cursor.GetIndexDefinition(0);
  // From version 3 the upgraded primary index has the record ID as its key; from the others it has
  // the first field.
  EXPECT_EQ(primary.KeyFields[0], version == 3 ? kRecordIDField : 1);

  const std::vector<Row> rows = RowsByCodigo(cursor);
  ASSERT_EQ(rows.size(), 3u);
  // The index order A1, B2, C3 runs against the record IDs, where A1 has 3 and C3 has 1, so
  // records read in stored order would fail here.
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
    // With the count, the last word shows that the list was carried over to its end.
    EXPECT_EQ(cursor.TextStopWords().back(), StopWord(kStopWords - 1));
  }
  // Taken while the cursor is open; the raw bytes of the file are read after it has been closed.
  const uint16_t obsOffset = cursor.GetFieldDefinitionByPos(4).Offset;
  const uint16_t recordLength = header.RecordLength;
  cursor.CloseCursor(false);

  // BLOB signatures: kept from 2.00 on, numbered across records and BLOB fields before.
  const Bytes data = ReadFile(Path(engine.DataExtension));
  // The records start behind the 512-byte header and seven field descriptions of 768 bytes, at 512
  // + 5,376 = 5,888.
  const size_t firstRecord = 512 + 7 * 768;
  EXPECT_EQ(GetInt32(data.data() + firstRecord + obsOffset + 5), 1);
  // This is the fourth record, three record lengths further on. Its BLOB has signature 2 where the
  // old one is kept, and 4 where the upgrade numbers them itself.
  EXPECT_EQ(GetInt32(data.data() + firstRecord + 3 * recordLength + obsOffset + 5), version >= 4 ? 2 : 4);
}

// Range leaves out its upper end, so this gives versions 0 to 5, each with both block sizes:
// twelve runs.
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
  // The whole log is compared: a table that is already current gets this one line and no line
  // about a start.
  EXPECT_EQ(log, std::vector<std::string>{
                     "estoque is already at the highest table version of 4.00, upgrade aborted"});
  EXPECT_EQ(ReadFile(Path(engine.DataExtension)), current);

  Bytes newer = current;
  // Byte 8 of the data file holds the table version. A current table has 6, so 7 stands for one
  // from a later engine.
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
  // Taken after the old files were written, so any file that the refused upgrade left behind would
  // show as a difference.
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
  // Each case changes a single number in files that are otherwise good, such as a record count of
  // 50 or an index count of 31, so the refusal can be put down to that number.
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
    // Built anew for each case, since the damage changes the table's bytes in place.
    OldTable old(5);
    c.damage(old);
    WriteOld(old);
    const std::set<std::string> before = Files();
    // The text behind the error number is left open; the code at the start of the message is what
    // counts.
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
      // Counts the faults that struck before the swap, so that the check after the loop can show
      // that this branch really ran.
      int failedBeforeSwap = 0;
      // Has no end of its own: `nth` grows until the upgrade makes fewer such calls than that. An
      // upgrade with 20 flushes fails for 1 to 20 and gets through at 21.
      for (int nth = 1;; ++nth) {
        SCOPED_TRACE("version " + std::to_string(old.version) + " operation " +
                     std::to_string(static_cast<int>(operation)) + " call " + std::to_string(nth));
        // Every round starts from nothing but the old table, since the round before may have left
        // upgraded files behind.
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
          // Armed after the directory is open, so the calls counted are those from the upgrade on
          // and not those of the setup.
          ScopedOSFault armed(fault);
          error = UpgradeError(in);
          // Read while the fault is still armed, before `armed` goes out of scope.
          fired = OSFaultInjector::Fired();
        }
        // The fault wasn't reached: the upgrade ran through undisturbed and has to have succeeded,
        // and this operation is finished.
        if (fired == 0) {
          EXPECT_EQ(error, "");
          break;
        }
        // A fault that struck has to reach the caller as an error; an upgrade that swallowed it
        // would fail here.
        ASSERT_NE(error, "");
        // The directory was emptied for this round, so this file can only come from the swap. A
        // swap that failed halfway and was taken back counts as before it, and then every file
        // must have its old name again.
        if (!std::filesystem::exists(Path(engine.DataUpgradeExtension))) {
          ++failedBeforeSwap;
          EXPECT_EQ(Files(), before) << error;
          EXPECT_EQ(ReadFile(Path(engine.DataExtension)), old.data);
          EXPECT_EQ(ReadFile(Path(engine.IndexExtension)), old.index);
          EXPECT_EQ(ReadFile(Path(engine.BlobExtension)), old.blobs);
          std::string password;
          TErrorContext context;
          // Besides the equal bytes, the old header has to be readable through the fixture's own
          // session, which had no part in the failed upgrade.
          EXPECT_EQ(ReadClosedDataHeader(session, Path(engine.DataExtension), context, password).Description,
                    "Estoque antigo");
        } else {
          EXPECT_EQ(ReadFile(Path(engine.DataUpgradeExtension)), old.data);
          EXPECT_EQ(ReadFile(Path(engine.IndexUpgradeExtension)), old.index);
          EXPECT_EQ(ReadFile(Path(engine.BlobUpgradeExtension)), old.blobs);
          // The new data file is in place, with version 6 in byte 8; `at` throws if the file is
          // shorter than that.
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
  // A locale with the day first and a decimal comma, so that reading 05/03/2024 as May or 1,50
  // without its comma gives a wrong result.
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
  // The words count in any case of letters but have to suit the type: "now" becomes
  // CURRENT_TIMESTAMP for a timestamp and stays "now" for a date. A day that doesn't exist, such
  // as 31/02/2024, keeps its text. Seconds appear only where they were given: "2:05:09 pm" gives
  // 14:05:09, and "12:00 AM" gives 00:00.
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
  // Unlike a bad date or time, which stays as it is, a text that isn't a number is an error for a
  // number field.
  EXPECT_THROW(UpgradeValueText("x1", dtFloat, comma), std::exception);
}

} // namespace table_upgrade_test
} // namespace qorvan
