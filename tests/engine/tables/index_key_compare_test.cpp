/*
 * Checks the order a key comparer gives to index keys put together by hand as raw bytes. One test
 * builds the comparer from its parts and runs a table of key pairs both ways round; the other
 * derives it from an index definition and a field lookup, then compares two keys laid out in the
 * definition's order.
 */
#include "engine/core/key_encoding.h"
#include "engine/tables/index_key_compare.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace qorvan {
namespace {

using Key = std::vector<uint8_t>;

// Key of (text field of 10 bytes, integer field) with an optional trailing record ID.
Key MakeKey(const char* text, int32_t number, int32_t id = 0) {
  // The parts start at 0 (text flag), 1 (text), 11 (integer flag), 12 (integer) and 16 (record
  // ID). A text over ten characters would run into the integer's part; a null one leaves its flag
  // and bytes zero.
  Key key(1 + 10 + 1 + 4 + 4, 0);
  if (text) {
    key[0] = 1;
    std::memcpy(key.data() + 1, text, std::strlen(text));
  }
  key[11] = 1;
  IntegerToKey(number, key.data() + 12);
  IntegerToKey(id, key.data() + 16);
  return key;
}

TEST(IndexKeyCompare, TextPartsFollowTheTableLocaleAndDescendingFieldsReverse) {
  const uint32_t kPortuguese = 1046;
  struct Case {
    uint32_t locale;
    bool textDescending;
    Key a, b;
    // How many leading bytes to compare, 0 for the whole key: 11 stops after the text, 16 before
    // the record ID.
    int compareLength;
    int expected;
  };
  const Case cases[] = {
      {0, false, MakeKey("\xE9", 1), MakeKey("f", 1), 0, 1},            // bytes: 0xE9 after 'f'
      {kPortuguese, false, MakeKey("\xE9", 1), MakeKey("f", 1), 0, -1}, // locale: e-acute before f
      {kPortuguese, false, MakeKey("a", 1), MakeKey("B", 1), 0, -1},
      {0, false, MakeKey("a", 1), MakeKey("B", 1), 0, 1},
      {kPortuguese, true, MakeKey("a", 1), MakeKey("B", 1), 0, 1},
      {kPortuguese, false, MakeKey(nullptr, 9), MakeKey("a", 1), 0, -1}, // null first
      {kPortuguese, true, MakeKey(nullptr, 9), MakeKey("a", 1), 0, 1},
      {kPortuguese, false, MakeKey("abc", 1), MakeKey("abc", 2), 0, -1},
      {kPortuguese, false, MakeKey("abc", 1), MakeKey("abc", 2), 11, 0},      // only the text part
      {kPortuguese, false, MakeKey("abc", 2, 7), MakeKey("abc", 2, 5), 0, 1}, // record IDs last
      {kPortuguese, false, MakeKey("abc", 2, 7), MakeKey("abc", 2, 5), 16, 0},
  };
  for (const Case& c : cases) {
    TIndexKeyComparer comparer(20, {{dtString, 10, c.textDescending}, {dtInteger, 4, false}}, c.locale,
                               false);
    EXPECT_EQ(comparer.Compare(c.a.data(), c.b.data(), c.compareLength), c.expected)
        << "locale " << c.locale << " case " << &c - cases;
    // Swapped keys must give the exact negative, so an order that holds one way round only fails
    // here.
    EXPECT_EQ(comparer.Compare(c.b.data(), c.a.data(), c.compareLength), -c.expected);
  }
}

TEST(IndexKeyCompare, BuiltFromAnIndexDefinition) {
  TFieldDefinition text;
  text.FieldNum = 1;
  text.DataType = dtString;
  text.DataSize = 10;
  TFieldDefinition number;
  number.FieldNum = 2;
  number.DataType = dtInteger;
  number.DataSize = 4;
  TIndexDefinition definition;
  definition.KeySize = 20;
  definition.KeyFieldCount = 2;
  // The integer leads the key although its field number is higher: flag at 0, value at 1 to 4,
  // then the text.
  definition.KeyFields[0] = 2;
  definition.KeyFields[1] = 1;
  definition.KeyDescendingFields[0] = true;
  const TIndexKeyComparer comparer = MakeIndexKeyComparer(
      1, definition, [&](uint16_t n) { return n == 1   ? &text
                                              : n == 2 ? &number
                                                       : nullptr; }, 1046);
  ASSERT_EQ(comparer.Fields().size(), 2u);
  EXPECT_EQ(comparer.Fields()[0].DataType, dtInteger);
  EXPECT_TRUE(comparer.Fields()[0].Descending);
  EXPECT_EQ(comparer.Fields()[1].KeySize, 10);
  // Text and record ID stay zero in both keys, so only the integers can decide: 5 against 6 gives
  // 1 because that part descends.
  Key a(20, 0), b(20, 0);
  a[0] = b[0] = 1;
  IntegerToKey(5, a.data() + 1);
  IntegerToKey(6, b.data() + 1);
  EXPECT_EQ(comparer.Compare(a.data(), b.data()), 1) << "descending integer part";
}

} // namespace
} // namespace qorvan
