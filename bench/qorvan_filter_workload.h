#pragma once

// The QORVAN side of the filter benchmark: table "stock" with a primary index on ID and secondary
// indexes on Quantity and Bin, loaded in one transaction committed with a forced flush; one cursor on
// the primary index adds, activates and drops one filter per condition and counts or reads through
// it. Engine errors pass through as std::exception.

#include "bench/filter_workload.h"

#include <memory>
#include <string>

namespace qorvan::bench {

class TQorvanFilterWorkload : public TFilterWorkload {
public:
  explicit TQorvanFilterWorkload(const std::string& folder);
  ~TQorvanFilterWorkload() override;

  uint64_t Load(const std::vector<TStockRecord>& records) override;
  uint64_t Count(const TFilterPhase& phase) override;
  uint64_t Scan(const TFilterPhase& phase) override;

private:
  struct TEngine;

  std::string FFolder;
  std::unique_ptr<TEngine> FEngine;
};

} // namespace qorvan::bench
