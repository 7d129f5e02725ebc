// Real tables damaged on purpose: every count, size, offset and link of the data and BLOB files set to
// 0, -1, a huge value and just past the end, and the files cut short at several points. Opening gives
// the engine's error (the same with and without the lock file's read slot), verify reports what is
// wrong and repair restores a table that reads back.

#include "engine/core/data_directory.h"
#include "engine/core/data_table.h"
#include "engine/runtime/coding.h"
#include "engine/storage/blob_file.h"
#include "engine/storage/lock_file_format.h"
#include "tests/engine/core/data_directory_fixture.h"
#include "tests/engine/core/lock_file_fixture.h"
#include "tests/engine/storage/table_host_fixture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>

namespace qorvan {
namespace table_file_corruption_test {

using test::ErrorOf;
using test::FileBytes;

// The stream is a temporary, so it is flushed and closed when the statement ends and the file is
// complete before the caller opens it.
void WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::ofstream(name, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Uses the engine's own encoder, so a patched value has the byte order the engine reads.
std::vector<uint8_t> Int32(int32_t value) {
  std::vector<uint8_t> bytes(4);
  PutInt32(bytes.data(), value);
  return bytes;
}

// Low byte first: 40 becomes 0x28, 0x00.
std::vector<uint8_t> Int16(uint16_t value) {
  return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
}

// The stock table (an integer "Qtde" and a BLOB "Foto") with the quantities 5 and 7, closed.
// Record length 40; field 1 at 25, field 2 at 30; two records after 512 + 2 x 768 header bytes.
class DamagedTable : public ::testing::Test {
protected:
  // File positions of the two field definitions and the first record: 512, 512 + 768 = 1280 and
  // 512 + 2 x 768 = 2048.
  static constexpr size_t kFirstDefinition = data_header::kSize;
  static constexpr size_t kSecondDefinition = data_header::kSize + field_definition::kSize;
  static constexpr size_t kRecords = data_header::kSize + 2 * field_definition::kSize;

  // The waits are shortened before the directory is opened. The healthy bytes are read only after
  // the table is closed, so they show the files as the engine leaves them, and each case is built
  // from this copy.
  void SetUp() override {
    test::UseShortLockWaits();
    test::UseTestIndexFile();
    test::UseShortSessionWaits(session);
    directory = session.OpenDataDirectory("db", dir.Path().string() + "/");
    test::CreateStockTable(*directory, "stock", /*withBlob=*/true);
    TDataTable& table = directory->OpenDataTable(CutTableName("stock"), {});
    test::AppendQuantity(table, 5);
    test::AppendQuantity(table, 7);
    directory->CloseDataTable(table);
    healthyData = FileBytes(DataName());
    healthyBlob = FileBytes(BlobName());
  }

  std::string DataName() const { return dir.File("stock.dat"); }
  std::string BlobName() const { return dir.File("stock.blb"); }

  // Rewrites both files whole, so neither a patched value nor a changed length carries over from
  // the case before.
  void Restore() {
    WriteBytes(DataName(), healthyData);
    WriteBytes(BlobName(), healthyBlob);
  }

  // Opens the table (exclusively or shared), reads its quantities and closes it again; the engine
  // error code of the open, or 0.
  int OpenAndRead(bool exclusive, std::vector<int32_t>* quantities = nullptr) {
    TOpenTableOptions options;
    options.Exclusive = exclusive;
    // Stays null when the open throws. Reading and closing are then skipped, and a refused open
    // leaves nothing for the caller to close.
    TDataTable* table = nullptr;
    const int code = ErrorOf([&] { table = &directory->OpenDataTable(CutTableName("stock"), options); });
    if (table) {
      if (quantities)
        *quantities = test::ReadQuantities(*table);
      directory->CloseDataTable(*table);
    }
    return code;
  }

  test::TempDir dir;
  TDataSession session;
  TDataDirectory* directory = nullptr;
  std::vector<uint8_t> healthyData, healthyBlob;
};

TEST_F(DamagedTable, BadCountsSizesAndOffsetsInTheDataFileGiveTheirErrors) {
  // Two records of 40 bytes after the 2048 header bytes make 2128. The offsets and the "just past"
  // values below hold only for this exact layout.
  ASSERT_EQ(healthyData.size(), kRecords + 2 * 40);
  // One patch of the data file: the bytes replace those at the offset, counted from the start of
  // the file. A code of 0 means the damage is tolerated and the quantities must still read back.
  // With two records the next ending record is 3, so the "just past" value 4 claims a third record
  // that the file does not hold, while a free pointer of 3 already names a record that does not
  // exist.
  struct Case {
    const char* what;
    size_t offset;
    std::vector<uint8_t> bytes;
    int code;
  } cases[] = {
      {"field count 0", data_header::kFieldCount, Int16(0), QORVAN_HEADERCORRUPT},
      {"field count 0xFFFF", data_header::kFieldCount, Int16(0xFFFF), QORVAN_HEADERCORRUPT},
      {"field count just past the file", data_header::kFieldCount, Int16(3), QORVAN_HEADERCORRUPT},
      {"record length 0", data_header::kRecordLength, Int16(0), QORVAN_HEADERCORRUPT},
      {"record length 0xFFFF", data_header::kRecordLength, Int16(0xFFFF), QORVAN_HEADERCORRUPT},
      {"record length below its fields", data_header::kRecordLength, Int16(8), QORVAN_HEADERCORRUPT},
      {"next ending record 0", data_header::kNextEndingRecord, Int32(0), QORVAN_HEADERCORRUPT},
      {"next ending record -1", data_header::kNextEndingRecord, Int32(-1), QORVAN_HEADERCORRUPT},
      {"next ending record lowest", data_header::kNextEndingRecord, Int32(INT_MIN), QORVAN_HEADERCORRUPT},
      {"next ending record highest", data_header::kNextEndingRecord, Int32(INT_MAX), QORVAN_HEADERCORRUPT},
      {"next ending record just past", data_header::kNextEndingRecord, Int32(4), QORVAN_HEADERCORRUPT},
      {"next free record -1", data_header::kNextFreeRecord, Int32(-1), QORVAN_HEADERCORRUPT},
      {"next free record just past", data_header::kNextFreeRecord, Int32(3), QORVAN_HEADERCORRUPT},
      {"next free record highest", data_header::kNextFreeRecord, Int32(INT_MAX), QORVAN_HEADERCORRUPT},
      {"BLOB block size too small", data_header::kBlobBlockSize, Int32(18), QORVAN_HEADERCORRUPT},
      {"BLOB block size huge", data_header::kBlobBlockSize, Int32(INT_MAX), QORVAN_HEADERCORRUPT},
      {"locale -1", data_header::kLocaleID, Int32(-1), QORVAN_CANNOTLOADLDDRV},
      {"field offset 0", kFirstDefinition + field_definition::kOffset, Int16(0), QORVAN_HEADERCORRUPT},
      {"field offset 0xFFFF", kFirstDefinition + field_definition::kOffset, Int16(0xFFFF),
       QORVAN_HEADERCORRUPT},
      {"field offset just past the record", kSecondDefinition + field_definition::kOffset, Int16(40),
       QORVAN_HEADERCORRUPT},
      {"field number 0xFFFF", kFirstDefinition + field_definition::kFieldNum, Int16(0xFFFF),
       QORVAN_HEADERCORRUPT},
      {"length on an integer", kFirstDefinition + field_definition::kLength, Int16(0xFFFF),
       QORVAN_HEADERCORRUPT},
      // The size of a field's data follows from its type; the stored one is not trusted.
      {"stored data size 0xFFFF", kFirstDefinition + field_definition::kDataSize, Int16(0xFFFF), 0},
      {"stored data size 0", kFirstDefinition + field_definition::kDataSize, Int16(0), 0},
  };
  for (const Case& c : cases) {
    for (bool exclusive : {false, true}) {
      Restore();
      // Opening for both input and output keeps the existing content. Output alone would truncate
      // the file and turn each case into a different kind of damage.
      std::fstream io(DataName(), std::ios::binary | std::ios::in | std::ios::out);
      io.seekp(static_cast<std::streamoff>(c.offset));
      io.write(reinterpret_cast<const char*>(c.bytes.data()), static_cast<std::streamsize>(c.bytes.size()));
      // Closed before the engine opens the file, since the patch could otherwise still sit in the
      // stream's buffer.
      io.close();
      std::vector<int32_t> quantities;
      EXPECT_EQ(OpenAndRead(exclusive, &quantities), c.code) << c.what << (exclusive ? " (exclusive)" : "");
      if (c.code == 0) {
        EXPECT_EQ(quantities, (std::vector<int32_t>{5, 7})) << c.what;
      }
    }
  }
}

TEST_F(DamagedTable, FilesCutShortAreRefused) {
  // The size is the length in bytes that is left of the chosen file. A file shorter than its
  // 512-byte header fails on the signature. Once the header is whole, missing definitions or
  // records count as header corruption: 2048 + 40 + 17 = 2105 bytes keep the first record and 17
  // of the second one's 40 bytes.
  struct Case {
    const char* what;
    bool blob;
    size_t size;
    int code;
  } cases[] = {
      {"empty data file", false, 0, QORVAN_BADSIGNATURE},
      {"data header cut", false, 300, QORVAN_BADSIGNATURE},
      {"data header only", false, data_header::kSize, QORVAN_HEADERCORRUPT},
      {"second definition cut", false, kRecords - 1, QORVAN_HEADERCORRUPT},
      {"records missing", false, kRecords, QORVAN_HEADERCORRUPT},
      {"second record cut", false, kRecords + 40 + 17, QORVAN_HEADERCORRUPT},
      {"second record missing", false, kRecords + 40, QORVAN_HEADERCORRUPT},
      {"empty BLOB file", true, 0, QORVAN_BADSIGNATURE},
      {"BLOB header cut", true, 511, QORVAN_BADSIGNATURE},
  };
  for (const Case& c : cases) {
    for (bool exclusive : {false, true}) {
      // A cut loses bytes for good, so the full files are put back before the second open mode as
      // well.
      Restore();
      std::filesystem::resize_file(c.blob ? BlobName() : DataName(), c.size);
      EXPECT_EQ(OpenAndRead(exclusive), c.code) << c.what << (exclusive ? " (exclusive)" : "");
    }
  }
}

TEST_F(DamagedTable, RecordsPastTheHeadersCountAreAnUnfinishedWriteAndIgnored) {
  // A whole record and part of another after the two the header counts, as a write cut short leaves.
  std::vector<uint8_t> longer = healthyData;
  // 57 bytes are one whole record of 40 and 17 bytes of another, which takes the file from 2128 to
  // 2185 bytes. The filler is not zero, so reading it as a record would show up in the quantities.
  longer.insert(longer.end(), 57, 0xAB);
  for (bool exclusive : {false, true}) {
    WriteBytes(DataName(), longer);
    std::vector<int32_t> quantities;
    EXPECT_EQ(OpenAndRead(exclusive, &quantities), 0) << (exclusive ? "exclusive" : "shared");
    EXPECT_EQ(quantities, (std::vector<int32_t>{5, 7}));
  }
  // The next append takes the place of the unfinished record.
  TDataTable& table = directory->OpenDataTable(CutTableName("stock"), {});
  // Record 3 is written at 2048 + 2 x 40 = 2128, where the filler begins.
  test::AppendQuantity(table, 9);
  EXPECT_EQ(test::ReadQuantities(table), (std::vector<int32_t>{5, 7, 9}));
  directory->CloseDataTable(table);
  // The new record covers 40 of the 57 extra bytes and the other 17 stay behind it, so the size is
  // still 2185. Appending at the physical end of the file would have made it longer.
  EXPECT_EQ(FileBytes(DataName()).size(), longer.size());
}

TEST_F(DamagedTable, VerifyReportsAndRepairRestoresTheRecordCounts) {
  // Three separate faults go in, and verify below must report them one by one: a wrong record
  // count, a free pointer to record 99 of two, and 3 stray bytes that leave 83 bytes where records
  // of 40 belong.
  std::vector<uint8_t> damaged = healthyData;
  PutInt32(damaged.data() + data_header::kNextEndingRecord, INT_MIN);
  PutInt32(damaged.data() + data_header::kNextFreeRecord, 99);
  damaged.insert(damaged.end(), {1, 2, 3}); // part of a third record
  WriteBytes(DataName(), damaged);
  // A normal open refuses this table, so the repair has to go through an open with the header
  // checks turned off.
  ASSERT_EQ(OpenAndRead(true), QORVAN_HEADERCORRUPT);

  TOpenTableOptions options;
  options.Exclusive = true;
  options.DoHeaderChecks = false;
  TDataTable& table = directory->OpenDataTable(CutTableName("stock"), options);
  std::vector<std::string> log;
  // All three start as true, so a false afterwards can only have been set by the call.
  bool dataValid = true, indexValid = true, blobValid = true;
  table.RepairHeaders(log, /*verifyOnly=*/true, dataValid, indexValid, blobValid);
  EXPECT_FALSE(dataValid);
  EXPECT_TRUE(blobValid);
  EXPECT_EQ(log, (std::vector<std::string>{"Physical records not aligned on even record size boundaries",
                                           "Physical record count not correct",
                                           "Invalid next free record pointer"}));
  EXPECT_EQ(FileBytes(DataName()), damaged) << "verify changes nothing";

  // Emptied so that the last line checked below comes from the repair and not from the verify run.
  log.clear();
  table.RepairHeaders(log, /*verifyOnly=*/false, dataValid, indexValid, blobValid);
  EXPECT_EQ(log.back(), "Invalid next free record pointer, error fixed");
  // Asks for the headers of all three files to be written along with the buffers, so the corrected
  // counts are on disk before the table is closed and opened again.
  table.FlushBuffers({.ForceHeaders = {.Data = true, .Index = true, .Blob = true}});
  directory->CloseDataTable(table);

  std::vector<int32_t> quantities;
  // This open uses the default options again and is shared, so the repaired table has to pass the
  // way that an ordinary user would open it.
  EXPECT_EQ(OpenAndRead(false, &quantities), 0);
  EXPECT_EQ(quantities, (std::vector<int32_t>{5, 7}));
  // Back to 2128 bytes: the repair has also removed the 3 stray bytes.
  EXPECT_EQ(FileBytes(DataName()).size(), healthyData.size());
}

// The BLOB file's own counts, on a file with three blocks.
class DamagedBlobFile : public ::testing::Test {
protected:
  static constexpr int32_t kBlockSize = 64;

  // Builds the file through the engine's own buffers, then flushes the blocks, writes the header
  // and closes the file before its bytes are copied. The header goes last because the blocks it
  // counts must exist by then.
  void SetUp() override {
    auto file = NewFile();
    file->CreateFile();
    file->InitializeBuffers();
    for (int32_t n = 1; n <= 3; ++n) {
      TBuffer* block = nullptr;
      ASSERT_TRUE(file->GetBuffer(nullptr, 0, n, false, 0, block));
      // Links the blocks 1 to 2 to 3, with 0 as the end of the chain, and gives them the
      // signatures 101, 102 and 103.
      static_cast<TBlock*>(block)->SetNextNumber(n < 3 ? n + 1 : 0);
      static_cast<TBlock*>(block)->SetSignature(100 + n);
      // Every buffer taken with GetBuffer is handed back here before the next one is asked for.
      file->PutBuffer(block);
    }
    file->FlushBuffers();
    file->WriteHeader(true);
    file->CloseFile();
    healthy = FileBytes(name);
  }

  // Returns an object that is named but not yet open, so the caller decides between CreateFile for
  // a new file and OpenFile for a damaged one.
  std::unique_ptr<TBlobFile> NewFile() {
    auto file = std::make_unique<TBlobFile>(DataEngine().FileLists(), table, kBlockSize);
    file->SetFileName(name);
    return file;
  }

  // The order of these members matters: name is initialised from dir, and members are initialised
  // in the order of their declaration.
  test::TempDir dir;
  test::TestTable table;
  std::string name = dir.File("stock.blb");
  std::vector<uint8_t> healthy;
};

TEST_F(DamagedBlobFile, BadBlockCountsAndFreePointersAreHeaderCorruption) {
  // 512 header bytes and three blocks of 64 make 704.
  ASSERT_EQ(healthy.size(), 512u + 3 * kBlockSize);
  // One header value to overwrite and the report it must lead to. With three blocks the next
  // ending block is 4, so 5 claims a fourth block, and a free pointer of 4 names a block that is
  // not there.
  struct Case {
    const char* what;
    size_t offset;
    int32_t value;
    std::vector<std::string> verified; // what verify reports
  } cases[] = {
      {"next ending block 0", blob_header::kNextEndingBlock, 0, {"Physical BLOB block count not correct"}},
      {"next ending block -1", blob_header::kNextEndingBlock, -1, {"Physical BLOB block count not correct"}},
      {"next ending block lowest",
       blob_header::kNextEndingBlock,
       INT_MIN,
       {"Physical BLOB block count not correct"}},
      {"next ending block highest",
       blob_header::kNextEndingBlock,
       INT_MAX,
       {"Physical BLOB block count not correct"}},
      {"next ending block just past",
       blob_header::kNextEndingBlock,
       5,
       {"Physical BLOB block count not correct"}},
      {"free block -1", blob_header::kNextFreeBlock, -1, {"Invalid free BLOB block pointer in header"}},
      {"free block just past", blob_header::kNextFreeBlock, 4, {"Invalid free BLOB block pointer in header"}},
      {"free block highest",
       blob_header::kNextFreeBlock,
       INT_MAX,
       {"Invalid free BLOB block pointer in header"}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> damaged = healthy;
    PutInt32(damaged.data() + c.offset, c.value);
    WriteBytes(name, damaged);
    // A new object for each case takes the header from the damaged file and carries no counts over
    // from the case before.
    auto file = NewFile();
    file->OpenFile();
    EXPECT_EQ(ErrorOf([&] { file->CheckHeader(); }), QORVAN_HEADERCORRUPT) << c.what;
    std::vector<std::string> log;
    // With verifyOnly set, the false result stands for damage found. The log must hold exactly one
    // report, so one bad value may not set off complaints about the others.
    EXPECT_FALSE(file->RepairHeader(log, /*verifyOnly=*/true)) << c.what;
    EXPECT_EQ(log, c.verified) << c.what;
    log.clear();
    file->RepairHeader(log, /*verifyOnly=*/false);
    // RepairHeader is followed by an explicit write, so that the reopened file below is judged by
    // what reached the disk.
    file->WriteHeader(false);
    file->CloseFile();

    file = NewFile();
    file->OpenFile();
    EXPECT_EQ(ErrorOf([&] { file->CheckHeader(); }), 0) << c.what << " after repair";
    // Whatever the damaged count said, the repaired one must match the three blocks that are
    // physically there.
    EXPECT_EQ(file->IOBlocksUsed(), 3) << c.what << " after repair";
    file->CloseFile();
  }
}

// A lock file whose table list cannot be read leaves the directory read-only, without a table list and
// without a change to the file. Each case waits out the open's retries (about a second).
TEST(DamagedLockFile, BadTotalSizesAndEntriesLeaveTheDirectoryReadOnly) {
  // Bytes 0 to 3 hold a number of their own. The encoded entries follow, and they begin with their
  // total size, which is why the cases patch offset 4.
  std::vector<uint8_t> healthy(4);
  PutInt32(healthy.data(), 3);
  const std::vector<uint8_t> entries = EncodeLockFileEntries({"stock", "items"});
  healthy.insert(healthy.end(), entries.begin(), entries.end());
  // The total size counts its own four bytes, so 3 is too small to be true and one more than this
  // value reaches past the end of the file.
  const int32_t totalSize = static_cast<int32_t>(entries.size());
  // Offset 8 + 1 + 5 = 14 skips the length byte and the five letters of "stock" and lands on the
  // length byte of "items", where 200 promises more text than the file has.
  struct Case {
    const char* what;
    size_t offset;
    std::vector<uint8_t> bytes;
    size_t cutTo; // 0: not cut
  } cases[] = {
      {"total size 0", 4, Int32(0), 0},
      {"total size -1", 4, Int32(-1), 0},
      {"total size below its own field", 4, Int32(3), 0},
      {"total size just past the file", 4, Int32(totalSize + 1), 0},
      {"name length past the file", 8 + 1 + 5, {200}, 0},
      {"cut inside the total size", 0, {}, 6},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    std::vector<uint8_t> bytes = healthy;
    // The cut case has no bytes to copy, so this changes nothing for it and the resize below does
    // the damage: 6 bytes leave only half of the total size.
    std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin() + static_cast<std::ptrdiff_t>(c.offset));
    if (c.cutTo != 0)
      bytes.resize(c.cutTo);
    WriteBytes(dir.File("qorvan.lck"), bytes);
    {
      // Lives in its own block so that the locks are closed before the file is compared. A write
      // made while closing would be caught too.
      test::TOpenLocks open(dir.Path().string() + "/");
      EXPECT_TRUE(open.Locks.ReadOnly()) << c.what;
      EXPECT_EQ(open.Locks.Count(), 0) << c.what;
    }
    EXPECT_EQ(FileBytes(dir.File("qorvan.lck")), bytes) << c.what;
  }
}

} // namespace table_file_corruption_test
} // namespace qorvan
