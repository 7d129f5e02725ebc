/*
 * Checks a string list that keeps itself sorted by a locale's comparison, which also decides what
 * counts as a duplicate. The searches return whether they matched and pass the position back
 * through index. Changing the locale reorders the items already held.
 */
#include "engine/runtime/locale_string_list.h"

#include <gtest/gtest.h>

namespace qorvan {
namespace locale_string_list_test {

using Items = std::vector<std::string>;

TEST(LocaleStringList, SortsByTheLocaleIgnoringCaseAndMarks) {
  TLocaleStringList list(1046);
  // The literals are split because b, a and c are hex digits and would otherwise be read as part
  // of the escape.
  for (const char* word : {"banana",
                           "\xc1"
                           "baco",
                           "abacate", "BANANA", "caju",
                           "\xe1"
                           "baco"})
    list.Add(word);
  EXPECT_EQ(list.Items(), (Items{"abacate",
                                 "\xc1"
                                 "baco",
                                 "banana", "caju"})); // duplicates ignored

  int index = -1;
  EXPECT_TRUE(list.Find("ABACO", index));
  EXPECT_EQ(index, 1);
  EXPECT_FALSE(list.Find("b", index));
  EXPECT_EQ(index, 2); // where it would go

  list.SetLocaleID(0); // bytes: Á (0xC1) sorts after every ASCII letter
  EXPECT_EQ(list.Items(), (Items{"abacate", "banana", "caju",
                                 "\xc1"
                                 "baco"}));
  EXPECT_THROW(list.Delete(4), std::out_of_range);
  list.Delete(0);
  EXPECT_EQ(list.Count(), 3);
}

TEST(LocaleStringList, PartialSearches) {
  TLocaleStringList list(1046);
  for (const char* word : {"ABC*", "abd", "xyz"})
    list.Add(word);
  int index = -1;
  EXPECT_FALSE(list.Find("ABCDEF", index));
  // The stored "ABC*" matches texts that begin with ABC, so "ABX" below fails.
  EXPECT_TRUE(list.FindUsingPartials("ABCDEF", index));
  EXPECT_EQ(list[index], "ABC*");
  EXPECT_TRUE(list.FindUsingPartials("abd", index));
  EXPECT_EQ(index, 1);
  EXPECT_FALSE(list.FindUsingPartials("ABX", index));

  index = 0;
  // Just the first 2 characters are compared, so "xy" is enough to match "xyz".
  EXPECT_TRUE(list.FindPartial("xy-anything", index, 2));
  EXPECT_EQ(index, 2);
  index = 0;
  // Both "ABC*" and "abd" begin with these two letters, so index 0 or 1 is right.
  EXPECT_TRUE(list.FindPartial("AB", index, 2));
  EXPECT_LE(index, 1);
  index = 2; // searching starts at the given index
  EXPECT_FALSE(list.FindPartial("AB", index, 2));
}

TEST(LocaleStringList, AcceptedDuplicatesFindTheFirst) {
  TLocaleStringList list(1046);
  list.SetDuplicates(TDuplicates::dupAccept);
  for (const char* word : {"b", "a", "B", "c", "b"})
    list.Add(word);
  EXPECT_EQ(list.Count(), 5);
  int index = -1;
  EXPECT_TRUE(list.Find("B", index));
  // The sorted order is a, three equal b's, c, so the run starts at 1.
  EXPECT_EQ(index, 1);
}

} // namespace locale_string_list_test
} // namespace qorvan
