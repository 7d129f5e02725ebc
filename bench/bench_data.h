#pragma once

// The records and operations of the load-seek-range benchmark, generated from fixed seeds so that both
// engines get exactly the same work, and every run the same work as the last.
//
// Table "stock": ID (integer, primary key), Code (text of 10 letters, secondary index), Quantity
// (integer, secondary index), Price (float), Note (text up to 30 characters).

#include <cstdint>
#include <string>
#include <vector>

namespace qorvan::bench {

inline constexpr const char* kTableName = "stock";
inline constexpr int kCodeLength = 10;
inline constexpr int kNoteMaxLength = 30;

struct TStockRecord {
  int32_t ID = 0;
  std::string Code;
  int32_t Quantity = 0;
  double Price = 0;
  std::string Note;
};

// Quantity values run from 0 to QuantitySpan - 1 with about ten records per value, so a range count
// touches about the same number of keys whatever the record count.
int32_t QuantitySpan(int32_t recordCount);

// The record with that ID (1..recordCount).
TStockRecord MakeRecord(int32_t id, int32_t recordCount);

// The records with IDs 1..recordCount in a fixed shuffled order: the order of the load.
std::vector<TStockRecord> LoadRecords(int32_t recordCount);

// Primary keys to seek, all present in the table.
std::vector<int32_t> SeekKeys(int32_t recordCount, int32_t seekCount);

// The records of the small transactions: two per transaction, IDs after the loaded ones.
std::vector<TStockRecord> NewRecords(int32_t recordCount, int32_t transactionCount);
// The loaded record each small transaction changes.
std::vector<int32_t> ChangeKeys(int32_t recordCount, int32_t transactionCount);

// Inclusive Quantity ranges, each from 1 to 10 values wide.
struct TQuantityRange {
  int32_t Low = 0;
  int32_t High = 0;
};
std::vector<TQuantityRange> QuantityRanges(int32_t recordCount, int32_t rangeCount);

} // namespace qorvan::bench
