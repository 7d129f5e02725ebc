// Table maintenance side by side: the same stock table (primary key, indexes on Code and Quantity) of
// each size given with --records (10,000, 100,000 and 1,000,000 by default) is loaded into QORVAN and into
// SQLite, then rewritten (QORVAN OptimizeTable in primary-key order without backups; SQLite VACUUM), checked
// (QORVAN verification; SQLite PRAGMA integrity_check) and given one more index over its records
// (QORVAN AddSecondaryIndex on Price, as CREATE INDEX runs it; SQLite CREATE INDEX on Price). SQLite's cache
// is set to the engine's default buffer memory (data and index together), and both sides write their rewrites
// durably (QORVAN fdatasync before the swap and folder syncs after each rename; SQLite synchronous=FULL with
// the rollback journal). Prints the seconds of each phase and the ratio; fails when a side reports a damaged
// table or loses records.

#include "bench/bench_data.h"
#include "bench/bench_options.h"
#include "bench/phase_report.h"
#include "bench/qorvan_workload.h"
#include "bench/sqlite_workload.h"

#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/tables/data_cursor.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <system_error>

namespace qorvan::bench {
namespace {

namespace fs = std::filesystem;

// The stock table's Price field (its number in qorvan_workload.cpp's schema).
constexpr uint16_t kPriceFieldNumber = 4;

// SQLite's page cache in KiB: the engine's default data and index buffer memory together.
int32_t EqualCacheKiB() {
  const TDataEngine& engine = DataEngine();
  return (engine.MaxDataBufferSize + engine.MaxIndexBufferSize + 1023) / 1024;
}

template <typename Work> double Seconds(Work work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct TFolder {
  fs::path Path;
  bool Temporary = false;
  ~TFolder() {
    std::error_code ignored;
    if (Temporary)
      fs::remove_all(Path, ignored);
  }
};

void Load(const std::string& name, TWorkload& workload, const std::vector<TStockRecord>& records) {
  std::cout << name << ": loading..." << std::flush;
  workload.CreateSchema();
  if (workload.Load(records) != records.size())
    throw std::runtime_error(name + ": the load lost records");
  std::cout << " done" << std::endl;
}

struct TMaintenanceSeconds {
  double Rewrite = 0;
  double Check = 0;
  double CreateIndex = 0;
};

TMaintenanceSeconds RunQorvan(const std::string& folder, int32_t records) {
  TDataSession session;
  session.SetPrivateDirectory(folder);
  TDataDirectory* directory = session.OpenDataDirectory("bench", folder + "/");
  TMaintenanceSeconds seconds;
  {
    TDataCursor cursor(*directory);
    cursor.SetTableName(kTableName);
    cursor.SetExclusive(true);
    int32_t copied = 0;
    std::cout << "QORVAN: optimising..." << std::flush;
    seconds.Rewrite = Seconds([&] { copied = cursor.OptimizeTable("", true, false); });
    if (copied != records)
      throw std::runtime_error("QORVAN: the optimisation copied " + std::to_string(copied) + " records");
    std::cout << " verifying..." << std::flush;
    bool valid = false;
    std::string findings;
    cursor.SetLogCallback(nullptr, [&](TClientData*, const std::string& line) { findings += line + "\n"; });
    seconds.Check = Seconds([&] { valid = cursor.RepairTable({.VerifyOnly = true}); });
    if (!valid)
      throw std::runtime_error("QORVAN: the verification found problems:\n" + findings);
    std::cout << " indexing..." << std::flush;
    cursor.OpenCursor();
    TIndexDefinition byPrice;
    byPrice.IndexName = "ByPrice";
    byPrice.KeyFields[0] = kPriceFieldNumber;
    seconds.CreateIndex =
        Seconds([&] { cursor.AddSecondaryIndex(byPrice, {.SendProgress = false, .SendDataLost = false}); });
    cursor.CloseCursor(false);
    std::cout << " done" << std::endl;
  }
  session.CloseDataDirectory(directory);
  return seconds;
}

TMaintenanceSeconds RunSqlite(const std::string& folder) {
  sqlite3* database = nullptr;
  const std::string path = folder + "/stock.sqlite";
  if (sqlite3_open_v2(path.c_str(), &database, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    sqlite3_close(database);
    throw std::runtime_error("SQLite: cannot open " + path);
  }
  auto execute = [&](const char* sql, std::string* firstValue = nullptr) {
    char* error = nullptr;
    auto row = [](void* out, int columns, char** values, char**) {
      if (out && columns > 0 && values[0] && static_cast<std::string*>(out)->empty())
        *static_cast<std::string*>(out) = values[0];
      return 0;
    };
    if (sqlite3_exec(database, sql, row, firstValue, &error) != SQLITE_OK) {
      const std::string message = error ? error : "unknown error";
      sqlite3_free(error);
      throw std::runtime_error(std::string("SQLite: ") + sql + ": " + message);
    }
  };
  TMaintenanceSeconds seconds;
  try {
    execute("PRAGMA journal_mode=DELETE");
    execute("PRAGMA synchronous=FULL");
    const std::string cache = "PRAGMA cache_size=-" + std::to_string(EqualCacheKiB());
    execute(cache.c_str());
    std::cout << "SQLite: vacuuming..." << std::flush;
    seconds.Rewrite = Seconds([&] { execute("VACUUM"); });
    std::cout << " checking integrity..." << std::flush;
    std::string result;
    seconds.Check = Seconds([&] { execute("PRAGMA integrity_check", &result); });
    if (result != "ok")
      throw std::runtime_error("SQLite: integrity_check says " + result);
    std::cout << " indexing..." << std::flush;
    seconds.CreateIndex = Seconds([&] { execute("CREATE INDEX stock_price ON stock (Price)"); });
    std::cout << " done" << std::endl;
  } catch (...) {
    sqlite3_close(database);
    throw;
  }
  sqlite3_close(database);
  return seconds;
}

int Run(const TBenchOptions& options) {
  TFolder folder;
  if (options.Folder.empty()) {
    std::string pattern = (fs::temp_directory_path() / "qorvan_maintenance.XXXXXX").string();
    if (!mkdtemp(pattern.data()))
      throw std::system_error(errno, std::generic_category(), "cannot create a temporary folder");
    folder.Path = pattern;
    folder.Temporary = true;
  } else {
    folder.Path = fs::absolute(options.Folder);
    fs::create_directories(folder.Path);
  }
  const TDataEngine& engine = DataEngine();
  std::cout
      << "Maintenance, QORVAN vs SQLite (table \"" << kTableName
      << "\", primary key, indexes on Code and Quantity)\n"
      << "cache: QORVAN's defaults, " << engine.MaxDataBufferSize << " bytes of data and "
      << engine.MaxIndexBufferSize << " bytes of index buffers; SQLite cache_size " << EqualCacheKiB()
      << " KiB\n"
      << "durability: QORVAN fdatasync of the new files before the swap, folder sync after each rename; "
         "SQLite synchronous=FULL, rollback journal\n"
      << "folder: " << folder.Path.string() << std::endl;

  std::vector<TPhaseRow> rows;
  std::vector<TGrowthStep> growth;
  std::vector<TPhaseRow> previous;
  int32_t previousCount = 0;
  for (const int32_t recordCount : options.Records) {
    const fs::path sizeFolder = folder.Path / std::to_string(recordCount);
    for (const char* side : {"qorvan", "sqlite"})
      if (!fs::create_directories(sizeFolder / side))
        throw std::runtime_error((sizeFolder / side).string() + " already exists: give an empty folder");
    std::cout << "\n" << recordCount << " records" << std::endl;
    const std::vector<TStockRecord> records = LoadRecords(recordCount);
    {
      TQorvanWorkload qorvan((sizeFolder / "qorvan").string(), /*cacheBytes=*/0);
      Load("QORVAN", qorvan, records);
    }
    {
      // The load only prepares the file: a large page cache keeps it quick.
      TSqliteWorkload sqlite((sizeFolder / "sqlite").string(), /*cacheBytes=*/int64_t{256} * 1024 * 1024);
      Load("SQLite", sqlite, records);
    }
    const TMaintenanceSeconds qorvan = RunQorvan((sizeFolder / "qorvan").string(), recordCount);
    const TMaintenanceSeconds sqlite = RunSqlite((sizeFolder / "sqlite").string());
    const std::vector<TPhaseRow> sized{{"optimise", recordCount, qorvan.Rewrite, sqlite.Rewrite},
                                       {"verify", recordCount, qorvan.Check, sqlite.Check},
                                       {"create index", recordCount, qorvan.CreateIndex, sqlite.CreateIndex}};
    rows.insert(rows.end(), sized.begin(), sized.end());
    if (!previous.empty())
      growth.push_back({previousCount, recordCount, previous, sized});
    previous = sized;
    previousCount = recordCount;
    std::error_code ignored;
    if (folder.Temporary)
      fs::remove_all(sizeFolder, ignored);
  }
  std::cout << "\n";
  PrintPhaseTable(std::cout, rows);
  std::cout
      << "(optimise: OptimizeTable vs VACUUM; verify: RepairTable verify-only vs PRAGMA integrity_check; "
         "create index: AddSecondaryIndex on Price vs CREATE INDEX on Price)"
      << std::endl;
  if (!growth.empty())
    PrintGrowth(std::cout, growth);
  return EXIT_SUCCESS;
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
    std::cerr << "maintenance_vs_sqlite: " << error.what() << std::endl;
    return EXIT_FAILURE;
  }
}
