/*
 * Checks how text is split into index words and how a sorted string list keeps an integer attached
 * to each item. The word tests run BuildWordList through one helper that turns the filled list
 * into a map, so each expectation compares the whole result at once. The integer is a word's first
 * byte offset, or its number of occurrences when the occurrences flag is set. The last test works
 * on the list directly, and its steps build on each other.
 */
#include "engine/core/engine_hooks.h"
#include "engine/runtime/text_index_params.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

namespace qorvan {
namespace build_word_list_test {

// The list as word -> object, for whole comparisons.
std::map<std::string, intptr_t> Words(const TEngineHooks& hooks, const std::string& text, bool occurrences,
                                      bool partialWords = false) {
  TLocaleStringList list(1046);
  hooks.BuildWordList("T", "F", reinterpret_cast<const uint8_t*>(text.data()), text.size(), list,
                      GetDefaultTextIndexSpaceChars(), GetDefaultTextIndexIncludeChars(), occurrences,
                      partialWords);
  std::map<std::string, intptr_t> words;
  // The map sorts by its own key order, so these comparisons say nothing about the order of the
  // list.
  for (int i = 0; i < list.Count(); ++i)
    words[list[i]] = list.Objects(i);
  return words;
}

using W = std::map<std::string, intptr_t>;

TEST(BuildWordList, PositionsAndOccurrences) {
  TEngineHooks hooks;
  EXPECT_EQ(Words(hooks, "parafuso, porca", false), (W{{"parafuso", 0}, {"porca", 10}}));
  EXPECT_EQ(Words(hooks, "porca parafuso PORCA parafuso", true), (W{{"parafuso", 2}, {"porca", 2}}));
  // Case is ignored and a repeat keeps the first offset: PORCA at 15 leaves porca at 0.
  EXPECT_EQ(Words(hooks, "porca parafuso PORCA", false), (W{{"parafuso", 6}, {"porca", 0}}));
  // A byte that is neither a separator nor a word character is dropped and the word goes on.
  EXPECT_EQ(Words(hooks, "a!b c", false), (W{{"ab", 0}, {"c", 4}}));
  EXPECT_EQ(Words(hooks, "  ,, ", false), W{});
}

TEST(BuildWordList, PartialWordsAndLongWords) {
  TEngineHooks hooks;
  EXPECT_EQ(Words(hooks, "para* porca", false, true), (W{{"para*", 0}, {"porca", 6}}));
  EXPECT_EQ(Words(hooks, "para* porca", false, false), (W{{"para", 0}, {"porca", 6}}));
  std::string longWord(70, 'x');
  // Only the first 61 bytes are kept and the rest starts no second word; y is at 71, after 70
  // letters and a space.
  EXPECT_EQ(Words(hooks, longWord + " y", false), (W{{std::string(61, 'x'), 0}, {"y", 71}}));
}

TEST(BuildWordList, TokenFilterDecidesAndItsFailureIncludes) {
  TEngineHooks hooks;
  hooks.SetTextIndexTokenFilterCallback(
      [](const std::string&, const std::string&, const std::string& token, bool& include) {
        if (token == "boom")
          throw std::runtime_error("filter failed");
        include = token != "de";
      });
  // Rejected words still take up their bytes, so boom stays at 9 although "de" at 6 is left out.
  EXPECT_EQ(Words(hooks, "caixa de boom parafusos", false),
            (W{{"boom", 9}, {"caixa", 0}, {"parafusos", 14}}));
}

TEST(BuildWordList, OccurrenceCountStopsAt65535) {
  TEngineHooks hooks;
  std::string text;
  for (int i = 0; i < 65540; ++i)
    text += "a ";
  EXPECT_EQ(Words(hooks, text, true), (W{{"a", 65535}}));
}

TEST(LocaleStringListObjects, ObjectsMoveWithTheirItems) {
  TLocaleStringList list;
  list.AddObject("b", 2);
  list.AddObject("a", 1);
  list.Add("c");
  EXPECT_EQ(list.AddObject("B", 99), 1) << "an equal item keeps its own object";
  EXPECT_EQ(list.Objects(0), 1);
  EXPECT_EQ(list.Objects(1), 2);
  EXPECT_EQ(list.Objects(2), 0);
  list.Delete(0);
  EXPECT_EQ(list.Objects(0), 2);
  list.SetObject(1, 7);
  list.AddObject("\xE1", 5); // "á": last in byte order, first under a locale
  list.SetLocaleID(1046);    // re-sorts
  for (int i = 0; i < list.Count(); ++i) {
    const std::string& item = list[i];
    // Expected by item rather than index, because the re-sort changes positions.
    intptr_t expected = item == "b" ? 2 : item == "c" ? 7 : 5;
    EXPECT_EQ(list.Objects(i), expected) << item;
  }
  EXPECT_EQ(list[0], "\xE1");
  list.Clear();
  EXPECT_THROW(list.Objects(0), std::out_of_range);
}

} // namespace build_word_list_test
} // namespace qorvan
