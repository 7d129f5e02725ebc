#pragma once

// The SQLite side of the filter benchmark: "filters.sqlite" in the benchmark folder, the same table
// with indexes on Quantity and Bin, the same durability as the load benchmark (synchronous=FULL,
// rollback journal) and a page cache of the bytes given (the QORVAN side's buffer memory). Each condition
// runs as a prepared SELECT COUNT(*) or SELECT ID, prepared once per condition text. Errors raise
// std::runtime_error.

#include "bench/filter_workload.h"

#include <cstdint>
#include <string>

struct sqlite3;

namespace qorvan::bench {

class TSqliteFilterWorkload : public TFilterWorkload {
public:
  TSqliteFilterWorkload(const std::string& folder, int64_t cacheBytes);
  ~TSqliteFilterWorkload() override;

  uint64_t Load(const std::vector<TStockRecord>& records) override;
  uint64_t Count(const TFilterPhase& phase) override;
  uint64_t Scan(const TFilterPhase& phase) override;

private:
  void Execute(const char* sql);

  sqlite3* FDatabase = nullptr;
  int64_t FCacheKiB;
};

} // namespace qorvan::bench
