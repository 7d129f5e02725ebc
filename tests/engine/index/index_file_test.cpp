#include "engine/core/data_engine.h"
#include "engine/index/index_file.h"
#include "engine/index/index_keys.h"

#include "engine/index/page_tree.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/invariant.h"
#include "tests/engine/storage/table_host_fixture.h"
#include "tests/support/error_capture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>

using qorvan::test::ErrorOf;

namespace qorvan {
namespace index_file_test {

std::vector<uint8_t> FileBytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The 16-byte test keys order as their bytes.
int CompareSixteenKeyBytes(const uint8_t* a, const uint8_t* b) {
  return CompareKeyBytes(a, b, 16);
}

// A 16-byte key of a plain index on a non-negative value: the value most significant byte first, so
// keys sort as their values, and the record ID suffix.
std::vector<uint8_t> ValueOrderedKey(int value) {
  std::vector<uint8_t> k(16, 0);
  k[0] = 1;
  for (int b = 0; b < 4; ++b)
    k[1 + b] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (24 - 8 * b));
  PutInt32(k.data() + 12, value);
  return k;
}

void PatchFile(const std::string& name, int64_t offset, const std::vector<uint8_t>& bytes) {
  std::fstream out(name, std::ios::binary | std::ios::in | std::ios::out);
  out.seekp(offset);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TIndexDefinition Secondary(const std::string& name, uint16_t field, bool unique = false) {
  TIndexDefinition definition;
  definition.IndexName = name;
  definition.KeyFieldCount = 1;
  definition.KeyFields[0] = field;
  definition.KeySize = static_cast<uint16_t>(12 + (unique ? 0 : 4));
  definition.KeyUnique = unique;
  definition.KeyCompressionType = kcFull;
  return definition;
}

class IndexFileTest : public ::testing::Test {
protected:
  static constexpr int32_t kPageSize = 1024;
  test::TempDir dir;
  test::TestTable table;
  std::string name = dir.File("stock.idx");
  std::vector<TFieldDefinition> fields;

  IndexFileTest() {
    // Field 1: a string of 10 characters (12 key bytes with its not-null byte); field 2: a memo.
    TFieldDefinition text;
    text.FieldNum = 1;
    text.FieldName = "Nome";
    text.DataType = dtString;
    text.Length = 10;
    text.DataSize = 11;
    fields.push_back(text);
    TFieldDefinition memo;
    memo.FieldNum = 2;
    memo.FieldName = "Obs";
    memo.DataType = dtBlob;
    memo.SubType = stMemo;
    memo.DataSize = 8;
    fields.push_back(memo);
  }

  std::unique_ptr<TIndexFile> NewFile() {
    auto file = std::make_unique<TIndexFile>(DataEngine().FileLists(), table, kPageSize);
    file->SetFileName(name);
    file->SetFieldLookup([this](uint16_t number) -> const TFieldDefinition* {
      for (const TFieldDefinition& field : fields)
        if (field.FieldNum == number)
          return &field;
      return nullptr;
    });
    return file;
  }

  // A new file with the automatic primary index, the default text slot and one secondary index.
  std::unique_ptr<TIndexFile> CreateDefault() {
    auto file = NewFile();
    file->CreateFile();
    file->SetIndexDefinition(0, AutoPrimaryIndexDefinition());
    file->SetIndexDefinition(kTextIndexPos, DefaultTextIndexDefinition());
    file->AddSecondaryIndex(Secondary("ByName", 1));
    return file;
  }

  // A new file with the automatic primary index and one uncompressed secondary index on field 1.
  std::unique_ptr<TIndexFile> CreatePlain() {
    TIndexDefinition plain = Secondary("ByName", 1);
    plain.KeyCompressionType = kcNone;
    auto file = NewFile();
    file->CreateFile();
    file->SetIndexDefinition(0, AutoPrimaryIndexDefinition());
    file->AddSecondaryIndex(plain);
    return file;
  }

  static void Save(TIndexFile& file) {
    file.FlushBuffers();
    file.WriteIndexDefinitions(false);
    file.WriteHeader(false);
  }

  // Saves a plain file whose secondary index holds the `keys` values step, 2 * step, ... inserted in no
  // order, so that pages split and stay part empty; `thenChange` may change the tree before the save.
  void SaveScatteredTree(int keys, int step, const std::function<void(TIndexPageTree&)>& thenChange = {}) {
    auto file = CreatePlain();
    TIndexPageTree tree(*file, 1, file->KeyAttributes(1), CompareSixteenKeyBytes);
    for (int i = 0; i < keys; ++i) {
      const int v = step * (i * 7919 % keys) + step;
      tree.InsertIndexKey(ValueOrderedKey(v).data(), v);
    }
    if (thenChange)
      thenChange(tree);
    Save(*file);
    file->CloseFile();
  }
};

TEST_F(IndexFileTest, NewFileHoldsHeaderAndDefinitionsOnly) {
  auto file = CreateDefault();
  EXPECT_EQ(file->GetNextFreePageNumber(), 1);
  EXPECT_EQ(file->GetRootPageNumber(0), 0);
  EXPECT_TRUE(file->AutoPrimaryIndex());
  Save(*file);
  file->CloseFile();
  const std::vector<uint8_t> bytes = FileBytes(name);
  ASSERT_EQ(bytes.size(), 25088u);
  EXPECT_EQ(GetInt32(bytes.data() + 0), 1);  // update stamp
  EXPECT_EQ(bytes[8], 6);                    // version
  EXPECT_EQ(GetInt32(bytes.data() + 25), 0); // no free page
  EXPECT_EQ(GetInt32(bytes.data() + 29), 1); // next page appended is 1
  EXPECT_EQ(bytes[33], 1);                   // one secondary index
  const uint8_t* secondary = bytes.data() + 512 + 768;
  EXPECT_EQ(GetShortString(secondary, 61), "ByName");
  EXPECT_EQ(GetFixed16(secondary + 61), 16);
  EXPECT_EQ(secondary[129], kcFull);
  EXPECT_EQ(GetFixed16(secondary + 259), 1);
  const uint8_t* text = bytes.data() + 512 + 31 * 768;
  EXPECT_EQ(GetShortString(text, 61), "Sys Text");
  EXPECT_EQ(text[515], 1); // no key statistics
  EXPECT_EQ(GetFixed16(bytes.data() + 512 + 259), 0xFFFF);

  file = NewFile();
  file->OpenFile();
  EXPECT_EQ(file->IndexCount(), 1);
  EXPECT_EQ(file->GetIndexDefinition(1).IndexName, "ByName");
  EXPECT_NO_THROW(file->CheckHeader());
  file->SetNextFreePage(1);
  EXPECT_EQ(ErrorOf([&] { file->CheckHeader(); }), QORVAN_HEADERCORRUPT) << "an empty file has no page 1";
}

// A tree stored through the cache survives closing and reopening, plain and encrypted, and reads
// back every key; freed pages are reused from the chain kept in the header.
TEST_F(IndexFileTest, TreeRoundTripsThroughTheCacheAndTheDisk) {
  for (bool encrypted : {false, true}) {
    SCOPED_TRACE(encrypted ? "encrypted" : "plain");
    if (encrypted)
      table.UsePassword("segredo");
    auto file = CreateDefault();
    const TPageKeyAttributes key = file->KeyAttributes(1);
    auto makeKey = [](int value) {
      std::vector<uint8_t> k(16, 0);
      k[0] = 1;
      k[1] = static_cast<uint8_t>('A' + value % 26);
      PutFixed32(k.data() + 2, static_cast<uint32_t>(value / 26));
      PutInt32(k.data() + 12, value); // the record ID suffix
      return k;
    };
    {
      TIndexPageTree tree(*file, 1, key, CompareSixteenKeyBytes);
      for (int v = 1; v <= 3000; ++v)
        tree.InsertIndexKey(makeKey(v).data(), v);
      for (int v = 1; v <= 3000; v += 3)
        tree.DeleteIndexKey(makeKey(v).data());
    }
    Save(*file);
    const int32_t pages = file->GetNextEndingPage() - 1;
    file->CloseFile();
    EXPECT_EQ(FileBytes(name).size(), 25088u + pages * kPageSize);

    file = NewFile();
    file->OpenFile();
    TIndexPageTree tree(*file, 1, file->KeyAttributes(1), CompareSixteenKeyBytes);
    EXPECT_TRUE(tree.VerifyIndexPages(file->GetRootPageNumber(1), nullptr, 2000, 3000));
    for (int v = 1; v <= 3000; ++v)
      ASSERT_EQ(tree.IndexKeyExistsForRecord(makeKey(v).data(), v), v % 3 != 1) << v;
    tree.FreeIndexPages(file->GetRootPageNumber(1));
    file->SetRootPageNumber(1, 0);
    for (int v = 1; v <= 3000; ++v)
      tree.InsertIndexKey(makeKey(v).data(), v);
    EXPECT_EQ(file->GetNextEndingPage() - 1, pages) << "freed pages are taken before the file grows";
    EXPECT_TRUE(tree.VerifyIndexPages(file->GetRootPageNumber(1), nullptr, 3000, 3000));
    file->CloseFile();
    std::remove(name.c_str());
  }
}

// Pages written in one flush with a page between them that the cache wrote earlier and nobody changed
// go out in one transfer, the page between written as the file holds it; an encrypted file writes
// each run of changed pages on its own.
TEST_F(IndexFileTest, ChangedPagesCarryTheUnchangedPageBetweenThemUnlessEncrypted) {
  for (bool encrypted : {false, true}) {
    SCOPED_TRACE(encrypted ? "encrypted" : "plain");
    if (encrypted)
      table.UsePassword("segredo");
    auto file = CreatePlain();
    {
      TIndexPageTree tree(*file, 1, file->KeyAttributes(1), CompareSixteenKeyBytes);
      for (int v = 1; file->IOBlocksUsed() < 6; ++v)
        tree.InsertIndexKey(ValueOrderedKey(v).data(), v);
    }
    Save(*file);
    const std::vector<uint8_t> saved = FileBytes(name);
    const int64_t writes = file->Writes();
    // Marked changed without a change: the bytes each page gives stay those on disk.
    for (int32_t number : {2, 4}) {
      TPage& page = file->GetPage(1, number);
      page.MarkDirty();
      file->PutPage(page);
    }
    EXPECT_TRUE(file->FlushBuffers());
    EXPECT_EQ(file->Writes() - writes, encrypted ? 2 : 1);
    EXPECT_EQ(FileBytes(name), saved);
    file->CloseFile();
    std::remove(name.c_str());
  }
}

TEST_F(IndexFileTest, DamagedPageOnDiskGivesIndexCorruptEveryTime) {
  auto file = CreateDefault();
  {
    TIndexPageTree tree(*file, 1, file->KeyAttributes(1), CompareSixteenKeyBytes);
    for (int v = 1; v <= 500; ++v) {
      std::vector<uint8_t> k(16, 0);
      k[0] = 1;
      PutFixed32(k.data() + 12, static_cast<uint32_t>(v) << 8);
      tree.InsertIndexKey(k.data(), v);
    }
  }
  Save(*file);
  const int32_t root = file->GetRootPageNumber(1);
  file->CloseFile();
  PatchFile(name, 25088 + int64_t(root - 1) * kPageSize + 1, {0xFF, 0x7F}); // the root claims 32,767 keys

  file = NewFile();
  file->OpenFile();
  TIndexPageTree tree(*file, 1, file->KeyAttributes(1), CompareSixteenKeyBytes);
  std::vector<uint8_t> k(16, 0);
  EXPECT_EQ(ErrorOf([&] { tree.InsertIndexKey(k.data(), 1); }), QORVAN_INDEXCORRUPT);
  EXPECT_EQ(ErrorOf([&] { tree.IndexKeyExists(k.data()); }), QORVAN_INDEXCORRUPT) << "still damaged";
  EXPECT_FALSE(tree.VerifyIndexPages(root, nullptr, 500, 500));
  try {
    file->GetPage(1, root);
    ADD_FAILURE() << "a damaged page was served";
  } catch (const EQORVANEngineError& e) {
    EXPECT_EQ(e.ErrorTableName(), "Stock");
    EXPECT_EQ(e.Message(), "QORVAN Engine Error # 8965 Index page buffers corrupt in the table 'Stock'");
  }
  EXPECT_EQ(ErrorOf([&] { file->GetPage(1, file->GetNextEndingPage()); }), QORVAN_INDEXCORRUPT)
      << "a page beyond the file is not appended by a read";
  for (const char* indexName : {"", "ByName"}) {
    try {
      tree.RaiseKeyViolation(indexName);
    } catch (const EQORVANEngineError& e) {
      EXPECT_EQ(e.Message(), std::string("QORVAN Engine Error # 9729 Duplicate key found in the index '") +
                                 (*indexName ? indexName : "Primary") + "' of the table 'Stock'");
    }
  }
}

TEST_F(IndexFileTest, OpenRefusesOtherVersionsSignaturesAndIndexCounts) {
  struct Case {
    const char* name;
    size_t offset;
    std::vector<uint8_t> bytes;
    uint16_t code;
  };
  const Case cases[] = {
      {"older version", 8, {5}, QORVAN_OLDVERSION},
      {"unknown version", 8, {9}, QORVAN_BADSIGNATURE},
      {"other signature", 9, {0xAB}, QORVAN_BADSIGNATURE},
      {"31 secondary indexes", 33, {31}, QORVAN_HEADERCORRUPT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto file = CreateDefault();
    Save(*file);
    file->CloseFile();
    PatchFile(name, static_cast<int64_t>(c.offset), c.bytes);
    file = NewFile();
    EXPECT_EQ(ErrorOf([&] { file->OpenFile(); }), c.code);
    EXPECT_FALSE(file->IsOpen());
  }
  auto file = CreateDefault();
  Save(*file);
  file->CloseFile();
  std::vector<uint8_t> signature(kDefaultSignatureDigest.begin(), kDefaultSignatureDigest.end());
  PatchFile(name, 9, signature);
  file = NewFile();
  EXPECT_NO_THROW(file->OpenFile()) << "the default signature opens under any engine signature";
}

TEST_F(IndexFileTest, DefinitionsAreAddedAndDeletedWithTheirChecks) {
  auto file = CreateDefault();
  struct Case {
    const char* name;
    TIndexDefinition definition;
    uint16_t code;
  };
  TIndexDefinition tooManyFields = Secondary("Wide", 1);
  tooManyFields.KeyFieldCount = 129;
  const Case refused[] = {
      {"no name", Secondary("", 1), QORVAN_INDEXNAMEREQUIRED},
      {"name starting with a digit", Secondary("1st", 1), QORVAN_INVALIDINDEXNAME},
      {"same name", Secondary("BYNAME  ", 1), QORVAN_INDEXEXISTS},
      {"memo key field", Secondary("ByObs", 2), QORVAN_SEARCHCOLREQD},
      {"more than 128 fields", tooManyFields, QORVAN_INDEXLIMIT},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ErrorOf([&] { file->AddSecondaryIndex(c.definition); }), c.code);
    EXPECT_EQ(file->IndexCount(), 1);
  }
  EXPECT_TRUE(file->IndexExists("BYNAME"));
  EXPECT_FALSE(file->IndexExists("Other"));

  TIndexDefinition primary = Secondary("Ignored", 1, false);
  EXPECT_NO_THROW(file->AddPrimaryIndex(primary)) << "the automatic primary index may be replaced";
  EXPECT_FALSE(file->AutoPrimaryIndex());
  EXPECT_TRUE(file->GetIndexDefinition(0).KeyUnique);
  EXPECT_EQ(file->GetIndexDefinition(0).IndexName, "");
  EXPECT_EQ(ErrorOf([&] { file->AddPrimaryIndex(primary); }), QORVAN_PRIMARYKEYREDEFINE);

  for (int i = 2; i <= 30; ++i) {
    file->AddSecondaryIndex(Secondary("Index" + std::to_string(i), 1));
    file->SetRootPageNumber(static_cast<uint8_t>(i), 100 + i);
  }
  file->SetRootPageNumber(kTextIndexPos, 77);
  EXPECT_EQ(ErrorOf([&] { file->AddSecondaryIndex(Secondary("One", 1)); }), QORVAN_INDEXLIMIT);
  EXPECT_EQ(file->IndexCount(), 30);

  file->DeleteIndex(3, true);
  EXPECT_EQ(file->IndexCount(), 29);
  for (int pos = 3; pos <= 29; ++pos) {
    EXPECT_EQ(file->GetIndexDefinition(static_cast<uint8_t>(pos)).IndexName,
              "Index" + std::to_string(pos + 1));
    EXPECT_EQ(file->GetRootPageNumber(static_cast<uint8_t>(pos)), 100 + pos + 1);
  }
  EXPECT_EQ(file->GetIndexDefinition(30).IndexName, "");
  EXPECT_EQ(file->GetRootPageNumber(30), 0);
  EXPECT_EQ(file->GetRootPageNumber(kTextIndexPos), 77);
  EXPECT_EQ(file->GetIndexDefinition(kTextIndexPos).IndexName, "Sys Text");

  file->DeleteIndex(0, false);
  EXPECT_TRUE(file->AutoPrimaryIndex());
  EXPECT_EQ(file->GetIndexDefinition(0).KeySize, 5);
}

TEST_F(IndexFileTest, RepairReportsAndFixesDefinitions) {
  auto file = CreateDefault();
  file->AddSecondaryIndex(Secondary("Second", 1));
  Save(*file);
  file->CloseFile();
  const int64_t first = 512 + 768;
  PatchFile(name, first, {6, '9', 'L', 'i', 's', 't', 'a'}); // a name starting with a digit
  std::vector<uint8_t> longName(62, 'N');
  longName[0] = 62;
  PatchFile(name, first + 768, std::vector<uint8_t>(longName.begin(), longName.begin() + 61));
  PatchFile(name, first + 61, {20, 0});           // a wrong key size
  PatchFile(name, first + 768 + 259 + 2, {9, 0}); // an unknown second key field

  auto file2 = NewFile();
  file2->OpenFile();
  EXPECT_EQ(ErrorOf([&] { file2->CheckHeader(); }), QORVAN_HEADERCORRUPT);
  const std::string longText(60, 'N');
  const std::vector<std::string> expected = {
      "Invalid index name for index 9Lista",
      "Invalid key size of 20 for index 9Lista",
      "Invalid index name (too long) for index N" + longText.substr(1),
      "Invalid field number 9 in index " + longText,
  };
  std::vector<std::string> log;
  EXPECT_FALSE(file2->RepairHeader(log, true));
  EXPECT_EQ(log, expected);
  EXPECT_EQ(file2->GetIndexDefinition(1).IndexName, "9Lista") << "verifying changes nothing";

  log.clear();
  EXPECT_FALSE(file2->RepairHeader(log, false));
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0], "Invalid index name for index 9Lista, error fixed");
  EXPECT_EQ(log[3],
            "Invalid field number 9 in index " + longText + ", error fixed and field removed from index");
  EXPECT_EQ(file2->GetIndexDefinition(1).IndexName, "_9Lista");
  EXPECT_EQ(file2->GetIndexDefinition(1).KeySize, 16);
  EXPECT_EQ(file2->GetIndexDefinition(2).IndexNameLength, 60);
  EXPECT_EQ(file2->GetIndexDefinition(2).KeyFields[1], 0);
  log.clear();
  EXPECT_TRUE(file2->RepairHeader(log, true));
  EXPECT_TRUE(log.empty());
  EXPECT_NO_THROW(file2->CheckHeader());
}

// A page taken as a child reads the bytes its entries take: a leaf as far as its parent's count says,
// an upper page as far as it reached when this file last read it. A page another writer grew since
// gets the rest of its block, and every page reads back as the whole block gives it.
TEST_F(IndexFileTest, ChildPagesAreReadAsFarAsTheirEntriesReach) {
  SaveScatteredTree(3000, 2);
  auto file = NewFile();
  file->OpenFile();
  // Reads a child from a cache that holds nothing: bytes read, and its block as a whole read gives it.
  auto readChild = [&](TIndexFile& from, int32_t number, int32_t keysBelow, std::vector<uint8_t>* block) {
    from.FreeBuffers();
    const int64_t before = from.TotalReads();
    TPage& page = from.GetChildPage(1, number, keysBelow);
    const int64_t read = from.TotalReads() - before;
    if (block) {
      block->assign(kPageSize, 0);
      page.Write(block->data(), block->size());
    }
    from.PutPage(page);
    return read;
  };
  auto pageOf = [&](const std::vector<uint8_t>& block) {
    TPage page(kPageSize - kPageHeaderSize);
    page.Initialize(file->KeyAttributes(1));
    EXPECT_TRUE(page.Read(block.data(), block.size()));
    return page;
  };
  // An upper page under the root with room for a few more entries, and its first child (a leaf).
  TPage& root = file->GetPage(1, file->GetRootPageNumber(1));
  ASSERT_EQ(root.PageType(), ptRoot);
  std::vector<std::pair<int32_t, int32_t>> children; // number, keys below
  for (int i = 1; i <= root.NumberOfKeys(); ++i)
    children.emplace_back(root.GetRecordNumber(i), root.GetLowerKeyCount(i));
  file->PutPage(root);
  int32_t upper = 0, upperKeys = 0;
  std::vector<uint8_t> whole;
  for (const auto& [number, keys] : children) {
    EXPECT_EQ(readChild(*file, number, keys, &whole), kPageSize) << "nothing noted yet";
    if (pageOf(whole).BytesOnDisk() + 3 * 24 <= kPageSize) {
      upper = number;
      upperKeys = keys;
      break;
    }
  }
  ASSERT_NE(upper, 0) << "the fixture's upper pages are part empty";
  const TPage upperPage = pageOf(whole);
  ASSERT_EQ(upperPage.PageType(), ptInternal);
  const int32_t leaf = upperPage.GetRecordNumber(1), leafKeys = upperPage.GetLowerKeyCount(1);
  std::vector<uint8_t> again;
  EXPECT_EQ(readChild(*file, upper, upperKeys, &again), static_cast<int64_t>(upperPage.BytesOnDisk()));
  EXPECT_EQ(again, whole);
  std::vector<uint8_t> leafBlock;
  EXPECT_EQ(readChild(*file, leaf, leafKeys, &leafBlock),
            static_cast<int64_t>(TPage::LeafBytesOnDisk(leafKeys, file->KeyAttributes(1))));
  EXPECT_EQ(readChild(*file, leaf, 0, nullptr), kPageSize) << "no count, no guess";
  const TPage leafPage = pageOf(leafBlock);
  ASSERT_EQ(leafPage.NumberOfKeys(), leafKeys);

  // Another writer fills that leaf until it splits: the upper page grows past what this file noted.
  {
    auto other = NewFile();
    other->OpenFile();
    TIndexPageTree tree(*other, 1, other->KeyAttributes(1), CompareSixteenKeyBytes);
    const int32_t first = GetInt32(leafPage.GetKey(1) + 12), last = GetInt32(leafPage.GetKey(leafKeys) + 12);
    for (int v = first + 1; v < last; v += 2)
      tree.InsertIndexKey(ValueOrderedKey(v).data(), v);
    Save(*other);
    other->CloseFile();
  }
  std::vector<uint8_t> grown;
  EXPECT_EQ(readChild(*file, upper, upperKeys, &grown), kPageSize) << "the noted bytes, then the rest";
  EXPECT_GT(pageOf(grown).NumberOfKeys(), upperPage.NumberOfKeys());
  const std::vector<uint8_t> bytes = FileBytes(name);
  ASSERT_GE(bytes.size(), 25088u + upper * kPageSize);
  EXPECT_EQ(grown, std::vector<uint8_t>(bytes.begin() + 25088 + (upper - 1) * kPageSize,
                                        bytes.begin() + 25088 + upper * kPageSize));
  EXPECT_NE(grown, whole);
}

// A page the cache read whole, first changed in a journaled table, leaves its block's bytes for the
// commit's journal when it encodes back to them. A block with a byte past the page's entries, or one
// read only as far as its entries reach, is left for the journal to read from the disk.
TEST_F(IndexFileTest, APageReadWholeKeepsItsBlockForTheJournalOnlyWhenItEncodesBackToIt) {
  SaveScatteredTree(3000, 2);
  // An upper page under the root and its first child, a leaf, with the keys their parents count.
  int32_t upper = 0, leaf = 0, leafKeys = 0;
  int64_t leafBytes = 0;
  {
    auto file = NewFile();
    file->OpenFile();
    TPage& root = file->GetPage(1, file->GetRootPageNumber(1));
    upper = root.GetRecordNumber(1);
    const int32_t upperKeys = root.GetLowerKeyCount(1);
    file->PutPage(root);
    TPage& page = file->GetChildPage(1, upper, upperKeys);
    ASSERT_EQ(page.PageType(), ptInternal);
    leaf = page.GetRecordNumber(1);
    leafKeys = page.GetLowerKeyCount(1);
    leafBytes = static_cast<int64_t>(TPage::LeafBytesOnDisk(leafKeys, file->KeyAttributes(1)));
    file->PutPage(page);
    file->CloseFile();
  }
  ASSERT_LT(leafBytes, kPageSize) << "the fixture's leaves are part empty";
  constexpr int64_t kIndexHeaderBytes = 25088;
  const auto blockOnDisk = [&](int32_t number) {
    const std::vector<uint8_t> bytes = FileBytes(name);
    const auto from = bytes.begin() + kIndexHeaderBytes + (number - 1) * kPageSize;
    return std::vector<uint8_t>(from, from + kPageSize);
  };

  table.journals = true;
  struct Case {
    const char* what;
    int32_t number;
    int32_t keysBelow; // 0: read without a guess, whole
    bool byteInFreeRoom;
    bool kept;
  } cases[] = {
      {"an upper page read whole", upper, 0, false, true},
      {"a leaf read whole", leaf, 0, false, true},
      {"a leaf read whole, a byte past its entries", leaf, 0, true, false},
      {"a leaf read as far as its entries reach", leaf, leafKeys, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.byteInFreeRoom)
      PatchFile(name, kIndexHeaderBytes + static_cast<int64_t>(c.number) * kPageSize - 1, {0x5a});
    const std::vector<uint8_t> before = blockOnDisk(c.number);
    auto file = NewFile();
    file->OpenFile();
    const int64_t reads = file->TotalReads();
    TPage& page = c.keysBelow > 0 ? file->GetChildPage(1, c.number, c.keysBelow) : file->GetPage(1, c.number);
    EXPECT_EQ(file->TotalReads() - reads, c.keysBelow > 0 ? leafBytes : kPageSize);
    page.SetRecordNumber(1, page.GetRecordNumber(1) + 1);
    file->PutPage(page);
    std::vector<uint8_t> known(kPageSize);
    const bool kept = file->CopyKnownBytes(file->BlockPosition(c.number), known.data(), kPageSize);
    EXPECT_EQ(kept, c.kept);
    if (kept) {
      EXPECT_EQ(known, before);
    }
    // The change goes with the cache: every case starts from the same file.
    file->FreeBuffers();
    file->CloseFile();
    EXPECT_EQ(blockOnDisk(c.number), before);
  }
}

// A long transaction keeps twice the spill floor of index pages before any of them moves to the spill
// file (a data file spills at the floor); past that the pages spill, and the commit still writes
// every key.
TEST_F(IndexFileTest, ALongTransactionKeepsTwiceTheSpillFloorOfIndexPages) {
  constexpr int64_t kFloorPages = 80; // above the 60 pages the default cache holds at this page size
  struct TFloor {
    TFloor() { TBufferedFile::SetSpillFloor(kFloorPages * kPageSize); }
    ~TFloor() { TBufferedFile::SetSpillFloor(TBufferedFile::kDefaultSpillFloorBytes); }
  } floor;
  auto file = CreatePlain();
  Save(*file);
  ASSERT_LT(file->BufferCapacity(), kFloorPages);

  table.inTransaction = true;
  TIndexPageTree tree(*file, 1, file->KeyAttributes(1), CompareSixteenKeyBytes);
  constexpr int kKeys = 12000;
  auto valueAt = [](int i) { return (i * 7919 % kKeys) + 1; }; // every value once, in no order
  int inserted = 0;
  auto insertUntilPages = [&](int32_t pages) {
    while (file->IOBlocksUsed() < pages && inserted < kKeys) {
      const int v = valueAt(inserted++);
      tree.InsertIndexKey(ValueOrderedKey(v).data(), v);
    }
  };
  // Between the floor and twice the floor: nothing spilled, every page is still in the cache.
  insertUntilPages(static_cast<int32_t>(kFloorPages * 3 / 2));
  ASSERT_EQ(file->IOBlocksUsed(), kFloorPages * 3 / 2);
  EXPECT_EQ(file->SpilledBlockCount(), 0u);
  EXPECT_EQ(file->BufferCount(), file->IOBlocksUsed());
  // Past twice the floor the pages spill and the cache stops at about twice the floor.
  insertUntilPages(static_cast<int32_t>(kFloorPages * 3));
  ASSERT_EQ(file->IOBlocksUsed(), kFloorPages * 3);
  EXPECT_GT(file->SpilledBlockCount(), 0u);
  EXPECT_LE(file->BufferCount(), kFloorPages * 2 + 1);
  EXPECT_EQ(file->Writes(), 0);

  table.inTransaction = false;
  Save(*file);
  EXPECT_EQ(file->SpilledBlockCount(), 0u);
  file->CloseFile();
  auto reopened = NewFile();
  reopened->OpenFile();
  TIndexPageTree check(*reopened, 1, reopened->KeyAttributes(1), CompareSixteenKeyBytes);
  for (int i = 0; i < inserted; ++i)
    ASSERT_TRUE(check.IndexKeyExists(ValueOrderedKey(valueAt(i)).data())) << valueAt(i);
  EXPECT_FALSE(check.IndexKeyExists(ValueOrderedKey(kKeys + 1).data()));
}

// Pages that spill go out as the file holds them, header, entries and zeros, and a page read back
// from the spill file reads only its header and entries: every key is found while the transaction
// runs, and the committed blocks are the pages with nothing but zeros behind their entries.
TEST_F(IndexFileTest, SpilledPagesComeBackAsFarAsTheirEntriesReach) {
  struct TFloor {
    TFloor() { TBufferedFile::SetSpillFloor(0); }
    ~TFloor() { TBufferedFile::SetSpillFloor(TBufferedFile::kDefaultSpillFloorBytes); }
  } floor;
  auto file = CreatePlain();
  Save(*file);

  table.inTransaction = true;
  TIndexPageTree tree(*file, 1, file->KeyAttributes(1), CompareSixteenKeyBytes);
  constexpr int kKeys = 6000;
  auto valueAt = [](int i) { return (i * 7919 % kKeys) + 1; }; // every value once, in no order
  for (int i = 0; i < kKeys; ++i)
    tree.InsertIndexKey(ValueOrderedKey(valueAt(i)).data(), valueAt(i));
  ASSERT_GT(file->SpilledBlockCount(), 0u);

  const int64_t missesBefore = file->CacheMisses(), bytesBefore = file->SpillBytesRead();
  for (int v = 1; v <= kKeys; ++v)
    ASSERT_TRUE(tree.IndexKeyExists(ValueOrderedKey(v).data())) << v;
  const int64_t readBack = file->CacheMisses() - missesBefore, bytes = file->SpillBytesRead() - bytesBefore;
  ASSERT_GT(readBack, 0);
  EXPECT_GT(bytes, 0);
  // Pages filled in no order are far from full: whole blocks would take readBack * kPageSize.
  EXPECT_LT(bytes, readBack * kPageSize * 3 / 4);
  EXPECT_EQ(file->Writes(), 0);

  table.inTransaction = false;
  Save(*file);
  const int32_t pages = file->IOBlocksUsed();
  const TPageKeyAttributes keys = file->KeyAttributes(1);
  file->CloseFile();
  const std::vector<uint8_t> onDisk = FileBytes(name);
  ASSERT_EQ(onDisk.size(), 25088u + static_cast<size_t>(pages) * kPageSize);
  for (int32_t number = 1; number <= pages; ++number) {
    const auto block = onDisk.begin() + 25088 + (number - 1) * kPageSize;
    TPage page(kPageSize - kPageHeaderSize);
    page.Initialize(keys);
    ASSERT_TRUE(page.Read(&*block, kPageSize)) << number;
    ASSERT_TRUE(std::all_of(block + static_cast<std::ptrdiff_t>(page.BytesOnDisk()), block + kPageSize,
                            [](uint8_t b) { return b == 0; }))
        << "page " << number << " has bytes behind its entries";
  }
  auto reopened = NewFile();
  reopened->OpenFile();
  TIndexPageTree check(*reopened, 1, reopened->KeyAttributes(1), CompareSixteenKeyBytes);
  for (int v = 1; v <= kKeys; ++v)
    ASSERT_TRUE(check.IndexKeyExists(ValueOrderedKey(v).data())) << v;
}

// The index cache's memory for the duration of a test.
struct TIndexCacheBytes {
  int32_t saved = DataEngine().MaxIndexBufferSize;
  explicit TIndexCacheBytes(int32_t bytes) { DataEngine().MaxIndexBufferSize = bytes; }
  ~TIndexCacheBytes() { DataEngine().MaxIndexBufferSize = saved; }
};

// What the cached pages of `file` take in memory, page by page, as each page's own buffer tells it.
int64_t CachedPageMemory(TIndexFile& file) {
  int64_t bytes = 0;
  for (const int32_t number : file.CachedBlocks()) {
    TPage& page = file.GetPage(1, number);
    bytes += static_cast<int64_t>(static_cast<TPageBuffer*>(page.CacheBuffer())->MemoryBytes());
    file.PutPage(page);
  }
  return bytes;
}

// An index cache is charged by the memory its pages take, not by whole blocks: part-empty pages read
// one after another never take more than the cache's bytes, an upper page holds memory of its own size
// (not the room a larger page left behind; a leaf, soon gone again, up to twice its size), and the cache
// holds more of them than it has room for whole blocks.
TEST_F(IndexFileTest, TheCacheHoldsPagesByTheMemoryTheyTake) {
  SaveScatteredTree(3000, 2, [](TIndexPageTree& tree) {
    // Two keys of three go: the pages are left about a third full.
    for (int v = 2; v <= 6000; v += 2)
      if (v % 3 != 0)
        tree.DeleteIndexKey(ValueOrderedKey(v).data());
  });
  constexpr int32_t kCacheBytes = 8 * (kPageSize + 64);
  const TIndexCacheBytes cache(kCacheBytes);
  auto file = NewFile();
  file->OpenFile();
  ASSERT_EQ(file->BufferBytesCapacity(), kCacheBytes);
  ASSERT_GT(file->IOBlocksUsed(), 40);
  size_t mostCached = 0;
  // Twice over every page: the second pass reads each into a buffer another page left.
  for (int pass = 0; pass < 2; ++pass)
    for (int32_t number = 1; number <= file->IOBlocksUsed(); ++number) {
      TPage& page = file->GetPage(1, number);
      const size_t entries = page.BytesOnDisk() - kPageHeaderSize;
      EXPECT_LE(page.HeldBytes(), page.IsLeaf() ? 2 * entries : entries + entries / 4) << "page " << number;
      file->PutPage(page);
      ASSERT_LE(file->BufferBytes(), kCacheBytes) << "page " << number;
      ASSERT_EQ(file->BufferBytes(), CachedPageMemory(*file)) << "page " << number;
      mostCached = std::max(mostCached, file->CachedBlocks().size());
    }
  EXPECT_GT(mostCached, 8u) << "part-empty pages take less than whole blocks";
  EXPECT_GT(file->BufferBytes(), kCacheBytes - kPageSize - 256) << "the cache is used to its bytes";
}

// Lookups of keys all over a tree whose upper pages take more memory than the whole cache: the leaves
// stream through one at a time while the upper pages fill all the rest of the cache's bytes, and the
// cache never holds more than its bytes.
TEST_F(IndexFileTest, UpperPagesFillTheCacheWhileLeavesStreamThrough) {
  constexpr int kKeys = 20000;
  SaveScatteredTree(kKeys, 1);
  constexpr int32_t kCacheBytes = 10 * (kPageSize + 64);
  const TIndexCacheBytes cache(kCacheBytes);
  auto file = NewFile();
  file->OpenFile();
  TIndexPageTree tree(*file, 1, file->KeyAttributes(1), CompareSixteenKeyBytes);
  int64_t largestLeaf = 0, largestUpper = 0, upperBytes = 0;
  for (int32_t number = 1; number <= file->IOBlocksUsed(); ++number) {
    TPage& page = file->GetPage(1, number);
    const auto memory = static_cast<int64_t>(static_cast<TPageBuffer*>(page.CacheBuffer())->MemoryBytes());
    if (page.IsLeaf()) {
      largestLeaf = std::max(largestLeaf, memory);
    } else {
      largestUpper = std::max(largestUpper, memory);
      upperBytes += memory;
    }
    file->PutPage(page);
  }
  ASSERT_GT(upperBytes, 3 * kCacheBytes / 2) << "the upper pages cannot all stay";
  for (int i = 0; i < 3000; ++i) {
    const int v = i * 4871 % kKeys + 1;
    ASSERT_TRUE(tree.IndexKeyExists(ValueOrderedKey(v).data())) << v;
    ASSERT_LE(file->BufferBytes(), kCacheBytes) << "lookup " << i;
  }
  int64_t cachedUpper = 0;
  int cachedLeaves = 0;
  for (const int32_t number : file->CachedBlocks()) {
    TPage& page = file->GetPage(1, number);
    if (page.IsLeaf())
      ++cachedLeaves;
    else
      cachedUpper += static_cast<int64_t>(static_cast<TPageBuffer*>(page.CacheBuffer())->MemoryBytes());
    file->PutPage(page);
  }
  EXPECT_LE(cachedLeaves, 2);
  // All but the room of one block and the largest leaf, less what a last upper page did not fit in.
  EXPECT_GE(cachedUpper, kCacheBytes - (kPageSize + 64) - largestLeaf - largestUpper);
}

// A cached leaf that grows with inserts is charged what it takes then; once written and pushed out of
// the cache by other pages, the file and a new read of it hold exactly the bytes it had.
TEST_F(IndexFileTest, APageThatGrewIsChargedAgainAndReadBackAsItWas) {
  SaveScatteredTree(3000, 4); // room for three values between any two
  constexpr int32_t kCacheBytes = 6 * (kPageSize + 64);
  const TIndexCacheBytes cache(kCacheBytes);
  auto file = NewFile();
  file->OpenFile();
  TIndexPageTree tree(*file, 1, file->KeyAttributes(1), CompareSixteenKeyBytes);
  // A leaf with room for more keys: values between its first three keys land in it.
  const int32_t root = file->GetRootPageNumber(1);
  int32_t leaf = 0, first = 0, second = 0;
  for (int32_t number = 1; number <= file->IOBlocksUsed() && leaf == 0; ++number) {
    TPage& page = file->GetPage(1, number);
    if (page.IsLeaf() && page.NumberOfKeys() >= 3 && page.NumberOfKeys() + 8 <= page.MaximumKeys()) {
      leaf = number;
      first = GetInt32(page.GetKey(1) + 12);
      second = GetInt32(page.GetKey(2) + 12);
    }
    file->PutPage(page);
  }
  ASSERT_NE(leaf, 0);
  ASSERT_NE(leaf, root);
  TPage& before = file->GetPage(1, leaf);
  const uint16_t keysBefore = before.NumberOfKeys();
  const size_t memoryBefore = static_cast<TPageBuffer*>(before.CacheBuffer())->MemoryBytes();
  file->PutPage(before);
  for (int v : {first + 1, first + 2, first + 3, second + 1, second + 2, second + 3})
    tree.InsertIndexKey(ValueOrderedKey(v).data(), v);
  TPage& grown = file->GetPage(1, leaf);
  ASSERT_EQ(grown.NumberOfKeys(), keysBefore + 6);
  EXPECT_GT(static_cast<TPageBuffer*>(grown.CacheBuffer())->MemoryBytes(), memoryBefore);
  std::vector<uint8_t> expected(kPageSize);
  grown.Encode(expected.data(), expected.size());
  file->PutPage(grown);
  EXPECT_EQ(file->BufferBytes(), CachedPageMemory(*file));
  Save(*file);

  // Every other page once: the leaf leaves the cache.
  for (int32_t number = 1; number <= file->IOBlocksUsed(); ++number)
    if (number != leaf)
      file->PutPage(file->GetPage(1, number));
  const std::vector<int32_t> cached = file->CachedBlocks();
  ASSERT_EQ(std::count(cached.begin(), cached.end(), leaf), 0);
  const std::vector<uint8_t> bytes = FileBytes(name);
  ASSERT_GE(bytes.size(), 25088u + leaf * kPageSize);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 25088 + (leaf - 1) * kPageSize,
                                 bytes.begin() + 25088 + leaf * kPageSize),
            expected);
  TPage& again = file->GetPage(1, leaf);
  std::vector<uint8_t> reread(kPageSize);
  again.Encode(reread.data(), reread.size());
  file->PutPage(again);
  EXPECT_EQ(reread, expected);
  EXPECT_LE(file->BufferBytes(), kCacheBytes);
}

// In a transaction nothing may reach the file before the commit: changed pages stay in memory past
// the cache's bytes rather than being pushed out unwritten, and the commit writes every key.
TEST_F(IndexFileTest, ChangedPagesOutgrowTheCacheBytesRatherThanBeLost) {
  {
    auto file = CreatePlain();
    Save(*file);
    file->CloseFile();
  }
  constexpr int32_t kCacheBytes = 3 * (kPageSize + 64);
  const TIndexCacheBytes cache(kCacheBytes);
  auto file = NewFile();
  file->OpenFile();
  table.inTransaction = true;
  {
    TIndexPageTree tree(*file, 1, file->KeyAttributes(1), CompareSixteenKeyBytes);
    for (int i = 0; i < 2000; ++i) {
      const int v = i * 7919 % 2000 + 1;
      tree.InsertIndexKey(ValueOrderedKey(v).data(), v);
    }
  }
  EXPECT_GT(file->BufferBytes(), kCacheBytes);
  EXPECT_EQ(file->BufferCount(), file->IOBlocksUsed()) << "every changed page is still cached";
  EXPECT_EQ(file->Writes(), 0);
  table.inTransaction = false;
  Save(*file);
  file->CloseFile();
  auto reopened = NewFile();
  reopened->OpenFile();
  TIndexPageTree check(*reopened, 1, reopened->KeyAttributes(1), CompareSixteenKeyBytes);
  EXPECT_TRUE(check.VerifyIndexPages(reopened->GetRootPageNumber(1), nullptr, 2000, 2000));
  for (int v = 1; v <= 2000; ++v)
    ASSERT_TRUE(check.IndexKeyExists(ValueOrderedKey(v).data())) << v;
  EXPECT_LE(reopened->BufferBytes(), kCacheBytes);
}

// The pages the cache serves are in the shape the tree assumes, checked in the debug build: a page
// given back with more keys than its block holds (a split that never came) ends the process at its
// next use instead of being written or searched past its end.
TEST_F(IndexFileTest, APageServedInABrokenShapeAborts) {
#if QORVAN_CHECK_INVARIANTS
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto file = CreatePlain();
  TIndexPageTree tree(*file, 1, file->KeyAttributes(1), CompareSixteenKeyBytes);
  for (int v = 1; v <= 5; ++v)
    tree.InsertIndexKey(ValueOrderedKey(v).data(), v);
  const int32_t root = file->GetRootPageNumber(1);
  TPage& page = file->GetPage(1, root);
  ASSERT_TRUE(page.ShapeHolds());
  page.SetNumberOfKeys(static_cast<uint16_t>(page.MaximumKeys() + 1));
  EXPECT_FALSE(page.ShapeHolds());
  file->PutPage(page);
  EXPECT_DEATH(file->GetPage(1, root),
               "QORVAN invariant broken: an index page served holds a known type and no "
               "more keys than fit \\(.*index_file.cpp:");
#else
  GTEST_SKIP() << "invariants are compiled out of this build";
#endif
}

} // namespace index_file_test
} // namespace qorvan
