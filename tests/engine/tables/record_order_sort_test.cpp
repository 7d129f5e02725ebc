// Record numbers collected in key order must come out in the order a full sort of their words gives,
// whatever their spread, count and order on the way in.

#include "engine/tables/record_order_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace qorvan {
namespace record_order_sort_test {

// How the record numbers are spread over the words; the places are controlled separately.
enum class TNumbers { Random, Ascending, Descending, FewValues };

// `count` words of a record number below `limit` above and a place below: places 0, 1, ... in turn
// when `placesAscending`, else shuffled.
std::vector<uint64_t> MakeWords(size_t count, uint32_t limit, TNumbers numbers, bool placesAscending,
                                uint32_t seed) {
  // Seeded by the caller, so the same arguments give the same words on each run of a build.
  std::mt19937 random(seed);
  std::vector<uint32_t> places(count);
  for (size_t i = 0; i < count; ++i)
    places[i] = static_cast<uint32_t>(i);
  if (!placesAscending)
    std::shuffle(places.begin(), places.end(), random);
  std::vector<uint64_t> words(count);
  for (size_t i = 0; i < count; ++i) {
    uint32_t number = 0;
    switch (numbers) {
    case TNumbers::Random:
      number = static_cast<uint32_t>(random() % limit);
      break;
    case TNumbers::Ascending:
      // Evenly spaced: 20000 words under a limit of 1000000 step by 50, from 0 to 999950.
      number = static_cast<uint32_t>(i * (limit / std::max<size_t>(count, 1)));
      break;
    case TNumbers::Descending:
      // The same step downwards, from 1000000 to 50 in that example.
      number = static_cast<uint32_t>((count - i) * (limit / std::max<size_t>(count, 1)));
      break;
    case TNumbers::FewValues:
      // Only three numbers occur, 0, 1000000 and 2000000 for a limit of 3000000, so thousands of
      // words share each one.
      number = static_cast<uint32_t>(random() % 3) * (limit / 3);
      break;
    }
    // With the number in the high half, comparing whole words compares numbers first and places
    // second. Number 5 at place 2 is 0x0000000500000002.
    words[i] = (uint64_t{number} << 32) | places[i];
  }
  return words;
}

TEST(RecordOrderSort, GivesTheOrderOfAFullSort) {
  struct TCase {
    std::string Name;
    size_t Count;
    uint32_t Limit;
    TNumbers Numbers;
    bool PlacesAscending;
  };
  // While places ascend, a stable sort on the number alone already gives the full order. The last
  // case shuffles them among three numbers, so the places must be sorted as well.
  const std::vector<TCase> cases = {
      {"empty", 0, 100, TNumbers::Random, true},
      {"one", 1, 100, TNumbers::Random, true},
      {"a few, compared", 100, 1000, TNumbers::Random, true},
      {"just enough to be counted", 256, 1000, TNumbers::Random, true},
      {"one digit of numbers", 5000, 2000, TNumbers::Random, true},
      {"two digits of numbers", 20000, 1000000, TNumbers::Random, true},
      {"numbers up to the sign bit", 20000, 0x7FFFFFFF, TNumbers::Random, true},
      {"numbers in order already", 20000, 1000000, TNumbers::Ascending, true},
      {"numbers in reverse", 20000, 1000000, TNumbers::Descending, true},
      {"equal numbers keep their places in order", 20000, 3000000, TNumbers::FewValues, true},
      {"places not in order", 20000, 1000000, TNumbers::FewValues, false},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    std::vector<uint64_t> words = MakeWords(test.Count, test.Limit, test.Numbers, test.PlacesAscending, 7);
    // Copied first, because the sort works in place. No two words are equal, since each place
    // occurs once, so only one order is right.
    std::vector<uint64_t> expected = words;
    std::sort(expected.begin(), expected.end());
    SortRecordOrderWords(words);
    EXPECT_EQ(words, expected);
  }
}

} // namespace record_order_sort_test
} // namespace qorvan
