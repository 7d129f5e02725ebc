/*
 * Formats the timings, memory use and allocation counts of two engines as aligned text on a stream
 * the caller supplies. Small helpers turn each measurement into text first, so a missing one
 * becomes "n/a" and still fits its string column. The printing functions keep no state between
 * calls, so they can be called in any order.
 */
#include "bench/phase_report.h"

#include <cstdio>

namespace qorvan::bench {
namespace {

std::string Seconds(const std::optional<double>& seconds) {
  if (!seconds)
    return "n/a";
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", *seconds);
  return text;
}

// QORVAN's seconds over SQLite's, so 1.5 s against 2.0 s gives "0.75" and a value below 1 means
// QORVAN took less time. A zero divisor gives "n/a".
std::string Ratio(const TPhaseRow& row) {
  if (!row.QorvanSeconds || !row.SqliteSeconds || *row.SqliteSeconds <= 0)
    return "n/a";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", *row.QorvanSeconds / *row.SqliteSeconds);
  return text;
}

// The later value comes first: 6.0 s after 0.5 s gives "12.00x".
std::string Factor(const std::optional<double>& to, const std::optional<double>& from) {
  if (!to || !from || *from <= 0)
    return "n/a";
  char text[32];
  std::snprintf(text, sizeof text, "%.2fx", *to / *from);
  return text;
}

double MiB(int64_t bytes) {
  return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

} // namespace

void PrintPhaseTable(std::ostream& out, const std::vector<TPhaseRow>& rows) {
  // The header and the rows below share the same column widths; change them together.
  char line[160];
  std::snprintf(line, sizeof line, "%-12s %12s %12s %12s %15s\n", "phase", "operations", "QORVAN s",
                "SQLite s", "QORVAN/SQLite");
  out << line;
  for (const TPhaseRow& row : rows) {
    std::snprintf(line, sizeof line, "%-12s %12lld %12s %12s %15s\n", row.Phase.c_str(),
                  static_cast<long long>(row.Operations), Seconds(row.QorvanSeconds).c_str(),
                  Seconds(row.SqliteSeconds).c_str(), Ratio(row).c_str());
    out << line;
  }
}

void PrintMemoryRow(std::ostream& out, const TMemoryRow& row) {
  char line[200];
  // The cast keeps the fraction, so 3 MiB over 2 MiB prints 1.50. Without SQLite growth the ratio
  // prints as 0.00.
  const double ratio = row.SqliteGrowth > 0 ? static_cast<double>(row.QorvanGrowth) / row.SqliteGrowth : 0;
  std::snprintf(line, sizeof line,
                "%-12s %12s %10.1f MiB %8.1f MiB %15.2f   (high-water marks %.1f / %.1f MiB)\n",
                "load memory", "", MiB(row.QorvanGrowth), MiB(row.SqliteGrowth), ratio, MiB(row.QorvanPeak),
                MiB(row.SqlitePeak));
  out << line;
}

// Both arrays are read by the index of the row, so each must hold at least rows.size() counts in
// the same order.
void PrintAllocations(std::ostream& out, const std::vector<TPhaseRow>& rows, const uint64_t* qorvan,
                      const uint64_t* sqlite) {
  out << "allocations per operation (QORVAN / SQLite):";
  char item[120];
  for (size_t i = 0; i < rows.size(); ++i) {
    // A phase with no operations shows its raw allocation count.
    const double operations = rows[i].Operations > 0 ? static_cast<double>(rows[i].Operations) : 1.0;
    std::snprintf(item, sizeof item, "%s %s %.2f / %.2f", i == 0 ? "" : ",", rows[i].Phase.c_str(),
                  static_cast<double>(qorvan[i]) / operations, static_cast<double>(sqlite[i]) / operations);
    out << item;
  }
  out << "\n";
}

void PrintGrowth(std::ostream& out, const std::vector<TGrowthStep>& steps) {
  if (steps.empty())
    return;
  out << "growth of the seconds from one record count to the next:\n";
  char line[160];
  std::snprintf(line, sizeof line, "%-12s %-20s %12s %12s\n", "phase", "records", "QORVAN", "SQLite");
  out << line;
  for (const TGrowthStep& step : steps) {
    const std::string records = std::to_string(step.FromRecords) + " -> " + std::to_string(step.ToRecords);
    // Phases are paired by position, so both steps must list them in the same order; extras in the
    // longer list are left out.
    for (size_t i = 0; i < step.From.size() && i < step.To.size(); ++i) {
      std::snprintf(line, sizeof line, "%-12s %-20s %12s %12s\n", step.From[i].Phase.c_str(), records.c_str(),
                    Factor(step.To[i].QorvanSeconds, step.From[i].QorvanSeconds).c_str(),
                    Factor(step.To[i].SqliteSeconds, step.From[i].SqliteSeconds).c_str());
      out << line;
    }
  }
}

} // namespace qorvan::bench
