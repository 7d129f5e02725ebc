#pragma once

// The table the benchmark prints: one row per phase with its operation count, the seconds each engine
// took and the ratio QORVAN / SQLite (above 1: QORVAN is slower). A side that did not run shows "n/a".

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace qorvan::bench {

struct TPhaseRow {
  std::string Phase;
  int64_t Operations = 0;
  std::optional<double> QorvanSeconds;
  std::optional<double> SqliteSeconds;
};

void PrintPhaseTable(std::ostream& out, const std::vector<TPhaseRow>& rows);

} // namespace qorvan::bench
