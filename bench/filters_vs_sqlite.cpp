// Filtered counts and filtered scans on QORVAN (cursor filters) next to SQLite (prepared COUNT(*) and
// SELECT of the same conditions), at 10^4, 10^5 and 10^6 records (up to --max-records). Per size it
// prints the seconds of each phase with their ratio, then the growth of each side per 10× records,
// and at the largest size how much faster the 1 % indexed equality counts than the same condition
// written so that no index serves it. Both sides load in one transaction committed durably (QORVAN
// forced flush, SQLite synchronous=FULL) and work with the same cache memory: QORVAN's default
// data and index buffers and a SQLite page cache of those bytes, or --cache MiB for both (QORVAN
// half for records, half for index pages). Results must agree, or the run fails.
//
//   filters_vs_sqlite [--max-records N] [--cache MIB] [--dir FOLDER]

#include "bench/filter_workload.h"
#include "bench/phase_report.h"
#include "bench/qorvan_filter_workload.h"
#include "bench/sqlite_filter_workload.h"

#include "engine/core/data_engine.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <system_error>

namespace qorvan::bench {

// Walks the condition once and takes the values in order: "Quantity BETWEEN ? AND ?" with {7, 16}
// becomes "Quantity BETWEEN 7 AND 16". A "?" left over when the values run out stays in the text,
// and surplus values are ignored. A "?" inside quotes would be replaced too.
std::string FilterText(const std::string& condition, const std::vector<int64_t>& values) {
  std::string text;
  size_t next = 0;
  for (char c : condition) {
    if (c == '?' && next < values.size())
      text += std::to_string(values[next++]);
    else
      text += c;
  }
  return text;
}

namespace {

namespace fs = std::filesystem;

enum class TKind { Count, Scan };

struct TPhase {
  std::string Name;
  TKind Kind;
  TFilterPhase Work;
};

// A small fixed generator, so both sides and every run get the same values.
uint64_t Mix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// The order of this list matters: the loops below fill the values by position, and Run takes
// entries 1 and 2 as the indexed and the unindexed equality for its speedup check. A new phase
// belongs at the end.
std::vector<TPhase> Phases(int32_t records) {
  const int64_t span = QuantitySpan(records);
  // The division is whole: 10,000 records give a width of 10 and 1,000,000 give 1,000; below 1,000
  // records the floor of 1 keeps the range from being empty.
  const int64_t width = std::max<int64_t>(1, records / 1000); // about 1 % of the records
  std::vector<TPhase> phases{
      {"range count", TKind::Count, {"Quantity BETWEEN ? AND ?", {}}},
      {"1% eq count", TKind::Count, {"Bin = ?", {}}},
      {"1% eq noidx", TKind::Count, {"Bin + 0 = ?", {}}},
      {"scan noidx", TKind::Scan, {"Price < ?", {}}},
      {"scan idx+scan", TKind::Scan, {"Bin = ? AND Price < ?", {}}},
  };
  for (int i = 0; i < 200; ++i) {
    // The start falls in 0 to span - width, so the whole range stays inside the span. The inner
    // floor of 1 avoids a modulo by zero, or by a negative number turned into a huge unsigned one,
    // when the span is narrower than the width.
    const int64_t low =
        static_cast<int64_t>(Mix(i) % static_cast<uint64_t>(std::max<int64_t>(1, span - width + 1)));
    // BETWEEN includes both ends, hence the - 1: a start of 7 with a width of 10 gives 7 to 16,
    // ten values.
    phases[0].Work.Values.push_back({low, low + width - 1});
    // 200 runs over 100 bins ask for each bin twice.
    phases[1].Work.Values.push_back({i % kBins});
  }
  for (int i = 0; i < 5; ++i) {
    // The phase's Bin + 0 passes the same records as Bin alone, but as an expression it keeps the
    // index on Bin out of play. The five runs ask for bins 0, 37, 74, 11 and 48.
    phases[2].Work.Values.push_back({(i * 37) % kBins});
    phases[3].Work.Values.push_back({900 + 50 * i}); // prices run to 100,000: about 1 %
  }
  for (int i = 0; i < 20; ++i)
    phases[4].Work.Values.push_back({(i * 13) % kBins, 50000});
  return phases;
}

// Seconds is empty until the phase has finished; Checksum means something only when Seconds is
// set, so readers test Seconds first.
struct TResult {
  std::optional<double> Seconds;
  uint64_t Checksum = 0;
};

// Loads, then runs every phase; a failure is reported and leaves the rest empty.
std::vector<TResult> RunSide(const char* name, TFilterWorkload& workload,
                             const std::vector<TStockRecord>& records, const std::vector<TPhase>& phases) {
  std::vector<TResult> results(phases.size());
  try {
    std::cout << "  " << name << ": loading..." << std::flush;
    if (workload.Load(records) != records.size())
      throw std::runtime_error("the table does not hold every record");
    for (size_t i = 0; i < phases.size(); ++i) {
      std::cout << " " << phases[i].Name << "..." << std::flush;
      const auto start = std::chrono::steady_clock::now();
      // The checksum is stored before the time: when Count or Scan throws, Seconds stays empty and
      // the phase counts as not run.
      results[i].Checksum =
          phases[i].Kind == TKind::Count ? workload.Count(phases[i].Work) : workload.Scan(phases[i].Work);
      results[i].Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    std::cout << " done" << std::endl;
  } catch (const std::exception& error) {
    std::cout << " failed" << std::endl;
    std::cerr << name << " failed: " << error.what() << std::endl;
  }
  return results;
}

struct TSizeResults {
  std::vector<TResult> Qorvan;
  std::vector<TResult> Sqlite;
};

// The cache bytes of both sides: QORVAN's buffers, set to `cacheMiB` first when it is above 0.
int64_t EqualCacheBytes(int32_t cacheMiB) {
  TDataEngine& engine = DataEngine();
  if (cacheMiB > 0) {
    // Computed in 64 bits, as 4096 MiB is 2^32 bytes; its half, 2^31, is one more than an int32_t
    // holds and is cut to INT32_MAX.
    const int32_t half =
        static_cast<int32_t>(std::min<int64_t>(int64_t{cacheMiB} * 1024 * 1024 / 2, INT32_MAX));
    engine.MaxDataBufferSize = engine.MaxIndexBufferSize = half;
    // The count limits are raised as far as they go, so that the byte sizes are what bounds the
    // buffers.
    engine.MaxDataBufferCount = engine.MaxIndexBufferCount = INT32_MAX;
  }
  return static_cast<int64_t>(engine.MaxDataBufferSize) + engine.MaxIndexBufferSize;
}

// The cache sizes are settled before any workload exists. The exit code is a failure when
// checksums differ or the speedup limit is missed; exceptions go to main.
int Run(int32_t maxRecords, int32_t cacheMiB, const std::string& dir) {
  const int64_t cacheBytes = EqualCacheBytes(cacheMiB);
  fs::path folder;
  bool temporary = dir.empty();
  if (temporary) {
    std::string pattern = (fs::temp_directory_path() / "qorvan_filters.XXXXXX").string();
    if (!mkdtemp(pattern.data()))
      throw std::system_error(errno, std::generic_category(), "cannot create a temporary folder");
    folder = pattern;
  } else {
    folder = fs::absolute(dir);
    fs::create_directories(folder);
  }
  // Removes a temporary folder on every way out of Run, exceptions included. It is declared before
  // the workloads, so these are destroyed first, and it takes an error_code because a destructor
  // must not throw.
  struct TCleanup {
    fs::path Folder;
    bool Temporary;
    ~TCleanup() {
      std::error_code ignored;
      if (Temporary)
        fs::remove_all(Folder, ignored);
    }
  } cleanup{folder, temporary};

  std::cout << "QORVAN filters vs SQLite prepared statements; folder " << folder.string() << "\n"
            << "table \"stock\" (ID primary key; indexes on Quantity and Bin = ID mod 100); load in one "
               "durable transaction on both sides\n"
            << "cache: QORVAN " << DataEngine().MaxDataBufferSize << " bytes of data and "
            << DataEngine().MaxIndexBufferSize << " bytes of index buffers; SQLite cache_size "
            << (cacheBytes + 1023) / 1024 << " KiB\n";
  bool agree = true;
  // Ordered by record count, which both the growth steps and the look at the largest size below
  // rely on.
  std::map<int32_t, TSizeResults> bySize;
  std::vector<TPhase> phases;
  for (int32_t records = 10'000; records <= maxRecords; records *= 10) {
    std::cout << "\n" << records << " records" << std::endl;
    const std::vector<TStockRecord> load = LoadRecords(records);
    phases = Phases(records);
    const fs::path qorvanFolder = folder / ("qorvan-" + std::to_string(records));
    const fs::path sqliteFolder = folder / ("sqlite-" + std::to_string(records));
    if (!fs::create_directory(qorvanFolder) || !fs::create_directory(sqliteFolder))
      throw std::runtime_error("the benchmark folder already holds a run of this size: give an empty folder");
    TSizeResults results;
    {
      TQorvanFilterWorkload qorvan(qorvanFolder.string());
      results.Qorvan = RunSide("QORVAN", qorvan, load, phases);
    }
    {
      TSqliteFilterWorkload sqlite(sqliteFolder.string(), cacheBytes);
      results.Sqlite = RunSide("SQLite", sqlite, load, phases);
    }
    std::vector<TPhaseRow> rows;
    for (size_t i = 0; i < phases.size(); ++i) {
      rows.push_back({phases[i].Name, static_cast<int64_t>(phases[i].Work.Values.size()),
                      results.Qorvan[i].Seconds, results.Sqlite[i].Seconds});
      // Only phases that finished on both sides can be compared. A difference is noted and the
      // larger sizes still run.
      if (results.Qorvan[i].Seconds && results.Sqlite[i].Seconds &&
          results.Qorvan[i].Checksum != results.Sqlite[i].Checksum) {
        std::cerr << phases[i].Name << " at " << records << ": results differ (QORVAN "
                  << results.Qorvan[i].Checksum << ", SQLite " << results.Sqlite[i].Checksum << ")"
                  << std::endl;
        agree = false;
      }
    }
    PrintPhaseTable(std::cout, rows);
    bySize[records] = std::move(results);
    // Stops before the loop's multiplication can overflow: for a limit of 2,000,000,000 the size
    // 1,000,000,000 is above 200,000,000 and ends the loop, where ten times as much would not fit
    // an int32_t.
    if (records > maxRecords / 10)
      break;
  }

  std::cout << "\ngrowth of the time per 10x records (QORVAN / SQLite)\n";
  for (auto it = bySize.begin(); it != bySize.end(); ++it) {
    const auto next = std::next(it);
    if (next == bySize.end())
      break;
    for (size_t i = 0; i < phases.size(); ++i) {
      // A missing time or a zero base gives n/a instead of a division by zero; 0.020 s growing to
      // 0.230 s prints 11.5x.
      auto growth = [&](const std::vector<TResult>& from, const std::vector<TResult>& to) {
        if (!from[i].Seconds || !to[i].Seconds || *from[i].Seconds <= 0)
          return std::string("n/a");
        char text[32];
        std::snprintf(text, sizeof text, "%.1fx", *to[i].Seconds / *from[i].Seconds);
        return std::string(text);
      };
      char line[160];
      std::snprintf(line, sizeof line, "%-14s %8d -> %-8d %10s %10s\n", phases[i].Name.c_str(), it->first,
                    next->first, growth(it->second.Qorvan, next->second.Qorvan).c_str(),
                    growth(it->second.Sqlite, next->second.Sqlite).c_str());
      std::cout << line;
    }
  }

  bool fastEnough = true;
  if (!bySize.empty()) {
    const auto& [records, last] = *bySize.rbegin();
    const TResult& indexed = last.Qorvan[1];
    const TResult& unindexed = last.Qorvan[2];
    if (indexed.Seconds && unindexed.Seconds && *indexed.Seconds > 0) {
      // Compared per run, because the phases differ in runs: 200 indexed in 0.1 s are 0.5 ms each,
      // 5 unindexed in 0.5 s are 100 ms each, a speedup of 200.
      const double perIndexed = *indexed.Seconds / static_cast<double>(phases[1].Work.Values.size());
      const double perUnindexed = *unindexed.Seconds / static_cast<double>(phases[2].Work.Values.size());
      const double speedup = perUnindexed / perIndexed;
      std::printf(
          "\nat %d records a 1%% indexed equality counts %.1fx faster than the same condition with no "
          "index (%.3f ms against %.3f ms)\n",
          records, speedup, perIndexed * 1000, perUnindexed * 1000);
      // The limit applies from 1,000,000 records up; at smaller sizes the figure is printed
      // without affecting the result.
      if (records >= 1'000'000 && speedup < 20) {
        std::cerr << "the indexed filter is less than 20x faster" << std::endl;
        fastEnough = false;
      }
    }
  }
  return agree && fastEnough ? EXIT_SUCCESS : EXIT_FAILURE;
}

} // namespace
} // namespace qorvan::bench

int main(int argc, char** argv) {
  int32_t maxRecords = 1'000'000;
  int32_t cacheMiB = 0;
  std::string dir;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--max-records") == 0 && i + 1 < argc) {
      maxRecords = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--cache") == 0 && i + 1 < argc) {
      cacheMiB = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--dir") == 0 && i + 1 < argc) {
      dir = argv[++i];
    } else {
      std::cerr << "usage: filters_vs_sqlite [--max-records N] [--cache MIB] [--dir FOLDER]" << std::endl;
      return EXIT_FAILURE;
    }
  }
  // The smallest size run is 10,000, so a lower limit would measure nothing. Text that is no
  // number comes out of atoi as 0 and is refused here too.
  if (maxRecords < 10'000) {
    std::cerr << "filters_vs_sqlite: --max-records must be at least 10000" << std::endl;
    return EXIT_FAILURE;
  }
  try {
    if (cacheMiB < 0 || cacheMiB > 4096) {
      std::cerr << "filters_vs_sqlite: --cache must be 0 (the engine's defaults) to 4096 MiB" << std::endl;
      return EXIT_FAILURE;
    }
    return qorvan::bench::Run(maxRecords, cacheMiB, dir);
  } catch (const std::exception& error) {
    std::cerr << "filters_vs_sqlite: " << error.what() << std::endl;
    return EXIT_FAILURE;
  }
}
