// Loads the same stock table into QORVAN and into SQLite, then seeks by primary key and counts
// Quantity ranges on both, and prints the seconds of each phase side by side with their ratio, at
// each record count and each cache size asked for. Both engines get the same cache memory: the
// engine's default caches (SQLite's page cache set to the same bytes) or a given number of MiB each.
// Each engine runs in a child process of its own, which also gives the peak memory of its load.
// Both sides commit the load durably: SQLite with synchronous=FULL, QORVAN with a forced flush.
// The checksums of every phase must agree, or the run fails: a faster engine that finds other
// records proves nothing.

#include "bench/allocation_count.h"
#include "bench/bench_data.h"
#include "bench/bench_options.h"
#include "bench/child_run.h"
#include "bench/phase_report.h"
#include "bench/qorvan_workload.h"
#include "bench/sqlite_workload.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <system_error>

namespace qorvan::bench {
namespace {

namespace fs = std::filesystem;

// False (and a line on stderr) when both sides ran the phase and disagree.
bool ChecksumsAgree(const char* phase, const std::optional<TPhaseResult>& qorvan,
                    const std::optional<TPhaseResult>& sqlite) {
  if (!qorvan || !sqlite || qorvan->Checksum == sqlite->Checksum)
    return true;
  std::cerr << phase << ": results differ (QORVAN " << qorvan->Checksum << ", SQLite " << sqlite->Checksum
            << ")" << std::endl;
  return false;
}

std::optional<double> SecondsOf(const std::optional<TPhaseResult>& result) {
  return result ? std::optional<double>(result->Seconds) : std::nullopt;
}

// Removes a temporary benchmark folder however the run ends.
struct TFolderCleanup {
  fs::path Folder;
  bool Temporary = false;
  ~TFolderCleanup() {
    std::error_code ignored;
    if (Temporary)
      fs::remove_all(Folder, ignored);
  }
};

// The benchmark folder: the one given (created when missing) or a fresh temporary one.
fs::path PrepareFolder(const TBenchOptions& options, TFolderCleanup& cleanup) {
  fs::path folder;
  if (options.Folder.empty()) {
    std::string pattern = (fs::temp_directory_path() / "qorvan_bench.XXXXXX").string();
    if (!mkdtemp(pattern.data()))
      throw std::system_error(errno, std::generic_category(), "cannot create a temporary folder");
    folder = pattern;
    cleanup.Folder = folder;
    cleanup.Temporary = true;
  } else {
    folder = fs::absolute(options.Folder);
    fs::create_directories(folder);
  }
  return folder;
}

// A run's subfolder for one side; it must not exist yet, so an old run's files never count.
std::string SideFolder(const fs::path& run, const char* side) {
  const fs::path folder = run / side;
  fs::create_directories(run);
  if (!fs::create_directory(folder))
    throw std::runtime_error(folder.string() + " already exists: give an empty folder");
  return folder.string();
}

// Folds one more run into `best`: each phase's shortest time (a checksum that differs from the first
// run's is kept, so that the comparison fails), the largest load memory, the first error.
void KeepBest(TRunResult& best, const TRunResult& run, bool first) {
  if (first) {
    best = run;
    return;
  }
  std::optional<TPhaseResult>* bestPhases[kPhaseCount] = {&best.Load, &best.Seek, &best.Range, &best.Small};
  const std::optional<TPhaseResult>* runPhases[kPhaseCount] = {&run.Load, &run.Seek, &run.Range, &run.Small};
  for (int i = 0; i < kPhaseCount; ++i) {
    if (!*bestPhases[i] || !*runPhases[i])
      continue;
    if ((*runPhases[i])->Checksum != (*bestPhases[i])->Checksum)
      (*bestPhases[i])->Checksum = (*runPhases[i])->Checksum;
    else if ((*runPhases[i])->Seconds < (*bestPhases[i])->Seconds)
      **bestPhases[i] = **runPhases[i];
  }
  if (run.PeakAfterLoad - run.RssBeforeLoad > best.PeakAfterLoad - best.RssBeforeLoad) {
    best.PeakAfterLoad = run.PeakAfterLoad;
    best.RssBeforeLoad = run.RssBeforeLoad;
  }
  if (best.Error.empty())
    best.Error = run.Error;
}

// Runs both engines at one size and cache; prints the phase table and returns the rows.
struct TSizeRun {
  int32_t Records = 0;
  std::vector<TPhaseRow> Rows;
  TMemoryRow Memory;
  bool Ok = true;
};

TSizeRun RunSize(const TBenchOptions& options, const fs::path& folder, int32_t recordCount,
                 int64_t cacheBytes, bool temporary) {
  const std::vector<TStockRecord> records = LoadRecords(recordCount);
  const std::vector<int32_t> keys = SeekKeys(recordCount, options.Seeks);
  const std::vector<TQuantityRange> ranges = QuantityRanges(recordCount, options.Ranges);
  const std::vector<TStockRecord> newRecords = NewRecords(recordCount, options.Transactions);
  const std::vector<int32_t> changeKeys = ChangeKeys(recordCount, options.Transactions);
  auto phasesOf = [&](std::shared_ptr<TWorkload> workload) {
    TRunPhases phases;
    phases.Prepare = [workload] { workload->CreateSchema(); };
    phases.Load = [workload, &records] { return workload->Load(records); };
    phases.Seek = [workload, &keys] { return workload->Seek(keys); };
    phases.Range = [workload, &ranges] { return workload->RangeCount(ranges); };
    phases.Small = [workload, &newRecords, &changeKeys] {
      return workload->SmallTransactions(newRecords, changeKeys);
    };
    return phases;
  };
  const int64_t sqliteBytes = cacheBytes == 0 ? TQorvanWorkload::DefaultCacheBytes() : cacheBytes;
  TRunResult qorvan, sqlite;
  std::cout << recordCount << " records:" << std::flush;
  for (int32_t round = 1; round <= options.Repeat; ++round) {
    const fs::path run = folder / ("cache" + std::to_string(cacheBytes) + "-records" +
                                   std::to_string(recordCount) + "-run" + std::to_string(round));
    const std::string qorvanFolder = SideFolder(run, "qorvan"), sqliteFolder = SideFolder(run, "sqlite");
    std::cout << " QORVAN..." << std::flush;
    KeepBest(qorvan, RunInChild([&] {
               return phasesOf(std::make_shared<TQorvanWorkload>(qorvanFolder, cacheBytes));
             }),
             round == 1);
    std::cout << " SQLite..." << std::flush;
    KeepBest(sqlite, RunInChild([&] {
               CountSqliteAllocations();
               return phasesOf(std::make_shared<TSqliteWorkload>(sqliteFolder, sqliteBytes));
             }),
             round == 1);
    if (temporary) {
      std::error_code ignored;
      fs::remove_all(run, ignored);
    }
  }
  std::cout << " done" << std::endl;

  TSizeRun result;
  result.Records = recordCount;
  for (const auto* side : {&qorvan, &sqlite})
    if (!side->Error.empty()) {
      std::cerr << (side == &qorvan ? "QORVAN" : "SQLite") << " failed: " << side->Error << std::endl;
      result.Ok = false;
    }
  result.Rows = {{"load", recordCount, SecondsOf(qorvan.Load), SecondsOf(sqlite.Load)},
                 {"seek", options.Seeks, SecondsOf(qorvan.Seek), SecondsOf(sqlite.Seek)},
                 {"range count", options.Ranges, SecondsOf(qorvan.Range), SecondsOf(sqlite.Range)},
                 {"small trans", options.Transactions, SecondsOf(qorvan.Small), SecondsOf(sqlite.Small)}};
  result.Memory = {qorvan.PeakAfterLoad - qorvan.RssBeforeLoad, sqlite.PeakAfterLoad - sqlite.RssBeforeLoad,
                   qorvan.PeakAfterLoad, sqlite.PeakAfterLoad};
  if (options.Marks)
    for (const auto* side : {&qorvan, &sqlite}) {
      std::cout << (side == &qorvan ? "QORVAN" : "SQLite") << " pid " << side->Pid;
      const char* names[kPhaseCount] = {"load", "seek", "range", "small"};
      char text[80];
      for (int i = 0; i < kPhaseCount; ++i) {
        std::snprintf(text, sizeof text, " %s %.6f-%.6f", names[i], side->PhaseStart[i], side->PhaseEnd[i]);
        std::cout << text;
      }
      std::cout << "\n";
    }
  PrintPhaseTable(std::cout, result.Rows);
  PrintMemoryRow(std::cout, result.Memory);
  PrintAllocations(std::cout, result.Rows, qorvan.Allocations, sqlite.Allocations);

  bool agree = ChecksumsAgree("load", qorvan.Load, sqlite.Load);
  agree = ChecksumsAgree("seek", qorvan.Seek, sqlite.Seek) && agree;
  agree = ChecksumsAgree("range count", qorvan.Range, sqlite.Range) && agree;
  agree = ChecksumsAgree("small transactions", qorvan.Small, sqlite.Small) && agree;
  for (const TRunResult* side : {&qorvan, &sqlite}) {
    if (side->Load && side->Load->Checksum != static_cast<uint64_t>(recordCount)) {
      std::cerr << "load: " << (side == &qorvan ? "QORVAN" : "SQLite") << " holds " << side->Load->Checksum
                << " records, not " << recordCount << std::endl;
      agree = false;
    }
  }
  if (sqlite.Range)
    std::cout << "range counts found " << sqlite.Range->Checksum << " records in all" << std::endl;
  result.Ok = result.Ok && agree && qorvan.Small && sqlite.Small;
  std::cout << std::endl;
  return result;
}

int Run(const TBenchOptions& options) {
  TFolderCleanup cleanup;
  const fs::path folder = PrepareFolder(options, cleanup);
  std::cout << "QORVAN vs SQLite: table \"" << kTableName << "\" (indexes on Code and Quantity), "
            << options.Seeks << " primary-key seeks, " << options.Ranges << " Quantity range counts and "
            << options.Transactions << " small transactions (2 appends and 1 change each) at each size\n"
            << "the load in one transaction and every small transaction committed durably on both sides: "
               "QORVAN forced flush (fdatasync) with its rollback journal, SQLite synchronous=FULL with its "
               "rollback journal\n"
            << "each engine runs in a process of its own; peak memory is the load's high-water mark above "
               "the resident set before it\n"
            << "folder: " << folder.string() << "\n"
            << std::endl;

  bool ok = true;
  for (int32_t cacheMiB : options.CacheMiB) {
    const int64_t cacheBytes = static_cast<int64_t>(cacheMiB) * 1024 * 1024;
    if (cacheMiB == 0)
      std::cout << "== cache: QORVAN's defaults (" << TQorvanWorkload::DefaultCacheBytes() / 1024
                << " KiB of data and index cache per table), SQLite's page cache the same bytes ==\n";
    else
      std::cout << "== cache: " << cacheMiB << " MiB each (QORVAN: half data, half index) ==\n";
    std::vector<TSizeRun> runs;
    for (int32_t records : options.Records) {
      runs.push_back(RunSize(options, folder, records, cacheBytes, cleanup.Temporary));
      ok = runs.back().Ok && ok;
    }
    std::vector<TGrowthStep> steps;
    for (size_t i = 1; i < runs.size(); ++i)
      steps.push_back({runs[i - 1].Records, runs[i].Records, runs[i - 1].Rows, runs[i].Rows});
    PrintGrowth(std::cout, steps);
    std::cout << std::endl;
  }
  return ok ? EXIT_SUCCESS : EXIT_FAILURE;
}

} // namespace
} // namespace qorvan::bench

int main(int argc, char** argv) {
  const std::optional<qorvan::bench::TBenchOptions> options = qorvan::bench::ParseOptions(argc, argv);
  if (!options)
    return EXIT_FAILURE;
  try {
    return qorvan::bench::Run(*options);
  } catch (const std::exception& error) {
    std::cerr << "qorvan_vs_sqlite: " << error.what() << std::endl;
    return EXIT_FAILURE;
  }
}
