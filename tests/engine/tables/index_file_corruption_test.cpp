// A real table's index file damaged on purpose: page counts, the free pointer, root and child pages set
// to 0, -1, a huge value and just past the end, a child that leads back to its parent, and the file cut
// short. The header check refuses bad counts and roots (8961); a bad page below the root is index
// corruption (8965) when the tree is used and a failed verify, never a read past the file or a loop.

#include "engine/index/index_file.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/coding.h"
#include "engine/tables/index_maintenance.h"
#include "engine/tables/text_index_param_pages.h"
#include "engine/tables/text_index_words.h"
#include "tests/engine/tables/record_table_fixture.h"
#include "tests/support/error_capture.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

using qorvan::test::ErrorOf;

namespace qorvan {
namespace index_file_corruption_test {

constexpr int32_t kPageSize = 1024;

std::vector<uint8_t> FileBytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::ofstream(name, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

size_t PageOffset(int32_t page) {
  return static_cast<size_t>(kIndexFileHeaderSize) + static_cast<size_t>(page - 1) * kPageSize;
}

// 300 records, so the unique index on the code has a root over several leaves.
class DamagedIndexFile : public ::testing::Test {
protected:
  void SetUp() override {
    for (int i = 0; i < 300; ++i) {
      auto record = t.Record("C" + std::to_string(1000 + i), i % 7);
      t.writer->Append(record.data(), {});
    }
    t.writer.reset();
    name = t.files->Index().FileName();
    t.files->Close();
    healthy = FileBytes(name);
    pages = GetInt32(healthy.data() + index_header::kNextEndingPage) - 1;
    root = GetInt32(healthy.data() + index_header::kRootPages + 4 * kCodeIndex);
  }

  // Opens the damaged table, checks its index header and loads the indexes: the engine error, or 0.
  int OpenAndCheck() {
    return ErrorOf([&] {
      t.files->Open();
      t.files->Index().CheckHeader();
      t.writer = std::make_unique<TRecordWriter>(t.files->Data(), t.files->Index(), t.files->Blob());
    });
  }

  // Looks up, verifies and appends through the code index: the error of the look-up and of the append.
  std::pair<int, int> UseCodeIndex(bool& verified) {
    std::vector<uint8_t> key(kMaxIndexKeySize, 0);
    auto record = t.Record("C1299", 1);
    t.writer->Keys(kCodeIndex).GetKeyValues(record.data(), key.data());
    TIndexPageTree& tree = t.writer->Tree(kCodeIndex);
    const int lookup = ErrorOf([&] { tree.IndexKeyExists(key.data()); });
    verified = tree.VerifyIndexPages(t.files->Index().GetRootPageNumber(kCodeIndex), nullptr, 300, 300);
    auto fresh = t.Record("Z1", 1);
    const int append = ErrorOf([&] { t.writer->Append(fresh.data(), {}); });
    return {lookup, append};
  }

  void TearDown() override {
    t.writer.reset();
    t.files->Close();
  }

  static constexpr uint8_t kCodeIndex = 1;
  test::TRecordTable t;
  std::string name;
  std::vector<uint8_t> healthy;
  int32_t pages = 0, root = 0;
};

TEST_F(DamagedIndexFile, BadPageCountsFreePointerAndRootsAreHeaderCorruption) {
  ASSERT_EQ(healthy.size(), PageOffset(pages + 1));
  struct Case {
    const char* what;
    size_t offset;
    int32_t value;
  } cases[] = {
      {"next ending page 0", index_header::kNextEndingPage, 0},
      {"next ending page -1", index_header::kNextEndingPage, -1},
      {"next ending page lowest", index_header::kNextEndingPage, INT_MIN},
      {"next ending page highest", index_header::kNextEndingPage, INT_MAX},
      {"next ending page just past the file", index_header::kNextEndingPage, pages + 2},
      {"free page -1", index_header::kNextFreePage, -1},
      {"free page just past the file", index_header::kNextFreePage, pages + 1},
      {"free page highest", index_header::kNextFreePage, INT_MAX},
      {"root -1", index_header::kRootPages + 4 * kCodeIndex, -1},
      {"root just past the file", index_header::kRootPages + 4 * kCodeIndex, pages + 1},
      {"root highest", index_header::kRootPages + 4 * kCodeIndex, INT_MAX},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> damaged = healthy;
    PutInt32(damaged.data() + c.offset, c.value);
    WriteBytes(name, damaged);
    EXPECT_EQ(OpenAndCheck(), QORVAN_HEADERCORRUPT) << c.what;
    t.writer.reset();
    t.files->Close();
  }
}

TEST_F(DamagedIndexFile, KeySizeAboveTheLargestKeyOrUnlikeItsFieldsIsRefusedAtOpen) {
  const size_t keySize =
      index_header::kSize + kCodeIndex * index_definition::kSize + index_definition::kKeySize;
  const uint16_t stored = GetFixed16(healthy.data() + keySize);
  struct Case {
    const char* what;
    uint16_t value;
  } cases[] = {
      {"one byte more than its fields", static_cast<uint16_t>(stored + 1)},
      {"one byte less than its fields", static_cast<uint16_t>(stored - 1)},
      {"just past the largest key", static_cast<uint16_t>(kMaxIndexKeySize + 1)},
      {"highest", 0xFFFF},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> damaged = healthy;
    PutFixed16(damaged.data() + keySize, c.value);
    WriteBytes(name, damaged);
    EXPECT_EQ(OpenAndCheck(), QORVAN_HEADERCORRUPT) << c.what;
    t.writer.reset();
    t.files->Close();
  }
  WriteBytes(name, healthy);
  EXPECT_EQ(OpenAndCheck(), 0);
}

TEST_F(DamagedIndexFile, BadChildrenCountsAndLoopsAreIndexCorruption) {
  ASSERT_EQ(healthy[PageOffset(root)], ptRoot) << "the code index has a root over leaves";
  // Internal entries: key (12), child (4), lower-key count (4). The last child holds the largest codes.
  const uint16_t children = GetFixed16(healthy.data() + PageOffset(root) + kPageNumberOfKeysOffset);
  const size_t lastChildField = PageOffset(root) + kPageHeaderSize + (children - 1) * 20u + 12;
  const int32_t lastChild = GetInt32(healthy.data() + lastChildField);
  ASSERT_GT(lastChild, 0);
  ASSERT_LE(lastChild, pages);
  struct Case {
    const char* what;
    size_t offset;
    int32_t value;
  } int32Cases[] = {
      {"child is the root itself", lastChildField, root},
      {"child -1", lastChildField, -1},
      {"child just past the file", lastChildField, pages + 1},
  };
  struct ByteCase {
    const char* what;
    size_t offset;
    std::vector<uint8_t> bytes;
  } byteCases[] = {
      {"root claims 0xFFFF keys", PageOffset(root) + kPageNumberOfKeysOffset, {0xFF, 0xFF}},
      {"leaf claims 0xFFFF keys", PageOffset(lastChild) + kPageNumberOfKeysOffset, {0xFF, 0xFF}},
      {"leaf of an unknown type", PageOffset(lastChild) + kPageTypeOffset, {9}},
  };
  std::vector<std::pair<std::string, std::vector<uint8_t>>> damages;
  for (const Case& c : int32Cases) {
    damages.emplace_back(c.what, healthy);
    PutInt32(damages.back().second.data() + c.offset, c.value);
  }
  for (const ByteCase& c : byteCases) {
    damages.emplace_back(c.what, healthy);
    std::copy(c.bytes.begin(), c.bytes.end(),
              damages.back().second.begin() + static_cast<std::ptrdiff_t>(c.offset));
  }
  for (const auto& [what, damaged] : damages) {
    WriteBytes(name, damaged);
    ASSERT_EQ(OpenAndCheck(), 0) << what;
    bool verified = true;
    const auto [lookup, append] = UseCodeIndex(verified);
    EXPECT_EQ(lookup, QORVAN_INDEXCORRUPT) << what;
    EXPECT_EQ(append, QORVAN_INDEXCORRUPT) << what;
    EXPECT_FALSE(verified) << what;
    t.writer.reset();
    t.files->Close();
  }
}

// A file cut inside its definitions cannot be read: the table opens with its index recreated empty (the
// indexes are built again from the records); any other cut is refused.
TEST_F(DamagedIndexFile, FilesCutShortAreRefusedOrRecreated) {
  struct Case {
    const char* what;
    size_t size;
    int code;
    bool recreated;
  } cases[] = {
      {"empty", 0, QORVAN_BADSIGNATURE, false},
      {"header cut", 100, QORVAN_BADSIGNATURE, false},
      {"definitions cut", index_header::kSize + 1000, 0, true},
      {"no pages", static_cast<size_t>(kIndexFileHeaderSize), QORVAN_HEADERCORRUPT, false},
      {"last page missing", PageOffset(pages), QORVAN_HEADERCORRUPT, false},
      {"last page cut", PageOffset(pages) + kPageSize / 2, QORVAN_HEADERCORRUPT, false},
  };
  for (const Case& c : cases) {
    WriteBytes(name, healthy);
    std::filesystem::resize_file(name, c.size);
    EXPECT_EQ(OpenAndCheck(), c.code) << c.what;
    if (c.recreated) {
      EXPECT_TRUE(t.files->Table().MissingIndex()) << c.what;
      EXPECT_EQ(t.files->Index().IndexCount(), 0) << c.what;
    }
    t.writer.reset();
    t.files->Close();
  }
}

// A full-text index whose children are all a leaf of the quantity index, whose keys are far shorter
// than a word's, and that leaf's key count lowered to 3 so that its entries take fewer bytes than one
// word key: cached for its own index, it is served as it is to the word index. Every routine that
// reads the word index's keys (a look-up for a record, the removal of a record's words, the checked
// walk, the dump) stops at it as damage (8965, a failed verify, a page left out), under the sanitizer
// without reading a byte past the page.
TEST(DamagedTextIndex, AChildOfAnotherIndexIsCorruptionNeverReadAsWords) {
  test::TRecordTable t(/*textIndex=*/true);
  constexpr uint8_t kQtdeIndex = 2;
  for (int i = 0; i < 400; ++i) {
    auto record = t.Record("C" + std::to_string(1000 + i), i % 7, "palavra" + std::to_string(1000 + i));
    t.writer->Append(record.data(), {});
  }
  // Where an internal entry of an index keeps its child number, and the entries' stride.
  struct Layout {
    uint32_t childAt, stride;
  };
  const auto layoutOf = [&](uint8_t pos) {
    const TPageKeyAttributes key = t.files->Index().KeyAttributes(pos);
    return Layout{key.KeySize, key.KeySize + (key.NoKeyStatistics ? 4u : 8u)};
  };
  const Layout text = layoutOf(kTextIndexPos), qtde = layoutOf(kQtdeIndex);
  t.writer.reset();
  const std::string name = t.files->Index().FileName();
  t.files->Close();
  std::vector<uint8_t> bytes = FileBytes(name);
  // The child number fields of an index's root, which must be over leaves.
  const auto childFields = [&](uint8_t pos, const Layout& layout) {
    const int32_t root = GetInt32(bytes.data() + index_header::kRootPages + 4 * pos);
    EXPECT_EQ(bytes[PageOffset(root)], ptRoot) << "index " << int(pos) << " has a root over leaves";
    std::vector<size_t> fields;
    const uint16_t children = GetFixed16(bytes.data() + PageOffset(root) + kPageNumberOfKeysOffset);
    for (uint32_t k = 0; k < children; ++k)
      fields.push_back(PageOffset(root) + kPageHeaderSize + k * layout.stride + layout.childAt);
    return fields;
  };
  const int32_t qtdeLeaf = GetInt32(bytes.data() + childFields(kQtdeIndex, qtde).back());
  ASSERT_EQ(bytes[PageOffset(qtdeLeaf)], ptExternal);
  PutFixed16(bytes.data() + PageOffset(qtdeLeaf) + kPageNumberOfKeysOffset, 3);
  ASSERT_LT(3 * (qtde.childAt + 4), text.childAt) << "the leaf's entries are shorter than one word key";
  for (const size_t field : childFields(kTextIndexPos, text))
    PutInt32(bytes.data() + field, qtdeLeaf);
  WriteBytes(name, bytes);

  t.files->Open();
  t.writer = std::make_unique<TRecordWriter>(t.files->Data(), t.files->Index(), t.files->Blob());
  TIndexPageTree& words = t.writer->Tree(kTextIndexPos);
  const int32_t records = t.files->Data().GetHeader().NextEndingRecord - 1;
  // The quantity index's walk leaves its pages in the cache, laid out as its own.
  EXPECT_FALSE(t.writer->Tree(kQtdeIndex)
                   .VerifyIndexPages(t.files->Index().GetRootPageNumber(kQtdeIndex), nullptr, 400, records));
  EXPECT_FALSE(
      words.VerifyIndexPages(t.files->Index().GetRootPageNumber(kTextIndexPos), nullptr, 400, records));
  const TTextWordRules rules(ReadTextIndexParams(t.files->Index()),
                             static_cast<uint32_t>(t.files->Data().LocaleID()));
  TTextIndexer indexer(words, rules, "Estoque");
  for (const char* word : {"aaaa", "palavra1399", "zzzz"}) {
    SCOPED_TRACE(word);
    uint8_t key[kTextIndexKeySize];
    MakeTextIndexKey(4, word, 400, rules.LocaleID(), key);
    EXPECT_EQ(ErrorOf([&] { words.IndexKeyExistsForRecord(key, 400); }), QORVAN_INDEXCORRUPT);
    EXPECT_EQ(ErrorOf([&] { words.IndexKeyExists(key); }), QORVAN_INDEXCORRUPT);
    EXPECT_EQ(ErrorOf([&] { indexer.DeleteWords(4, "Nome", 400, word); }), QORVAN_INDEXCORRUPT);
  }
  TIndexMaintenance maintenance(t.files->Data(), t.files->Index());
  const std::string dump = maintenance.DumpIndex(kTextIndexPos);
  EXPECT_NE(dump.find("Root Page # "), std::string::npos);
  EXPECT_EQ(dump.find("Page # " + std::to_string(qtdeLeaf) + "\r\n"), std::string::npos)
      << "the quantity leaf is left out of the word index's dump";
}

} // namespace index_file_corruption_test
} // namespace qorvan
