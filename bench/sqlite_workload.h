#pragma once

// The SQLite side: one database file "stock.sqlite" in the benchmark folder, the same schema as the
// engine's table (INTEGER PRIMARY KEY, an index on Code and one on Quantity), prepared statements
// reused for every operation. synchronous=FULL with the rollback journal, so the commit of the load
// reaches the disk as the engine's forced-flush commit does; a page cache of the bytes the harness
// gives, the same bytes the engine's caches get. Errors raise std::runtime_error with SQLite's message.

#include "bench/workload.h"

#include <memory>
#include <string>

struct sqlite3;

namespace qorvan::bench {

class TSqliteWorkload : public TWorkload {
public:
  // Opens (creates) the database file in folder; the page cache holds cacheBytes.
  TSqliteWorkload(const std::string& folder, int64_t cacheBytes);
  ~TSqliteWorkload() override;

  void CreateSchema() override;
  uint64_t Load(const std::vector<TStockRecord>& records) override;
  uint64_t Seek(const std::vector<int32_t>& keys) override;
  uint64_t RangeCount(const std::vector<TQuantityRange>& ranges) override;
  uint64_t SmallTransactions(const std::vector<TStockRecord>& newRecords,
                             const std::vector<int32_t>& changeKeys) override;

private:
  void Execute(const char* sql);
  uint64_t RecordCount();

  sqlite3* FDatabase = nullptr;
  int64_t FCacheBytes = 0;
};

} // namespace qorvan::bench
