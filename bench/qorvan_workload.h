#pragma once

// The QORVAN side: a local session on the benchmark folder, the table "stock" created with a primary
// index on ID and secondary indexes on Code and Quantity, and one cursor that does all the work
// through the engine's own record, key and range operations. The load runs in one full transaction
// of the database directory, committed with a forced flush. Engine errors pass through as
// std::exception.

#include "bench/workload.h"

#include <memory>
#include <string>

namespace qorvan::bench {

class TQorvanWorkload : public TWorkload {
public:
  explicit TQorvanWorkload(const std::string& folder);
  ~TQorvanWorkload() override;

  void CreateSchema() override;
  uint64_t Load(const std::vector<TStockRecord>& records) override;
  uint64_t Seek(const std::vector<int32_t>& keys) override;
  uint64_t RangeCount(const std::vector<TQuantityRange>& ranges) override;
  uint64_t SmallTransactions(const std::vector<TSmallTransaction>& transactions) override;

private:
  struct TEngine;

  std::string FFolder;
  std::unique_ptr<TEngine> FEngine;
};

} // namespace qorvan::bench
