// Loads the same stock table into QORVAN and into SQLite, then seeks by primary key and counts
// Quantity ranges on both, and prints the seconds of each phase side by side with their ratio.
// Both sides commit the load durably: SQLite with synchronous=FULL, QORVAN with a forced flush.
// The checksums of every phase must agree, or the run fails: a faster engine that finds other
// records proves nothing.

#include "bench/bench_data.h"
#include "bench/bench_options.h"
#include "bench/phase_report.h"
#include "bench/qorvan_workload.h"
#include "bench/sqlite_workload.h"

#include <chrono>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <system_error>

namespace qorvan::bench {
namespace {

namespace fs = std::filesystem;

struct TPhaseResult {
  double Seconds = 0;
  uint64_t Checksum = 0;
};

// The three phases of one side; a phase that did not run (an earlier one failed) stays empty.
struct TSideResults {
  std::optional<TPhaseResult> Load, Seek, Range, Transactions;
};

template <typename Work> TPhaseResult Timed(Work work) {
  const auto start = std::chrono::steady_clock::now();
  const uint64_t checksum = work();
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  return {elapsed.count(), checksum};
}

// Runs the phases in order and stops at the first failure, which it reports on stderr.
TSideResults RunSide(const char* name, const std::function<std::unique_ptr<TWorkload>()>& makeWorkload,
                     const std::vector<TStockRecord>& records, const std::vector<int32_t>& keys,
                     const std::vector<TQuantityRange>& ranges,
                     const std::vector<TSmallTransaction>& transactions) {
  TSideResults results;
  std::cout << name << ": loading..." << std::flush;
  try {
    std::unique_ptr<TWorkload> workload = makeWorkload();
    workload->CreateSchema();
    results.Load = Timed([&] { return workload->Load(records); });
    std::cout << " seeking..." << std::flush;
    results.Seek = Timed([&] { return workload->Seek(keys); });
    std::cout << " counting ranges..." << std::flush;
    results.Range = Timed([&] { return workload->RangeCount(ranges); });
    std::cout << " small transactions..." << std::flush;
    results.Transactions = Timed([&] { return workload->SmallTransactions(transactions); });
    std::cout << " done" << std::endl;
  } catch (const std::exception& error) {
    std::cout << " failed" << std::endl;
    std::cerr << name << " failed: " << error.what() << std::endl;
  }
  return results;
}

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

// The benchmark folder: the one given (created when missing) or a fresh temporary one. Each side
// gets a subfolder that must not exist yet, so an old run's files never count.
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
  for (const char* side : {"qorvan", "sqlite"}) {
    if (!fs::create_directory(folder / side))
      throw std::runtime_error((folder / side).string() + " already exists: give an empty folder");
  }
  return folder;
}

int Run(const TBenchOptions& options) {
  TFolderCleanup cleanup;
  const fs::path folder = PrepareFolder(options, cleanup);
  std::cout
      << "QORVAN vs SQLite: " << options.Records << " records (table \"" << kTableName
      << "\", indexes on Code and Quantity), " << options.Seeks << " primary-key seeks, " << options.Ranges
      << " Quantity range counts, " << options.Transactions
      << " small transactions (2 appends and 1 change, each committed durably)\n"
      << "every commit durable and crash-atomic on both sides: QORVAN forced flush (fdatasync) with "
         "its rollback journal, SQLite synchronous=FULL with its rollback journal (journal_mode=DELETE)\n"
      << "folder: " << folder.string() << std::endl;

  const std::vector<TStockRecord> records = LoadRecords(options.Records);
  const std::vector<int32_t> keys = SeekKeys(options.Records, options.Seeks);
  const std::vector<TQuantityRange> ranges = QuantityRanges(options.Records, options.Ranges);
  const std::vector<TSmallTransaction> transactions =
      SmallTransactions(options.Records, options.Transactions);

  const TSideResults qorvan = RunSide(
      "QORVAN", [&] { return std::make_unique<TQorvanWorkload>((folder / "qorvan").string()); }, records,
      keys, ranges, transactions);
  const TSideResults sqlite = RunSide(
      "SQLite", [&] { return std::make_unique<TSqliteWorkload>((folder / "sqlite").string()); }, records,
      keys, ranges, transactions);

  std::cout << "\n";
  PrintPhaseTable(std::cout,
                  {{"load", options.Records, SecondsOf(qorvan.Load), SecondsOf(sqlite.Load)},
                   {"seek", options.Seeks, SecondsOf(qorvan.Seek), SecondsOf(sqlite.Seek)},
                   {"range count", options.Ranges, SecondsOf(qorvan.Range), SecondsOf(sqlite.Range)},
                   {"small transactions", options.Transactions, SecondsOf(qorvan.Transactions),
                    SecondsOf(sqlite.Transactions)}});

  bool agree = ChecksumsAgree("load", qorvan.Load, sqlite.Load);
  agree = ChecksumsAgree("seek", qorvan.Seek, sqlite.Seek) && agree;
  agree = ChecksumsAgree("range count", qorvan.Range, sqlite.Range) && agree;
  agree = ChecksumsAgree("small transactions", qorvan.Transactions, sqlite.Transactions) && agree;
  for (const TSideResults* side : {&qorvan, &sqlite}) {
    if (side->Load && side->Load->Checksum != static_cast<uint64_t>(options.Records)) {
      std::cerr << "load: " << (side == &qorvan ? "QORVAN" : "SQLite") << " holds " << side->Load->Checksum
                << " records, not " << options.Records << std::endl;
      agree = false;
    }
  }
  if (sqlite.Range)
    std::cout << "range counts found " << sqlite.Range->Checksum << " records in all" << std::endl;

  const bool complete = qorvan.Transactions && sqlite.Transactions;
  return agree && complete ? EXIT_SUCCESS : EXIT_FAILURE;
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
