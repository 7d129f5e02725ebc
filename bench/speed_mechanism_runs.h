#pragma once

// What each of the engine's speed mechanisms buys on a benchmark: the benchmark run with every
// mechanism on, then with each one off in turn and with all of them off (the variables of
// engine/runtime/speed_switches.h), each run a child process of the benchmark's own program, rounds
// interleaved and repeated. Every run must compute the same rows, totals and display list as the
// first run with every mechanism on; a run that differs is a fault of the mechanism it switched off,
// and fails the comparison.

#include <string>
#include <vector>

namespace quendor::bench {

// What one run of the report gives: its times and what it computed.
struct TReportRunResult {
  double Seconds = 0, ProcessorSeconds = 0;
  int Rows = 0;
  size_t Pages = 0;
  std::string Totals; // the sums a run is checked by, in full and without blanks
  std::string DisplayList;
};

// The line a child run prints for the driver (all but the display list, which goes to a file), and
// its reading: false when `line` is not one.
std::string ReportRunLine(const TReportRunResult& result);
bool ReadReportRunLine(const std::string& line, TReportRunResult& result);

// Runs `program` with `arguments` plus "--dump FILE" in every configuration, `rounds` times, under
// `folder` (its files are made there); prints the table of times and ratios. The child prints a
// ReportRunLine and writes its display list's text to FILE. Returns 0, or 1 after saying on stderr
// which run failed or differed.
int CompareSpeedMechanisms(const std::string& program, const std::vector<std::string>& arguments,
                           const std::string& folder, int rounds);

} // namespace quendor::bench
