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

// Peak memory of the load: the growth of each engine's resident set during it and the high-water mark.
struct TMemoryRow {
  int64_t QorvanGrowth = 0, SqliteGrowth = 0;
  int64_t QorvanPeak = 0, SqlitePeak = 0;
};
void PrintMemoryRow(std::ostream& out, const TMemoryRow& row);

// Heap allocations per operation of each phase, QORVAN / SQLite (one entry per row).
void PrintAllocations(std::ostream& out, const std::vector<TPhaseRow>& rows, const uint64_t* qorvan,
                      const uint64_t* sqlite);

// Growth from one record count to the next: each engine's seconds at the larger count over its
// seconds at the smaller, per phase (the seek and range phases do the same number of operations at
// every size, so theirs is the growth of one operation's cost).
struct TGrowthStep {
  int32_t FromRecords = 0, ToRecords = 0;
  std::vector<TPhaseRow> From, To;
};
void PrintGrowth(std::ostream& out, const std::vector<TGrowthStep>& steps);

} // namespace qorvan::bench
