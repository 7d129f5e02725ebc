// Table maintenance side by side: the same stock table (primary key, indexes on Code and Quantity) of
// each size given with --records (10,000, 100,000 and 1,000,000 by default) is loaded into QORVAN and into
// SQLite, then rewritten (QORVAN OptimizeTable in primary-key order without backups; SQLite VACUUM), checked
// (QORVAN verification; SQLite PRAGMA integrity_check) and given one more index over its records
// (QORVAN AddSecondaryIndex on Price, as CREATE INDEX runs it; SQLite CREATE INDEX on Price). SQLite's cache
// is set to the engine's default buffer memory (data and index together), and both sides write their rewrites
// durably (QORVAN fdatasync before the swap and folder syncs after each rename; SQLite synchronous=FULL with
// the rollback journal). Prints the seconds of each phase and the ratio; fails when a side reports a damaged
// table or loses records.
//
// Two more phases rebuild or fill a table with all four indexes: an alteration that copies the table
// (QORVAN AlterTable adding a field; SQLite the usual rebuild in one transaction: a new table with the
// field, INSERT ... SELECT, the old table dropped, the new one renamed and its indexes created), and an
// import into an empty table (QORVAN ImportTable of a delimited text file exported beforehand, into a
// table the cursor holds exclusively, and again through a shared cursor, which inserts each key at
// once; SQLite one transaction of prepared INSERTs of the same rows, taken from memory: it parses no
// file). Both import sides end with their files synced.
//
// --phases runs only the phases named (optimise, verify, index, alter, import, shared-import) on both
// sides; the QORVAN imports still alter the table first, as they take its altered shape.

#include "bench/bench_data.h"
#include "bench/bench_options.h"
#include "bench/phase_report.h"
#include "bench/qorvan_workload.h"
#include "bench/sqlite_workload.h"

#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/tables/data_cursor.h"
#include "engine/tables/table_creation.h"
#include "engine/tables/table_definition.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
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

// The phases, by the names --phases gives them, in the order they run.
constexpr const char* kPhaseNames[] = {"optimise", "verify", "index", "alter", "import", "shared-import"};

// The phases --phases asks for (all when it names none).
class TPhases {
public:
  explicit TPhases(const std::vector<std::string>& names) : FNames(names) {
    for (const std::string& name : names)
      if (std::find(std::begin(kPhaseNames), std::end(kPhaseNames), name) == std::end(kPhaseNames))
        throw std::runtime_error("unknown phase " + name);
  }
  bool Runs(const std::string& name) const {
    return FNames.empty() || std::find(FNames.begin(), FNames.end(), name) != FNames.end();
  }

private:
  std::vector<std::string> FNames;
};

// The seconds of each phase that ran.
struct TMaintenanceSeconds {
  std::optional<double> Rewrite;
  std::optional<double> Check;
  std::optional<double> CreateIndex;
  std::optional<double> Alter;
  std::optional<double> Import;
  std::optional<double> SharedImport;
};

// The definitions of a table as an alteration or a new table of the same shape takes them.
struct TTableShape {
  std::vector<TFieldDefinition> Fields;
  int IndexCount = 0;
  TIndexDefinitions Indexes{};
};

TTableShape ShapeOf(TDataCursor& cursor) {
  TTableShape shape;
  for (uint16_t position = 1; position <= cursor.FieldCount(); ++position)
    shape.Fields.push_back(cursor.GetFieldDefinitionByPos(position));
  shape.IndexCount = cursor.IndexCount();
  for (int position = 0; position <= shape.IndexCount; ++position)
    shape.Indexes[static_cast<size_t>(position)] = cursor.GetIndexDefinition(static_cast<uint8_t>(position));
  shape.Indexes[kTextIndexPos] = cursor.GetIndexDefinition(kTextIndexPos);
  return shape;
}

// Imports `file` into a new empty table `name` of `shape`, through an exclusive or a shared cursor, and
// syncs its files; returns the seconds of the import and the sync.
double ImportInto(TDataDirectory& directory, const std::string& name, TTableShape shape,
                  const std::string& file, bool exclusive, int32_t records) {
  TDataCursor cursor(directory);
  cursor.SetTableName(name);
  TNewTableOptions options;
  options.LastAutoIncID = 0;
  cursor.SetExclusive(true);
  cursor.CreateTable(options, shape.Fields, shape.IndexCount, shape.Indexes, false);
  cursor.SetExclusive(exclusive);
  cursor.OpenCursor();
  int32_t imported = 0;
  const double seconds = Seconds([&] {
    imported = cursor.ImportTable(file, ',', static_cast<uint16_t>(shape.Fields.size()), shape.Fields, "", "",
                                  '.', false, false);
    cursor.FlushBuffers({.ForceFlush = true, .ForceHeaders = {.Data = true, .Index = true}});
    cursor.FlushOSBuffers();
  });
  if (imported != records || cursor.RecordCount() != records)
    throw std::runtime_error("QORVAN: the import into " + name + " kept " +
                             std::to_string(cursor.RecordCount()) + " records");
  cursor.CloseCursor(false);
  return seconds;
}

TMaintenanceSeconds RunQorvan(const std::string& folder, int32_t records, const TPhases& phases) {
  TDataSession session;
  session.SetPrivateDirectory(folder);
  TDataDirectory* directory = session.OpenDataDirectory("bench", folder + "/");
  TMaintenanceSeconds seconds;
  {
    TDataCursor cursor(*directory);
    cursor.SetTableName(kTableName);
    cursor.SetExclusive(true);
    std::cout << "QORVAN:" << std::flush;
    if (phases.Runs("optimise")) {
      int32_t copied = 0;
      std::cout << " optimising..." << std::flush;
      seconds.Rewrite = Seconds([&] { copied = cursor.OptimizeTable("", true, false); });
      if (copied != records)
        throw std::runtime_error("QORVAN: the optimisation copied " + std::to_string(copied) + " records");
    }
    if (phases.Runs("verify")) {
      std::cout << " verifying..." << std::flush;
      bool valid = false;
      std::string findings;
      cursor.SetLogCallback(nullptr, [&](TClientData*, const std::string& line) { findings += line + "\n"; });
      seconds.Check = Seconds([&] { valid = cursor.RepairTable({.VerifyOnly = true}); });
      if (!valid)
        throw std::runtime_error("QORVAN: the verification found problems:\n" + findings);
    }
    cursor.OpenCursor();
    if (phases.Runs("index")) {
      std::cout << " indexing..." << std::flush;
      TIndexDefinition byPrice;
      byPrice.IndexName = "ByPrice";
      byPrice.KeyFields[0] = kPriceFieldNumber;
      seconds.CreateIndex =
          Seconds([&] { cursor.AddSecondaryIndex(byPrice, {.SendProgress = false, .SendDataLost = false}); });
    }
    TTableShape shape = ShapeOf(cursor);
    cursor.CloseCursor(false);
    const bool imports = phases.Runs("import") || phases.Runs("shared-import");
    if (phases.Runs("alter") || imports) {
      std::cout << " altering..." << std::flush;
      TNewTableOptions alterOptions; // the table's own: made with the defaults
      alterOptions.LastAutoIncID = -1;
      shape.Fields.push_back(shape.Fields.back());
      shape.Fields.back().FieldNum = static_cast<uint16_t>(shape.Fields.size());
      shape.Fields.back().FieldName = "Extra";
      shape.Fields.back().DataType = dtInteger;
      shape.Fields.back().DataSize = 4;
      const double alterSeconds = Seconds([&] {
        cursor.AlterTable(alterOptions, shape.Fields, shape.IndexCount, shape.Indexes,
                          {.SuppressBackups = true});
      });
      if (phases.Runs("alter"))
        seconds.Alter = alterSeconds;
      cursor.OpenCursor();
      if (cursor.RecordCount() != records || cursor.FieldCount() != shape.Fields.size())
        throw std::runtime_error("QORVAN: the alteration kept " + std::to_string(cursor.RecordCount()) +
                                 " records");
      shape = ShapeOf(cursor);
      const std::string file = folder + "/stock.txt";
      std::cout << " exporting..." << std::flush;
      cursor.ExportTable(file, ',', static_cast<uint16_t>(shape.Fields.size()), shape.Fields, "", "", '.',
                         false, false);
      cursor.CloseCursor(false);
      if (phases.Runs("import")) {
        std::cout << " importing..." << std::flush;
        seconds.Import = ImportInto(*directory, "stock_bulk", shape, file, true, records);
      }
      if (phases.Runs("shared-import")) {
        std::cout << " importing through a shared cursor..." << std::flush;
        seconds.SharedImport = ImportInto(*directory, "stock_shared", shape, file, false, records);
      }
    }
    std::cout << " done" << std::endl;
  }
  session.CloseDataDirectory(directory);
  return seconds;
}

TMaintenanceSeconds RunSqlite(const std::string& folder, const std::vector<TStockRecord>& records,
                              const TPhases& phases) {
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
    std::cout << "SQLite:" << std::flush;
    if (phases.Runs("optimise")) {
      std::cout << " vacuuming..." << std::flush;
      seconds.Rewrite = Seconds([&] { execute("VACUUM"); });
    }
    if (phases.Runs("verify")) {
      std::cout << " checking integrity..." << std::flush;
      std::string result;
      seconds.Check = Seconds([&] { execute("PRAGMA integrity_check", &result); });
      if (result != "ok")
        throw std::runtime_error("SQLite: integrity_check says " + result);
    }
    if (phases.Runs("index")) {
      std::cout << " indexing..." << std::flush;
      seconds.CreateIndex = Seconds([&] { execute("CREATE INDEX stock_price ON stock (Price)"); });
    }
    if (phases.Runs("alter")) {
      std::cout << " altering..." << std::flush;
      seconds.Alter = Seconds([&] {
        execute("BEGIN");
        execute("CREATE TABLE stock_new (ID INTEGER PRIMARY KEY, Code TEXT NOT NULL, Quantity INTEGER NOT "
                "NULL, Price REAL NOT NULL, Note TEXT NOT NULL, Extra INTEGER)");
        execute("INSERT INTO stock_new SELECT ID, Code, Quantity, Price, Note, NULL FROM stock");
        execute("DROP TABLE stock");
        execute("ALTER TABLE stock_new RENAME TO stock");
        execute("CREATE INDEX stock_code ON stock (Code)");
        execute("CREATE INDEX stock_quantity ON stock (Quantity)");
        execute("CREATE INDEX stock_price ON stock (Price)");
        execute("COMMIT");
      });
    }
    if (!phases.Runs("import") && !phases.Runs("shared-import")) {
      std::cout << " done" << std::endl;
      sqlite3_close(database);
      return seconds;
    }
    std::cout << " importing..." << std::flush;
    execute("CREATE TABLE stock_in (ID INTEGER PRIMARY KEY, Code TEXT NOT NULL, Quantity INTEGER NOT NULL, "
            "Price REAL NOT NULL, Note TEXT NOT NULL, Extra INTEGER)");
    execute("CREATE INDEX stock_in_code ON stock_in (Code)");
    execute("CREATE INDEX stock_in_quantity ON stock_in (Quantity)");
    execute("CREATE INDEX stock_in_price ON stock_in (Price)");
    seconds.Import = Seconds([&] {
      execute("BEGIN");
      sqlite3_stmt* insert = nullptr;
      if (sqlite3_prepare_v2(database,
                             "INSERT INTO stock_in (ID, Code, Quantity, Price, Note) VALUES (?, ?, ?, ?, ?)",
                             -1, &insert, nullptr) != SQLITE_OK)
        throw std::runtime_error("SQLite: cannot prepare the import's insert");
      for (const TStockRecord& record : records) {
        sqlite3_bind_int(insert, 1, record.ID);
        sqlite3_bind_text(insert, 2, record.Code.data(), static_cast<int>(record.Code.size()), SQLITE_STATIC);
        sqlite3_bind_int(insert, 3, record.Quantity);
        sqlite3_bind_double(insert, 4, record.Price);
        sqlite3_bind_text(insert, 5, record.Note.data(), static_cast<int>(record.Note.size()), SQLITE_STATIC);
        const int step = sqlite3_step(insert);
        sqlite3_reset(insert);
        if (step != SQLITE_DONE) {
          sqlite3_finalize(insert);
          throw std::runtime_error("SQLite: an import insert failed");
        }
      }
      sqlite3_finalize(insert);
      execute("COMMIT");
    });
    std::string count;
    execute("SELECT COUNT(*) FROM stock_in", &count);
    if (count != std::to_string(records.size()))
      throw std::runtime_error("SQLite: the import kept " + count + " rows");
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
  const TPhases phases(options.Phases);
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
    const TMaintenanceSeconds qorvan = RunQorvan((sizeFolder / "qorvan").string(), recordCount, phases);
    const TMaintenanceSeconds sqlite = RunSqlite((sizeFolder / "sqlite").string(), records, phases);
    std::vector<TPhaseRow> sized;
    for (const TPhaseRow& row :
         {TPhaseRow{"optimise", recordCount, qorvan.Rewrite, sqlite.Rewrite},
          TPhaseRow{"verify", recordCount, qorvan.Check, sqlite.Check},
          TPhaseRow{"create index", recordCount, qorvan.CreateIndex, sqlite.CreateIndex},
          TPhaseRow{"alter (copy)", recordCount, qorvan.Alter, sqlite.Alter},
          TPhaseRow{"import", recordCount, qorvan.Import, sqlite.Import},
          TPhaseRow{"shared import", recordCount, qorvan.SharedImport, sqlite.Import}})
      if (row.QorvanSeconds)
        sized.push_back(row);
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
         "create index: AddSecondaryIndex on Price vs CREATE INDEX on Price; alter (copy): AlterTable adding "
         "a "
         "field vs a table rebuild with its three indexes; import: ImportTable of a text file through an "
         "exclusive "
         "cursor vs prepared INSERTs of the rows from memory in one transaction; import, shared: the same "
         "import "
         "through a shared cursor, against the same SQLite figure)"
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
