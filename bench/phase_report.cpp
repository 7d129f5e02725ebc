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

std::string Ratio(const TPhaseRow& row) {
  if (!row.QorvanSeconds || !row.SqliteSeconds || *row.SqliteSeconds <= 0)
    return "n/a";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", *row.QorvanSeconds / *row.SqliteSeconds);
  return text;
}

} // namespace

void PrintPhaseTable(std::ostream& out, const std::vector<TPhaseRow>& rows) {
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

} // namespace qorvan::bench
