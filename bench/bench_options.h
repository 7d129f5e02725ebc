#pragma once

// Command line of the benchmark:
//   qorvan_vs_sqlite [--records N] [--seeks N] [--ranges N] [--transactions N] [--dir FOLDER]
// Defaults: 1,000,000 records, 100,000 seeks, 100,000 range counts, 5,000 small durable transactions,
// a fresh temporary folder that is
// removed at the end. A folder given with --dir is created when missing, must hold no benchmark files
// yet, and is kept.

#include <cstdint>
#include <optional>
#include <string>

namespace qorvan::bench {

struct TBenchOptions {
  int32_t Records = 1'000'000;
  int32_t Seeks = 100'000;
  int32_t Ranges = 100'000;
  int32_t Transactions = 5'000;
  std::string Folder;
};

// The options, or nothing after printing the problem and the usage to stderr. --help prints the
// usage and also gives nothing.
std::optional<TBenchOptions> ParseOptions(int argc, char** argv);

} // namespace qorvan::bench
