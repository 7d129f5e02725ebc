/*
 * Checks how the words of a record's text become keys of a text index, and how search text is
 * matched against a value. Index tests build a fresh fixture whose indexer writes through a page
 * tree into an in-memory page file, then ask that same tree which keys exist and how many it
 * holds. The filter callback belongs to the engine-wide hooks and not to the fixture, so the test
 * that sets it has to clear it. The plain search functions need only the word rules, no tree.
 */
#include "engine/core/data_engine.h"
#include "engine/index/index_keys.h"
#include "engine/index/index_page.h"
#include "engine/os/error_codes.h"
#include "engine/tables/text_index_words.h"
#include "tests/engine/index/memory_page_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qorvan {
namespace text_index_words_test {

constexpr uint32_t kLocale = 1046;
constexpr TPageKeyAttributes kTextKey{kTextIndexKeySize, false, kcFull, true};

// Declaration order matters: tree is built from file and keys, and indexer from tree and rules, so
// each must come after what it uses.
struct TextIndexFixture {
  TIndexDefinition definition = DefaultTextIndexDefinition();
  TIndexKeyDescription keys{kTextIndexPos, definition, {}, kLocale};
  test::TMemoryPageFile file{1024, kTextKey};
  TIndexPageTree tree{file, kTextIndexPos, kTextKey, keys.Compare()};
  TTextWordRules rules = TTextWordRules::Defaults(kLocale);
  TTextIndexer indexer{tree, rules, "Produtos"};

  // Field, word and id together form the key, so a word counts only under that field and id. Case
  // does not: DOG finds the key made from dog.
  bool HasKey(uint16_t field, const char* word, int32_t id) {
    uint8_t key[kTextIndexKeySize];
    MakeTextIndexKey(field, word, id, kLocale, key);
    return tree.IndexKeyExists(key);
  }
  // Whole tree checked, with its leaf count.
  bool Holds(int32_t keys) {
    // A tree without keys has root page 0, so there is nothing to walk.
    const int32_t root = file.GetRootPageNumber(kTextIndexPos);
    return keys == 0 ? root == 0 : tree.VerifyIndexPages(root, nullptr, keys, 1000);
  }
};

TEST(TextIndexWords, StopWordsAndRepeatsAddNoKeysAndBlankTextAddsNone) {
  TextIndexFixture f;
  // Here 7 is the record number the keys point at and 70 the id stored inside them.
  f.indexer.AddWords(2, "Nome", 7, 70, "");
  EXPECT_TRUE(f.Holds(0));
  f.indexer.AddWords(2, "Nome", 7, 70, "the cat and the dog");
  EXPECT_TRUE(f.HasKey(2, "cat", 70));
  EXPECT_TRUE(f.HasKey(2, "DOG", 70));
  EXPECT_FALSE(f.HasKey(2, "the", 70));
  EXPECT_TRUE(f.Holds(2));
  EXPECT_TRUE(f.indexer.VerifyWords(2, "Nome", 7, 70, "the cat and the dog"));
  EXPECT_FALSE(f.indexer.VerifyWords(2, "Nome", 8, 70, "the cat")) << "keys point at record 7";
  // One word without a key is enough to fail, although cat has its key.
  EXPECT_FALSE(f.indexer.VerifyWords(2, "Nome", 7, 70, "cat bird"));

  f.indexer.AddWords(3, "Obs", 7, 70, "cat");
  EXPECT_TRUE(f.Holds(3)) << "the same word in another field is another key";
  // Three keys less cat and dog of field 2 leave one; fish never had a key.
  f.indexer.DeleteWords(2, "Nome", 70, "the cat and the dog and a fish");
  EXPECT_TRUE(f.Holds(1)) << "missing words are skipped on delete";
  EXPECT_TRUE(f.HasKey(3, "cat", 70));
}

TEST(TextIndexWords, UpdateTouchesOnlyTheWordsThatChanged) {
  TextIndexFixture f;
  f.indexer.AddWords(2, "Nome", 4, 40, "red green");
  // Same words in another order and case: no key changes, so the result is false.
  EXPECT_FALSE(f.indexer.UpdateWords(2, "Nome", 4, 40, 40, "red green", "GREEN red"));
  EXPECT_TRUE(f.indexer.UpdateWords(2, "Nome", 4, 40, 40, "red green", "green blue"));
  EXPECT_FALSE(f.HasKey(2, "red", 40));
  EXPECT_TRUE(f.HasKey(2, "green", 40));
  EXPECT_TRUE(f.HasKey(2, "blue", 40));
  EXPECT_TRUE(f.Holds(2));
  try {
    // Unlike DeleteWords, an update does not skip an old word whose key is missing; it reports the
    // index as corrupt.
    f.indexer.UpdateWords(2, "Nome", 4, 40, 40, "purple", "green");
    FAIL() << "a word of the old text without a key";
  } catch (const EQORVANEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), QORVAN_INDEXCORRUPT);
  }
}

TEST(TextIndexWords, FilterHookRewritesIndexedTextButNotSearchText) {
  TextIndexFixture f;
  DataEngine().Hooks().SetTextIndexFilterCallback(
      [](const std::string&, const std::string& field, std::string& text) {
        if (field == "Obs")
          text = "replaced words";
      });
  f.indexer.AddWords(3, "Obs", 1, 1, "original");
  const bool searchReplaced = TextSearch(f.rules, "Produtos", "Obs", "replaced", "original");
  const bool searchOriginal = TextSearch(f.rules, "Produtos", "Obs", "original", "original");
  // Cleared before the checks, because it would go on rewriting Obs text in later tests of this
  // process.
  DataEngine().Hooks().SetTextIndexFilterCallback({});
  EXPECT_TRUE(f.HasKey(3, "replaced", 1));
  EXPECT_FALSE(f.HasKey(3, "original", 1));
  EXPECT_TRUE(searchReplaced) << "the value is filtered";
  EXPECT_FALSE(searchOriginal);
}

TEST(TextSearchFunctions, SearchAndOccurrences) {
  const TTextWordRules rules = TTextWordRules::Defaults(kLocale);
  // found needs every search word in the value, while occurs adds up the matches of each: cat bird
  // in cat car is not found, yet counts 1. Search text that is empty or only stop words is found
  // anywhere, with 0 occurrences.
  struct Case {
    const char* search;
    const char* value;
    bool found;
    int32_t occurs;
  } cases[] = {
      {"cat*", "the Catalogue", true, 1},
      {"cat", "the Catalogue", false, 0},
      {"the", "anything at all", true, 0},
      {"", "anything", true, 0},
      {"dog", "Dog, dog and DOG", true, 3},
      {"ca*", "cat car cat bird", true, 3},
      {"cat bird", "cat car", false, 1},
      {"a\xe7\xe3o", "ACAO", true, 1}, // the locale ignores marks and case
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TextSearch(rules, "T", "F", c.search, c.value), c.found) << c.search << " in " << c.value;
    EXPECT_EQ(TextOccurs(rules, "T", "F", c.search, c.value), c.occurs) << c.search << " in " << c.value;
  }
}

} // namespace text_index_words_test
} // namespace qorvan
