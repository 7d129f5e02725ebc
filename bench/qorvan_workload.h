#pragma once

// The QORVAN side: a local session on the benchmark folder, the table "stock" created with a primary
// index on ID and secondary indexes on Code and Quantity, and one cursor that does all the work
// through the engine's own record, key and range operations. The load runs in one full transaction
// of the database directory, committed with a forced flush. Engine errors pass through as
// std::exception.
//
// Cache memory: the engine's defaults (a data cache and an index cache per table), or a number of
// bytes split evenly between the data and the index cache. Engine settings are process-wide: create
// one workload per process.

#include "bench/workload.h"

#include <memory>
#include <string>

namespace qorvan::bench {

class TQorvanWorkload : public TWorkload {
public:
  // cacheBytes 0 keeps the engine's default caches.
  TQorvanWorkload(const std::string& folder, int64_t cacheBytes);
  // The bytes of the engine's default data and index caches of one table.
  static int64_t DefaultCacheBytes();
  ~TQorvanWorkload() override;

  void CreateSchema() override;
  uint64_t Load(const std::vector<TStockRecord>& records) override;
  uint64_t Seek(const std::vector<int32_t>& keys) override;
  uint64_t RangeCount(const std::vector<TQuantityRange>& ranges) override;
  uint64_t SmallTransactions(const std::vector<TStockRecord>& newRecords,
                             const std::vector<int32_t>& changeKeys) override;

private:
  struct TEngine;

  std::string FFolder;
  std::unique_ptr<TEngine> FEngine;
};

} // namespace qorvan::bench
