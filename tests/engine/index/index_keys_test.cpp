#include "engine/index/index_keys.h"
#include "engine/runtime/key_encoding.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace qorvan {
namespace index_keys_test {

using Key = std::vector<uint8_t>;

// Key of (text field of 10 bytes, integer field) with an optional trailing record ID.
Key MakeKey(const char* text, int32_t number, int32_t id = 0) {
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

// Keys of an index on (text field 1 of 10 bytes, integer field 2), unique or with record IDs.
struct Keys {
  TFieldDefinition text, number;
  TIndexDefinition definition;
  Keys(bool textDescending, bool unique) {
    text.FieldNum = 1;
    text.DataType = dtString;
    text.DataSize = 10;
    number.FieldNum = 2;
    number.DataType = dtInteger;
    number.DataSize = 4;
    definition.KeySize = unique ? 16 : 20;
    definition.KeyUnique = unique;
    definition.KeyFieldCount = 2;
    definition.KeyFields[0] = 1;
    definition.KeyFields[1] = 2;
    definition.KeyDescendingFields[0] = textDescending;
  }
  TIndexKeyDescription Description(uint32_t locale) const {
    return TIndexKeyDescription(
        1, definition, [this](uint16_t n) { return n == 1   ? &text
                                                   : n == 2 ? &number
                                                            : nullptr; }, locale);
  }
};

TEST(IndexKeys, TextPartsFollowTheTableLocaleAndDescendingFieldsReverse) {
  const uint32_t kPortuguese = 1046;
  struct Case {
    uint32_t locale;
    bool textDescending;
    Key a, b;
    uint16_t compareLength;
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
    const Keys keys(c.textDescending, false);
    const TIndexKeyDescription description = keys.Description(c.locale);
    EXPECT_EQ(description.CompareKeys(c.a.data(), c.b.data(), c.compareLength), c.expected)
        << "locale " << c.locale << " case " << &c - cases;
    EXPECT_EQ(description.CompareKeys(c.b.data(), c.a.data(), c.compareLength), -c.expected);
  }
}

// Keys whose parts all order as bytes compare in a short path of their own: it must answer exactly
// as memcmp's unsigned byte order over the asked length, whichever byte differs and however long the
// run (whole words, a half word and single bytes).
TEST(IndexKeys, ByteOrderedKeysCompareAsUnsignedBytesOverTheAskedLength) {
  const std::pair<uint8_t, uint8_t> differences[] = {{0x00, 0xFF}, {0x7F, 0x80}, {0x01, 0x02}, {0xFE, 0xFF}};
  for (size_t length = 0; length <= 40; ++length)
    for (size_t at = 0; at < length; ++at)
      for (const auto& [low, high] : differences) {
        Key a(length), b(length);
        for (size_t i = 0; i < length; ++i)
          a[i] = b[i] = static_cast<uint8_t>(0x91 + 37 * i); // high bits set in about half the bytes
        a[at] = low;
        b[at] = high;
        // A later byte ordered the other way must not decide.
        if (at + 1 < length) {
          a[at + 1] = 0xFF;
          b[at + 1] = 0x00;
        }
        EXPECT_EQ(CompareKeyBytes(a.data(), b.data(), length), -1) << length << " at " << at;
        EXPECT_EQ(CompareKeyBytes(b.data(), a.data(), length), 1) << length << " at " << at;
        EXPECT_EQ(CompareKeyBytes(a.data(), b.data(), at), 0) << length << " at " << at;
      }

  // Through the index: ascending parts in locale 0 order as bytes, record ID included.
  const Keys keys(false, false);
  const TIndexKeyDescription description = keys.Description(0);
  ASSERT_TRUE(description.OrdersAsBytes());
  const Key a = MakeKey("ab\xE9", -5, 7), b = MakeKey("ab\xE9", -5, 0x100);
  EXPECT_EQ(description.CompareKeys(a.data(), b.data()), -1);
  EXPECT_EQ(description.CompareKeys(b.data(), a.data(), 999), 1); // longer than the key: whole key
  EXPECT_EQ(description.CompareKeys(a.data(), b.data(), 16), 0);  // the record ID left out
  EXPECT_EQ(description.CompareKeys(MakeKey("ab", -5).data(), MakeKey("ab", 5).data()), -1);
  EXPECT_EQ(description.CompareKeys(MakeKey("\xE9", 1).data(), MakeKey("f", 1).data()), 1);
  EXPECT_EQ(description.CompareKeys(nullptr, a.data()), 1);
  EXPECT_EQ(description.CompareKeys(a.data(), nullptr), -1);
}

} // namespace index_keys_test
} // namespace qorvan
