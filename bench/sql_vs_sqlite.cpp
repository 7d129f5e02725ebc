// The application's SQL statements on QORVAN and on SQLite in one process: the same tables (materials,
// stock-issue headers and items) with the same rows, every statement prepared once and executed many
// times, every result row read. Each run executes every statement's batch on both engines, one after
// the other; the checksums of what they read and changed must agree, or the benchmark stops. The
// first run warms both caches and is not timed; the next ones give each statement's median and 95th
// percentile time per execution, the ratio QORVAN / SQLite and, across the record counts, how each
// engine's time grows per tenfold count.
//
//   sql_vs_sqlite [--records N,...] [--runs N] [--lookups N] [--saves N] [--fast-saves N]
//                 [--cache MiB] [--only NAME] [--dir FOLDER]
//
// Durability is paired: a transaction committed with QORVAN's forced flush is committed with
// synchronous=FULL on SQLite, one without it with synchronous=OFF; both use their rollback journal.
// Cache memory is paired: SQLite's page cache gets --cache MiB, and QORVAN a third of it for each of
// the three tables the statements work on (two thirds for records, a third for index pages).

#include "bench/qorvan_sql_engine.h"
#include "bench/sql_bench_data.h"
#include "bench/sql_workload.h"
#include "bench/sqlite_sql_engine.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace qorvan::bench {
namespace {

namespace fs = std::filesystem;

struct TOptions {
  std::vector<int32_t> Records{1'000, 10'000, 100'000};
  int32_t Runs = 5;
  int32_t CacheMiB = 256;
  TWorkloadSizes Sizes;
  std::string Only;
  std::string Folder;
};

constexpr const char* kUsage =
    "usage: sql_vs_sqlite [--records N,...] [--runs N] [--lookups N] [--saves N] [--fast-saves N]\n"
    "                     [--cache MiB] [--only NAME] [--dir FOLDER]\n"
    "  --records     materials and stock issues (of 5 items) at each size (default 1000,10000,100000)\n"
    "  --runs        timed runs after the warm-up run (default 5)\n"
    "  --lookups     executions of each lookup per run (default 2000)\n"
    "  --saves       stock issues saved with a forced flush per run (default 20)\n"
    "  --fast-saves  stock issues saved without a flush per run (default 200)\n"
    "  --cache       SQLite's page cache in MiB; QORVAN a third of it per table (default 256)\n"
    "  --only        run only the statement of that name (to profile it)\n"
    "  --dir         folder for the databases, created when missing and kept (default: a temporary\n"
    "                folder removed at the end)\n";

bool ParseCount(const std::string& text, int32_t minimum, int32_t& value) {
  int32_t parsed = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (error != std::errc() || end != text.data() + text.size() || parsed < minimum)
    return false;
  value = parsed;
  return true;
}

std::optional<TOptions> ParseOptions(int argc, char** argv) {
  TOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    if (name == "--help" || name == "-h" || i + 1 >= argc) {
      std::cerr << (name == "--help" || name == "-h" ? "" : "missing value after " + name + "\n") << kUsage;
      return std::nullopt;
    }
    const std::string value = argv[++i];
    bool ok = true;
    if (name == "--records") {
      options.Records.clear();
      for (size_t start = 0; ok && start <= value.size();) {
        const size_t comma = std::min(value.find(',', start), value.size());
        int32_t count = 0;
        ok = ParseCount(value.substr(start, comma - start), 1, count);
        options.Records.push_back(count);
        start = comma + 1;
      }
    } else if (name == "--runs")
      ok = ParseCount(value, 1, options.Runs);
    else if (name == "--lookups")
      ok = ParseCount(value, 1, options.Sizes.Lookups);
    else if (name == "--saves")
      ok = ParseCount(value, 1, options.Sizes.DurableSaves);
    else if (name == "--fast-saves")
      ok = ParseCount(value, 1, options.Sizes.FastSaves);
    else if (name == "--cache")
      ok = ParseCount(value, 1, options.CacheMiB);
    else if (name == "--dir")
      options.Folder = value;
    else if (name == "--only") {
      options.Only = value;
      ok = std::any_of(std::begin(kStatements), std::end(kStatements),
                       [&](const TStatementInfo& info) { return value == info.Name; });
    } else {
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

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Median and 95th percentile (nearest rank) of the seconds per execution.
struct TFigures {
  double Median = 0, P95 = 0;
  bool Present = false;
};

TFigures FiguresOf(std::vector<double> values) {
  TFigures figures;
  if (values.empty())
    return figures;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  figures.Median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  figures.P95 = values[static_cast<size_t>(std::ceil(0.95 * static_cast<double>(n))) - 1];
  figures.Present = true;
  return figures;
}

struct TStatementResult {
  int32_t Executions = 0;
  TFigures Qorvan, Sqlite;
  std::string Unavailable;
};

struct TSizeResult {
  int32_t Records = 0;
  std::vector<TStatementResult> Statements;
};

// A fresh folder that is removed at the end unless it was given.
class TBenchFolder {
public:
  explicit TBenchFolder(const std::string& given) {
    if (!given.empty()) {
      FPath = fs::absolute(given);
      fs::create_directories(FPath);
      return;
    }
    std::string pattern = (fs::temp_directory_path() / "qorvan_sql_bench.XXXXXX").string();
    if (!mkdtemp(pattern.data()))
      throw std::system_error(errno, std::generic_category(), "cannot create a temporary folder");
    FPath = pattern;
    FTemporary = true;
  }
  ~TBenchFolder() {
    std::error_code ignored;
    if (FTemporary)
      fs::remove_all(FPath, ignored);
  }
  TBenchFolder(const TBenchFolder&) = delete;
  TBenchFolder& operator=(const TBenchFolder&) = delete;
  const fs::path& Path() const { return FPath; }
  bool Temporary() const { return FTemporary; }

private:
  fs::path FPath;
  bool FTemporary = false;
};

void Agree(const char* what, int run, uint64_t qorvan, uint64_t sqlite) {
  if (qorvan == sqlite)
    return;
  char text[200];
  std::snprintf(text, sizeof text, "%s, run %d: results differ (QORVAN %016llx, SQLite %016llx)", what, run,
                static_cast<unsigned long long>(qorvan), static_cast<unsigned long long>(sqlite));
  throw std::runtime_error(text);
}

// Writes every file under the folder through to the disk, then everything else the file system holds
// in its write-back cache. The restore and the state check at the end of a run leave both engines'
// bulk changes there, and the check's sorted results in temporary files elsewhere on the same file
// system; without this, the next run's first forced flush (QORVAN's, which runs first) waits for that
// write-back and for the file system's pending metadata, a cost of the untimed work, not of the save.
void WriteThrough(const fs::path& folder) {
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file())
      continue;
    const int handle = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
    if (handle < 0)
      throw std::system_error(errno, std::generic_category(), "cannot open " + entry.path().string());
    const int result = ::fsync(handle);
    const int error = errno;
    ::close(handle);
    if (result != 0)
      throw std::system_error(error, std::generic_category(), "cannot flush " + entry.path().string());
  }
  const int handle = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (handle < 0)
    throw std::system_error(errno, std::generic_category(), "cannot open " + folder.string());
  const int result = ::syncfs(handle);
  const int error = errno;
  ::close(handle);
  if (result != 0)
    throw std::system_error(error, std::generic_category(),
                            "cannot flush the file system of " + folder.string());
}

std::string Micro(const TFigures& figures, bool p95) {
  if (!figures.Present)
    return "n/a";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", (p95 ? figures.P95 : figures.Median) * 1e6);
  return text;
}

std::optional<double> RatioOf(const TStatementResult& result) {
  if (!result.Qorvan.Present || !result.Sqlite.Present || result.Sqlite.Median <= 0)
    return std::nullopt;
  return result.Qorvan.Median / result.Sqlite.Median;
}

TSizeResult RunSize(const TOptions& options, const fs::path& folder, int32_t records) {
  const fs::path sizeFolder = folder / ("records" + std::to_string(records));
  if (!fs::create_directories(sizeFolder / "qorvan"))
    throw std::runtime_error((sizeFolder / "qorvan").string() + " already exists: give an empty folder");
  const int64_t cacheBytes = static_cast<int64_t>(options.CacheMiB) * 1024 * 1024;
  TWorkloadSizes sizes = options.Sizes;
  sizes.Materials = sizes.Issues = records;

  TQorvanSqlEngine qorvanEngine((sizeFolder / "qorvan").string(), cacheBytes / 3);
  TSqliteSqlEngine sqliteEngine((sizeFolder / "sqlite.db").string(), cacheBytes);
  TSqlWorkload qorvan(qorvanEngine, TDialect::Qorvan, sizes), sqlite(sqliteEngine, TDialect::Sqlite, sizes);
  std::cout << records << " materials, " << records << " stock issues, " << records * kItemsPerIssue
            << " items: loading..." << std::flush;
  auto start = std::chrono::steady_clock::now();
  qorvan.Load();
  const double qorvanLoad = Seconds(start);
  start = std::chrono::steady_clock::now();
  sqlite.Load();
  const double sqliteLoad = Seconds(start);
  Agree("load", 0, qorvan.StateChecksum(), sqlite.StateChecksum());
  std::printf(" %.2f s QORVAN, %.2f s SQLite (one durable transaction each, untimed by the table)\n",
              qorvanLoad, sqliteLoad);

  TSizeResult result;
  result.Records = records;
  result.Statements.resize(kStatementCount);
  std::vector<std::vector<double>> qorvanTimes(kStatementCount), sqliteTimes(kStatementCount);
  for (int run = 0; run <= options.Runs; ++run) {
    std::cout << (run == 0 ? "  warm-up run" : "  run " + std::to_string(run)) << "..." << std::flush;
    for (int s = 0; s < kStatementCount; ++s) {
      if (!qorvan.Available(s) || !sqlite.Available(s) ||
          (!options.Only.empty() && options.Only != kStatements[s].Name))
        continue;
      // Each engine's batch starts with nothing of the last batch left to write out: otherwise the
      // one that runs second pays for the other's writes (a durable batch's especially) in its own.
      WriteThrough(sizeFolder);
      start = std::chrono::steady_clock::now();
      const uint64_t qorvanSum = qorvan.RunBatch(s);
      const double qorvanSeconds = Seconds(start);
      if (!qorvan.Available(s))
        continue;
      WriteThrough(sizeFolder);
      start = std::chrono::steady_clock::now();
      const uint64_t sqliteSum = sqlite.RunBatch(s);
      const double sqliteSeconds = Seconds(start);
      Agree(kStatements[s].Name, run, qorvanSum, sqliteSum);
      if (run > 0) {
        qorvanTimes[s].push_back(qorvanSeconds / qorvan.Executions(s));
        sqliteTimes[s].push_back(sqliteSeconds / sqlite.Executions(s));
      }
    }
    qorvan.RestoreMovements();
    sqlite.RestoreMovements();
    Agree("tables after the run", run, qorvan.StateChecksum(), sqlite.StateChecksum());
    WriteThrough(sizeFolder);
  }
  std::cout << " checksums equal\n";
  for (int s = 0; s < kStatementCount; ++s) {
    TStatementResult& statement = result.Statements[s];
    statement.Executions = qorvan.Executions(s);
    statement.Qorvan = FiguresOf(qorvanTimes[s]);
    statement.Sqlite = FiguresOf(sqliteTimes[s]);
    if (!qorvan.Available(s))
      statement.Unavailable = qorvan.Unavailable(s);
  }
  return result;
}

void PrintSize(const TSizeResult& size) {
  std::printf("\n%d materials, %d stock issues (%d items): microseconds per execution\n", size.Records,
              size.Records, size.Records * kItemsPerIssue);
  std::printf("%-22s %6s %11s %11s %11s %11s %8s %5s\n", "statement", "execs", "QORVAN med", "QORVAN p95",
              "SQLite med", "SQLite p95", "ratio", "aim");
  for (int s = 0; s < kStatementCount; ++s) {
    const TStatementResult& statement = size.Statements[s];
    if (!statement.Unavailable.empty()) {
      std::printf("%-22s not available on QORVAN (%s)\n", kStatements[s].Name,
                  statement.Unavailable.substr(0, 80).c_str());
      continue;
    }
    const std::optional<double> ratio = RatioOf(statement);
    char ratioText[32] = "n/a";
    if (ratio)
      std::snprintf(ratioText, sizeof ratioText, "%.2f", *ratio);
    std::printf("%-22s %6d %11s %11s %11s %11s %8s %5.1f%s\n", kStatements[s].Name, statement.Executions,
                Micro(statement.Qorvan, false).c_str(), Micro(statement.Qorvan, true).c_str(),
                Micro(statement.Sqlite, false).c_str(), Micro(statement.Sqlite, true).c_str(), ratioText,
                kStatements[s].Aim, ratio && *ratio > kStatements[s].Aim ? "  ABOVE AIM" : "");
  }
}

// Per statement: the ratio at each size, then each engine's growth of the time per execution from one
// size to the next, scaled to a tenfold count; "faster" marks QORVAN growing more than 20% faster.
void PrintSummary(const std::vector<TSizeResult>& sizes) {
  std::printf("\nratio QORVAN / SQLite per size and growth per tenfold count (QORVAN / SQLite)\n%-22s",
              "statement");
  for (const TSizeResult& size : sizes)
    std::printf(" %9d", size.Records);
  for (size_t i = 1; i < sizes.size(); ++i)
    std::printf("  %8d->%-8d", sizes[i - 1].Records, sizes[i].Records);
  std::printf("\n");
  for (int s = 0; s < kStatementCount; ++s) {
    std::printf("%-22s", kStatements[s].Name);
    for (const TSizeResult& size : sizes) {
      const std::optional<double> ratio = RatioOf(size.Statements[s]);
      if (ratio)
        std::printf(" %9.2f", *ratio);
      else
        std::printf(" %9s", "n/a");
    }
    for (size_t i = 1; i < sizes.size(); ++i) {
      const TStatementResult &from = sizes[i - 1].Statements[s], &to = sizes[i].Statements[s];
      if (!from.Qorvan.Present || !to.Qorvan.Present || !from.Sqlite.Present || !to.Sqlite.Present) {
        std::printf("  %17s", "n/a");
        continue;
      }
      // Scaled so that steps of other than tenfold compare.
      const double exponent = 1.0 / std::log10(static_cast<double>(sizes[i].Records) / sizes[i - 1].Records);
      const double qorvan = std::pow(to.Qorvan.Median / from.Qorvan.Median, exponent);
      const double sqlite = std::pow(to.Sqlite.Median / from.Sqlite.Median, exponent);
      std::printf("  %6.2f / %-6.2f%s", qorvan, sqlite, qorvan > sqlite * 1.2 ? "!" : " ");
    }
    std::printf("\n");
  }
  std::printf("(! : QORVAN's time grows more than 20%% faster than SQLite's)\n");
}

int Run(const TOptions& options) {
  TBenchFolder folder(options.Folder);
  std::cout << "QORVAN vs SQLite, SQL statements of the stock application; cache " << options.CacheMiB
            << " MiB for SQLite, " << options.CacheMiB / 3.0
            << " MiB per table for QORVAN (two thirds records, a third index pages); durable commits paired "
               "with synchronous=FULL, the others with synchronous=OFF; case_sensitive_like=ON\nfolder: "
            << folder.Path().string() << "\n";
  std::vector<TSizeResult> sizes;
  for (int32_t records : options.Records) {
    sizes.push_back(RunSize(options, folder.Path(), records));
    PrintSize(sizes.back());
    std::cout << std::endl;
    if (folder.Temporary()) {
      std::error_code ignored;
      fs::remove_all(folder.Path() / ("records" + std::to_string(records)), ignored);
    }
  }
  if (sizes.size() > 1)
    PrintSummary(sizes);
  return EXIT_SUCCESS;
}

} // namespace
} // namespace qorvan::bench

int main(int argc, char** argv) {
  const std::optional<qorvan::bench::TOptions> options = qorvan::bench::ParseOptions(argc, argv);
  if (!options)
    return EXIT_FAILURE;
  try {
    return qorvan::bench::Run(*options);
  } catch (const std::exception& error) {
    std::cerr << "\nsql_vs_sqlite: " << error.what() << std::endl;
    return EXIT_FAILURE;
  }
}
