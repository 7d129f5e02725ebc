/*
 * Builds index keys from small records and from single words, then checks their exact bytes and
 * the order CompareKeys gives them. The fixture describes an index over two fields and turns plain
 * values into a key by filling a record and passing it through BuildRecordKey. The tests move from
 * bytes to direction, locale and compare length, then to the record ID as tie-break, and last to
 * the low and high bounds filled in behind a partial key.
 */
#include "engine/core/coding.h"
#include "engine/core/data_engine.h"
#include "engine/tables/record_buffer.h"
#include "engine/tables/record_keys.h"
#include "engine/tables/text_index_words.h"
#include "tests/engine/tables/record_fields_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

namespace qorvan {
namespace {

using test::Field;
using test::TLaidOutFields;
using Key = std::vector<uint8_t>;

// Records of (Qtd integer, Nome string 10) and an index over both.
struct KeyFixture {
  TLaidOutFields fields{{Field(1, "Qtd", dtInteger), Field(2, "Nome", dtString, 10)}};
  TIndexDefinition definition;
  uint32_t localeID;

  KeyFixture(bool unique, bool qtyDescending, uint32_t locale) : localeID(locale) {
    definition.IndexName = "QtdNome";
    definition.KeyFieldCount = 2;
    definition.KeyFields[0] = 1;
    definition.KeyFields[1] = 2;
    definition.KeyDescendingFields[0] = qtyDescending;
    definition.KeyUnique = unique;
    // Qtd takes a null byte and 4 data bytes, Nome a null byte, 10 characters and a terminator. A
    // non-unique key adds a 4-byte record ID, so it has 21 bytes against 17 for a unique one.
    definition.KeySize = static_cast<uint16_t>(5 + 12 + (unique ? 0 : 4));
  }
  TKeyLayout Layout() const {
    return MakeKeyLayout(
        1, definition,
        [this](uint16_t n) -> const TFieldDefinition* {
          // Field numbers count from 1 and the definitions from 0. A number outside 1 to 2 gets a
          // null pointer.
          return n >= 1 && n <= 2 ? &fields[n - 1u] : nullptr;
        },
        localeID);
  }
  Key KeyOf(int32_t qty, const char* name, int32_t id = 1) const {
    std::vector<uint8_t> record = fields.NewRecord();
    uint8_t value[4];
    PutInt32(value, qty);
    PutFieldValue(fields[0], record.data(), value, false, 0);
    PutFieldValue(fields[1], record.data(), reinterpret_cast<const uint8_t*>(name), false, 0);
    PutRecordID(record.data(), id);
    // The buffer has 4 bytes more than the key, cut off again below. The 0xEE filler makes a key
    // byte that was left unwritten differ from the zero padding a test expects.
    Key key(definition.KeySize + 4u, 0xEE);
    BuildRecordKey(Layout(), record.data(), key.data());
    key.resize(definition.KeySize);
    return key;
  }
};

TEST(RecordKeys, KeyHoldsEachFieldWithItsNullByteThenTheRecordID) {
  KeyFixture f(false, false, 0);
  const Key key = f.KeyOf(-2, "ab", 0x01020304);
  // Integers are stored high byte first with the sign bit flipped, so that byte order is number
  // order: -2 is FFFFFFFE and becomes 7FFFFFFE, and the ID 01020304 becomes 81020304. The name is
  // padded with zeros to its 11 bytes.
  const Key expected = {1, 0x7F, 0xFF, 0xFF, 0xFE, 1, 'a',  'b',  0,    0,   0,
                        0, 0,    0,    0,    0,    0, 0x81, 0x02, 0x03, 0x04};
  EXPECT_EQ(key, expected);
}

TEST(RecordKeys, ComparisonFollowsDescendingFieldsTheLocaleAndTheCompareLength) {
  struct Case {
    bool descending;
    uint32_t locale;
    int32_t qty1;
    const char* name1;
    int32_t qty2;
    const char* name2;
    // Counted in key bytes, null bytes included; 0 compares the whole key.
    int compareLength;
    int expected;
  } cases[] = {
      {false, 0, 1, "b", 2, "a", 0, -1},
      {true, 0, 1, "b", 2, "a", 0, 1},             // the first field runs backwards
      {false, 0, 2, "\xe9z", 2, "fa", 0, 1},       // bytes: 0xE9 after 'f'
      {false, 1046, 2, "\xe9z", 2, "fa", 0, -1},   // the locale puts e-acute with e
      {false, 1046, 2, "Abc", 2, "Abd", 5 + 3, 0}, // only the first two characters take part
      {false, 1046, 2, "Abc", 2, "Abd", 5 + 4, -1},
      {true, 1046, 3, "x", 3, "x", 0, 0},
  };
  for (const Case& c : cases) {
    KeyFixture f(true, c.descending, c.locale);
    const TKeyLayout layout = f.Layout();
    EXPECT_EQ(CompareKeys(layout, f.KeyOf(c.qty1, c.name1).data(), f.KeyOf(c.qty2, c.name2).data(),
                          c.compareLength),
              c.expected)
        << c.qty1 << c.name1 << " / " << c.qty2 << c.name2 << " locale " << c.locale;
  }
}

TEST(RecordKeys, RecordIDDecidesBetweenEqualKeysOfANonUniqueIndex) {
  KeyFixture f(false, false, 1046);
  const TKeyLayout layout = f.Layout();
  EXPECT_EQ(CompareKeys(layout, f.KeyOf(5, "a", 2).data(), f.KeyOf(5, "a", 10).data(), 0), -1);
  // The length of the two fields stops short of the record ID, so the IDs 2 and 10 no longer
  // separate the keys.
  EXPECT_EQ(CompareKeys(layout, f.KeyOf(5, "a", 2).data(), f.KeyOf(5, "a", 10).data(),
                        KeyCompareLength(layout, 2, 0)),
            0);
}

TEST(RecordKeys, FilledBoundsEncloseEveryKeyWithTheLeadingPart) {
  DataEngine().PopulateLocales(); // the locales' character orders
  for (bool descending : {false, true}) {
    for (uint32_t locale : {0u, 1046u}) {
      KeyFixture f(false, descending, locale);
      const TKeyLayout layout = f.Layout();
      const TLocaleCharMap& map = DataEngine().GetLocaleCharMap(static_cast<int32_t>(locale));
      // All 5 bytes of Qtd, then the null byte of Nome and two characters.
      const int length = KeyCompareLength(layout, 1, 2); // Qtd and two characters of Nome
      EXPECT_EQ(length, 5 + 3);
      // Both bounds start as the key of "ca" with ID 1. Without the fill the high one would sort
      // before "caZZZ", and before "ca" with ID 77.
      Key low = f.KeyOf(5, "ca"), high = f.KeyOf(5, "ca");
      FillKeyLow(layout, low.data(), length, map);
      FillKeyHigh(layout, high.data(), length, map);
      for (const char* inside : {"ca", "cab", "caZZZ", "CA"}) {
        // Compared as bytes, "CA" does not begin with "ca", so it belongs inside the bounds only
        // under the locale.
        if (std::string(inside) == "CA" && locale == 0)
          continue;
        const Key key = f.KeyOf(5, inside, 77);
        EXPECT_LE(CompareKeys(layout, low.data(), key.data(), 0), 0) << inside;
        EXPECT_GE(CompareKeys(layout, high.data(), key.data(), 0), 0)
            << inside << " descending " << descending << " locale " << locale;
      }
      for (auto [qty, outside] :
           {std::pair{5, "cb"}, std::pair{5, "b"}, std::pair{4, "ca"}, std::pair{6, "ca"}}) {
        const Key key = f.KeyOf(qty, outside);
        // Either side will do, because a descending Qtd swaps the sides on which 4 and 6 fall.
        const bool below = CompareKeys(layout, key.data(), low.data(), 0) < 0;
        const bool above = CompareKeys(layout, key.data(), high.data(), 0) > 0;
        EXPECT_TRUE(below || above) << qty << outside << " descending " << descending << " locale " << locale;
      }
    }
  }
}

TEST(RecordKeys, TextIndexKeysCompareFieldThenWordUnderTheLocaleThenRecordID) {
  TIndexDefinition definition = DefaultTextIndexDefinition();
  const TKeyLayout layout = MakeKeyLayout(kTextIndexPos, definition, {}, 1046);
  Key a(kTextIndexKeySize), b(kTextIndexKeySize);
  MakeTextIndexKey(3, "Casa", 9, 1046, a.data());
  // The word follows the 3 bytes of null byte and field number, and is stored in upper case.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(a.data() + 3)), "CASA");
  EXPECT_EQ(a[0], 1);
  EXPECT_EQ(a[2], 3);
  // The record ID is lower here (1 against 9), so only the word can make this key the greater one.
  MakeTextIndexKey(3, "\xe9le", 1, 1046, b.data());
  EXPECT_EQ(CompareKeys(layout, b.data(), a.data(), 0), 1) << "E-acute sorts after C in the locale";
  MakeTextIndexKey(2, "zzz", 1, 1046, b.data());
  EXPECT_EQ(CompareKeys(layout, b.data(), a.data(), 0), -1) << "field number first";
  MakeTextIndexKey(3, "casa", 10, 1046, b.data());
  EXPECT_EQ(CompareKeys(layout, b.data(), a.data(), 0), 1) << "then the record ID";
  // Three bytes fix the field number alone. The high bound starts as the key with ID 9, which
  // sorts before the one with ID 10 in b, so the fill has to raise it.
  Key low = a, high = a;
  FillKeyLow(layout, low.data(), 3, DataEngine().GetLocaleCharMap(1046));
  FillKeyHigh(layout, high.data(), 3, DataEngine().GetLocaleCharMap(1046));
  EXPECT_LE(CompareKeys(layout, low.data(), a.data(), 0), 0);
  EXPECT_GE(CompareKeys(layout, high.data(), b.data(), 0), 0);
}

} // namespace
} // namespace qorvan
