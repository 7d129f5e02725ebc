// The in-memory row set: keys told apart by their length as well as their bytes (a key and the same
// key with a zero byte more are two keys), short keys kept in the slot and long ones beside it, every
// key found again after the slots grew, and a key that would pass the budget refused with nothing added.
// Digests kept whole in their slots: told apart by every byte, the all-zero one included, and a row
// whose bytes are new but whose digest a kept row has is a duplicate.

#include "engine/sql/result_row_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qorvan {
namespace result_row_set_test {

TEST(ResultRowSet, KeysOfEveryLengthAreFoundAgainAfterGrowing) {
  TResultRowSet set(0, false, TResultRowSet::kDefaultMemoryBudget);
  std::vector<std::string> keys;
  // Lengths 0 to 12 around the 8 bytes a slot holds, each also with a zero byte more.
  for (size_t length = 0; length <= 12; ++length)
    for (int value = 0; value < 300; ++value) {
      std::string key(length, '\0');
      for (size_t i = 0; i < length; ++i)
        key[i] = static_cast<char>((value >> (i % 3 * 3)) & 7);
      keys.push_back(key);
    }
  std::vector<std::string> distinct;
  for (const std::string& key : keys)
    if (set.Find(key) < 0) {
      EXPECT_EQ(set.Add(key, nullptr), static_cast<int64_t>(distinct.size()));
      distinct.push_back(key);
    }
  EXPECT_EQ(set.Count(), distinct.size());
  for (size_t i = 0; i < distinct.size(); ++i) {
    ASSERT_EQ(set.Find(distinct[i]), static_cast<int64_t>(i))
        << "key " << i << " of length " << distinct[i].size();
    ASSERT_EQ(set.Find(distinct[i] + std::string(1, '\0')) >= 0,
              std::find(distinct.begin(), distinct.end(), distinct[i] + std::string(1, '\0')) !=
                  distinct.end());
  }
  EXPECT_EQ(set.Find(std::string(13, '\1')), -1);
}

TEST(ResultRowSet, AKeyPastTheBudgetIsRefusedAndRowsStayInOrder) {
  const uint8_t rows[3][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
  // Sixteen 16-byte slots take 256 bytes; the long keys and the rows what is left.
  TResultRowSet set(4, true, 256 + 2 * (4 + 20) + 2 * 4);
  EXPECT_EQ(set.Add(std::string(20, 'a'), rows[0]), 0);
  EXPECT_EQ(set.Add(std::string(20, 'b'), rows[1]), 1);
  EXPECT_EQ(set.Add(std::string(20, 'c'), rows[2]), -1);
  EXPECT_EQ(set.Count(), 2u);
  EXPECT_EQ(set.Find(std::string(20, 'c')), -1);
  EXPECT_EQ(set.Find(std::string(20, 'b')), 1);
  EXPECT_EQ(std::vector<uint8_t>(set.Row(1), set.Row(1) + 4), std::vector<uint8_t>(rows[1], rows[1] + 4));
}

TMD5Digest DigestOf(uint64_t low, uint64_t high) {
  TMD5Digest digest;
  for (size_t i = 0; i < 8; ++i) {
    digest.Bytes[i] = static_cast<uint8_t>(low >> (8 * i));
    digest.Bytes[8 + i] = static_cast<uint8_t>(high >> (8 * i));
  }
  return digest;
}

TEST(DigestSet, DigestsAreToldApartByEveryByteAndFoundAgainAfterGrowing) {
  TDigestSet set(TResultRowSet::kDefaultMemoryBudget);
  // Digests sharing their home slot bits (low word), differing only in the high word, and zero.
  std::vector<TMD5Digest> digests;
  for (uint64_t i = 0; i < 200; ++i)
    digests.push_back(DigestOf((i % 7) << 40, 1000 + i));
  digests.push_back(DigestOf(0, 0));
  digests.push_back(DigestOf(0, 1));
  for (const TMD5Digest& digest : digests) {
    TDigestSet::TProbe probe;
    ASSERT_FALSE(set.Find(digest, probe));
    ASSERT_TRUE(set.Add(digest, &probe));
  }
  EXPECT_EQ(set.Count(), digests.size());
  TDigestSet::TProbe probe;
  for (const TMD5Digest& digest : digests)
    EXPECT_TRUE(set.Find(digest, probe));
  EXPECT_FALSE(set.Find(DigestOf(1, 0), probe));
  EXPECT_FALSE(set.Find(DigestOf(0, 200), probe));

  // Sixteen 16-byte slots hold eight digests; the ninth would need thirty-two.
  TDigestSet small(256);
  for (uint64_t i = 1; i <= 8; ++i)
    ASSERT_TRUE(small.Add(DigestOf(i, i)));
  EXPECT_FALSE(small.Add(DigestOf(9, 9)));
  EXPECT_EQ(small.Count(), 8u);
  EXPECT_FALSE(small.Find(DigestOf(9, 9), probe));
}

TEST(RowHashSet, NewBytesWithAKeptDigestAreADuplicate) {
  TRowHashSet set(TResultRowSet::kDefaultMemoryBudget);
  const std::string first = "\x01\x02\x03", second = "\x04\x05\x06", third = "\x07\x08\x09";
  int digests = 0;
  const auto digestOf = [&](uint64_t low) {
    return [&digests, low] {
      ++digests;
      return DigestOf(low, 42);
    };
  };
  EXPECT_EQ(set.Add(first, digestOf(1)), TRowHashSet::TOutcome::Added);
  // Known bytes need no digest.
  EXPECT_EQ(set.Add(first, digestOf(2)), TRowHashSet::TOutcome::Duplicate);
  EXPECT_EQ(digests, 1);
  EXPECT_EQ(set.Add(second, digestOf(1)), TRowHashSet::TOutcome::Duplicate);
  EXPECT_EQ(set.Add(third, set.Prefetch(third), digestOf(3)), TRowHashSet::TOutcome::Added);
  EXPECT_EQ(set.Add(third, digestOf(4)), TRowHashSet::TOutcome::Duplicate);
  EXPECT_EQ(digests, 3);
}

// A set emptied for the next run of its statement: nothing of the last fill is found again, and the
// slots stay at the size the last fill needed (a fill like it adds without growing), giving back what
// a smaller fill did not need.
TEST(ResultRowSet, AResetForgetsEveryKeyAndKeepsTheRoomOfTheLastFill) {
  // Short keys lie in their slot, long ones beside it.
  const auto key = [](int i) { return i % 2 ? std::string(10, 'k') + std::to_string(i) : std::to_string(i); };
  const uint8_t row[2] = {7, 8};
  TResultRowSet set(2, true, TResultRowSet::kDefaultMemoryBudget);
  struct TFill {
    int Keys;
    size_t SlotsBefore; // after the Reset before it
    size_t SlotsAfter;
  };
  const TFill fills[] = {{1000, 0, 2048}, {1000, 2048, 2048}, {10, 2048, 2048},
                         {3, 32, 32},     {0, 16, 16},        {5, 0, 16}};
  int from = 0;
  for (const TFill& fill : fills) {
    set.Reset();
    EXPECT_EQ(set.Count(), 0u);
    EXPECT_EQ(set.SlotCount(), fill.SlotsBefore) << fill.Keys;
    // New keys only half the time: the others were the last fill's.
    for (int i = 0; i < fill.Keys; ++i) {
      const int k = i % 2 ? from + i : i;
      ASSERT_EQ(set.Find(key(k)), -1) << fill.Keys << " " << k;
      ASSERT_EQ(set.Add(key(k), row), i) << fill.Keys << " " << k;
    }
    EXPECT_EQ(set.SlotCount(), fill.SlotsAfter) << fill.Keys;
    for (int i = 0; i < fill.Keys; ++i)
      ASSERT_EQ(set.Find(key(i % 2 ? from + i : i)), i);
    from += 1000;
  }
}

TEST(RowHashSet, AResetSetTakesEveryRowOfTheLastFillAsNew) {
  TRowHashSet set(TResultRowSet::kDefaultMemoryBudget);
  // The all-zero digest is kept beside the slots: it goes too.
  const auto digestOf = [](uint8_t i) { return [i] { return DigestOf(i == 0 ? 0 : i * 977, 0); }; };
  for (int round = 0; round < 2; ++round) {
    for (uint8_t i = 0; i < 100; ++i)
      ASSERT_EQ(set.Add(std::string{char(i), 1}, digestOf(i)), TRowHashSet::TOutcome::Added) << round;
    // A row whose digest a kept row has is still a duplicate within one fill.
    EXPECT_EQ(set.Add(std::string{0, 2}, digestOf(0)), TRowHashSet::TOutcome::Duplicate);
    set.Reset();
  }
  TDigestSet digests(TResultRowSet::kDefaultMemoryBudget);
  ASSERT_TRUE(digests.Add(DigestOf(0, 0)));
  ASSERT_TRUE(digests.Add(DigestOf(5, 0)));
  digests.Reset();
  TDigestSet::TProbe probe;
  EXPECT_FALSE(digests.Find(DigestOf(0, 0), probe));
  EXPECT_FALSE(digests.Find(DigestOf(5, 0), probe));
  EXPECT_EQ(digests.Count(), 0u);
  EXPECT_EQ(digests.SlotCount(), 16u);
}

TEST(ResultRowSet, SlotsOfSeveralMegabytesMoveToLargePagesAndBackWithNothingLost) {
  // 16-byte slots at most half full: past 32768 keys the slots fill 2 MiB.
  constexpr int kBelow = 32768, kAbove = 40000;
  const auto key = [](int i) { return i % 2 ? std::string(10, 'k') + std::to_string(i) : std::to_string(i); };
  TResultRowSet set(0, false, TResultRowSet::kDefaultMemoryBudget);
  TDigestSet digests(TResultRowSet::kDefaultMemoryBudget);
  // Digests spread over the slots as real ones are (their first word is their home slot).
  const auto digest = [](int i, int round) { return DigestOf((i + 1) * 0x9e3779b97f4a7c15ULL, round); };
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < kAbove; ++i) {
      if (round == 0 && i == kBelow) {
        EXPECT_FALSE(set.SlotsOnLargePages()) << set.SlotCount();
        EXPECT_FALSE(digests.SlotsOnLargePages()) << digests.SlotCount();
      }
      ASSERT_EQ(set.Add(key(i), nullptr), i) << round;
      ASSERT_TRUE(digests.Add(digest(i, round))) << round;
    }
    EXPECT_TRUE(set.SlotsOnLargePages());
    EXPECT_TRUE(digests.SlotsOnLargePages());
    // Every entry moved into the large region when the slots grew (first round) or was put in the
    // cleared region again (second round), and no other is there.
    TDigestSet::TProbe probe;
    for (int i = 0; i < kAbove; ++i) {
      ASSERT_EQ(set.Find(key(i)), i) << round;
      ASSERT_TRUE(digests.Find(digest(i, round), probe)) << round;
      ASSERT_FALSE(digests.Find(digest(i, 1 - round), probe)) << round;
    }
    EXPECT_EQ(set.Find(key(kAbove)), -1);
    set.Reset();
    digests.Reset();
  }
  // A small fill after a large one gives the region back for heap slots.
  ASSERT_EQ(set.Add(key(1), nullptr), 0);
  set.Reset();
  EXPECT_FALSE(set.SlotsOnLargePages());
  EXPECT_EQ(set.SlotCount(), 16u);
  EXPECT_EQ(set.Find(key(1)), -1);
}

} // namespace result_row_set_test
} // namespace qorvan
