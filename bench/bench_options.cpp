#include "bench/bench_options.h"

#include <charconv>
#include <cstring>
#include <iostream>

namespace qorvan::bench {
namespace {

constexpr const char* kUsage =
    "usage: qorvan_vs_sqlite [--records N] [--seeks N] [--ranges N] [--transactions N] [--dir FOLDER]\n"
    "  --records  records to load (default 1000000, at least 1)\n"
    "  --seeks    primary-key seeks (default 100000)\n"
    "  --ranges   Quantity range counts (default 100000)\n"
    "  --transactions  small durable transactions, each 2 appends and 1 change (default 5000)\n"
    "  --dir      folder for the two databases (default: a temporary folder, "
    "removed at the end)\n";

bool ParseCount(const char* text, int32_t minimum, int32_t& value) {
  const char* end = text + std::strlen(text);
  int32_t parsed = 0;
  const auto [ptr, error] = std::from_chars(text, end, parsed);
  if (error != std::errc() || ptr != end || parsed < minimum)
    return false;
  value = parsed;
  return true;
}

} // namespace

std::optional<TBenchOptions> ParseOptions(int argc, char** argv) {
  TBenchOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    if (name == "--help" || name == "-h") {
      std::cerr << kUsage;
      return std::nullopt;
    }
    if (i + 1 >= argc) {
      std::cerr << "missing value after " << name << "\n" << kUsage;
      return std::nullopt;
    }
    const char* value = argv[++i];
    bool ok = true;
    if (name == "--records")
      ok = ParseCount(value, 1, options.Records);
    else if (name == "--seeks")
      ok = ParseCount(value, 0, options.Seeks);
    else if (name == "--ranges")
      ok = ParseCount(value, 0, options.Ranges);
    else if (name == "--transactions")
      ok = ParseCount(value, 0, options.Transactions);
    else if (name == "--dir")
      options.Folder = value;
    else {
      std::cerr << "unknown option " << name << "\n" << kUsage;
      return std::nullopt;
    }
    if (!ok) {
      std::cerr << "bad value for " << name << ": " << value << "\n" << kUsage;
      return std::nullopt;
    }
  }
  return options;
}

} // namespace qorvan::bench
