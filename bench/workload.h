#pragma once

// One engine's side of the benchmark. The harness creates a workload on an empty folder, times each
// phase call and compares the checksums the two sides return: equal checksums show that both did
// the same work and found the same records.

#include "bench/bench_data.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qorvan::bench {

class TWorkload {
public:
  virtual ~TWorkload() = default;

  // Creates the table and its two secondary indexes (not timed).
  virtual void CreateSchema() = 0;
  // Inserts the records in their order inside one transaction and commits it with the flush setting
  // the harness states. Returns the record count the table reports afterwards.
  virtual uint64_t Load(const std::vector<TStockRecord>& records) = 0;
  // Finds each primary key and reads the record's Quantity. Returns the sum of the found records'
  // Quantity plus the number of keys found, times 2^32 (each part of the checksum checks the other).
  virtual uint64_t Seek(const std::vector<int32_t>& keys) = 0;
  // Counts the records whose Quantity lies in each inclusive range, through the Quantity index.
  // Returns the sum of the counts.
  virtual uint64_t RangeCount(const std::vector<TQuantityRange>& ranges) = 0;
  // One durable transaction per change: appends two of the new records and adds 1 to the Quantity
  // of the record with the change's key, then commits with the load's flush setting. Returns the
  // record count afterwards plus the sum of the changed records' new Quantity times 2^32.
  virtual uint64_t SmallTransactions(const std::vector<TStockRecord>& newRecords,
                                     const std::vector<int32_t>& changeKeys) = 0;
};

// The seek checksum both sides build.
inline uint64_t SeekChecksum(uint64_t found, uint64_t quantitySum) {
  return (found << 32) + quantitySum;
}

} // namespace qorvan::bench
