// A batch of index entries must come out in the order of their key bytes, whatever the keys share,
// however many there are, and entries of equal keys in the order they came; keys with texts under a
// locale or descending parts in the order their index compares them.

#include "engine/runtime/key_encoding.h"
#include "engine/tables/key_entry_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace qorvan {
namespace key_entry_sort_test {

struct TKeys {
  size_t Size;
  std::vector<uint8_t> Bytes;
};

// `count` keys of `size` bytes: random bytes, except the first `shared` bytes (all 0x5A) and, when
// `values` > 0, bytes taken from only that many distinct values.
TKeys MakeKeys(size_t count, size_t size, size_t shared, uint32_t values, uint32_t seed) {
  std::mt19937 random(seed);
  TKeys keys{size, std::vector<uint8_t>(count * size)};
  for (size_t i = 0; i < count; ++i) {
    uint8_t* key = keys.Bytes.data() + i * size;
    const uint32_t value = values > 0 ? random() % values : 0;
    for (size_t b = 0; b < size; ++b)
      key[b] = b < shared   ? 0x5A
               : values > 0 ? static_cast<uint8_t>((value * 2654435761u) >> (b % 4 * 8))
                            : static_cast<uint8_t>(random());
  }
  return keys;
}

TEST(KeyEntrySort, OrdersByKeyBytesKeepingTheOrderOfEqualKeys) {
  struct TCase {
    const char* Name;
    size_t Count, Size, Shared;
    uint32_t Values;
  };
  for (const TCase& test : {
           TCase{"digests and record IDs", 5000, 20, 0, 0},
           TCase{"few", 20, 20, 0, 0},
           // A small transaction's entries are placed one by one.
           TCase{"two equal keys", 2, 8, 0, 1},
           TCase{"a handful with ties", 12, 20, 0, 3},
           TCase{"sixteen with ties past the prefix", 16, 12, 9, 4},
           TCase{"short keys", 3000, 4, 0, 0},
           TCase{"one byte", 2000, 1, 0, 0},
           TCase{"eight bytes", 3000, 8, 0, 0},
           TCase{"six leading bytes shared", 3000, 12, 6, 0},
           TCase{"all prefix bytes shared", 3000, 14, 8, 0},
           TCase{"few distinct keys", 4000, 12, 0, 7},
           TCase{"one key", 500, 20, 0, 1},
           TCase{"ties past the prefix", 4000, 16, 5, 300},
           // Large batches are first split by several high bits at once.
           TCase{"many digests", 70000, 20, 0, 0},
           TCase{"many one-byte keys", 6000, 1, 0, 0},
           TCase{"one leading byte shared, many", 9000, 12, 1, 0},
           TCase{"many keys, few distinct", 20000, 12, 0, 40},
           // Past 65,536 the groups of the first split are put in order on several threads.
           TCase{"many keys in parts, ties past the prefix", 80000, 16, 5, 300},
       }) {
    SCOPED_TRACE(test.Name);
    const TKeys keys = MakeKeys(test.Count, test.Size, test.Shared, test.Values, 7);
    std::vector<TIndexPageTree::TKeyEntry> entries;
    for (size_t i = 0; i < test.Count; ++i)
      entries.push_back({keys.Bytes.data() + i * keys.Size, static_cast<int32_t>(i + 1)});
    std::vector<TIndexPageTree::TKeyEntry> expected = entries;
    std::stable_sort(expected.begin(), expected.end(),
                     [&](const auto& a, const auto& b) { return std::memcmp(a.Key, b.Key, keys.Size) < 0; });
    SortBytewiseKeyEntries(entries, keys.Size);
    ASSERT_EQ(entries.size(), expected.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      ASSERT_EQ(entries[i].Key, expected[i].Key) << "at " << i;
      ASSERT_EQ(entries[i].RecordNumber, expected[i].RecordNumber) << "at " << i;
    }
  }
}

TEST(KeyEntrySort, OrdersCollatedAndDescendingKeysAsTheirIndexComparesThem) {
  // Texts that differ in case and marks only (equal to the collation up to case), ones a byte order
  // gets wrong, a blank and a null (no text); an integer part after the text and, for a non-unique
  // index, the record ID.
  const char* const texts[] = {"Abacaxi",
                               "abacaxi",
                               "\xC1gua",
                               "agua",
                               "\xE1gua",
                               "Zebra",
                               "\xE9"
                               "clair",
                               "eclair",
                               "f",
                               "",
                               "a b",
                               "ab",
                               nullptr};
  constexpr uint32_t kPortuguese = 1046;
  struct TCase {
    const char* Name;
    bool TextDescending, NumberDescending, Unique;
    size_t Count;
  };
  for (const TCase& test : {TCase{"ascending, record IDs", false, false, false, 3000},
                            TCase{"text descending", true, false, false, 3000},
                            TCase{"number descending, unique", false, true, true, 500},
                            TCase{"both descending", true, true, false, 70},
                            TCase{"fewer than the order keys pay for", false, false, false, 40},
                            // Past 16,384 entries the order keys are made on several threads.
                            TCase{"many, made in parts, text descending", true, false, false, 20000}}) {
    SCOPED_TRACE(test.Name);
    TFieldDefinition text, number;
    text.FieldNum = 1;
    text.DataType = dtString;
    text.DataSize = 10;
    number.FieldNum = 2;
    number.DataType = dtInteger;
    number.DataSize = 4;
    TIndexDefinition definition;
    definition.KeySize = test.Unique ? 16 : 20;
    definition.KeyUnique = test.Unique;
    definition.KeyFieldCount = 2;
    definition.KeyFields[0] = 1;
    definition.KeyFields[1] = 2;
    definition.KeyDescendingFields[0] = test.TextDescending;
    definition.KeyDescendingFields[1] = test.NumberDescending;
    const TIndexKeyDescription keys(
        1, definition, [&](uint16_t n) { return n == 1   ? &text
                                                : n == 2 ? &number
                                                         : nullptr; }, kPortuguese);
    ASSERT_FALSE(keys.OrdersAsBytes());
    std::mt19937 random(11);
    std::vector<uint8_t> bytes(test.Count * definition.KeySize, 0);
    std::vector<TIndexPageTree::TKeyEntry> entries;
    for (size_t i = 0; i < test.Count; ++i) {
      uint8_t* key = bytes.data() + i * definition.KeySize;
      if (const char* value = texts[random() % std::size(texts)]) {
        key[0] = 1;
        std::memcpy(key + 1, value, std::strlen(value));
      }
      key[11] = 1;
      // A unique index's keys differ in their number; the others repeat it and differ in record IDs.
      IntegerToKey(test.Unique ? static_cast<int32_t>(i) - 250 : static_cast<int32_t>(random() % 5) - 2,
                   key + 12);
      if (!test.Unique)
        IntegerToKey(static_cast<int32_t>(random() % 1000000), key + 16);
      entries.push_back({key, static_cast<int32_t>(i + 1)});
    }
    std::vector<TIndexPageTree::TKeyEntry> expected = entries;
    std::stable_sort(expected.begin(), expected.end(),
                     [&](const auto& a, const auto& b) { return keys.CompareKeys(a.Key, b.Key) < 0; });
    SortKeyEntries(entries, keys);
    // Every entry once, each in the place of a key equal to the one expected there (keys that
    // repeat a record ID compare equal and may come in either order).
    ASSERT_EQ(entries.size(), expected.size());
    std::vector<bool> seen(entries.size() + 1, false);
    for (size_t i = 0; i < entries.size(); ++i) {
      ASSERT_FALSE(seen[static_cast<size_t>(entries[i].RecordNumber)]) << "at " << i;
      seen[static_cast<size_t>(entries[i].RecordNumber)] = true;
      ASSERT_EQ(keys.CompareKeys(entries[i].Key, expected[i].Key), 0) << "at " << i;
    }
  }
}

} // namespace key_entry_sort_test
} // namespace qorvan
