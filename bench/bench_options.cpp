/*
 * Turns the command line into a filled option record, or into nothing once the problem and the
 * usage are on stderr. ParseOptions walks the arguments once, left to right, and hands each value
 * to a parser for a count, a list of counts or a list of names. These parsers write their output
 * only after the whole text has passed. An option that is not given keeps its initial value from
 * TBenchOptions, and one given twice keeps the last value.
 */
#include "bench/bench_options.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <iostream>

namespace qorvan::bench {
namespace {

constexpr const char* kUsage =
    "usage: qorvan_vs_sqlite [--records N,...] [--seeks N] [--ranges N] [--transactions N] [--cache C,...] "
    "[--dir FOLDER] "
    "[--repeat N] [--marks] [--phases NAME,...]\n"
    "  --records  record counts to load, each at least 1 (default 10000,100000,1000000)\n"
    "  --seeks    primary-key seeks at each size (default 100000)\n"
    "  --ranges   Quantity range counts at each size (default 100000)\n"
    "  --transactions  small durable transactions at each size (default 5000)\n"
    "  --cache    cache memory of each engine: default (the engine's defaults) or MiB, at least 1\n"
    "             (default: default,256)\n"
    "  --dir      folder for the two databases (default: a temporary folder, "
    "removed at the end)\n"
    "  --repeat   runs of each engine at each size; the best time of each phase counts (default 1)\n"
    "  --marks    print each engine's process id and phase times on the monotonic clock\n"
    "  --phases   (maintenance) the phases to run: optimise, verify, index, alter, import, shared-import\n"
    "             (default: all)\n";

bool ParseCount(const char* text, int32_t minimum, int32_t& value) {
  const char* end = text + std::strlen(text);
  int32_t parsed = 0;
  // from_chars skips no blanks and stops at the first character that is no digit: "10k" gives 10
  // with ptr short of end and is refused below, as are an empty text and a number too large for
  // int32_t.
  const auto [ptr, error] = std::from_chars(text, end, parsed);
  if (error != std::errc() || ptr != end || parsed < minimum)
    return false;
  value = parsed;
  return true;
}

// The items of a comma-separated list, empty ones included.
std::vector<std::string> SplitList(const std::string& list) {
  std::vector<std::string> items;
  size_t start = 0;
  // The <= allows one more round at the very end, so "a," gives "a" and "". With no comma left,
  // find returns npos, min cuts it to the size, and start then passes the size and ends the loop.
  while (start <= list.size()) {
    const size_t comma = std::min(list.find(',', start), list.size());
    items.push_back(list.substr(start, comma - start));
    start = comma + 1;
  }
  return items;
}

// A comma-separated list of counts of at least `minimum`; "default" stands for 0 when allowed.
bool ParseList(const char* text, int32_t minimum, bool allowDefault, std::vector<int32_t>& values) {
  std::vector<int32_t> parsed;
  for (const std::string& item : SplitList(text)) {
    // The word "default" skips ParseCount and leaves this 0. With a minimum of 1 a typed 0 is
    // refused, so "default,256" gives 0 and 256 without ambiguity.
    int32_t value = 0;
    if (!(allowDefault && item == "default") && !ParseCount(item.c_str(), minimum, value))
      return false;
    parsed.push_back(value);
  }
  values = std::move(parsed);
  return true;
}

// A comma-separated list of non-empty names.
bool ParseNames(const char* text, std::vector<std::string>& names) {
  std::vector<std::string> parsed = SplitList(text);
  if (std::any_of(parsed.begin(), parsed.end(), [](const std::string& name) { return name.empty(); }))
    return false;
  names = std::move(parsed);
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
    // Handled before the check for a following argument because it takes no value and may stand
    // last.
    if (name == "--marks") {
      options.Marks = true;
      continue;
    }
    if (i + 1 >= argc) {
      std::cerr << "missing value after " << name << "\n" << kUsage;
      return std::nullopt;
    }
    const char* value = argv[++i];
    bool ok = true;
    if (name == "--records")
      ok = ParseList(value, 1, false, options.Records);
    else if (name == "--cache")
      ok = ParseList(value, 1, true, options.CacheMiB);
    else if (name == "--seeks")
      ok = ParseCount(value, 0, options.Seeks);
    else if (name == "--ranges")
      ok = ParseCount(value, 0, options.Ranges);
    else if (name == "--transactions")
      ok = ParseCount(value, 0, options.Transactions);
    else if (name == "--repeat")
      ok = ParseCount(value, 1, options.Repeat);
    else if (name == "--phases")
      ok = ParseNames(value, options.Phases);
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
