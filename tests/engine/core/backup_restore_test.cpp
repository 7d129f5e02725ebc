/*
 * Drives BackupDatabase, RestoreDatabase and ReadBackupInfo against small generated tables and
 * compares the resulting files, logs, progress steps and lock counts. The usual path is to make a
 * table, back it up, change the table, then restore it and compare its bytes with those kept from
 * the start. Other tests rebuild the backup layout by hand, or use byte offsets into it to damage
 * a good file in a chosen place. Failure tests inject a fault into the nth file operation and then
 * check that the earlier files are still there and nothing extra is in the folder. The expected
 * sizes, offsets and operation numbers all follow from the table sizes and names used here, so
 * changing one of those means working the numbers out again.
 */
#include "engine/core/backup_restore.h"

#include "engine/os/os_fault_injector.h"
#include "engine/runtime/clock.h"
#include "engine/storage/backup_file_format.h"
#include "engine/storage/compressed_copy_format.h"
#include "tests/engine/core/backup_host_fixture.h"

#include <cstring>
#include <functional>
#include <zlib.h>

namespace qorvan {
namespace backup_restore_test {

using test::TBytes;
using test::TestBackupHost;

// The count nth starts at 1. An empty file name leaves the fault tied to no particular file, so
// nth then counts that operation across the files the call touches.
OSFault Fault(OSFaultOperation operation, OSFaultEffect effect, int nth, const std::string& file = {}) {
  OSFault fault;
  fault.operation = operation;
  fault.effect = effect;
  fault.nth = nth;
  fault.file = file;
  return fault;
}

// With empty text the result ends in the space after the number, as in "# 9218 ", so it can serve
// as a prefix when the rest of the message is matched separately.
std::string ErrorText(uint16_t code, const std::string& text) {
  return "QORVAN Engine Error # " + std::to_string(code) + " " + text;
}

// A fault injected into a backup or restore, the error it must end with and the file that error names.
struct FaultCase {
  const char* what;
  OSFault fault;
  uint16_t code;
  std::string file;
};

// The host works on disk tables here, and the backup file sits in the same folder as the tables.
// That is why "full.bkp" turns up in the expected folder listings.
class BackupRestoreTest : public ::testing::Test {
protected:
  TestBackupHost host;
  // Must stay declared after host: members are initialised in order of declaration, and this path
  // is built from the host's temporary folder.
  std::string backup = host.Path("full.bkp");

  bool Backup(uint8_t compression, const std::vector<std::string>& tables) {
    return BackupDatabase(host, backup, "Weekly", compression, tables);
  }
  bool Restore(const std::vector<std::string>& tables) { return RestoreDatabase(host, backup, tables); }
  TBytes BackupBytes() { return host.ReadAt(false, backup); }
  // Replaces the backup file with the given bytes. An empty vector still creates the file, which
  // gives the zero-length case.
  void WriteBackup(const TBytes& bytes) {
    TEngineFile file(host.lists);
    file.SetFileName(backup);
    file.CreateFile();
    if (!bytes.empty())
      file.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
  }
  // The table's files, the BLOB file only when present.
  std::vector<TBytes> Files(const std::string& name, bool withBlob) {
    // Data, index, BLOB is also the order in which MakeTable returns its contents, so the two
    // vectors can be compared directly.
    std::vector<TBytes> files{host.Read(name + ".dat"), host.Read(name + ".idx")};
    if (withBlob)
      files.push_back(host.Read(name + ".blb"));
    return files;
  }
  // Runs the operation under the case's fault: false, the fault fired once, and the log's last line is
  // the case's error naming its file.
  void ExpectFails(const FaultCase& c, const std::string& operation, const std::function<bool()>& run) {
    {
      // The inner block ends the fault before the caller reads files back to compare them. The
      // fired count is checked inside it, because an operation number that is never reached would
      // otherwise go unnoticed.
      ScopedOSFault fault(c.fault);
      EXPECT_FALSE(run());
      EXPECT_EQ(OSFaultInjector::Fired(), 1);
    }
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The system's own wording after the error number is left open.
    EXPECT_EQ(
        LastLog().rfind("Error during " + operation + " of database Main - " + ErrorText(c.code, ""), 0), 0u)
        << LastLog();
    EXPECT_NE(LastLog().find("'" + c.file + "'"), std::string::npos) << LastLog();
  }
  // Calling back() on an empty vector is undefined, so an empty log gives an empty string and the
  // comparison simply fails.
  std::string LastLog() const { return host.log.empty() ? std::string() : host.log.back(); }
};

TEST_F(BackupRestoreTest, RoundTripGivesByteIdenticalFiles) {
  struct Case {
    uint8_t compression;
    bool memory;
  };
  // Level 0 stores plain copies and the other two store compressed ones; the last case keeps its
  // tables in the in-memory store.
  for (const Case c : {Case{0, false}, Case{6, false}, Case{1, true}}) {
    SCOPED_TRACE(std::to_string(c.compression) + (c.memory ? " memory" : " disk"));
    // A new host for each case brings its own folder and file lists and starts the lock counters
    // at zero.
    TestBackupHost h;
    h.memory = c.memory;
    const std::string name = h.Path("rt.bkp");
    // More than one 65,536-byte piece, so compressed copies run over several chunks.
    const auto stock = h.MakeTable("Stock", 150000, 2, 1);
    const auto items = h.MakeTable("Items", 700, 0, 7);
    // The requests mix letter case and an optional ".dat" here and in the restore below, so both
    // calls have to reduce them to the same table.
    ASSERT_TRUE(BackupDatabase(h, name, "d", c.compression, {"Stock.dat", "items"})) << h.log.back();

    // Stock shrinks from 150,000 to 999 bytes and Items grows from 700 to 5,000. A restore that
    // wrote over the old file without cutting it to length would leave a tail on Items.
    h.MakeTable("Stock", 999, 1, 40); // both tables changed after the backup
    h.MakeTable("Items", 5000, 0, 41);
    h.log.clear();
    ASSERT_TRUE(RestoreDatabase(h, name, {"STOCK", "Items.dat"})) << h.log.back();
    EXPECT_EQ(h.Read("Stock.dat"), stock[0]);
    EXPECT_EQ(h.Read("Stock.idx"), stock[1]);
    EXPECT_EQ(h.Read("Stock.blb"), stock[2]);
    EXPECT_EQ(h.Read("Items.dat"), items[0]);
    EXPECT_EQ(h.Read("Items.idx"), items[1]);
    if (!c.memory) { // nothing but the tables and the backup file is left in the folder
      EXPECT_EQ(h.Listing(), (std::vector<std::string>{"Items.dat", "Items.idx", "Stock.blb", "Stock.dat",
                                                       "Stock.idx", "rt.bkp"}));
    }
    // The host counts up on lock and down on unlock, so zero means the calls were balanced. The
    // transaction check is counted only upwards: one for the backup and one for the restore.
    EXPECT_EQ(h.transLocks, 0);
    EXPECT_EQ(h.writeLocks, 0);
    EXPECT_EQ(h.checkTransactions, 2);
  }
}

TEST_F(BackupRestoreTest, PlainBackupLaysOutHeadAndSections) {
  const auto items = host.MakeTable("Items", 600, 0, 3);
  const auto notes = host.MakeTable("Notes", 600, 1, 4);
  // Taken before the backup starts, as the lower bound for the creation date stored in the file.
  const TDateTime before = CurrentLocalDateTime();
  ASSERT_TRUE(Backup(0, {"Items", "Notes.dat"}));
  const TBytes file = BackupBytes();

  // The expected file is built independently of the backup writer, starting with the 16 digest
  // bytes, so a change of layout shows up as a byte difference.
  TBytes expected(DataEngine().SignatureDigest().Bytes.begin(), DataEngine().SignatureDigest().Bytes.end());
  auto put = [&](const void* p, size_t n) {
    expected.insert(expected.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
  };
  auto putText = [&](const std::string& s) {
    // A text is one length byte followed by its characters with no terminator: "Weekly" takes 7
    // bytes.
    expected.push_back(static_cast<uint8_t>(s.size()));
    put(s.data(), s.size());
  };
  auto put32 = [&](int32_t v) {
    uint8_t b[4];
    PutInt32(b, v);
    put(b, 4);
  };
  auto put64 = [&](int64_t v) {
    uint8_t b[8];
    PutInt64(b, v);
    put(b, 8);
  };
  put64(44300);
  // The creation date occupies bytes 24 to 31, after the 16-byte digest and an 8-byte number, so a
  // shorter file must stop the test before those bytes are read.
  ASSERT_GE(file.size(), 32u);
  // Copied from the file itself, since the exact moment cannot be known beforehand. The full
  // comparison therefore says nothing about these bytes, and the range check at the end covers
  // them.
  put(file.data() + 24, 8); // the creation date, checked below
  putText("Weekly");
  put32(2);
  putText("Items");
  putText("Notes");
  // Only the data section carries the BLOB field count between name and size; the index and BLOB
  // sections go straight from name to size. Items has a count of 0 and so ends after its index,
  // while Notes has 1 and gets a third section.
  putText("Items.dat"), put32(0), put64(items[0].size()), put(items[0].data(), items[0].size());
  putText("Items.idx"), put64(items[1].size()), put(items[1].data(), items[1].size());
  putText("Notes.dat"), put32(1), put64(notes[0].size()), put(notes[0].data(), notes[0].size());
  putText("Notes.idx"), put64(notes[1].size()), put(notes[1].data(), notes[1].size());
  putText("Notes.blb"), put64(notes[2].size()), put(notes[2].data(), notes[2].size());
  EXPECT_EQ(file, expected);
  const double created = GetDouble(file.data() + 24);
  EXPECT_GE(created, before - 1e-6);
  EXPECT_LE(created, CurrentLocalDateTime() + 1e-6);
}

TEST_F(BackupRestoreTest, CompressedCopiesStartWithTheCopyMarkerAndLevel) {
  host.MakeTable("Items", 600, 0, 3);
  ASSERT_TRUE(Backup(9, {"Items"}));
  const TBytes file = BackupBytes();
  // head: 16 + 8 + 8 + 7 ("Weekly") + 4 + 6 ("Items"); section: 10 ("Items.dat") + 4 + 8
  const size_t copy = 16 + 8 + 8 + 7 + 4 + 6 + 10 + 4 + 8;
  // The copy starts at offset 71 and opens with 16 marker bytes and one level byte, at 87. The
  // size must exceed 88, so both reads stay inside the file and something follows the level.
  ASSERT_GT(file.size(), copy + 17);
  EXPECT_EQ(0, std::memcmp(file.data() + copy, compressed_copy::kMarker.data(), 16));
  EXPECT_EQ(file[copy + 16], 9);
}

TEST_F(BackupRestoreTest, LogsAndStepsOfBackupAndRestore) {
  host.MakeTable("Items", 600, 1, 3);
  // MakeTable derives the other sizes from the 600 data bytes: 600 / 3 + 1 = 201 for the index and
  // 600 / 2 + 7 = 307 for the BLOB file. These are the numbers expected in the log.
  ASSERT_TRUE(Backup(0, {"Items"}));
  const std::vector<std::string> backupLog = host.log;
  // Has to be an assertion that stops the test, because the slice below steps one in from both
  // ends and would be invalid on an empty log. The first and last lines contain a time, so only
  // their beginnings are compared.
  ASSERT_EQ(backupLog.size(), 8u);
  EXPECT_EQ(backupLog[0].rfind("Backup of database Main started at ", 0), 0u) << backupLog[0];
  const std::vector<std::string> middle(backupLog.begin() + 1, backupLog.end() - 1);
  // The match is exact, including the backup log's "(index)" where the steps and the restore log
  // say "(indexes)".
  EXPECT_EQ(middle, (std::vector<std::string>{
                        "Backup file " + backup + " created", "Starting backup of table Items",
                        "Backing up table Items (data) 600 bytes", "Backing up table Items (index) 201 bytes",
                        "Backing up table Items (BLOBs) 307 bytes", "Backup of table Items completed"}));
  EXPECT_EQ(backupLog.back().rfind("Backup of database Main completed at ", 0), 0u) << backupLog.back();
  using Steps = std::vector<std::pair<std::string, int>>;
  // Each copy here is one piece: 0 first, 100 once the share grew by the step, and 100 at the end.
  const Steps expectedSteps{{"Items (data)", 0},    {"Items (data)", 100},    {"Items (data)", 100},
                            {"Items (indexes)", 0}, {"Items (indexes)", 100}, {"Items (indexes)", 100},
                            {"Items (BLOBs)", 0},   {"Items (BLOBs)", 100},   {"Items (BLOBs)", 100}};
  EXPECT_EQ(host.steps, expectedSteps);

  host.log.clear();
  host.steps.clear();
  ASSERT_TRUE(Restore({"Items"}));
  ASSERT_EQ(host.log.size(), 8u);
  EXPECT_EQ(host.log[0].rfind("Restore of database Main started at ", 0), 0u) << host.log[0];
  const std::vector<std::string> restoreMiddle(host.log.begin() + 1, host.log.end() - 1);
  EXPECT_EQ(restoreMiddle,
            (std::vector<std::string>{
                "Backup file " + backup + " read", "Starting restore of table Items",
                "Restoring table Items (data) 600 bytes", "Restoring table Items (indexes) 201 bytes",
                "Restoring table Items (BLOBs) 307 bytes", "Restore of table Items completed"}));
  EXPECT_EQ(host.log.back().rfind("Restore of database Main completed at ", 0), 0u) << host.log.back();
  EXPECT_EQ(host.steps, expectedSteps);
}

TEST_F(BackupRestoreTest, RestoreTouchesOnlyTheTablesItIsAskedFor) {
  const auto items = host.MakeTable("Items", 600, 1, 3);
  host.MakeTable("Notes", 900, 0, 4);
  ASSERT_TRUE(Backup(5, {"Items", "Notes"}));
  // Both tables are changed after the backup, so a restore of the wrong one would be visible:
  // Notes has to keep these newer bytes while Items goes back to the old ones.
  const auto notesNow = host.MakeTable("Notes", 520, 0, 50);
  host.MakeTable("Items", 530, 1, 51);

  // A list naming none of them reads through the whole file and changes nothing.
  host.log.clear();
  ASSERT_TRUE(Restore({"Other"}));
  // A restore of one table with BLOBs logs 8 lines, 5 of them about the table. With no table
  // matched only the other 3 remain.
  EXPECT_EQ(host.log.size(), 3u);
  EXPECT_EQ(Files("Notes", false), notesNow);

  ASSERT_TRUE(Restore({"items"}));
  EXPECT_EQ(Files("Items", true), items);
  EXPECT_EQ(Files("Notes", false), notesNow);
}

TEST_F(BackupRestoreTest, BackupInfoReadsTheHead) {
  host.MakeTable("Items", 600, 0, 3);
  host.MakeTable("Notes", 600, 0, 4);
  const TDateTime before = CurrentLocalDateTime();
  ASSERT_TRUE(Backup(3, {"Items.dat", "Notes"}));
  // The outputs start with old values to show that the call replaces them and does not append to
  // the list.
  std::string description = "old";
  TDateTime created = 0;
  std::vector<std::string> tables{"stale"};
  ASSERT_TRUE(ReadBackupInfo(host.lists, backup, description, created, tables));
  EXPECT_EQ(description, "Weekly");
  EXPECT_EQ(tables, (std::vector<std::string>{"Items", "Notes"}));
  EXPECT_GE(created, before - 1e-6);

  // On a missing file the call returns false and also empties the table list filled by the
  // previous call.
  EXPECT_FALSE(ReadBackupInfo(host.lists, host.Path("missing.bkp"), description, created, tables));
  EXPECT_TRUE(tables.empty());
}

TEST_F(BackupRestoreTest, ABackupUnderTheDefaultSignatureIsAcceptedUnderAnyOther) {
  const auto items = host.MakeTable("Items", 600, 0, 3);
  ASSERT_TRUE(Backup(0, {"Items"}));
  // The signature belongs to the shared engine object, so it would carry over into later tests. A
  // destructor puts it back even when a failed assertion leaves the test early.
  struct SignatureGuard {
    ~SignatureGuard() { DataEngine().SetSignature("QORVAN_SIG"); }
  } guard;
  DataEngine().SetSignature("OTHER_SIG");
  std::string description;
  TDateTime created;
  std::vector<std::string> tables;
  EXPECT_TRUE(ReadBackupInfo(host.lists, backup, description, created, tables));
  host.MakeTable("Items", 520, 0, 9);
  EXPECT_TRUE(Restore({"Items"}));
  // A backup under the other signature is foreign to an engine with a third one.
  ASSERT_TRUE(BackupDatabase(host, host.Path("other.bkp"), "", 0, {"Items"}));
  DataEngine().SetSignature("THIRD_SIG");
  EXPECT_FALSE(ReadBackupInfo(host.lists, host.Path("other.bkp"), description, created, tables));
  // These are the bytes from before the first backup, which shows that the restore under the
  // changed signature really replaced the 520-byte table.
  EXPECT_EQ(Files("Items", false), items);
}

// Damaged and hostile backup files: refused as not valid, and no table file changes.
TEST_F(BackupRestoreTest, InvalidBackupFilesAreRefused) {
  const auto items = host.MakeTable("Items", 600, 1, 3);
  ASSERT_TRUE(Backup(0, {"Items"}));
  const TBytes good = BackupBytes();
  // The offsets hold for this one plain backup, with description "Weekly" and first table "Items".
  // They come to 39 for the count, 49 for the section, 59 for the BLOB field count, 63 for the
  // data size and 71 for the copy.
  const size_t count = 16 + 8 + 8 + 7;   // offset of the table count
  const size_t section = count + 4 + 6;  // offset of the first section
  const size_t blobCount = section + 10; // the section's BLOB field count
  const size_t dataSize = blobCount + 4; // the data size
  const size_t dataCopy = dataSize + 8;  // the data copy
  // Overwrites bytes in place without changing the length, so the patch has to fit inside the good
  // file.
  auto with = [&](size_t at, std::vector<uint8_t> bytes) {
    TBytes b = good;
    std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<long>(at));
    return b;
  };
  auto cut = [&](size_t size) { return TBytes(good.begin(), good.begin() + static_cast<long>(size)); };
  auto name = [&](const std::string& text) { // a head whose one table name is `text`
    // Keeps the 39 bytes before the count, writes a count of 1 and the new name, then appends the
    // untouched section. The name in the head is thus the only damage.
    TBytes b(good.begin(), good.begin() + static_cast<long>(count));
    b.insert(b.end(), {1, 0, 0, 0, static_cast<uint8_t>(text.size())});
    b.insert(b.end(), text.begin(), text.end());
    b.insert(b.end(), good.begin() + static_cast<long>(section), good.end());
    return b;
  };
  struct Case {
    const char* what;
    TBytes bytes;
    bool headIsValid; // BackupInfo still succeeds
  };
  // Numbers are stored low byte first. Patching 00 00 01 00 over the count gives 65,536 tables,
  // and 00 00 10 over the size 600 gives 1,048,576 bytes. With a count of 2 the head still reads
  // as valid, because the bytes where a second name would stand are the section's own length byte
  // 9 and "Items.dat".
  const Case cases[] = {
      {"foreign signature", with(0, {0x55}), false},
      {"empty file", {}, false},
      {"cut in the signature", cut(10), false},
      {"cut in the description", cut(16 + 8 + 8 + 3), false},
      {"cut in a table name", cut(section - 2), false},
      {"negative table count", with(count, {0xFF, 0xFF, 0xFF, 0xFF}), false},
      {"table count beyond the file", with(count, {0x00, 0x00, 0x01, 0x00}), false},
      {"name with a folder", name("../Items"), false},
      {"name with a backslash", name("a\\Items"), false},
      {"name with a colon", name("c:Items"), false},
      {"name with NUL", name(std::string("It\0ms", 5)), false},
      {"empty name", name(""), false},
      {"name of 61 characters", name(std::string(61, 'x')), false},
      {"data file name with a folder", with(section + 1, {'/'}), true},
      {"BLOB field count out of range", with(blobCount, {0x00, 0x10, 0x00, 0x00}), true},
      {"negative data size", with(dataSize + 7, {0x80}), true},
      {"data size beyond the file", with(dataSize, {0x00, 0x00, 0x10}), true},
      {"cut in the data copy", cut(dataCopy + 300), true},
      {"cut before the BLOB section", cut(good.size() - 307 - 8 - 3), true},
      {"table count above the sections", with(count, {0x02}), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBackup(c.bytes);
    std::string description;
    TDateTime created;
    std::vector<std::string> tables;
    // Reading the info covers only the head, so damage behind it still gives true here, while the
    // restore below must refuse the file in all the cases.
    EXPECT_EQ(ReadBackupInfo(host.lists, backup, description, created, tables), c.headIsValid);
    EXPECT_FALSE(Restore({"Items"}));
    EXPECT_EQ(LastLog(), "Error during restore of database Main - " +
                             ErrorText(12036, "The table or backup file '" + backup + "' is not valid"));
    // The table is never rebuilt between cases, so this check also ensures that the next case
    // starts from the same files.
    EXPECT_EQ(Files("Items", true), items);
    EXPECT_EQ(host.transLocks, 0);
    EXPECT_EQ(host.writeLocks, 0);
  }
  EXPECT_EQ(host.Listing(), (std::vector<std::string>{"Items.blb", "Items.dat", "Items.idx", "full.bkp"}));
}

TEST_F(BackupRestoreTest, ADamagedCompressedCopyIsRefused) {
  const auto items = host.MakeTable("Items", 100000, 0, 3);
  ASSERT_TRUE(Backup(6, {"Items"}));
  TBytes bytes = BackupBytes();
  // Offset 88: the copy begins at 71, and its 16-byte marker and level byte come before the first
  // chunk's 4-byte length.
  const size_t firstChunk = 16 + 8 + 8 + 7 + 4 + 6 + 10 + 4 + 8 + 17;
  const TBytes good = bytes;
  PutInt32(bytes.data() + firstChunk, 1 << 30); // a chunk larger than any the format allows
  // A chunk that expands to more than one piece of the source.
  TBytes big(std::begin(good), std::begin(good) + static_cast<long>(firstChunk));
  // One byte more than the 65,536 of a piece. Equal bytes compress to a very small chunk, so its
  // stored length looks ordinary and the excess appears only on expansion.
  const TBytes plain(65537, 'x');
  // Holds the worst-case size going in, and compress2 replaces it with the real size. Only that
  // many bytes of the buffer are used below.
  uLongf length = compressBound(plain.size());
  TBytes chunk(length);
  ASSERT_EQ(compress2(chunk.data(), &length, plain.data(), plain.size(), 6), Z_OK);
  // Makes room for the chunk's length field, which has to exist before PutInt32 writes into it.
  big.resize(big.size() + 4);
  PutInt32(big.data() + firstChunk, static_cast<int32_t>(length));
  big.insert(big.end(), chunk.begin(), chunk.begin() + static_cast<long>(length));
  for (const TBytes& damaged : {bytes, big}) {
    WriteBackup(damaged);
    EXPECT_FALSE(Restore({"Items"}));
    EXPECT_EQ(LastLog(), "Error during restore of database Main - " +
                             ErrorText(12036, "The table or backup file '" + backup + "' is not valid"));
    EXPECT_EQ(Files("Items", false), items);
  }
}

TEST_F(BackupRestoreTest, AFailedBackupLeavesThePreviousBackupFile) {
  host.MakeTable("Items", 200000, 1, 3);
  ASSERT_TRUE(Backup(0, {"Items"}));
  const TBytes previous = BackupBytes();
  // The table now differs from the one in the backup, so a new backup that got through would not
  // equal the previous bytes.
  host.MakeTable("Items", 300000, 1, 4);
  // The operation numbers depend on how many writes and reads the backup makes and in what order;
  // changing the writer can move a fault to another step. A failed write, a short write and a
  // failed flush all end in 9218, a failed read in 9217.
  const FaultCase cases[] = {
      {"write of the head fails", Fault(OSFaultOperation::kWrite, OSFaultEffect::kFail, 2), 9218, backup},
      {"write of a copy fails", Fault(OSFaultOperation::kWrite, OSFaultEffect::kFail, 9), 9218, backup},
      {"write comes up short", Fault(OSFaultOperation::kWrite, OSFaultEffect::kShort, 7), 9218, backup},
      {"read of the table fails",
       Fault(OSFaultOperation::kRead, OSFaultEffect::kFail, 2, host.Path("Items.idx")), 9217,
       host.Path("Items.idx")},
      {"flush fails", Fault(OSFaultOperation::kFlush, OSFaultEffect::kFail, 1), 9218, backup},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectFails(c, "backup", [&] { return Backup(2, {"Items"}); });
    EXPECT_EQ(BackupBytes(), previous);
    EXPECT_EQ(host.Listing(), (std::vector<std::string>{"Items.blb", "Items.dat", "Items.idx", "full.bkp"}));
    EXPECT_EQ(host.transLocks, 0);
  }
}

TEST_F(BackupRestoreTest, AFailedRestoreLeavesTheTableAsItWas) {
  // These sizes give the write numbers used below: 200,000 data bytes make 4 pieces of up to
  // 65,536, the 66,667 index bytes make 2, and the 100,007 BLOB bytes make 2.
  host.MakeTable("Items", 200000, 1, 3);
  ASSERT_TRUE(Backup(4, {"Items"}));
  const auto current = host.MakeTable("Items", 5000, 1, 9);
  const FaultCase cases[] = {
      // Writes 1-4 go to the data file, 5-6 to the index file, 7-8 to the BLOB file: the data and
      // index files are whole when the BLOB file fails.
      {"write of the BLOB file fails", Fault(OSFaultOperation::kWrite, OSFaultEffect::kFail, 7), 9218,
       host.Path("Items.blb")},
      {"write comes up short", Fault(OSFaultOperation::kWrite, OSFaultEffect::kShort, 2), 9218,
       host.Path("Items.dat")},
      {"read of the backup fails", Fault(OSFaultOperation::kRead, OSFaultEffect::kFail, 12, backup), 9217,
       backup},
      {"flush fails", Fault(OSFaultOperation::kFlush, OSFaultEffect::kFail, 3), 9218, host.Path("Items.blb")},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectFails(c, "restore", [&] { return Restore({"Items"}); });
    // All three files must be the current ones, even where the fault hit only the last of them. A
    // table with restored data and an old BLOB file would not match.
    EXPECT_EQ(Files("Items", true), current);
    EXPECT_EQ(host.Listing(), (std::vector<std::string>{"Items.blb", "Items.dat", "Items.idx", "full.bkp"}));
    EXPECT_EQ(host.transLocks, 0);
    EXPECT_EQ(host.writeLocks, 0);
  }
}

TEST_F(BackupRestoreTest, ATableInUseIsNotReplaced) {
  host.MakeTable("Items", 600, 0, 3);
  ASSERT_TRUE(Backup(0, {"Items"}));
  const auto current = host.MakeTable("Items", 700, 0, 4);
  // Holds only the index file open during the restore. The data file is free, so the comparison
  // below also shows that it was not replaced on its own.
  TEngineFile open(host.lists);
  open.SetFileName(host.Folder() + "Items.idx");
  open.OpenFile();
  EXPECT_FALSE(Restore({"Items"}));
  EXPECT_EQ(LastLog(),
            "Error during restore of database Main - " +
                ErrorText(11013, "Access denied to table or backup file '" + host.Folder() + "Items.idx'"));
  open.CloseFile();
  EXPECT_EQ(Files("Items", false), current);
  EXPECT_EQ(host.Listing(), (std::vector<std::string>{"Items.dat", "Items.idx", "full.bkp"}));
}

TEST_F(BackupRestoreTest, RefusedRequests) {
  host.MakeTable("Items", 600, 0, 3);
  ASSERT_TRUE(Backup(0, {"Items"}));
  const TBytes previous = BackupBytes();

  // Table names of a request that would leave the folder.
  for (const std::string& bad :
       std::vector<std::string>{"../Items", "sub/Items", "c:Items", std::string(61, 'a')}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(Backup(0, {bad}));
    EXPECT_EQ(LastLog(), "Error during backup of database Main - " +
                             ErrorText(11013, "Access denied to table or backup file '" + bad + "'"));
    // One bad name refuses the whole request, although the backup does contain Items.
    EXPECT_FALSE(Restore({"Items", bad}));
    EXPECT_EQ(LastLog(), "Error during restore of database Main - " +
                             ErrorText(11013, "Access denied to table or backup file '" + bad + "'"));
  }
  // A table that does not exist.
  EXPECT_FALSE(Backup(0, {"Nothing"}));
  EXPECT_EQ(LastLog().rfind("Error during backup of database Main - " + ErrorText(11010, ""), 0), 0u)
      << LastLog();
  // A table whose data header counts BLOB fields but whose BLOB file is gone.
  host.MakeTable("Notes", 600, 2, 5);
  std::filesystem::remove(host.Path("Notes.blb"));
  // Items could be backed up, but the missing BLOB file of the second table makes the whole backup
  // fail.
  EXPECT_FALSE(Backup(0, {"Items", "Notes"}));
  EXPECT_EQ(LastLog(),
            "Error during backup of database Main - " +
                ErrorText(11010, "Table or backup file '" + host.Path("Notes.blb") + "' does not exist"));
  // The database transaction lock not obtained.
  host.failTransLock = true;
  // The host raises the error before it counts the lock, so the lock counter stays at zero.
  EXPECT_FALSE(Backup(0, {"Items"}));
  EXPECT_EQ(LastLog(), "Error during backup of database Main - " +
                           ErrorText(10229, "Transaction cannot lock the database 'Main'"));
  EXPECT_FALSE(Restore({"Items"}));
  EXPECT_EQ(LastLog(), "Error during restore of database Main - " +
                           ErrorText(10229, "Transaction cannot lock the database 'Main'"));
  host.failTransLock = false;
  // A missing backup file.
  EXPECT_FALSE(RestoreDatabase(host, host.Path("none.bkp"), {"Items"}));
  // Checked once for all the refusals above: no lock is still held, and the failed backups to this
  // same path left the first backup file unchanged.
  EXPECT_EQ(host.transLocks, 0);
  EXPECT_EQ(BackupBytes(), previous);
}

} // namespace backup_restore_test
} // namespace qorvan
