/*
 * Runs TDataFile against real files in a temporary directory and checks both what its calls return
 * and what ends up on disk. The fixture writes and closes a table of two fields and one record;
 * the tests then reopen it, or patch its bytes first to imitate damage. The literal offsets follow
 * from the layout: 512 bytes of header, two definitions of 768 bytes each, and records from 2048
 * on. The engine object is shared by all tests here, so a setting changed on it has to be put
 * back.
 */
#include "engine/core/data_engine.h"
#include "engine/storage/data_file.h"

#include "engine/os/error_codes.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/date_time.h"
#include "tests/engine/storage/table_host_fixture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <ctime>
#include <fstream>
#include <iterator>
#include <set>

namespace qorvan {
namespace data_file_test {

// A file that cannot be opened gives an empty vector. Data still held in a TDataFile's buffers is
// not seen, so the callers close or write the file first.
std::vector<uint8_t> FileBytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void PatchFile(const std::string& name, size_t offset, std::vector<uint8_t> bytes) {
  // Opening for both reading and writing keeps the existing content; opening for output alone
  // would empty the file before the patch.
  std::fstream io(name, std::ios::binary | std::ios::in | std::ios::out);
  io.seekp(offset);
  io.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::vector<uint8_t> Slice(const std::vector<uint8_t>& bytes, size_t from, size_t count) {
  return std::vector<uint8_t>(bytes.begin() + from, bytes.begin() + from + count);
}

// Days and the fraction of a day add up to one number. It has whole seconds only, which is why
// comparisons with it allow two seconds.
double LocalNow() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
         EncodeTime(local.tm_hour, local.tm_min, local.tm_sec, 0);
}

class DataFileTest : public ::testing::Test {
protected:
  test::TempDir dir;
  test::TestTable table;
  // Built from dir, so it must stay declared after it: members are initialized in declaration
  // order.
  std::string name = dir.File("stock.dat");

  // The file is neither created nor opened yet. Repeated calls give separate objects on the same
  // path and the same engine file lists, which the lock and stamp tests rely on.
  std::unique_ptr<TDataFile> NewFile() {
    auto file = std::make_unique<TDataFile>(DataEngine().FileLists(), table);
    file->SetFileName(name);
    return file;
  }

  // Data sizes and offsets are left unset because the file works them out: the bytes on disk show
  // sizes 11 and 4 at offsets 25 and 37.
  static std::vector<TFieldDefinition> Fields() {
    TFieldDefinition code, quantity;
    code.FieldNum = 1;
    code.FieldName = "Codigo";
    code.DataType = dtString;
    code.Length = 10;
    quantity.FieldNum = 2;
    quantity.FieldName = "Qtde";
    quantity.DataType = dtInteger;
    quantity.Required = true;
    return {code, quantity};
  }

  // A table of the two fields above with one record, written and closed.
  void CreateTable(bool encrypted = false) {
    auto file = NewFile();
    file->CreateFile();
    file->SetFieldDefinitions(Fields());
    if (encrypted) {
      // This has to come before the definitions are written, because in an encrypted table they go
      // to disk encrypted as well.
      table.UsePassword("segredo");
      file->UpdateHeader(0, 0, 0, true, table.Digest(), "", 0, 0, 0);
    }
    file->WriteFieldDefinitions();
    file->InitializeBuffers();
    TBuffer* buffer = nullptr;
    // A failed ASSERT leaves only this helper, not the test that called it, so the test would
    // carry on with an incomplete table.
    ASSERT_TRUE(file->GetBuffer(nullptr, 0, 1, false, 0, buffer));
    auto* record = static_cast<TRecord*>(buffer);
    record->SetOriginalNumber(1);
    record->SetID(file->GetNextRecordID());
    TFileDigest hash;
    hash.fill(0x5A);
    record->SetHash(hash);
    uint8_t* bytes = record->Buffer();
    // Each field starts with a flag byte, 1 when it holds a value. The text therefore begins at
    // 26, and the integer at 38 behind its flag at 37.
    bytes[25] = 1;
    std::memcpy(bytes + 26, "ABC", 3);
    bytes[37] = 1;
    PutInt32(bytes + 38, 42);
    // The count changes in the header held in memory and reaches the disk with WriteHeader below,
    // once the record itself has been flushed.
    file->IncRecordCount();
    file->PutBuffer(record);
    file->FlushBuffers();
    file->WriteHeader(false);
    file->CloseFile();
  }

  // Opens and returns the error text, empty when it opened.
  std::string OpenError() {
    // Only engine errors become text; another exception type would end the test. The file object
    // goes away on return, so each probe starts from a new one.
    auto file = NewFile();
    try {
      file->OpenFile();
      return "";
    } catch (const EQORVANEngineError& e) {
      return e.Message();
    }
  }
};

TEST_F(DataFileTest, NewTableBytesHeaderDefinitionsAndRecord) {
  CreateTable();
  const std::vector<uint8_t> bytes = FileBytes(name);
  ASSERT_EQ(bytes.size(), 512u + 2 * 768 + 48);

  // Header: stamp 1, version 6, the default signature, no free chain, next record 2, last ID 1,
  // one record of 48 bytes, two fields, no BLOB fields.
  EXPECT_EQ(Slice(bytes, 0, 9), (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 0, 6}));
  EXPECT_EQ(Slice(bytes, 9, 16),
            std::vector<uint8_t>(kDefaultSignatureDigest.begin(), kDefaultSignatureDigest.end()));
  EXPECT_EQ(Slice(bytes, 25, 30), (std::vector<uint8_t>{0, 0, 0, 0, 2, 0,  0, 0, 1, 0, 0, 0, 0, 0, 0,
                                                        0, 1, 0, 0, 0, 48, 0, 2, 0, 0, 0, 0, 0, 0, 0}));
  // The header keeps days on a scale 693,594 lower than EncodeDate's, while LastUpdated() hands
  // back the higher one. The tolerance is two seconds as a fraction of a day.
  const double stored = GetDouble(bytes.data() + 63);
  EXPECT_NEAR(stored, LocalNow() - 693594.0, 2.0 / 86400);
  EXPECT_EQ(Slice(bytes, 71, 126), std::vector<uint8_t>(126, 0));
  EXPECT_EQ(bytes[197], 1); // the header was dirty when written
  EXPECT_EQ(Slice(bytes, 198, 314), std::vector<uint8_t>(314, 0));

  // Definitions: number, name, type, length, data size, offset, required.
  const uint8_t* first = bytes.data() + 512;
  EXPECT_EQ(Slice(bytes, 512, 9), (std::vector<uint8_t>{1, 0, 6, 'C', 'o', 'd', 'i', 'g', 'o'}));
  EXPECT_EQ(std::vector<uint8_t>(first + 164, first + 176),
            (std::vector<uint8_t>{1, 0, 10, 0, 0, 11, 0, 0, 25, 0, 0, 0}));
  const uint8_t* second = bytes.data() + 512 + 768;
  EXPECT_EQ(std::vector<uint8_t>(second, second + 7), (std::vector<uint8_t>{2, 0, 4, 'Q', 't', 'd', 'e'}));
  EXPECT_EQ(std::vector<uint8_t>(second + 164, second + 176),
            (std::vector<uint8_t>{6, 0, 0, 0, 0, 4, 0, 0, 37, 0, 1, 0}));

  // Record 1: status, own number, ID, hash, then null flag + value per field, zero padding.
  std::vector<uint8_t> record = {0, 1, 0, 0, 0, 1, 0, 0, 0};
  record.insert(record.end(), 16, 0x5A);
  // After 25 bytes of status, numbers and hash come 12 bytes for the text and 5 for the integer,
  // 42 in all; six zero bytes fill the record to 48.
  record.insert(record.end(), {1, 'A', 'B', 'C', 0, 0, 0, 0, 0, 0, 0, 0, 1, 42, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(Slice(bytes, 2048, 48), record);
}

TEST_F(DataFileTest, OpenReadsBackDefinitionsAndLooksUpFields) {
  CreateTable();
  auto file = NewFile();
  file->OpenFile();
  EXPECT_EQ(file->FieldCount(), 2);
  EXPECT_EQ(file->IOBlocksUsed(), 1);
  EXPECT_EQ(file->RecordCount(), 1);
  // Names match in any case. The record's own ID and hash answer to numbers at the top of the
  // 16-bit range, and an unknown name gives 0, so 0 must not serve as a real field number.
  EXPECT_EQ(file->GetFieldNumber("recordid"), 65535);
  EXPECT_EQ(file->GetFieldNumber("RECORDHASH"), 65534);
  EXPECT_EQ(file->GetFieldNumber("qtde"), 2);
  EXPECT_EQ(file->GetFieldNumber("Nada"), 0);
  // Negative positions reach the built-in fields: -2 is the hash, which lies behind one status
  // byte and two 4-byte numbers, at 9. A position past the end gives null, not an exception.
  EXPECT_EQ(file->GetFieldDefinitionByPos(-2)->Offset, 9);
  EXPECT_EQ(file->GetFieldDefinitionByNumber(2)->FieldName, "Qtde");
  EXPECT_EQ(file->GetFieldDefinitionByPos(3), nullptr);
  EXPECT_NEAR(file->LastUpdated(), LocalNow(), 2.0 / 86400);

  TBuffer* buffer = nullptr;
  ASSERT_TRUE(file->GetBuffer(nullptr, 0, 1, false, 0, buffer));
  auto* record = static_cast<TRecord*>(buffer);
  EXPECT_EQ(record->ID(), 1);
  EXPECT_EQ(record->NextFreeNumber(), 0); // active: the number is its own
  EXPECT_EQ(GetInt32(record->Buffer() + 38), 42);
  // Setting the original number does not mark the record dirty, so the flush below finds nothing
  // to write and returns false.
  record->SetOriginalNumber(7);
  EXPECT_FALSE(record->IsDirty());
  file->PutBuffer(record);
  EXPECT_FALSE(file->FlushBuffers());
}

TEST_F(DataFileTest, DamagedOrForeignHeadersGiveTheirErrors) {
  CreateTable();
  const std::vector<uint8_t> original = FileBytes(name);
  // Byte 8 is the version, 9 the start of the signature and 47 the field count. Version 5 is
  // recognized as a different version, 9 is not accepted as a table at all. The counts 1025 and 32
  // cannot fit a file of 2,096 bytes: 32 definitions alone need 512 + 32 * 768 = 25,088.
  struct Case {
    size_t offset;
    std::vector<uint8_t> bytes;
    std::string message;
  } cases[] = {
      {8, {5}, "QORVAN Engine Error # 12035 The table 'Stock' is not the correct version"},
      {8, {9}, "QORVAN Engine Error # 12036 The table or backup file 'Stock' is not valid"},
      {9, {0xFF}, "QORVAN Engine Error # 12036 The table or backup file 'Stock' is not valid"},
      {47, {0x01, 0x04}, "QORVAN Engine Error # 8961 Header information corrupt in the table 'Stock'"},
      {47, {0x20, 0x00}, "QORVAN Engine Error # 8961 Header information corrupt in the table 'Stock'"},
  };
  for (const Case& c : cases) {
    {
      // Every case starts from the undamaged bytes, so that one patch cannot cause the next case's
      // error. The temporary stream closes at the end of the statement, before PatchFile opens the
      // file.
      std::ofstream(name, std::ios::binary)
          .write(reinterpret_cast<const char*>(original.data()), original.size());
    }
    PatchFile(name, c.offset, c.bytes);
    EXPECT_EQ(OpenError(), c.message) << c.offset;
  }
  std::ofstream(name, std::ios::binary | std::ios::trunc).write("short", 5);
  EXPECT_EQ(OpenError(), "QORVAN Engine Error # 12036 The table or backup file 'Stock' is not valid");
}

TEST_F(DataFileTest, DefaultSignatureOpensUnderAnyEngineSignature) {
  CreateTable();
  DataEngine().SetSignature("OTHER_SIG");
  EXPECT_EQ(OpenError(), "");
  // Sixteen equal bytes match neither the default digest nor the one in force, so the table is
  // refused.
  PatchFile(name, 9, std::vector<uint8_t>(16, 0x11));
  EXPECT_NE(OpenError(), "");
  // The engine outlives this test, so its signature goes back for the tests that follow. A fatal
  // check above would skip this line.
  DataEngine().SetSignature("QORVAN_SIG");
}

TEST_F(DataFileTest, EncryptedDefinitionsAndRecordsNeedThePassword) {
  CreateTable(/*encrypted=*/true);
  const std::vector<uint8_t> bytes = FileBytes(name);
  EXPECT_EQ(bytes[172], 1);
  // The header stays readable, as its flag at 172 shows, while the definitions and the record
  // contents do not appear in plain form.
  EXPECT_NE(Slice(bytes, 512, 9), (std::vector<uint8_t>{1, 0, 6, 'C', 'o', 'd', 'i', 'g', 'o'}));
  EXPECT_NE(bytes[2048 + 26], 'A');

  const std::string password = table.password;
  // Clearing the host's password imitates a user who has not given one; it is put back below for
  // the open that must succeed.
  table.password.clear();
  EXPECT_EQ(OpenError(),
            "QORVAN Engine Error # 10498 Insufficient rights to the table 'Stock', a password is "
            "required");
  table.password = password;
  auto file = NewFile();
  file->OpenFile();
  EXPECT_EQ(file->GetFieldDefinitionByPos(1)->FieldName, "Codigo");
  TBuffer* buffer = nullptr;
  ASSERT_TRUE(file->GetBuffer(nullptr, 0, 1, false, 0, buffer));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer->Buffer()) + 26, 3), "ABC");
  file->PutBuffer(buffer);
}

TEST_F(DataFileTest, RecordAndTableLocksExcludeEachOther) {
  CreateTable();
  auto a = NewFile();
  auto b = NewFile();
  a->OpenFile();
  b->OpenFile();
  // The table has one record, yet record 5 can be locked: the lock goes by number and does not
  // need the record to exist. While it is held, the other file object gets neither that record nor
  // the whole table.
  EXPECT_TRUE(a->LockRecord(5));
  EXPECT_FALSE(b->LockRecord(5));
  EXPECT_FALSE(b->LockTable());
  EXPECT_TRUE(a->UnlockRecord(5));
  EXPECT_TRUE(b->LockTable());
  // Nobody holds record 1 by itself; the other object's table lock alone refuses it.
  EXPECT_FALSE(a->LockRecord(1));
  EXPECT_TRUE(a->LockSemaphore(1)); // semaphores lie outside the record bytes
  EXPECT_TRUE(b->UnlockTable());
}

TEST_F(DataFileTest, RepairLogsAndFixesWhatCheckRefuses) {
  CreateTable();
  PatchFile(name, 512 + 2, {0});                   // first field's name blank
  PatchFile(name, 512 + 768 + 172, {40, 0});       // second field's offset wrong
  PatchFile(name, 512 + 768 + 378, {2, 'x', 'y'}); // second field's default is not an integer
  std::ofstream(name, std::ios::binary | std::ios::app).write("xyz", 3); // a partial record
  auto file = NewFile();
  // Opening accepts this damage. CheckHeader is the call that refuses it, and RepairHeader the one
  // that lists it.
  file->OpenFile();
  try {
    file->CheckHeader();
    FAIL();
  } catch (const EQORVANEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), QORVAN_HEADERCORRUPT);
  }
  std::vector<std::string> log;
  // False means that problems were found, not that the call failed. With verifyOnly the file keeps
  // its three stray bytes, as the size check below shows.
  EXPECT_FALSE(file->RepairHeader(log, /*verifyOnly=*/true));
  EXPECT_EQ(log, (std::vector<std::string>{
                     "Invalid field name (blank) for field # 1 in table header",
                     "Invalid default value for field Qtde in table header",
                     "Invalid field offset for field Qtde in table header",
                     "Physical records not aligned on even record size boundaries",
                 }));
  EXPECT_EQ(FileBytes(name).size(), 512u + 2 * 768 + 48 + 3);

  log.clear();
  // The result is false again although everything was fixed, so a caller needs a second pass to
  // learn that the table is now in order.
  EXPECT_FALSE(file->RepairHeader(log, /*verifyOnly=*/false));
  EXPECT_EQ(log[0], "Invalid field name (blank) for field # 1 in table header, error fixed");
  EXPECT_EQ(log[3], "Physical records not aligned on even record size boundaries, error fixed");
  EXPECT_EQ(file->GetFieldDefinitionByPos(2)->Default, "");
  // A blank name is rebuilt from the field's number, an unusable default is emptied, and the
  // offset is worked out again as 25 + 1 + 11 = 37.
  EXPECT_EQ(file->GetFieldDefinitionByPos(1)->FieldName, "Repaired_Fld1");
  EXPECT_EQ(file->GetFieldDefinitionByPos(2)->Offset, 37);
  EXPECT_EQ(FileBytes(name).size(), 512u + 2 * 768 + 48);
  // The stray tail is gone from the disk by now. The corrected definitions and header are written
  // before closing, so that the reopened file starts from them.
  file->WriteFieldDefinitions();
  file->WriteHeader(false);
  file->CloseFile();

  file = NewFile();
  file->OpenFile();
  file->CheckHeader();
  log.clear();
  EXPECT_TRUE(file->RepairHeader(log, true));
  EXPECT_TRUE(log.empty());
}

TEST_F(DataFileTest, LimitsOnDefinitions) {
  auto file = NewFile();
  file->CreateFile();
  std::vector<TFieldDefinition> blobs(257);
  for (auto& f : blobs)
    f.DataType = dtBlob;
  try {
    // FAIL() returns from the test instead of throwing, so the catch below cannot hide a missing
    // exception.
    file->SetFieldDefinitions(blobs);
    FAIL();
  } catch (const EQORVANEngineError& e) {
    EXPECT_EQ(e.Message(), "QORVAN Engine Error # 9498 Too many BLOB fields or invalid BLOB block size "
                           "specified for the table 'Stock'");
  }
  // Each field takes 512 bytes and a null flag: 130 * 513 = 66,690, more than the 65,535 that the
  // header's 16-bit record length can hold.
  std::vector<TFieldDefinition> wide(130);
  for (auto& f : wide) {
    f.DataType = dtBytes;
    f.Length = 512;
  }
  try {
    file->SetFieldDefinitions(wide);
    FAIL();
  } catch (const EQORVANEngineError& e) {
    EXPECT_EQ(e.Message(), "QORVAN Engine Error # 9477 Maximum record size exceeded in the table 'Stock'");
  }
}

TEST_F(DataFileTest, DefinitionsStampMovesWithEveryChangeOfTheDefinitionsOnly) {
  // Callers keep what they worked out from the definitions while the stamp stays: every way the
  // definitions change must move it, reading records and writing headers must not, and a second
  // file of the same table never shows a stamp the first one had.
  CreateTable();
  std::set<uint64_t> seen;
  // Each call also records the stamp, so a later call with the same value fails. Zero is never
  // accepted, not even after closing.
  const auto fresh = [&seen](uint64_t stamp) { return stamp != 0 && seen.insert(stamp).second; };
  auto file = NewFile();
  file->OpenFile();
  const uint64_t opened = file->DefinitionsStamp();
  EXPECT_TRUE(fresh(opened));
  TBuffer* buffer = nullptr;
  ASSERT_TRUE(file->GetBuffer(nullptr, 0, 1, false, 0, buffer));
  file->PutBuffer(buffer);
  file->WriteHeader(true);
  EXPECT_NE(file->GetFieldDefinitionByNumber(2), nullptr);
  EXPECT_EQ(file->DefinitionsStamp(), opened);

  TFieldDefinition renamed = *file->GetFieldDefinitionByPos(1);
  renamed.FieldName = "Code";
  file->UpdateFieldDefinitionByPos(1, renamed);
  EXPECT_TRUE(fresh(file->DefinitionsStamp()));
  std::vector<std::string> log;
  // Even a pass that only verifies moves the stamp, although it leaves the definitions
  // uncorrected.
  file->RepairHeader(log, true);
  EXPECT_TRUE(fresh(file->DefinitionsStamp()));
  file->SetFieldDefinitions(Fields());
  EXPECT_TRUE(fresh(file->DefinitionsStamp()));

  // A counter that started afresh in each object would repeat an earlier stamp here and fail.
  auto other = NewFile();
  other->OpenFile();
  EXPECT_TRUE(fresh(other->DefinitionsStamp()));
  other->CloseFile();
  EXPECT_TRUE(fresh(other->DefinitionsStamp()));
  file->CloseFile();
  EXPECT_TRUE(fresh(file->DefinitionsStamp()));
}

TEST_F(DataFileTest, NewRecordsWithinLimitsAreTheRecordsCheckFileLimitsLetsInOneByOne) {
  // A run of appends looks at the limits once: it must take exactly the records a look per record
  // takes before the first refusal, near either limit. Only the header counts, nothing is written.
  const TFileLimits limits = DataEngine().FileLimits();
  struct TCase {
    const char* Name;
    uint16_t RecordLength; // 4: the record limit comes first; 4,000: the size limit
    int64_t Used;          // records in the file before the run
    int32_t Wanted;
    int32_t Taken;
  };
  // Counts the records after which the file still ends within the size limit. Since that is looked
  // at before adding, a file holding sizeEnd records takes one more, and one holding sizeEnd - 2
  // takes three.
  const int64_t sizeEnd = (limits.MaximumFileSize - data_header::kSize) / 4000; // last size that fits
  const TCase cases[] = {
      {"an empty file", 4, 0, 8, 8},
      {"nothing wanted", 4, 0, 0, 0},
      {"three below the record limit", 4, limits.MaximumNumRecords - 3, 8, 3},
      {"at the record limit", 4, limits.MaximumNumRecords, 8, 0},
      // The size is looked at before the record goes in.
      {"three below the size limit", 4000, sizeEnd - 2, 8, 3},
      {"the last size that fits", 4000, sizeEnd, 8, 1},
      {"past the size limit", 4000, sizeEnd + 1, 8, 0},
  };
  auto file = NewFile();
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    // The next record number is Used + 1 in 32 bits, so Used must stay below INT32_MAX for the
    // cast to hold.
    ASSERT_LT(test.Used, INT32_MAX);
    TDataHeader header;
    header.RecordLength = test.RecordLength;
    header.NextEndingRecord = static_cast<int32_t>(test.Used) + 1;
    file->SetHeader(header);
    // Asked before the loop, because IncIOBlocksUsed moves the used count on and the two answers
    // would then start from different points.
    const int32_t together = file->NewRecordsWithinLimits(test.Wanted);
    int32_t oneByOne = 0;
    try {
      // The counter goes up only after both calls return, so when the limit throws it holds the
      // number of records let in.
      for (; oneByOne < test.Wanted; ++oneByOne) {
        file->CheckFileLimits();
        file->IncIOBlocksUsed();
      }
    } catch (const EQORVANEngineError& e) {
      EXPECT_EQ(e.ErrorCode(), QORVAN_TABLEFULL);
    }
    EXPECT_EQ(oneByOne, test.Taken);
    EXPECT_EQ(together, oneByOne);
  }
}

} // namespace data_file_test
} // namespace qorvan
