/*
 * Derives the benchmark's stock records, lookup keys and quantity ranges from fixed seeds. Each
 * generating function starts its own TSplitMix, so its values do not depend on which others ran
 * before. LoadRecords and NewRecords both take their rows from MakeRecord, and QuantitySpan ties
 * the quantities to the ranges that query them.
 */
#include "bench/bench_data.h"

#include <algorithm>

namespace qorvan::bench {
namespace {

// SplitMix64: a small generator whose output is the same on every platform and library version,
// unlike the distributions of <random>.
class TSplitMix {
public:
  explicit TSplitMix(uint64_t seed) : FState(seed) {}
  uint64_t Next() {
    uint64_t z = (FState += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // A value in [0, bound); bound > 0. The modulo bias is irrelevant here.
  uint64_t Below(uint64_t bound) { return Next() % bound; }

private:
  uint64_t FState;
};

constexpr uint64_t kRecordSeed = 0x51A7C0DE;
constexpr uint64_t kOrderSeed = 0x0DDBA11;
constexpr uint64_t kSeekSeed = 0x5EEC;
constexpr uint64_t kRangeSeed = 0xA11CE;
constexpr uint64_t kChangeSeed = 0xC4A26E;

} // namespace

// At least 1, because Below divides by it: 1000 records give 100, and 5 give 1 rather than 0.
int32_t QuantitySpan(int32_t recordCount) {
  return std::max(1, recordCount / 10);
}

TStockRecord MakeRecord(int32_t id, int32_t recordCount) {
  // Seeding by ID lets a record be made alone, whatever the order of the load.
  TSplitMix random(kRecordSeed ^ (static_cast<uint64_t>(id) << 20));
  TStockRecord record;
  record.ID = id;
  record.Code.resize(kCodeLength);
  for (char& c : record.Code)
    c = static_cast<char>('A' + random.Below(26));
  record.Quantity = static_cast<int32_t>(random.Below(QuantitySpan(recordCount)));
  // Whole cents, from 0.00 to 99,999.99.
  record.Price = static_cast<double>(random.Below(10'000'000)) / 100.0;
  record.Note =
      "Lote " + std::to_string(random.Below(1'000'000)) + " prateleira " + std::to_string(random.Below(100));
  // The longest note built above has 25 characters, so this cut only matters if the wording or the
  // ranges grow.
  record.Note.resize(std::min<size_t>(record.Note.size(), kNoteMaxLength));
  return record;
}

std::vector<TStockRecord> LoadRecords(int32_t recordCount) {
  std::vector<int32_t> ids(static_cast<size_t>(std::max(0, recordCount)));
  for (size_t i = 0; i < ids.size(); ++i)
    ids[i] = static_cast<int32_t>(i + 1);
  TSplitMix random(kOrderSeed);
  // Fisher-Yates shuffle from the end: position i - 1 swaps with one of 0 to i - 1, so an entry
  // may stay in place.
  for (size_t i = ids.size(); i > 1; --i)
    std::swap(ids[i - 1], ids[random.Below(i)]);
  std::vector<TStockRecord> records;
  records.reserve(ids.size());
  for (int32_t id : ids)
    records.push_back(MakeRecord(id, recordCount));
  return records;
}

std::vector<int32_t> SeekKeys(int32_t recordCount, int32_t seekCount) {
  std::vector<int32_t> keys;
  // Without records there is no key to seek, and Below(0) would divide by zero.
  if (recordCount <= 0)
    return keys;
  TSplitMix random(kSeekSeed);
  keys.reserve(static_cast<size_t>(std::max(0, seekCount)));
  for (int32_t i = 0; i < seekCount; ++i)
    keys.push_back(static_cast<int32_t>(random.Below(recordCount)) + 1);
  return keys;
}

std::vector<TStockRecord> NewRecords(int32_t recordCount, int32_t transactionCount) {
  std::vector<TStockRecord> records;
  records.reserve(static_cast<size_t>(std::max(0, transactionCount)) * 2);
  // With 1000 records and 3 transactions the IDs are 1001 to 1006; passing the loaded count keeps
  // their quantities in the same span.
  for (int32_t i = 1; i <= 2 * transactionCount; ++i)
    records.push_back(MakeRecord(recordCount + i, recordCount));
  return records;
}

std::vector<int32_t> ChangeKeys(int32_t recordCount, int32_t transactionCount) {
  std::vector<int32_t> keys;
  TSplitMix random(kChangeSeed);
  keys.reserve(static_cast<size_t>(std::max(0, transactionCount)));
  for (int32_t i = 0; i < transactionCount; ++i)
    keys.push_back(static_cast<int32_t>(random.Below(static_cast<uint64_t>(recordCount))) + 1);
  return keys;
}

std::vector<TQuantityRange> QuantityRanges(int32_t recordCount, int32_t rangeCount) {
  std::vector<TQuantityRange> ranges;
  TSplitMix random(kRangeSeed);
  const int32_t span = QuantitySpan(recordCount);
  ranges.reserve(static_cast<size_t>(std::max(0, rangeCount)));
  for (int32_t i = 0; i < rangeCount; ++i) {
    TQuantityRange range;
    range.Low = static_cast<int32_t>(random.Below(span));
    // Adds 0 to 9, giving 1 to 10 values with both ends included. High may pass the last quantity:
    // with a span of 100, Low 99 can reach 108.
    range.High = range.Low + static_cast<int32_t>(random.Below(10));
    ranges.push_back(range);
  }
  return ranges;
}

} // namespace qorvan::bench
