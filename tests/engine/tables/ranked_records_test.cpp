// Records given in any order with their ranks must come back in rank order, each whole and once, ranks
// no record came for passed over, whether they fit the memory or go through the temporary file.

#include "engine/tables/ranked_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace qorvan {
namespace ranked_records_test {

// A record of `size` bytes (at least 4): its rank, then bytes that follow from it.
std::vector<uint8_t> RecordOf(size_t rank, size_t size) {
  std::vector<uint8_t> record(size);
  const auto value = static_cast<uint32_t>(rank);
  std::memcpy(record.data(), &value, sizeof value);
  for (size_t i = sizeof value; i < size; ++i)
    record[i] = static_cast<uint8_t>(rank * 7 + i);
  return record;
}

TEST(RankedRecords, ComeBackInRankOrderWithinAndPastTheirMemory) {
  const struct {
    size_t count, recordSize, memory;
    size_t missingEvery; // every n-th rank gets no record (0: none missing)
    bool spills;
  } cases[] = {
      {0, 16, 1024, 0, false},  {1, 16, 1024, 0, false},  {500, 16, 1 << 20, 7, false},
      {500, 16, 1024, 0, true}, {1000, 24, 512, 3, true}, {257, 100, 200, 0, true},
      {300, 4, 1, 2, true}, // a record per range
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " records of " << c.recordSize << " bytes in " << c.memory);
    std::vector<size_t> ranks;
    for (size_t rank = 0; rank < c.count; ++rank)
      if (c.missingEvery == 0 || rank % c.missingEvery != 1)
        ranks.push_back(rank);
    std::shuffle(ranks.begin(), ranks.end(), std::mt19937(static_cast<uint32_t>(c.count)));
    TRankedRecords ordered(c.recordSize, c.count, c.memory, TErrorContext{});
    for (const size_t rank : ranks)
      ordered.Add(rank, RecordOf(rank, c.recordSize).data());
    std::vector<size_t> emitted;
    ordered.Emit([&](const uint8_t* record) {
      uint32_t rank = 0;
      std::memcpy(&rank, record, sizeof rank);
      EXPECT_EQ(std::vector<uint8_t>(record, record + c.recordSize), RecordOf(rank, c.recordSize));
      emitted.push_back(rank);
    });
    std::sort(ranks.begin(), ranks.end());
    EXPECT_EQ(emitted, ranks);
    EXPECT_EQ(ordered.SpilledRanges() > 0, c.spills);
  }
}

TEST(RankedRecords, RefusesARankPastTheCountAndASecondEmit) {
  TRankedRecords ordered(8, 4, 1024, TErrorContext{});
  EXPECT_THROW(ordered.Add(4, RecordOf(4, 8).data()), EQORVANEngineError);
  ordered.Add(3, RecordOf(3, 8).data());
  ordered.Emit([](const uint8_t*) {});
  EXPECT_THROW(ordered.Emit([](const uint8_t*) {}), EQORVANEngineError);
  EXPECT_THROW(ordered.Add(0, RecordOf(0, 8).data()), EQORVANEngineError);
}

} // namespace ranked_records_test
} // namespace qorvan
