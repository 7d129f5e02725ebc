// Verification and repair of real tables whose files were damaged at known places: the exact log
// lines, files left byte for byte by a verification, and a repair after which the table verifies and
// every readable record is still there.

#include "engine/core/data_session.h"
#include "engine/index/page_tree.h"
#include "engine/index/shared_index_file.h"
#include "engine/os/error_codes.h"
#include "engine/os/os_fault_injector.h"
#include "engine/runtime/text_index_params.h"
#include "engine/storage/blob_file.h"
#include "engine/storage/data_file_format.h"
#include "engine/tables/cursor_blobs.h"
#include "engine/tables/record_writer.h"
#include "tests/engine/tables/record_cursor_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace qorvan {
namespace table_repair_test {

using test::kCodigo;
using test::kID;
using test::kNome;
using test::kObs;
using test::kQtde;

// Runs the engine's table verification and repair against a five-record table and compares the log
// lines, the return value and the rows left over. SetUp builds the table afresh and stores its
// record length, header size and two field offsets, from which the tests work out where to
// overwrite bytes. Damage is written straight into the closed files or made through the engine's
// own writer, or a file operation is made to fail. A verification or repair then runs through an
// exclusive cursor that has not been opened, so cursors on the table have to be closed or
// destroyed first. The rows and indexes are read back through a newly opened cursor.
class TableRepair : public test::RecordCursorTest {
protected:
  // Five records C1..C5 (quantity n, name Nn); C2 and C4 carry memos of 120 incompressible bytes, a
  // chain of three 46-byte blocks each.
  void SetUp() override {
    // The base set-up has to come first, since Fill opens estoque and nothing in this method
    // creates it.
    RecordCursorTest::SetUp();
    auto cursor = Fill("estoque");
    recordLength = cursor->DataTable()->DataFile().IOBlockSize();
    dataHeaderSize = cursor->DataTable()->DataFile().HeaderSize();
    nameOffset = cursor->GetFieldDefinitionByPos(kID).Offset;
    memoOffset = cursor->GetFieldDefinitionByPos(kObs).Offset;
    // Closed here because the tests patch the files directly and then ask for exclusive use of the
    // table.
    cursor->CloseCursor(false);
  }

  // The five records, written into a table of the fixture's shape; its cursor, still open.
  std::unique_ptr<TDataCursor> Fill(const std::string& table) {
    // The table must exist already; Fill opens it and appends to it. The cursor goes to the caller
    // still open, and the caller has to close or drop it before a repair.
    auto cursor = Open(true, table);
    for (int n = 1; n <= 5; ++n) {
      std::vector<uint8_t> record(cursor->RecordSize());
      cursor->InitRecord(record.data());
      PutText(*cursor, record.data(), kCodigo, "C" + std::to_string(n));
      PutInt(*cursor, record.data(), kQtde, n);
      PutText(*cursor, record.data(), kNome, "N" + std::to_string(n));
      if (n % 2 == 0) {
        // At 46 bytes a block, 120 bytes split into 46 + 46 + 28, hence three blocks. Compressible
        // data could take fewer and upset the tests that count blocks or follow the chain.
        std::vector<uint8_t> memo(120);
        uint32_t seed = static_cast<uint32_t>(n);
        // Each step feeds the new seed back and keeps its bits 16 to 23; the unsigned arithmetic
        // wraps modulo 2^32. Seed 2 becomes 2207042835, shifted down 33676, so the first byte for
        // record 2 is 140. The same n gives the same memo on each run.
        for (uint8_t& b : memo)
          b = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);
        int32_t size = 0;
        cursor->OpenBlob(kObs, record.data(), kBlobReadWriteMode, size);
        cursor->PutBlob(kObs, record.data(), 0, memo.data(), 120, false);
      }
      cursor->AppendRecord(record.data());
      // The blobs opened for this record are let go after the append has used them and before the
      // next pass starts with a new record buffer.
      cursor->FreeAllBlobs(true);
    }
    return cursor;
  }

  struct Run {
    bool result = false;
    std::vector<std::string> lines; // without the first and last (dated) lines
    // The start value -2 is no possible count, so it cannot be mistaken for a repair that removed
    // nothing.
    int32_t removed = -2;           // the records the run says it took away
  };

  // The cursor is given its table name and exclusive flag but is never opened, as RepairTable
  // refuses an open cursor. The callback collects the log in order; the dated first and last lines
  // are checked by prefix and cut off, so a run without findings leaves lines empty.
  Run Repair(bool verifyOnly, bool forceIndexRebuild = false, const std::string& table = "estoque") {
    TDataCursor cursor(*directory);
    cursor.SetTableName(table);
    cursor.SetExclusive(true);
    Run run;
    std::vector<std::string> all;
    cursor.SetLogCallback(nullptr, [&](TClientData*, const std::string& line) { all.push_back(line); });
    run.result = cursor.RepairTable({.VerifyOnly = verifyOnly, .ForceIndexRebuild = forceIndexRebuild});
    run.removed = cursor.RecordsRemovedByRepair();
    EXPECT_GE(all.size(), 2u);
    const std::string what = (verifyOnly ? "Verification of table " : "Repair of table ") + table + " ";
    // With position 0, rfind tests for a match at the very start, so the time after the prefix
    // takes no part in the comparison.
    EXPECT_EQ(all.front().rfind(what + "started at ", 0), 0u) << all.front();
    EXPECT_EQ(all.back().rfind(what + "completed at ", 0), 0u) << all.back();
    run.lines.assign(all.begin() + 1, all.end() - 1);
    return run;
  }

  // Joins data, index and blob file in a fixed order, so that one comparison of two results covers
  // the three. The names are fixed, so this serves estoque and no other table.
  std::vector<uint8_t> Files() {
    std::vector<uint8_t> bytes;
    for (const char* name : {"estoque.dat", "estoque.idx", "estoque.blb"}) {
      const std::vector<uint8_t> file = test::FileBytes(dir.File(name));
      bytes.insert(bytes.end(), file.begin(), file.end());
    }
    return bytes;
  }

  // Verification changes no byte, reports the lines, and returns false.
  void ExpectVerification(const std::vector<std::string>& lines) {
    // Taken after the test has done its damage, so the comparison shows what the verification
    // itself wrote.
    const std::vector<uint8_t> before = Files();
    const Run run = Repair(true);
    EXPECT_FALSE(run.result);
    EXPECT_EQ(run.lines, lines);
    EXPECT_EQ(Files(), before) << "a verification writes nothing";
  }

  // The repair reports the lines and returns false; then the table verifies with no finding.
  void ExpectRepair(const std::vector<std::string>& lines) {
    // A repair that had findings returns false even when it mended them; the verification that
    // follows is what proves the table sound.
    const Run run = Repair(false);
    EXPECT_FALSE(run.result);
    EXPECT_EQ(run.lines, lines);
    const Run again = Repair(true);
    EXPECT_TRUE(again.result);
    // The streamed message is evaluated on failure alone, that is when lines is not empty, so
    // front() always has an element here.
    EXPECT_TRUE(again.lines.empty()) << again.lines.front();
    auto cursor = Open();
    VerifyIndexes(*cursor);
  }

  // Overwrites bytes in place. Opening with in and out together keeps the file's contents, where
  // out alone would truncate it; the stream's destructor writes the bytes out before the method
  // returns.
  void Patch(const std::string& file, int64_t offset, const std::vector<uint8_t>& bytes) {
    std::fstream out(dir.File(file), std::ios::in | std::ios::out | std::ios::binary);
    out.seekp(offset);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // Loads the whole file and copies a slice of it; offset + count must not pass the end of the
  // file.
  std::vector<uint8_t> Read(const std::string& file, int64_t offset, size_t count) {
    const std::vector<uint8_t> bytes = test::FileBytes(dir.File(file));
    return std::vector<uint8_t>(bytes.begin() + offset, bytes.begin() + offset + static_cast<int64_t>(count));
  }
  // Record n's code becomes C1, its hash fixed up, so that only the unique index can tell.
  void GiveRecordTheCodeOfRecordOne(int32_t n) {
    // Reads the physical record through a writer, alters the copy in memory and patches it back
    // over the file. The index is not touched and still holds the old code's key for record n.
    auto cursor = Open(true);
    std::vector<uint8_t> record(cursor->RecordSize());
    TDataTable& table = *cursor->DataTable();
    TRecordWriter writer(table.DataFile(), IndexFileOf(table), table.BlobFile());
    writer.ReadRecord(n, record.data());
    PutText(*cursor, record.data(), kCodigo, "C1");
    // The hash has to be computed after the code has changed; with the old one the run would
    // report a checksum error as well.
    PutRecordHash(record.data(), cursor->CalcRecordHash(record.data()));
    cursor->CloseCursor(false);
    Patch("estoque.dat", RecordAt(n), record);
  }
  // Physical records count from 1: record 1 starts right after the header, record 3 two record
  // lengths later. The cast makes the product 64 bits wide.
  int64_t RecordAt(int32_t n) const { return dataHeaderSize + (n - 1) * static_cast<int64_t>(recordLength); }
  static std::vector<uint8_t> Int32(int32_t value) {
    std::vector<uint8_t> bytes(4);
    PutInt32(bytes.data(), value);
    return bytes;
  }
  // code -> quantity of the visible records.
  std::map<std::string, int32_t> Rows() {
    // The map is keyed by code, so two visible records with the same code would show as one entry
    // holding the later quantity. GetNextRecord returns 0 for as long as it delivers a record.
    auto cursor = Open();
    std::map<std::string, int32_t> rows;
    std::vector<uint8_t> record(cursor->RecordSize());
    cursor->SetToBegin();
    while (cursor->GetNextRecord(record.data()) == 0)
      rows[Text(*cursor, record.data(), kCodigo)] = Int(*cursor, record.data(), kQtde);
    return rows;
  }
  std::map<std::string, int32_t> AllRows() const {
    return {{"C1", 1}, {"C2", 2}, {"C3", 3}, {"C4", 4}, {"C5", 5}};
  }

  // Distance in bytes from one record to the next in the data file, taken from its I/O block size.
  int32_t recordLength = 0;
  int64_t dataHeaderSize = 0;
  // Holds the offset of the kID field, the auto-increment value, and not that of kNome. The value
  // itself starts one byte further on, hence the + 1 where it is patched.
  uint16_t nameOffset = 0;
  uint16_t memoOffset = 0;
};

// Forcing the index rebuild changes what is logged but not the verdict: a forced verification logs
// the index line and still returns true, and a forced repair rebuilds without logging a finding.
TEST_F(TableRepair, SoundTableVerifiesWithTheTwoDatedLinesAndForcedRebuildsReportAsTheyShould) {
  const std::vector<uint8_t> before = Files();
  Run run = Repair(true);
  EXPECT_TRUE(run.result);
  EXPECT_TRUE(run.lines.empty());
  EXPECT_EQ(Files(), before);

  run = Repair(true, true);
  EXPECT_TRUE(run.result) << "a forced verification finds nothing else";
  EXPECT_EQ(run.lines, std::vector<std::string>{"Indexes do not match record data and are invalid"});
  run = Repair(false, true);
  EXPECT_TRUE(run.result);
  EXPECT_TRUE(run.lines.empty());
  EXPECT_EQ(Rows(), AllRows());
  auto cursor = Open();
  VerifyIndexes(*cursor);
}

// The header's last auto-increment value stays right, because record 5 still holds the highest
// one; that is why the checksum line stands alone.
TEST_F(TableRepair, ChangedRecordBytesAreReportedByTheirChecksumAndRepairStoresTheNewHash) {
  // The auto-increment value of record 2 becomes 1: no index holds it, only the checksum tells.
  Patch("estoque.dat", RecordAt(2) + nameOffset + 1, Int32(1));
  ExpectVerification({"Checksum for physical record # 2 (logical record ID of 2) is invalid and the data is "
                      "most likely corrupted"});
  ExpectRepair({"Checksum for physical record # 2 (logical record ID of 2) is invalid and the data is most "
                "likely corrupted, error fixed"});
  // Rows compares codes and quantities, so the altered auto-increment value does not show here.
  EXPECT_EQ(Rows(), AllRows());
}

TEST_F(TableRepair, DuplicateRecordIDGetsAnIDAboveEveryIDSeen) {
  // Record 3 takes record 2's ID; record 5's ID is raised above the header's last ID.
  Patch("estoque.dat", RecordAt(3) + 5, Int32(2));
  Patch("estoque.dat", RecordAt(5) + 5, Int32(40));
  // The IDs are now 1, 2, 2, 4 and 40. The header still has 5 as its last ID, and the message
  // names the next one, 5 + 1 = 6.
  ExpectVerification({"Record ID 2 for physical record # 3 is invalid",
                      "Indexes do not match record data and are invalid",
                      "Invalid next available record ID of 6"});
  // The repair logs no line of its own for the header's last ID here, although that value is
  // raised as well, as the last check shows.
  ExpectRepair({"Record ID 2 for physical record # 3 is invalid, error fixed",
                "Indexes do not match record data and are invalid, starting to fix indexes",
                "Invalid indexes fixed"});
  EXPECT_EQ(Rows(), AllRows());
  // Record 5 with ID 40 lies behind record 3 in the file, yet record 3 gets 40 + 1 = 41. The new
  // ID therefore has to take account of records further on, not just those already passed.
  EXPECT_EQ(GetInt32(Read("estoque.dat", RecordAt(3) + 5, 4).data()), 41);
  auto cursor = Open();
  EXPECT_EQ(cursor->LastRecordID(), 41);
}

TEST_F(TableRepair, ANewRecordIDRebuildsTheFullTextWordsThatCarryTheOldOne) {
  // A table keyed by its code: no index key holds a record ID, its full-text words do.
  CreateTable("chaves", true);
  // The returned cursor is not kept, so it is destroyed at the end of this statement, before the
  // file is patched and the repair asks for exclusive use.
  Fill("chaves");
  Patch("chaves.dat", RecordAt(3) + 5, Int32(2));
  // ExpectRepair works on estoque, so the repair and the verification after it are called here
  // with the table's name.
  const Run run = Repair(false, false, "chaves");
  EXPECT_EQ(run.lines, (std::vector<std::string>{
                           "Record ID 2 for physical record # 3 is invalid, error fixed",
                           "Indexes do not match record data and are invalid, starting to fix indexes",
                           "Invalid indexes fixed"}));
  const Run again = Repair(true, false, "chaves");
  EXPECT_TRUE(again.result);
  EXPECT_EQ(again.lines, std::vector<std::string>{});
}

TEST_F(TableRepair, RemovedIndexKeyIsFoundAndEveryIndexRebuilt) {
  {
    // The block ends the cursor's life before the verification starts. Keys and Tree must be given
    // the same index number, because the key built from record 4 is looked up in that tree.
    auto cursor = Open(true);
    TDataTable& table = *cursor->DataTable();
    TRecordWriter writer(table.DataFile(), IndexFileOf(table), table.BlobFile());
    std::vector<uint8_t> record(cursor->RecordSize()), key(kMaxIndexKeySize);
    writer.ReadRecord(4, record.data());
    writer.Keys(2).GetKeyValues(record.data(), key.data());
    // The tree is changed under the table's write lock, and the flush with all three headers
    // forced comes before the unlock, so the damage is in the files when the lock goes.
    table.WriteLockTable();
    writer.Tree(2).DeleteIndexKey(key.data());
    table.FlushBuffers({.ForceHeaders = {.Data = true, .Index = true, .Blob = true}});
    table.WriteUnlockTable();
  }
  ExpectVerification({"Indexes do not match record data and are invalid"});
  ExpectRepair(
      {"Indexes do not match record data and are invalid, starting to fix indexes", "Invalid indexes fixed"});
  EXPECT_EQ(Rows(), AllRows());
}

// The rebuild takes record 1 before record 5, so the key C1 is already there when record 5 brings
// it again, and record 5 is the one deleted. The header still counts 5 records where 4 are left,
// which gives the last line.
TEST_F(TableRepair, DuplicateKeyOfAUniqueIndexDeletesTheLaterRecordInTheRebuild) {
  GiveRecordTheCodeOfRecordOne(5);
  const Run run = Repair(false);
  EXPECT_FALSE(run.result);
  EXPECT_EQ(
      run.lines,
      (std::vector<std::string>{
          "Indexes do not match record data and are invalid, starting to fix indexes",
          "Error rebuilding index keys for physical record # 5 (logical record ID of 5), error fixed but "
          "physical record deleted",
          "Invalid indexes fixed", "Invalid total record count of 5, error fixed"}));
  EXPECT_EQ(run.removed, 1);
  EXPECT_TRUE(Repair(true).result);
  EXPECT_EQ(Rows(), (std::map<std::string, int32_t>{{"C1", 1}, {"C2", 2}, {"C3", 3}, {"C4", 4}}));
}

TEST_F(TableRepair, TheRecordsARepairTakesAwayAreCounted) {
  // Record 5's code becomes C1 (a unique key broken) and record 3's status byte is neither active nor
  // deleted: the repair takes both away and says so; a verification and a second repair take none.
  GiveRecordTheCodeOfRecordOne(5);
  Patch("estoque.dat", RecordAt(3), {0x47});
  const Run verification = Repair(true);
  EXPECT_FALSE(verification.result);
  // A verification finds the same damage but takes nothing away, so its count is 0 and not the
  // number of records a repair would remove.
  EXPECT_EQ(verification.removed, 0);
  const Run run = Repair(false);
  EXPECT_FALSE(run.result);
  // Record 5 goes for its duplicate key and record 3 for its status byte, which makes two.
  EXPECT_EQ(run.removed, 2);
  const Run again = Repair(false);
  EXPECT_TRUE(again.result);
  EXPECT_EQ(again.removed, 0);
  EXPECT_EQ(Rows(), (std::map<std::string, int32_t>{{"C1", 1}, {"C2", 2}, {"C4", 4}}));
}

TEST_F(TableRepair, SharedAndLoopingBlobChains) {
  // Record 4's memo field points at record 2's first block; record 2's chain then loops on its last
  // block.
  const std::vector<uint8_t> memo2 = Read("estoque.dat", RecordAt(2) + memoOffset + 1, 8);
  // The first four of the eight copied bytes are the number of the chain's first block, so both
  // records now lead to the same block.
  Patch("estoque.dat", RecordAt(4) + memoOffset + 1, memo2);
  const int32_t first = GetInt32(memo2.data());
  const int64_t blockSize = 64;
  // Blocks count from 1 behind a 512-byte header, and the number of the next block sits 4 bytes
  // into each. For block 1 that is 512 + 0 + 4 = 516, for block 3 it is 512 + 128 + 4 = 644.
  const int32_t second = GetInt32(Read("estoque.blb", 512 + (first - 1) * blockSize + 4, 4).data());
  const int32_t third = GetInt32(Read("estoque.blb", 512 + (second - 1) * blockSize + 4, 4).data());
  Patch("estoque.blb", 512 + (third - 1) * blockSize + 4, Int32(third));
  // Record 2 comes first and keeps its blocks, so its finding is the loop; record 4 then points at
  // a block already in use and gets the invalid offset.
  ExpectVerification(
      {"Recursive intra-block pointer in BLOB file for physical record # 2 (logical record ID of 2)",
       "Invalid BLOB offset in BLOB file for physical record # 4 (logical record ID of 4)",
       "Indexes do not match record data and are invalid"});
  const Run run = Repair(false);
  EXPECT_FALSE(run.result);
  // Just the first two lines are compared; what the repair logs after them is left open.
  EXPECT_EQ(run.lines[0], "Recursive intra-block pointer in BLOB file for physical record # 2 (logical "
                          "record ID of 2), error fixed");
  EXPECT_EQ(run.lines[1],
            "Invalid BLOB offset in BLOB file for physical record # 4 (logical record ID of 4), error fixed");
  EXPECT_TRUE(Repair(true).result);
  EXPECT_EQ(Rows(), AllRows());
  // Record 4 lost its memo; record 2 keeps its 120 bytes.
  auto cursor = Open();
  std::vector<uint8_t> record(cursor->RecordSize());
  cursor->SetToBegin();
  std::map<std::string, int32_t> sizes;
  while (cursor->GetNextRecord(record.data()) == 0) {
    // -1 marks a record without a memo, which keeps it apart from a memo of length 0.
    int32_t size = -1;
    if (!FieldIsNull(cursor->GetFieldDefinitionByPos(kObs), record.data())) {
      cursor->OpenBlob(kObs, record.data(), kBlobReadMode, size);
      // Each blob is freed before GetNextRecord fills the same record buffer again.
      cursor->FreeBlob(kObs, record.data(), false, false);
    }
    sizes[Text(*cursor, record.data(), kCodigo)] = size;
  }
  EXPECT_EQ(sizes,
            (std::map<std::string, int32_t>{{"C1", -1}, {"C2", 120}, {"C3", -1}, {"C4", -1}, {"C5", -1}}));
}

TEST_F(TableRepair, HeaderCountersAreReportedAndSet) {
  // Data header: last record ID, last auto-increment value, record count.
  Patch("estoque.dat", 33, Int32(2147483647));
  Patch("estoque.dat", 37, Int32(2));
  Patch("estoque.dat", 41, Int32(9));
  ExpectVerification({"Invalid next available record ID of 2147483647",
                      "Invalid next available auto-increment value of 2", "Invalid total record count of 9"});
  ExpectRepair({"Invalid next available record ID of 2147483647, error fixed",
                "Invalid next available auto-increment value of 2, error fixed",
                "Invalid total record count of 9, error fixed"});
  auto cursor = Open();
  EXPECT_EQ(cursor->LastRecordID(), 5);
  EXPECT_EQ(cursor->LastAutoIncID(), 5);
  EXPECT_EQ(cursor->TotalRecordCount(), 5);
}

TEST_F(TableRepair, ARecordCountPastTheFileIsWalkedOnlyAsFarAsTheFileGoes) {
  // The header claims two billion records: the walk stops at the five the file holds.
  Patch("estoque.dat", 29, Int32(2000000000));
  const Run run = Repair(true);
  EXPECT_FALSE(run.result);
  EXPECT_EQ(run.lines, std::vector<std::string>{"Physical record count not correct"});
  ExpectRepair({"Physical record count not correct, error fixed"});
  EXPECT_EQ(Rows(), AllRows());
}

TEST_F(TableRepair, ABlobBlockSizeOfZeroIsHeaderDamageThatLeavesTheMemosAlone) {
  // The memos' block size is known from the data header only: no repair guesses it.
  Patch("estoque.dat", data_header::kBlobBlockSize, Int32(0));
  const std::vector<uint8_t> blobs = test::FileBytes(dir.File("estoque.blb"));
  TDataCursor cursor(*directory);
  cursor.SetTableName("estoque");
  cursor.SetExclusive(true);
  // This damage ends the repair with an exception instead of a logged finding, and the blob file
  // must come out of it unchanged.
  EXPECT_EQ(test::ErrorOf([&] { cursor.RepairTable({}); }), QORVAN_HEADERCORRUPT);
  EXPECT_EQ(test::FileBytes(dir.File("estoque.blb")), blobs);
}

TEST_F(TableRepair, WrongIndexPageCountIsAHeaderFinding) {
  // Index header: the page count (next ending page) claims far more pages than the file holds.
  Patch("estoque.idx", 29, Int32(5000));
  {
    // Opening and repairing treat this header differently: OpenCursor rejects it, while
    // RepairTable, which works on an unopened cursor, can still report and mend it.
    auto cursor = std::make_unique<TDataCursor>(*directory);
    cursor->SetTableName("estoque");
    EXPECT_EQ(test::ErrorOf([&] { cursor->OpenCursor(); }), QORVAN_HEADERCORRUPT)
        << "the table no longer opens";
  }
  // The header stores the next ending page, so 5000 is reported as a count of 5000 - 1 = 4999.
  ExpectVerification(
      {"Invalid index page count of 4999", "Indexes do not match record data and are invalid"});
  ExpectRepair({"Invalid index page count of 4999, error fixed",
                "Indexes do not match record data and are invalid, starting to fix indexes",
                "Invalid indexes fixed"});
  EXPECT_EQ(Rows(), AllRows());
}

TEST_F(TableRepair, PreconditionsAndTheBlobSpaceOfAOneByteMemo) {
  auto open = Open(true);
  // A cursor that is open itself may not even verify. The checks further down cover a cursor
  // without exclusive access and a repair on a read-only one.
  EXPECT_EQ(test::ErrorOf([&] { open->RepairTable({.VerifyOnly = true}); }), QORVAN_TABLEOPEN);
  // Two chains of three blocks; a one-byte memo takes one whole block.
  EXPECT_EQ(open->GetBlobSpaceUsed(), 6 * 64);
  std::vector<uint8_t> record(open->RecordSize());
  open->InitRecord(record.data());
  PutText(*open, record.data(), kCodigo, "C6");
  int32_t size = 0;
  open->OpenBlob(kObs, record.data(), kBlobReadWriteMode, size);
  open->PutBlob(kObs, record.data(), 0, reinterpret_cast<const uint8_t*>("x"), 1, false);
  open->AppendRecord(record.data());
  // The single byte takes a full 64-byte block, so the space grows from 384 to 448 bytes.
  EXPECT_EQ(open->GetBlobSpaceUsed(), 7 * 64);
  open->CloseCursor(false);
  EXPECT_EQ(open->GetBlobSpaceUsed(), 7 * 64) << "a closed cursor answers too";
  EXPECT_FALSE(open->IsOpen());
  TDataCursor shared(*directory);
  shared.SetTableName("estoque");
  EXPECT_EQ(test::ErrorOf([&] { shared.RepairTable({.VerifyOnly = true}); }), QORVAN_NEEDEXCLACCESS);
  shared.SetExclusive(true);
  shared.SetReadOnly(true);
  EXPECT_EQ(test::ErrorOf([&] { shared.RepairTable({}); }), QORVAN_OSEACCES);
}

// The index cut back to its header while the header still names the pages of the text parameters: the
// repair resets the parameters to the defaults and rebuilds every index from the records.
TEST_F(TableRepair, TextParametersPastTheEndOfTheIndexAreResetToTheDefaults) {
  int64_t headerSize = 0;
  {
    auto cursor = Open(true);
    const std::vector<std::string> stopWords{"de", "da"};
    cursor->SetTextIndexParams(&stopWords, cursor->TextSpaceChars(), cursor->TextIncludeChars());
    // The explicit close matters: the assignment below destroys the old cursor only after Open has
    // returned, so both would otherwise be open at once. The reopened cursor shows that the stop
    // words were stored.
    cursor->CloseCursor(false);
    cursor = Open(true);
    EXPECT_EQ(cursor->TextStopWords(), stopWords);
    headerSize = IndexFileOf(*cursor->DataTable()).HeaderSize();
  }
  // The header survives with its page count of 7 and its references to the parameter pages, but
  // the pages themselves are gone.
  std::filesystem::resize_file(dir.File("estoque.idx"), static_cast<uintmax_t>(headerSize));
  const Run run = Repair(false);
  EXPECT_FALSE(run.result);
  EXPECT_EQ(run.lines, (std::vector<std::string>{
                           "Invalid index page count of 7, error fixed",
                           "Invalid or corrupt text indexing parameters in index, error fixed",
                           "Indexes do not match record data and are invalid, starting to fix indexes",
                           "Invalid indexes fixed"}));
  EXPECT_EQ(Rows(), AllRows());
  const Run verified = Repair(true);
  EXPECT_TRUE(verified.result) << (verified.lines.empty() ? "" : verified.lines.front());
  auto cursor = Open();
  VerifyIndexes(*cursor);
  std::vector<std::string> defaults;
  TCharSet space, include;
  GetDefaultTextIndexParams(defaults, space, include);
  // The defaults fill three values, of which the stop words are the one compared.
  EXPECT_EQ(cursor->TextStopWords(), defaults);
}

// Each write of a forced repair fails once in turn, in a session that stays open afterwards. The failed
// repair releases the table and leaves files that a repair in another session mends: the table then
// verifies, keeps every record and its full-text parameters.
TEST_F(TableRepair, RepairCutShortByAFailingWriteIsMendedByTheNextRepair) {
  const std::vector<std::string> stopWords{"de", "da"};
  int failures = 0;
  // The loop has no end condition of its own. If a repair made 12 writes, passes 1 to 12 would
  // each lose one, and in pass 13 the fault would not fire and the loop would end.
  for (int nth = 1;; ++nth) {
    SCOPED_TRACE("write " + std::to_string(nth));
    {
      // The parameters are set again in each pass, before the fault is armed, so these writes are
      // not counted and cannot fail.
      auto cursor = Open(true);
      cursor->SetTextIndexParams(&stopWords, cursor->TextSpaceChars(), cursor->TextIncludeChars());
      cursor->CloseCursor(false);
    }
    // This session lives to the end of the pass, so the mending repair below runs while it is
    // still open. If the failed repair kept hold of the table, that repair could not get exclusive
    // access.
    TDataSession failing;
    test::UseShortSessionWaits(failing);
    TDataDirectory* other = failing.OpenDataDirectory("db2", dir.Path().string() + "/");
    int fired = 0;
    {
      TDataCursor cursor(*other);
      cursor.SetTableName("estoque");
      cursor.SetExclusive(true);
      OSFault fault;
      fault.operation = OSFaultOperation::kWrite;
      fault.nth = nth;
      ScopedOSFault armed(fault);
      try {
        // The exception is swallowed because it does not decide the pass; whether the fault fired
        // does, and that is read while the fault is still armed.
        cursor.RepairTable({.ForceIndexRebuild = true});
      } catch (const EQORVANEngineError&) {
      }
      fired = OSFaultInjector::Fired();
    }
    if (fired == 0)
      break;
    ++failures;
    // What this repair finds depends on which write failed, so its lines and result are not
    // compared; the verification after it has to be without findings.
    const Run repaired = Repair(false);
    EXPECT_EQ(Rows(), AllRows());
    const Run verified = Repair(true);
    EXPECT_TRUE(verified.result) << (verified.lines.empty() ? "" : verified.lines.front());
    auto cursor = Open();
    VerifyIndexes(*cursor);
    EXPECT_EQ(cursor->TextStopWords(), stopWords);
    // Stops a loop that would otherwise run on for ever if the fault kept firing.
    ASSERT_LT(nth, 200) << "the repair never ran without the fault";
  }
  // Without this the test would pass even if no write had ever been made to fail.
  EXPECT_GT(failures, 0);
}

TEST_F(TableRepair, RecoveringDeletedRecordsBringsThemBackWithTheirKeys) {
  {
    auto cursor = Open(true);
    std::vector<uint8_t> record(cursor->RecordSize());
    for (const char* code : {"C1", "C3"}) {
      // The scan starts afresh for each code and stops with the matching record in the buffer,
      // which is the one DeleteRecord then works on.
      cursor->SetToBegin();
      while (cursor->GetNextRecord(record.data()) == 0 && Text(*cursor, record.data(), kCodigo) != code) {
      }
      cursor->DeleteRecord(record.data());
    }
    cursor->CloseCursor(false);
  }
  // Fatal on purpose of order: if the two records were still visible, the recovery below would
  // prove nothing.
  ASSERT_EQ(Rows(), (std::map<std::string, int32_t>{{"C2", 2}, {"C4", 4}, {"C5", 5}}));

  std::vector<std::string> lines;
  bool result = true;
  {
    TDataCursor cursor(*directory);
    cursor.SetTableName("estoque");
    cursor.SetExclusive(true);
    cursor.SetLogCallback(nullptr, [&](TClientData*, const std::string& line) { lines.push_back(line); });
    // Called directly because the Repair helper has no parameter for recovering deleted records. A
    // recovery counts as a finding, so the result is false.
    result = cursor.RepairTable({.RecoverDeletedRecords = true});
  }
  EXPECT_FALSE(result);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Record count adjusted to reflect undeleted records"),
            lines.end());
  EXPECT_EQ(Rows(), AllRows());
  const Run verified = Repair(true);
  EXPECT_TRUE(verified.result) << (verified.lines.empty() ? "" : verified.lines.front());
  auto cursor = Open();
  VerifyIndexes(*cursor);
}

TEST_F(TableRepair, AnErrorOnOneRecordIsLoggedAsUnexpectedAndTheRunGoesOn) {
  struct Case {
    bool VerifyOnly;
    const char* Pattern;
  };
  // The record number is left open from 1 to 5, since it depends on which read fails. The logical
  // ID is 0 because the record could not be read.
  const Case cases[] = {
      {true, "Unexpected error '.+' during verification for physical record # [1-5] \\(logical record ID of "
             "0\\), continuing with verification"},
      {false, "Unexpected error '.+' during repair for physical record # [1-5] \\(logical record ID of 0\\), "
              "continuing with repair"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.VerifyOnly ? "verify" : "repair");
    bool seen = false;
    // Which read belongs to a record is not known beforehand, so the failing read moves on by one
    // until a run logs the unexpected error. Runs that throw or log no such line are passed over.
    for (int nth = 1; nth < 40 && !seen; ++nth) {
      std::vector<std::string> lines;
      bool result = true;
      bool raised = false;
      {
        TDataCursor cursor(*directory);
        cursor.SetTableName("estoque");
        cursor.SetExclusive(true);
        cursor.SetLogCallback(nullptr, [&](TClientData*, const std::string& line) { lines.push_back(line); });
        OSFault fault;
        fault.operation = OSFaultOperation::kRead;
        // Ties the fault to the data file, so reads of the index and blob files do not use up the
        // count.
        fault.file = dir.File("estoque.dat");
        fault.nth = nth;
        ScopedOSFault armed(fault);
        try {
          result = cursor.RepairTable({.VerifyOnly = c.VerifyOnly});
        } catch (const EQORVANEngineError&) {
          raised = true;
        }
      }
      const auto unexpected = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.rfind("Unexpected error", 0) == 0;
      });
      if (raised || unexpected == lines.end())
        continue;
      seen = true;
      EXPECT_THAT(*unexpected, ::testing::MatchesRegex(c.Pattern));
      EXPECT_FALSE(result);
      // The run went on to its end.
      const std::string last = (c.VerifyOnly ? "Verification" : "Repair") + std::string(" of table estoque ");
      EXPECT_EQ(lines.back().rfind(last + "completed at ", 0), 0u) << lines.back();
    }
    EXPECT_TRUE(seen) << "no read of a record failed alone";
    // Nothing was lost: a repair without the fault leaves every record and a table that verifies.
    Repair(false);
    EXPECT_EQ(Rows(), AllRows());
    const Run verified = Repair(true);
    EXPECT_TRUE(verified.result) << (verified.lines.empty() ? "" : verified.lines.front());
  }
}

} // namespace table_repair_test
} // namespace qorvan
