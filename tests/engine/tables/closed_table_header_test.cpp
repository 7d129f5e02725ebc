/*
 * Exercises ReadClosedDataHeader on a Stock.dat in a temporary folder, checking both the header it
 * returns and the error it raises. The file is either made by the engine's own table creation,
 * then sometimes damaged byte by byte, or assembled by hand in an older layout. Reads go through
 * one session per test, and passwords that session has learned carry over to later reads, so the
 * order of the calls within a test matters.
 */
#include "engine/tables/closed_table_header.h"

#include "engine/core/data_session.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/runtime_lists.h"
#include "engine/tables/table_creation.h"
#include "tests/engine/core/data_directory_fixture.h"
#include "tests/engine/tables/table_files_fixture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

namespace qorvan {
namespace closed_table_header_test {

// GoogleTest builds a new fixture for each test, so a password learned in one test is unknown in
// the next.
class ClosedTableHeader : public ::testing::Test {
protected:
  // Declared before the session, so it is destroyed after it.
  test::TempDir dir;
  TDataSession session;
  TErrorContext context;

  ClosedTableHeader() { context.TableName = "Stock"; }

  // The password is set even when encrypted is false; the reader is then expected to report an
  // empty one.
  void CreateTable(bool encrypted) {
    TNewTableOptions options;
    options.Description = "Estoque";
    options.IndexPageSize = 2048;
    options.LocaleID = 0;
    options.UserMajorVersion = 4;
    options.LastAutoIncID = 9;
    options.Encrypted = encrypted;
    options.Password = "segredo";
    TFieldDefinition field;
    field.FieldNum = 1;
    field.FieldName = "Codigo";
    field.DataType = dtInteger;
    std::vector<TFieldDefinition> fields{field};
    TIndexDefinitions indexes{};
    test::CreateTestTable(dir.Path().string(), "Stock", "Main", options, fields, 0, indexes, false);
  }

  // Replaces the whole file. The temporary stream is closed at the end of the statement, so the
  // bytes are on file before the next read.
  void Write(const std::vector<uint8_t>& bytes) {
    std::ofstream(dir.File("Stock.dat"), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  // Turns the outcome into text: the engine's message on failure, an empty string on success. The
  // caller's password is assigned only on success; after a failure it keeps its earlier value.
  std::string Error(std::string* password = nullptr) {
    std::string found;
    try {
      ReadClosedDataHeader(session, dir.File("Stock.dat"), context, found);
    } catch (const EQORVANEngineError& e) {
      return e.Message();
    }
    if (password)
      *password = found;
    return "";
  }
};

TEST_F(ClosedTableHeader, CurrentTableReportsItsHeader) {
  CreateTable(false);
  // Starts non-empty so that the check for "" proves the call overwrote it.
  std::string password = "x";
  const TDataHeader header = ReadClosedDataHeader(session, dir.File("Stock.dat"), context, password);
  EXPECT_EQ(password, "");
  EXPECT_EQ(header.VersionNum, 6);
  EXPECT_EQ(header.Description, "Estoque");
  EXPECT_EQ(header.IndexPageSize, 2048);
  EXPECT_EQ(header.UserMajorVersion, 4);
  EXPECT_EQ(header.LastAutoIncID, 9);
  EXPECT_EQ(header.FieldCount, 1);
  EXPECT_FALSE(header.Encrypted);
}

TEST_F(ClosedTableHeader, EncryptedTableNeedsAPasswordThatFits) {
  CreateTable(true);
  EXPECT_EQ(Error(),
            "QORVAN Engine Error # 10498 Insufficient rights to the table 'Stock', a password is required");

  // The first answer is wrong and the second right, hence two questions before the read succeeds.
  test::PasswordAnswers answers{{"errada", "segredo"}};
  answers.InstallOn(session);
  std::string password;
  EXPECT_EQ(Error(&password), "");
  EXPECT_EQ(password, "segredo");
  EXPECT_EQ(answers.asked, 2);
  EXPECT_EQ(Error(&password), ""); // now known to the session: not asked again
  EXPECT_EQ(answers.asked, 2);
}

TEST_F(ClosedTableHeader, FilesThatAreNoTablesAreRefused) {
  CreateTable(false);
  std::ifstream in(dir.File("Stock.dat"), std::ios::binary);
  const std::vector<uint8_t> original((std::istreambuf_iterator<char>(in)), {});
  in.close();
  const std::string refused = "QORVAN Engine Error # 12036 The table or backup file 'Stock' is not valid";
  std::vector<uint8_t> bytes = original;
  // Byte 8 is the version; a current table has 6, so 7 is one the reader doesn't know.
  bytes[8] = 7;
  Write(bytes);
  EXPECT_EQ(Error(), refused);
  // Starts again from the intact bytes, so that each refusal has a single cause.
  bytes = original;
  bytes[9] ^= 0xFF; // signature
  Write(bytes);
  EXPECT_EQ(Error(), refused);
  Write(std::vector<uint8_t>(original.begin(), original.begin() + 300));
  EXPECT_EQ(Error(), refused);
  std::vector<uint8_t> old(100, 0); // an old version, shorter than its header
  old[8] = 3;
  Write(old);
  EXPECT_EQ(Error(), refused);
}

TEST_F(ClosedTableHeader, OldHeaderIsReadIntoTheCurrentForm) {
  std::vector<uint8_t> old(127 + 265, 0);
  PutInt32(old.data() + 0, 17);   // update stamp
  PutInt32(old.data() + 4, 1020); // BLOB block size
  old[8] = 2;                     // version 1.04
  PutInt32(old.data() + 9, 3);    // next free record
  PutInt32(old.data() + 13, 11);  // next ending record
  PutInt32(old.data() + 17, 40);  // last record ID
  PutFixed16(old.data() + 21, 77);
  PutFixed16(old.data() + 23, 1);
  PutFixed16(old.data() + 25, 2);
  PutDouble(old.data() + 27, 45000.5);
  // A length byte, then the text, zero-padded to the field's full size. The whole field is
  // scrambled, padding included, before it is copied: 51 bytes at 35 end just before the flag at
  // 86, and 16 at 87 end just before the locale at 103.
  uint8_t description[51] = {6, 'A', 'n', 't', 'i', 'g', 'a'};
  uint8_t password[16] = {3, 'a', 'b', 'c'};
  ScrambleBuffer(description, sizeof description, kOldTableScrambleFirst, kOldTableScrambleSecond);
  ScrambleBuffer(password, sizeof password, kOldTableScrambleFirst, kOldTableScrambleSecond);
  std::memcpy(old.data() + 35, description, sizeof description);
  old[86] = 1;
  std::memcpy(old.data() + 87, password, sizeof password);
  PutFixed16(old.data() + 103, 0x0416); // Portuguese (Brazil)
  PutFixed16(old.data() + 107, 1);
  PutFixed16(old.data() + 109, 2);
  PutInt32(old.data() + 112, 999); // not read before version 2.00
  Write(old);

  EXPECT_EQ(Error(),
            "QORVAN Engine Error # 10498 Insufficient rights to the table 'Stock', a password is required");
  // The same file now opens, which shows that the stored password was unscrambled and matched.
  session.AddPassword("abc");
  std::string found;
  const TDataHeader header = ReadClosedDataHeader(session, dir.File("Stock.dat"), context, found);
  EXPECT_EQ(found, "abc");
  // Everything else in the current form, but the version the file is in: it still needs the upgrade.
  EXPECT_EQ(header.VersionNum, 2);
  EXPECT_EQ(header.UpdateStamp, 17);
  // Stored as 1020, reported as 1024.
  EXPECT_EQ(header.BlobBlockSize, 1024);
  EXPECT_EQ(header.NextFreeRecord, 3);
  EXPECT_EQ(header.NextEndingRecord, 11);
  EXPECT_EQ(header.LastRecordID, 40);
  // Equals the last record ID, 40; the old bytes set no separate value for it.
  EXPECT_EQ(header.LastAutoIncID, 40);
  EXPECT_EQ(header.RecordCount, 0);
  EXPECT_EQ(header.FieldCount, 1);
  EXPECT_EQ(header.BlobFieldCount, 2);
  EXPECT_EQ(header.LastBlobSignature, 20); // 2 BLOB fields x 10 records
  EXPECT_EQ(header.IndexPageSize, 4096);
  EXPECT_EQ(header.LastUpdated, 45000.5);
  EXPECT_EQ(header.Description, "Antiga");
  EXPECT_TRUE(header.Encrypted);
  EXPECT_EQ(header.Digest, TFileDigest{});
  EXPECT_EQ(header.LocaleID, 0x0416);
  EXPECT_EQ(header.UserMajorVersion, 1);
  EXPECT_EQ(header.UserMinorVersion, 2);

  // Only the version byte changes, so the 999 at offset 112, ignored before, now replaces the
  // computed 20. The session already knows the password.
  old[8] = 5; // 3.00 keeps its own last BLOB signature
  Write(old);
  EXPECT_EQ(ReadClosedDataHeader(session, dir.File("Stock.dat"), context, found).LastBlobSignature, 999);
}

} // namespace closed_table_header_test
} // namespace qorvan
