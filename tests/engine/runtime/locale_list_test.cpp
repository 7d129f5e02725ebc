/*
 * Checks the locale table, its lookups by name and ID, the character orderings built from it and
 * the formatting defaults for a locale. The fixture fills a fresh list before each of its tests,
 * with the plain locale, ID 0, expected at index 0. The settings tests need no list, since they
 * call a free function with an ID. Unknown IDs run through both halves, because the lookups, the
 * maps and the settings each have their own fallback for them.
 */
#include "engine/runtime/locale_compare.h"
#include "engine/runtime/locale_ids.h"
#include "engine/runtime/locale_list.h"
#include "engine/runtime/locale_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

namespace qorvan {
namespace locale_list_test {

class LocaleListTest : public testing::Test {
protected:
  // Without this call the list stays empty; the end of CharacterMaps uses such a list on purpose.
  void SetUp() override { List.Populate(); }
  TLocaleList List;
};

TEST_F(LocaleListTest, PlainLocaleFirstThenSortedByName) {
  ASSERT_GT(List.Count(), 3u);
  EXPECT_EQ(List[0].ID, 0);
  EXPECT_EQ(List[0].Name, "ANSI Standard");
  EXPECT_EQ(List[0].ShortName, "ANSI");
  // Starts at 2, so the first pair compared is entries 1 and 2: entry 0 is pinned to the front
  // whatever its name. Neighbours may compare equal.
  for (size_t i = 2; i < List.Count(); ++i)
    EXPECT_LE(CompareLocaleStr(kUserDefaultLocale, List[i - 1].Name, List[i].Name, false), 0)
        << List[i - 1].Name << " / " << List[i].Name;
  for (size_t i = 1; i < List.Count(); ++i)
    EXPECT_FALSE(List[i].ShortName.empty());
  // 66567 is 65536 + 1031, the German ID plus a bit above the low 16, so the lookup must use the
  // whole ID to reach this name.
  EXPECT_EQ(List.ConvertIDToLocaleConstant(66567), "German (German Phone Book)");
  EXPECT_EQ(List.ConvertIDToLocaleConstant(1046), "Portuguese (Brazil)");
}

TEST_F(LocaleListTest, NameAndIDLookups) {
  EXPECT_EQ(List.ConvertLocaleConstantToID("portuguese (BRAZIL)"), 1046);
  EXPECT_TRUE(List.IsValidLocaleConstant("ansi standard"));
  // An unknown name gives 0, which is also the plain locale's ID; IsValidLocaleConstant is what
  // tells the two apart.
  EXPECT_EQ(List.ConvertLocaleConstantToID("Klingon"), 0);
  EXPECT_FALSE(List.IsValidLocaleConstant("Klingon"));
  EXPECT_EQ(List.ConvertIDToLocaleConstant(12345), "");
  EXPECT_TRUE(TLocaleList::IsValidLocale(0));
  EXPECT_TRUE(TLocaleList::IsValidLocale(1046));
  EXPECT_FALSE(TLocaleList::IsValidLocale(12345));
  auto names = List.GetLocaleNames();
  ASSERT_EQ(names.size(), List.Count());
  EXPECT_EQ(names[0], std::make_pair(std::string("ANSI Standard"), 0));
}

TEST_F(LocaleListTest, CharacterMaps) {
  TLocaleCharMap identity;
  std::iota(identity.begin(), identity.end(), 0);
  EXPECT_EQ(List.GetLocaleCharMap(0), identity);
  EXPECT_EQ(List.GetLocaleCharMap(12345), identity);

  const TLocaleCharMap& map = List.GetLocaleCharMap(1046);
  EXPECT_TRUE(std::equal(identity.begin(), identity.begin() + 32, map.begin()));
  // Sorting a copy and getting 0 to 255 back proves the map is a permutation: a lost or repeated
  // byte would show.
  TLocaleCharMap sorted = map;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, identity) << "every character appears once";
  // The first 32 entries keep their byte values, so ordering is checked from the pair 32 and 33
  // onwards.
  for (size_t i = 33; i < 256; ++i)
    EXPECT_LE(CompareLocaleChar(1046, static_cast<char>(map[i - 1]), static_cast<char>(map[i])), 0) << i;
  // The map leads from position to character, so finding a character's position takes a search.
  auto position = [&](char c) {
    return std::find(map.begin(), map.end(), static_cast<uint8_t>(c)) - map.begin();
  };
  EXPECT_LT(position('a'), position('B')); // not byte order
  // The same address means a repeated call hands back the stored map, not a new one.
  EXPECT_EQ(&List.GetLocaleCharMap(1046), &map);

  TLocaleList empty;
  EXPECT_EQ(empty.GetLocaleCharMap(1046), identity);
}

TEST(LocaleSettings, PlainLocaleHasFixedFormats) {
  TLocaleSettings s = GetDefaultLocaleSettings(0);
  EXPECT_EQ(s.CurrencyString, "");
  EXPECT_EQ(s.ThousandSeparator, ',');
  EXPECT_EQ(s.DecimalSeparator, '.');
  EXPECT_EQ(s.CurrencyDecimals, 2);
  EXPECT_EQ(s.DateSeparator, '-');
  EXPECT_EQ(s.ShortDateFormat, "yyyy-mm-dd");
  EXPECT_EQ(s.LongDateFormat, "dddd, mmmm dd, yyyy");
  EXPECT_EQ(s.ShortTimeFormat, "hh:mm");
  EXPECT_EQ(s.LongTimeFormat, "hh:mm:ss");
  EXPECT_EQ(s.TimeAMString, "AM");
  EXPECT_EQ(s.ShortMonthNames[0], "Jan");
  EXPECT_EQ(s.LongMonthNames[11], "December");
  EXPECT_EQ(s.ShortDayNames[0], "Sun");
  EXPECT_EQ(s.LongDayNames[6], "Saturday");
}

TEST(LocaleSettings, SystemLocalesAndTheirFallbacks) {
  TLocaleSettings br = GetDefaultLocaleSettings(1046);
  EXPECT_EQ(br.DecimalSeparator, ',');
  EXPECT_EQ(br.ThousandSeparator, '.');
  EXPECT_EQ(br.CurrencyString, "R$");
  EXPECT_EQ(br.CurrencyDecimals, 2);
  EXPECT_EQ(br.DateSeparator, '/');
  EXPECT_EQ(br.ShortDateFormat, "dd/MM/yyyy");
  EXPECT_EQ(br.ShortTimeFormat, "hh:mm");
  EXPECT_EQ(br.LongTimeFormat, "hh:mm:ss");
  EXPECT_EQ(br.LongMonthNames[0], "janeiro");
  EXPECT_EQ(br.LongDayNames[0], "domingo");

  TLocaleSettings us = GetDefaultLocaleSettings(1033);
  EXPECT_EQ(us.ShortDateFormat, "M/d/yyyy");
  EXPECT_EQ(us.ShortTimeFormat, "h:mm AMPM");
  EXPECT_EQ(us.CurrencyString, "$");
  // Differs from the 3 expected for German below, where the symbol follows the amount.
  EXPECT_EQ(us.CurrencyFormat, 0);

  TLocaleSettings de = GetDefaultLocaleSettings(1031);
  EXPECT_EQ(de.CurrencyFormat, 3); // "1 €"
  EXPECT_EQ(de.DateSeparator, '.');

  // An unknown ID falls back to US-style formats, as for 1033, and not to the plain locale's
  // "yyyy-mm-dd".
  TLocaleSettings unknown = GetDefaultLocaleSettings(12345);
  EXPECT_EQ(unknown.CurrencyString, "$");
  EXPECT_EQ(unknown.DateSeparator, '/');
  EXPECT_EQ(unknown.ShortDateFormat, "M/d/yyyy");
  EXPECT_EQ(unknown.LongDateFormat, "dddd, MMMM dd, yyyy");
  EXPECT_EQ(unknown.LongMonthNames[0], "January");
}

} // namespace locale_list_test
} // namespace qorvan
