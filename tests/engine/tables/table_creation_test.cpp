/*
 * Creates tables from options, a field list and index definitions, then checks the files byte by
 * byte, by reopening them, or by the message of a refused creation. The fixture's members are the
 * input of each creation, and creation completes them in place, so rounded page sizes and key
 * sizes carry over to a test's next call. The plain fixture creates its files directly; the
 * derived one at the end goes through a session's directory, where the table object is shared and
 * existing or temporary tables come into play.
 */
#include "engine/tables/table_creation.h"

#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/index/shared_index_file.h"
#include "engine/runtime/blowfish.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/md5.h"
#include "engine/runtime/text_index_params.h"
#include "engine/tables/text_index_param_pages.h"
#include "tests/engine/core/data_directory_fixture.h"
#include "tests/support/temp_dir.h"

#include "tests/engine/tables/record_fields_fixture.h"
#include "tests/engine/tables/table_files_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace qorvan {
namespace table_creation_test {

// A file that does not exist or cannot be opened gives an empty vector and no error; the size
// checks in the tests are what notices it.
std::vector<uint8_t> FileBytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Does no range check: from + count must stay within the bytes. The header test therefore asserts
// the file size before it takes slices.
std::vector<uint8_t> Slice(const std::vector<uint8_t>& bytes, size_t from, size_t count) {
  return std::vector<uint8_t>(bytes.begin() + from, bytes.begin() + from + count);
}

using test::Field;

// Holds a small valid description: a string key, an integer with a secondary index and a memo,
// which makes the table need a BLOB file. Tests change these members before they call Create.
class TableCreationTest : public ::testing::Test {
protected:
  test::TempDir dir;
  TNewTableOptions options;
  std::vector<TFieldDefinition> fields{Field(1, "Codigo", dtString, 10), Field(2, "Qtde", dtInteger),
                                       Field(3, "Obs", dtBlob, 0, stMemo)};
  TIndexDefinitions indexes{};
  // Counts secondary indexes only; the primary index in slot 0 comes on top.
  int numberOfIndexes = 1;

  TableCreationTest() {
    options.IndexPageSize = 1024;
    indexes[0].KeyFields[0] = 1;
    indexes[1].IndexName = "ByQtde";
    indexes[1].KeyFields[0] = 2;
  }

  std::unique_ptr<test::TestTableFiles> Create(const std::string& name = "Stock", bool leaveOpen = false) {
    return test::CreateTestTable(dir.Path().string(), name, "Main", options, fields, numberOfIndexes, indexes,
                                 leaveOpen);
  }

  // The message of the engine error, or an empty string when the creation succeeds, so a creation
  // that wrongly goes through fails the comparison with the expected message.
  std::string CreateError(const std::string& name = "Stock") {
    try {
      Create(name);
    } catch (const EQORVANEngineError& e) {
      return e.Message();
    }
    return "";
  }

  // The table files in the folder (the lock file of the folder's sessions is not one).
  size_t FilesInFolder() const {
    // Each entry adds 1 unless it is the lock file or qorvan.jnl, so 0 means that a refused
    // creation left nothing of its table behind.
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
      count += entry.path().filename() != "qorvan.lck" && entry.path().filename() != "qorvan.jnl";
    return count;
  }
};

// Fixes the file layout byte for byte. Numbers are stored with the low byte first: 0xF8, 1 is 504,
// the rounded BLOB block size, and 0, 4 is 1,024, the rounded index page size.
TEST_F(TableCreationTest, NewTableFilesHoldTheirHeadersAndDefinitions) {
  options.UserMajorVersion = 2;
  options.UserMinorVersion = 3;
  options.Description = "Estoque";
  options.IndexPageSize = 1020; // rounded up to 1,024
  options.BlobBlockSize = 500;  // rounded up to 504
  options.LastAutoIncID = 7;
  Create();

  const std::vector<uint8_t> data = FileBytes(dir.File("Stock.dat"));
  // A 512-byte header and one 768-byte slot for each of the three fields; with no record yet the
  // file ends there.
  ASSERT_EQ(data.size(), 512u + 3 * 768);
  EXPECT_EQ(data[8], 6);
  EXPECT_EQ(Slice(data, 9, 16),
            std::vector<uint8_t>(kDefaultSignatureDigest.begin(), kDefaultSignatureDigest.end()));
  // Free chain, next record, last ID, last auto-increment, count, record length, fields, BLOB fields,
  // BLOB block size, last BLOB signature, index page size.
  EXPECT_EQ(Slice(data, 25, 38),
            (std::vector<uint8_t>{0, 0,  0, 0, 1, 0, 0, 0,    0, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0,
                                  0, 56, 0, 3, 0, 1, 0, 0xF8, 1, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0}));
  // Texts are stored with their length in front, here 7 for "Estoque".
  EXPECT_EQ(Slice(data, 71, 8), (std::vector<uint8_t>{7, 'E', 's', 't', 'o', 'q', 'u', 'e'}));
  EXPECT_EQ(Slice(data, 172, 17), std::vector<uint8_t>(17, 0)); // not encrypted, no digest
  EXPECT_EQ(Slice(data, 189, 8), (std::vector<uint8_t>{0, 0, 0, 0, 2, 0, 3, 0}));
  // Field definitions: number, name; type, subtype, length, decimals, data size, data decimals, offset.
  EXPECT_EQ(Slice(data, 512, 9), (std::vector<uint8_t>{1, 0, 6, 'C', 'o', 'd', 'i', 'g', 'o'}));
  // The last two bytes are the field's offset in the record. Each field starts one byte past the
  // end of the previous one: 25 + 11 + 1 = 37 for Qtde, then 37 + 4 + 1 = 42 for Obs. The string's
  // data size is its length 10 plus 1.
  EXPECT_EQ(Slice(data, 512 + 164, 10), (std::vector<uint8_t>{1, 0, 10, 0, 0, 11, 0, 0, 25, 0}));
  EXPECT_EQ(Slice(data, 1280 + 164, 10), (std::vector<uint8_t>{6, 0, 0, 0, 0, 4, 0, 0, 37, 0}));
  EXPECT_EQ(Slice(data, 2048 + 164, 10), (std::vector<uint8_t>{3, 22, 0, 0, 0, 8, 0, 0, 42, 0}));

  // Index file: header, 32 definition slots, one page holding the full-text parameters.
  const std::vector<uint8_t> index = FileBytes(dir.File("Stock.idx"));
  // 25,088 is 512 for the header plus 32 slots of 768. Page 1 starts right there, so page n starts
  // at 25,088 + (n - 1) * page size.
  ASSERT_EQ(index.size(), 25088u + 1024);
  EXPECT_EQ(index[8], 6);
  EXPECT_EQ(Slice(index, 25, 9),
            (std::vector<uint8_t>{0, 0, 0, 0, 2, 0, 0, 0, 1}));   // page 2 next, 1 secondary
  EXPECT_EQ(Slice(index, 34, 128), std::vector<uint8_t>(128, 0)); // no roots
  // After the 32 root numbers comes a second row of 32, one for each slot; the last slot, 31,
  // belongs to the text index and points to page 1.
  EXPECT_EQ(GetInt32(index.data() + 162 + 31 * 4), 1);            // parameter page
  const uint8_t* primary = index.data() + 512;
  EXPECT_EQ(primary[0], 0);
  // The key takes the 11 data bytes of Codigo and one more.
  EXPECT_EQ(GetFixed16(primary + 61), 12);
  // The fixture sets no unique flag on either index: creation makes the primary one unique and
  // leaves the secondary one as it is.
  EXPECT_EQ(primary[128], 1); // unique
  EXPECT_EQ(primary[130], 1); // one key field
  EXPECT_EQ(GetFixed16(primary + 259), 1);
  const uint8_t* secondary = index.data() + 512 + 768;
  EXPECT_EQ(GetShortString(secondary, 61), "ByQtde");
  EXPECT_EQ(GetFixed16(secondary + 61), 9);
  EXPECT_EQ(secondary[128], 0);
  EXPECT_EQ(GetFixed16(secondary + 259), 2);
  // The text index is defined in the last slot although the fixture asks for none.
  const uint8_t* text = index.data() + 512 + 31 * 768;
  EXPECT_EQ(GetShortString(text, 61), "Sys Text");
  EXPECT_EQ(GetFixed16(text + 61), 68);
  EXPECT_EQ(text[129], 3);
  EXPECT_EQ(text[515], 1);
  const uint8_t* page = index.data() + 25088;
  EXPECT_EQ(page[0], 4);                                                           // data page
  EXPECT_EQ(GetInt32(page + 7), 0);                                                // the chain ends here
  // The parameters start at byte 13 of the page with the word count. Each word follows as a
  // four-byte length and its characters, so the first word's length is at byte 17.
  EXPECT_EQ(GetInt32(page + 13), 22);                                              // default stop words
  EXPECT_EQ(Slice(index, 25088 + 17, 5), (std::vector<uint8_t>{1, 0, 0, 0, 'A'})); // "A"

  const std::vector<uint8_t> blob = FileBytes(dir.File("Stock.blb"));
  // Only the header: no BLOB has been written yet.
  ASSERT_EQ(blob.size(), 512u);
  EXPECT_EQ(blob[8], 6);
  EXPECT_EQ(Slice(blob, 25, 8), (std::vector<uint8_t>{0, 0, 0, 0, 1, 0, 0, 0}));
}

// The word list is made long enough to spread over several chained pages. The count takes 4 bytes,
// the 200 words of 11 characters 15 bytes each, and 72 more follow: 3,076. Three pages hold 3,033,
// so a fourth is needed.
TEST_F(TableCreationTest, FullTextParametersReadBackAcrossPages) {
  std::vector<std::string> words;
  for (int i = 0; i < 200; ++i)
    words.push_back("PALAVRA" + std::to_string(1000 + i)); // 3,076 bytes in all: four pages of 1,011 bytes
  options.TextIndexStopWords = words;
  options.TextIndexSpaceChars = StrToCharSet(" ;");
  auto files = Create("Stock", true);
  const TTextIndexParams params = ReadTextIndexParams(files->Index());
  EXPECT_EQ(params.StopWords, words);
  EXPECT_EQ(params.SpaceChars, StrToCharSet(" ;"));
  // Left unset by the test, so the default has to come back.
  EXPECT_EQ(params.IncludeChars, GetDefaultTextIndexIncludeChars());
  EXPECT_EQ(files->Index().IOBlocksUsed(), 4);
  files->Close();

  // A second object opens the files anew, so the words come from disk and not from the buffers of
  // the object that created them.
  test::TestTableFiles reopened(dir.Path().string(), "Stock", "Main");
  reopened.Open();
  EXPECT_EQ(ReadTextIndexParams(reopened.Index()).StopWords, words);
}

// Each case overwrites a few bytes of the parameter pages and expects the same corruption error.
// The offsets follow the page layout: type at byte 0, next page at byte 7, word count at byte 13
// and first word length at byte 17.
TEST_F(TableCreationTest, DamagedParameterPagesAreIndexCorruption) {
  std::vector<std::string> words(150, "PALAVRA12345"); // 2,476 bytes: three pages
  options.TextIndexStopWords = words;
  Create();
  const std::vector<uint8_t> original = FileBytes(dir.File("Stock.idx"));
  struct Case {
    const char* what;
    size_t offset;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"first page of another type", 25088, {2}},
      {"negative word count", 25088 + 13, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"word longer than a page", 25088 + 17, {0xF4, 0x03, 0, 0}}, // 1,012
      {"chain that loops", 25088 + 1024 + 7, {2, 0, 0, 0}},        // page 2 names itself
      {"chain cut short", 25088 + 1024 + 7, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    // Starts from the undamaged bytes each time, so that a case shows its own damage only.
    std::vector<uint8_t> bytes = original;
    std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin() + static_cast<std::ptrdiff_t>(c.offset));
    // The stream is a temporary that closes at the end of the statement, so the bytes are in the
    // file before it is opened below.
    std::ofstream(dir.File("Stock.idx"), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    test::TestTableFiles files(dir.Path().string(), "Stock", "Main");
    // Stands outside the try block on purpose: these damages must not stop the table from opening,
    // and are found only when the parameters are read.
    files.Open();
    try {
      ReadTextIndexParams(files.Index());
      ADD_FAILURE() << c.what;
    } catch (const EQORVANEngineError& e) {
      EXPECT_EQ(e.Message(), "QORVAN Engine Error # 8965 Index page buffers corrupt in the table 'Stock'")
          << c.what;
    }
  }
}

// The names differ only in case and still count as the same table. When it is overwritten, the
// files under the old spelling go, the BLOB file too, though the new table has none.
TEST_F(TableCreationTest, ExistingTableIsRefusedUnlessOverwritten) {
  Create("stock");
  EXPECT_EQ(CreateError("Stock"), "QORVAN Engine Error # 13060 The table 'Stock' already exists");

  options.OverwriteExisting = true;
  fields.pop_back(); // no BLOB field any more
  Create("Stock");
  EXPECT_FALSE(std::filesystem::exists(dir.File("stock.dat")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("stock.blb")));
  // The data file and the index file.
  EXPECT_EQ(FilesInFolder(), 2u);
  test::TestTableFiles files(dir.Path().string(), "Stock", "Main");
  files.Open();
  EXPECT_EQ(files.Data().FieldCount(), 2);
  EXPECT_EQ(files.Blob(), nullptr);
}

// Runs through refusals at different stages, from the name through the definitions to limits found
// while files are being written. The folder is counted once at the end, so a file left by any of
// them fails the test.
TEST_F(TableCreationTest, RefusedDefinitionsAndNamesLeaveNoFile) {
  // The names hold a path separator, a drive colon or a zero character, or are 61 characters long.
  // The zero character needs the explicit length 5, since a plain literal would end at it.
  struct Case {
    std::string name;
    std::string message;
  } names[] = {
      {"../Stock", "QORVAN Engine Error # 11013 Access denied to table or backup file '../Stock'"},
      {"sub/Stock", "QORVAN Engine Error # 11013 Access denied to table or backup file 'sub/Stock'"},
      {"sub\\Stock", "QORVAN Engine Error # 11013 Access denied to table or backup file 'sub\\Stock'"},
      {"c:Stock", "QORVAN Engine Error # 11013 Access denied to table or backup file 'c:Stock'"},
      {std::string("St\0ck", 5), "QORVAN Engine Error # 11013 Access denied to table or backup file '" +
                                     std::string("St\0ck", 5) + "'"},
      {std::string(61, 'T'),
       "QORVAN Engine Error # 11013 Access denied to table or backup file '" + std::string(61, 'T') + "'"},
  };
  for (const Case& c : names)
    EXPECT_EQ(CreateError(c.name), c.message);

  fields[1].Default = "abc";
  EXPECT_EQ(CreateError(),
            "QORVAN Engine Error # 10006 Invalid default expression or min/max constraint specified "
            "for the field 'Qtde' in the table 'Stock'");
  // Each bad value is put right before the next case, or its own error would hide the one expected
  // there.
  fields[1].Default.clear();
  options.IndexPageSize = 16385; // rounds to 16,392
  EXPECT_EQ(CreateError(),
            "QORVAN Engine Error # 9487 Maximum or minimum limits on the index page size, the number "
            "of indexes, or the number of fields in an index exceeded in the table 'Stock'");
  // The rounded size is written back to the caller's options even though the creation is refused.
  EXPECT_EQ(options.IndexPageSize, 16392);
  options.IndexPageSize = 4096;

  // Limits the data file checks once the files are begun: nothing of them stays either.
  std::vector<TFieldDefinition> wide;
  // By the layout above each of these fields takes 512 + 1 + 1 bytes, 66,820 for 130 of them, more
  // than the header's two-byte record length can express.
  for (uint16_t n = 1; n <= 130; ++n)
    wide.push_back(Field(n, "S" + std::to_string(n), dtString, 512));
  fields = wide;
  EXPECT_EQ(CreateError(), "QORVAN Engine Error # 9477 Maximum record size exceeded in the table 'Stock'");
  std::vector<TFieldDefinition> memos;
  // A BLOB field takes only 8 bytes and one more in the record, so 257 of them stay far from the
  // size limit and it is their number that is refused.
  for (uint16_t n = 1; n <= 257; ++n)
    memos.push_back(Field(n, "M" + std::to_string(n), dtBlob, 0, stMemo));
  fields = memos;
  // The fixture's indexes name fields 1 and 2, which are memos now; without clearing them the
  // index definitions could be refused first.
  indexes = TIndexDefinitions{};
  numberOfIndexes = 0;
  EXPECT_EQ(CreateError(), "QORVAN Engine Error # 9498 Too many BLOB fields or invalid BLOB block size "
                           "specified for the table 'Stock'");
  EXPECT_EQ(FilesInFolder(), 0u);
}

// Checks the encrypted table from both sides: the stored digest and the unreadable field
// definitions in the file, then opening without the password, with a wrong one and with the right
// one.
TEST_F(TableCreationTest, EncryptedTableOpensOnlyWithItsPassword) {
  options.Encrypted = true;
  options.Password = "segredo";
  Create();
  const std::vector<uint8_t> data = FileBytes(dir.File("Stock.dat"));
  EXPECT_EQ(data[172], 1);
  // The stored digest: the password's MD5 digest enciphered with the key made from that digest.
  const TMD5Digest key = MD5String("segredo");
  // A copy, because the buffer is encrypted in place while the plain digest serves as the key.
  TFileDigest digest = key.Bytes;
  TBlowfishData cipher;
  BlowfishInit(cipher, key.Bytes.data(), key.Bytes.size());
  BlowfishEncryptBuffer(cipher, digest.data(), digest.size());
  EXPECT_EQ(Slice(data, 173, 16), std::vector<uint8_t>(digest.begin(), digest.end()));
  // The same slice holds the readable name in the unencrypted table of the header test.
  EXPECT_NE(Slice(data, 512, 9), (std::vector<uint8_t>{1, 0, 6, 'C', 'o', 'd', 'i', 'g', 'o'}));

  // The second password differs from the right one only in the case of its first letter.
  for (const std::string password : {"", "Segredo"}) {
    test::TestTableFiles files(dir.Path().string(), "Stock", "Main");
    try {
      files.Open(password);
      ADD_FAILURE() << "opened with '" << password << "'";
    } catch (const EQORVANEngineError& e) {
      EXPECT_EQ(e.Message(),
                "QORVAN Engine Error # 10498 Insufficient rights to the table 'Stock', a password is "
                "required");
    }
  }
  test::TestTableFiles files(dir.Path().string(), "Stock", "Main");
  files.Open("segredo");
  EXPECT_EQ(files.Data().GetFieldDefinitionByPos(1)->FieldName, "Codigo");
  // The index definitions and the parameter pages must come out readable too, not just the data
  // file.
  EXPECT_EQ(files.Index().GetIndexDefinition(1).IndexName, "ByQtde");
  EXPECT_EQ(ReadTextIndexParams(files.Index()).StopWords, GetDefaultTextIndexStopWords());
}

TEST_F(TableCreationTest, LeftOpenTableHasItsDefinitions) {
  // An empty definition names no key field, which asks for the automatic primary index in place of
  // the one on Codigo.
  indexes[0] = TIndexDefinition(); // the automatic primary index
  auto files = Create("Stock", true);
  ASSERT_NE(files, nullptr);
  EXPECT_TRUE(files->Index().AutoPrimaryIndex());
  // The automatic primary index is not counted either.
  EXPECT_EQ(files->Index().IndexCount(), 1);
  EXPECT_EQ(files->Data().RecordCount(), 0);
  EXPECT_NE(files->Blob(), nullptr);
  // Creation wrote the result into the caller's array: a key of 5 bytes, where the key on Codigo
  // takes 12.
  EXPECT_EQ(indexes[0].KeySize, 5); // completed in place
}

} // namespace table_creation_test
} // namespace qorvan

namespace qorvan {
namespace table_creation_test {

// The same description created through a database directory's shared table object.
class DirectoryTableCreation : public TableCreationTest {
protected:
  // The waits are shortened before the directory is opened, so that no step of the test can sit
  // through the normal ones.
  void SetUp() override {
    test::UseShortLockWaits();
    InstallSharedIndexFile();
    test::UseShortSessionWaits(session);
    directory = session.OpenDataDirectory("db", dir.Path().string());
  }

  TDataTable* CreateInDirectory(const std::string& name, bool leaveOpen = false) {
    return CreateTableInDirectory(*directory, name, options, fields, numberOfIndexes, indexes, {}, leaveOpen);
  }

  // As a member of the derived class the session is destroyed before the base class's folder, so
  // its files are closed while the folder still exists.
  TDataSession session;
  TDataDirectory* directory = nullptr;
};

// Covers a table left open, the refusal of an existing one, a refused field name and a successful
// overwrite, in that order on one folder.
TEST_F(DirectoryTableCreation, ExistingTableAndBadDefinitions) {
  TDataTable* table = CreateInDirectory("Stock", true);
  ASSERT_NE(table, nullptr);
  EXPECT_TRUE(table->Exclusive());
  EXPECT_EQ(IndexFileOf(*table).IndexCount(), 1);
  // The table is held exclusively, so it is handed back before the next creations use its name.
  directory->CloseDataTable(*table);

  const auto error = [&](const std::string& name) {
    try {
      CreateInDirectory(name);
    } catch (const EQORVANEngineError& e) {
      return e.Message();
    }
    return std::string();
  };
  EXPECT_EQ(error("Stock"), "QORVAN Engine Error # 13060 The table 'Stock' already exists");
  EXPECT_EQ(error("../Stock"),
            "QORVAN Engine Error # 11013 Access denied to table or backup file '../Stock'");
  // The name occurs once in the list, so it is refused for itself and not as a duplicate.
  // Permission to overwrite makes no difference to that.
  fields[0].FieldName = "RecordHash";
  options.OverwriteExisting = true;
  EXPECT_EQ(error("Other"), "QORVAN Engine Error # 10038 Invalid or duplicate field name 'RecordHash' "
                            "specified for the table 'Other'");
  EXPECT_FALSE(std::filesystem::exists(dir.File("Other.dat")));

  fields[0].FieldName = "Codigo";
  fields.pop_back(); // no BLOB field: the old BLOB file goes with the old table
  // Overwriting is still allowed from the case above, so this creation replaces the table and the
  // empty string reports success.
  EXPECT_EQ(error("Stock"), "");
  EXPECT_FALSE(std::filesystem::exists(dir.File("Stock.blb")));
}

TEST_F(DirectoryTableCreation, ATemporaryTableNeverTakesOverFilesOfItsName) {
  // Files by a temporary table's name are not removed first: without leave to overwrite the table is
  // refused as existing, with it the creation of its own files is; the files stay as they were.
  ASSERT_EQ(CreateInDirectory("Scratch"), nullptr);
  // The ordinary table's data file has the very name a temporary table's would have; if it did
  // not, creating the link below would throw.
  const std::string data = directory->Directory() + "Scratch" + DataEngine().DataTempExtension;
  // The second link betrays a replacement: a file deleted and created again under this name would
  // have a link count of 1, even with equal contents.
  std::filesystem::create_hard_link(data, data + ".kept");
  const std::vector<uint8_t> before = FileBytes(data);
  // Makes the temporary table's definitions differ, so that writing them into the existing file
  // would show in its bytes.
  fields[1].FieldName = "Quantidade";
  for (const bool overwrite : {false, true}) {
    SCOPED_TRACE(overwrite);
    TCreateTableOptions temporary;
    temporary.Temporary = true;
    options.OverwriteExisting = overwrite;
    std::string error;
    try {
      CreateTableInDirectory(*directory, "Scratch", options, fields, numberOfIndexes, indexes, temporary,
                             false);
    } catch (const EQORVANEngineError& e) {
      error = e.Message();
    }
    EXPECT_EQ(error, overwrite ? "QORVAN Engine Error # 11013 Access denied to table or backup file 'Scratch'"
                               : "QORVAN Engine Error # 13060 The table 'Scratch' already exists");
    EXPECT_EQ(std::filesystem::hard_link_count(data), 2u);
    EXPECT_EQ(FileBytes(data), before);
  }
}

} // namespace table_creation_test
} // namespace qorvan
