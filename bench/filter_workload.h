#pragma once

// One engine's side of the filter benchmark: the stock records of bench_data.h plus a column Bin =
// ID mod 100 with an index of its own, so that "Bin = v" passes exactly 1 % of the records. Each
// phase runs a list of conditions and returns a checksum that the other side must match: counts
// are summed; scans read every passing record and add (records found << 32) + the sum of their IDs.

#include "bench/bench_data.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qorvan::bench {

inline constexpr int32_t kBins = 100;

inline int32_t BinOf(int32_t id) {
  return id % kBins;
}

// One phase's condition, written with "?" for its values in a form both engines read the same way
// (an SQL WHERE clause and a filter expression), and the values of each run: SQLite prepares it once
// and binds them; the engine's filter gets the values written into its text.
struct TFilterPhase {
  std::string Condition;
  std::vector<std::vector<int64_t>> Values;
};

// The condition with the run's values in place of its "?" marks.
std::string FilterText(const std::string& condition, const std::vector<int64_t>& values);

class TFilterWorkload {
public:
  virtual ~TFilterWorkload() = default;
  // Creates the table with indexes on Quantity and Bin and loads the records in one transaction
  // (not timed); returns the record count the table reports.
  virtual uint64_t Load(const std::vector<TStockRecord>& records) = 0;
  // The number of records passing the condition, summed over the runs.
  virtual uint64_t Count(const TFilterPhase& phase) = 0;
  // Reads every record passing the condition: (records << 32) + sum of IDs, summed over the runs.
  virtual uint64_t Scan(const TFilterPhase& phase) = 0;
};

} // namespace qorvan::bench
