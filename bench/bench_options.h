#pragma once

// Command line of the benchmark:
//   qorvan_vs_sqlite [--records N,N,...] [--seeks N] [--ranges N] [--transactions N] [--cache C,C,...]
//                    [--dir FOLDER]
//                    [--repeat N] [--marks] [--phases NAME,...]
// Defaults: 10,000, 100,000 and 1,000,000 records; 100,000 seeks, 100,000 range counts and 5,000
// small transactions at each size; the caches at the engine's defaults and at 256 MiB (a cache is "default"
// or a number of MiB, the same memory for both engines); a fresh temporary folder that is removed at the end.
// A folder given with --dir is created when missing, must hold no benchmark files yet, and is kept. --marks
// prints each engine's process id and the start and end of its phases on the monotonic clock, so that
// a profile of the run (perf record -k CLOCK_MONOTONIC) can be cut into phases. --repeat runs each
// engine N times at each size (each time in a fresh process and folder) and keeps each phase's best
// time and the largest load memory, which evens out a machine that is not quite idle. --phases (the
// maintenance benchmark) runs only the phases named, e.g. optimise, on both engines.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qorvan::bench {

struct TBenchOptions {
  std::vector<int32_t> Records{10'000, 100'000, 1'000'000};
  int32_t Seeks = 100'000;
  int32_t Ranges = 100'000;
  int32_t Transactions = 5'000;
  // Cache MiB of each run; 0 is the engine's defaults.
  std::vector<int32_t> CacheMiB{0, 256};
  std::string Folder;
  bool Marks = false;
  int32_t Repeat = 1;
  // Names of the phases to run; empty runs them all.
  std::vector<std::string> Phases;
};

// The options, or nothing after printing the problem and the usage to stderr. --help prints the
// usage and also gives nothing.
std::optional<TBenchOptions> ParseOptions(int argc, char** argv);

} // namespace qorvan::bench
