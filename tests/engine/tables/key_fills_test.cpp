/*
 * Checks that the low and high fills of a partial key enclose the keys that share its leading part
 * and leave out their neighbours. The first test takes its keys from laid-out records, in both
 * directions and under two locales. The second pins the byte layout of text index keys, then
 * bounds them by field number.
 */
#include "engine/core/data_engine.h"
#include "engine/index/index_keys.h"
#include "engine/runtime/coding.h"
#include "engine/tables/key_fills.h"
#include "engine/tables/record_buffer.h"
#include "engine/tables/text_index_words.h"
#include "tests/engine/tables/record_fields_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace qorvan {
namespace key_fills_test {

using test::Field;
using test::TLaidOutFields;
using Key = std::vector<uint8_t>;

// Records of (Qtd integer, Nome string 10) and a non-unique index over both.
struct KeyFixture {
  TLaidOutFields fields{{Field(1, "Qtd", dtInteger), Field(2, "Nome", dtString, 10)}};
  TIndexDefinition definition;
  uint32_t localeID;
  // The lambda holds this fixture's address, so a copied fixture would still look up fields in the
  // original. Field numbers start at 1, positions at 0.
  TFieldLookup lookup = [this](uint16_t n) -> const TFieldDefinition* {
    return n >= 1 && n <= 2 ? &fields[n - 1u] : nullptr;
  };

  KeyFixture(bool qtyDescending, uint32_t locale) : localeID(locale) {
    definition.IndexName = "QtdNome";
    definition.KeyFieldCount = 2;
    definition.KeyFields[0] = 1;
    definition.KeyFields[1] = 2;
    definition.KeyDescendingFields[0] = qtyDescending;
    // Qtd takes 5 bytes with its flag, Nome 12 and the record ID 4, so the fields end at byte 17.
    definition.KeySize = 5 + 12 + 4;
  }
  TIndexKeyDescription Comparer() const { return TIndexKeyDescription(1, definition, lookup, localeID); }
  Key KeyOf(int32_t qty, const char* name, int32_t id = 1) const {
    std::vector<uint8_t> record = fields.NewRecord();
    uint8_t value[4];
    PutInt32(value, qty);
    PutFieldValue(fields[0], record.data(), value, false, 0);
    PutFieldValue(fields[1], record.data(), reinterpret_cast<const uint8_t*>(name), false, 0);
    PutRecordID(record.data(), id);
    Key key(definition.KeySize);
    TIndexKeyDescription(1, definition, lookup, localeID).GetKeyValues(record.data(), key.data());
    return key;
  }
};

TEST(KeyFills, BoundsEncloseEveryKeyWithTheLeadingPartAndNoOther) {
  DataEngine().PopulateLocales(); // the locales' character orders
  for (bool descending : {false, true}) {
    for (uint32_t locale : {0u, 1046u}) {
      KeyFixture f(descending, locale);
      const TIndexKeyDescription comparer = f.Comparer();
      const TLocaleCharMap& map = DataEngine().GetLocaleCharMap(static_cast<int32_t>(locale));
      const int length = KeyCompareLength(comparer, 1, 2); // Qtd and two characters of Nome
      EXPECT_EQ(length, 5 + 3);
      EXPECT_EQ(KeyCompareLength(comparer, 2, 0), 17) << "the record ID is not part of the fields";
      Key low = f.KeyOf(5, "ca"), high = f.KeyOf(5, "ca");
      FillKeyLow(comparer, low.data(), length, map);
      FillKeyHigh(comparer, high.data(), length, map);
      const std::string where =
          " descending " + std::to_string(descending) + " locale " + std::to_string(locale);
      for (const char* inside : {"ca", "cab", "caZZZ", "CA"}) {
        // In byte order 'C' (0x43) differs from 'c' (0x63), so CA lies outside the range under
        // locale 0; under 1046 it must fall inside.
        if (std::string(inside) == "CA" && locale == 0)
          continue;
        // The bounds were made from record ID 1, so 77 shows that the range does not hang on the
        // ID.
        const Key key = f.KeyOf(5, inside, 77);
        EXPECT_LE(comparer.CompareKeys(low.data(), key.data()), 0) << inside << where;
        EXPECT_GE(comparer.CompareKeys(high.data(), key.data()), 0) << inside << where;
      }
      for (auto [qty, outside] :
           {std::pair{5, "cb"}, std::pair{5, "b"}, std::pair{4, "ca"}, std::pair{6, "ca"}}) {
        const Key key = f.KeyOf(qty, outside);
        const bool below = comparer.CompareKeys(key.data(), low.data()) < 0;
        const bool above = comparer.CompareKeys(key.data(), high.data()) > 0;
        // A descending Qtd swaps the sides on which 4 and 6 fall, so lying beyond either bound is
        // enough.
        EXPECT_TRUE(below || above) << qty << outside << where;
      }
    }
  }
}

TEST(KeyFills, TextIndexKeysAndTheirBounds) {
  const TIndexDefinition definition = DefaultTextIndexDefinition();
  const TIndexKeyDescription comparer(kTextIndexPos, definition, {}, 1046);
  Key a(kTextIndexKeySize), b(kTextIndexKeySize);
  MakeTextIndexKey(3, "Casa", 9, 1046, a.data());
  // A flag, the field number with its high byte first, then the word in upper case.
  const Key expected = {1, 0, 3, 'C', 'A', 'S', 'A'};
  EXPECT_EQ(Key(a.begin(), a.begin() + 7), expected);
  EXPECT_EQ(a[7], 0);
  // Record ID 9 with its high byte first and the sign bit flipped, which keeps signed numbers in
  // order when compared as bytes.
  EXPECT_EQ(Key(a.begin() + 64, a.end()), (Key{0x80, 0, 0, 9}));
  MakeTextIndexKey(3, "casa", 10, 1046, b.data());
  Key low = a, high = a;
  // Three bytes cover just the flag and the field number, so the range must take in field 3
  // whatever the word or record ID.
  FillKeyLow(comparer, low.data(), 3, DataEngine().GetLocaleCharMap(1046));
  FillKeyHigh(comparer, high.data(), 3, DataEngine().GetLocaleCharMap(1046));
  EXPECT_LE(comparer.CompareKeys(low.data(), a.data()), 0);
  EXPECT_GE(comparer.CompareKeys(high.data(), b.data()), 0);
  // The word sorts before CASA, so only field number 4 can put this key above the high bound.
  MakeTextIndexKey(4, "a", 1, 1046, b.data());
  EXPECT_GT(comparer.CompareKeys(b.data(), high.data()), 0) << "the next field lies beyond";
}

} // namespace key_fills_test
} // namespace qorvan
