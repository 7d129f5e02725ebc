// 100,000 parameterised INSERTs in one transaction, four ways: the query component's ExecSQL per
// row (scan, prepare, pack, execute), the query component prepared once (Prepare, then ExecSQL per
// row), one engine statement prepared once and executed per row with a fresh parameter block, and
// SQLite's prepared INSERT (for scale). Prints each time and the ratios.
//
// Usage: query_inserts [rows] (default 100000). Runs in a temporary folder.

#include "bench/sqlite_statement.h"
#include "engine/components/database.h"
#include "engine/components/engine_instance.h"
#include "engine/components/query.h"
#include "engine/components/session.h"
#include "engine/components/table.h"
#include "engine/sql/query_statement.h"
#include "engine/tables/data_cursor.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

using namespace qorvan;

namespace {

// Takes the wall time of one call. The steady clock keeps changes of the system time out of the
// result, and an exception from work passes through without a time.
double Seconds(const std::function<void()>& work) {
  auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Pads to seven digits, so 42 becomes "C0000042", eight characters in a field of ten. Different
// numbers give different codes, as the unique index on Codigo requires.
std::string Code(int i) {
  char text[16];
  std::snprintf(text, sizeof text, "C%07d", i);
  return text;
}

// Finds its database by name, so the "bench" database is opened first. ID is an auto-increment
// field, which is why the INSERTs leave it out.
void CreateTable(const std::string& name) {
  TQORVANTable table;
  table.SetDatabaseName("bench");
  table.SetTableName(name);
  table.FieldDefs().Add("ID", platform::ftAutoInc);
  table.FieldDefs().Add("Codigo", platform::ftString, 10);
  table.FieldDefs().Add("Qtde", platform::ftInteger);
  table.FieldDefs().Add("Nome", platform::ftString, 30);
  table.IndexDefs().Add("", "ID", {platform::TIndexOption::ixPrimary});
  table.IndexDefs().Add("PorCodigo", "Codigo", {platform::TIndexOption::ixUnique});
  table.CreateTable();
}

// Sets values by position, so the order here must match the order of the parameters in the INSERT
// texts: Codigo, Qtde, Nome. Row 1234 gets "C0001234", 234 and "Produto 1234".
void Fill(TQORVANParams& params, int i) {
  params.Items(0).SetAsString(Code(i));
  params.Items(1).SetAsInteger(i % 1000);
  params.Items(2).SetAsString("Produto " + std::to_string(i));
}

} // namespace

int main(int argc, char** argv) {
  // Text that is not a number gives 0; the loops then insert nothing and the times cover only the
  // fixed costs.
  const int total = argc > 1 ? std::atoi(argv[1]) : 100000;
  char folderTemplate[] = "/tmp/qorvan-bench-XXXXXX";
  // mkdtemp writes the final name into its argument, hence the writable array.
  if (mkdtemp(folderTemplate) == nullptr)
    return 1;
  const std::string folder = folderTemplate;
  Initialize();
  double execSQL = 0, queryPrepared = 0, prepared = 0, sqlite = 0;
  {
    // This block ends the life of the database, queries and statement before SQLite is timed and
    // before the folder is removed.
    TQORVANDatabase database;
    database.SetDatabaseName("bench");
    database.SetDirectory(folder);
    database.Open();
    // One table per way: each starts empty, and the same codes can be inserted again without
    // breaking the unique index.
    CreateTable("viaquery");
    CreateTable("viaprepared");
    CreateTable("viastatement");

    TQORVANQuery query;
    query.SetDatabaseName("bench");
    query.SQL().SetText("INSERT INTO viaquery (Codigo, Qtde, Nome) VALUES (:Codigo, :Qtde, :Nome)");
    // The commit is part of the time, here and in the other three ways.
    execSQL = Seconds([&] {
      database.StartTransaction();
      for (int i = 0; i < total; ++i) {
        Fill(query.Params(), i);
        query.ExecSQL();
      }
      database.Commit(true);
    });

    TQORVANQuery preparedQuery;
    preparedQuery.SetDatabaseName("bench");
    preparedQuery.SQL().SetText(
        "INSERT INTO viaprepared (Codigo, Qtde, Nome) VALUES (:Codigo, :Qtde, :Nome)");
    queryPrepared = Seconds([&] {
      // Preparing is inside the timing, so its cost is spread over all rows instead of being left
      // out.
      preparedQuery.Prepare();
      database.StartTransaction();
      for (int i = 0; i < total; ++i) {
        Fill(preparedQuery.Params(), i);
        preparedQuery.ExecSQL();
      }
      database.Commit(true);
      preparedQuery.UnPrepare();
    });

    TQORVANParams params;
    TQueryStatement statement(database.Handle());
    TSQLScanPosition position;
    // Scanning the text also sets up the entries of params that Fill addresses as items 0 to 2. It
    // is done once and outside the timing.
    const std::string text = params.ScanSQL(
        "INSERT INTO viastatement (Codigo, Qtde, Nome) VALUES (:Codigo, :Qtde, :Nome)", position, true);
    prepared = Seconds([&] {
      statement.PrepareStatement(text);
      database.StartTransaction();
      for (int i = 0; i < total; ++i) {
        Fill(params, i);
        // The block is kept in a variable because ExecuteStatement works on what
        // block.Parameters() gives, so it has to live through that call.
        const TParamBlock block = params.PackParamBlock();
        TDataCursor* resultSet = nullptr;
        std::string plan;
        statement.ExecuteStatement(resultSet, block.Parameters(), false, plan);
      }
      database.Commit(true);
    });
  }
  {
    sqlite3* db = nullptr;
    const std::string file = folder + "/bench.sqlite";
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK)
      return 1;
    // A negative cache_size is in KiB, so this is a cache of 2 MiB.
    sqlite3_exec(db, "PRAGMA cache_size=-2048", nullptr, nullptr, nullptr);
    sqlite3_exec(
        db,
        "CREATE TABLE t (ID INTEGER PRIMARY KEY AUTOINCREMENT, Codigo TEXT UNIQUE, Qtde INTEGER, Nome "
        "TEXT)",
        nullptr, nullptr, nullptr);
    sqlite = Seconds([&] {
      // Without an explicit transaction SQLite would commit after each INSERT, and the time would
      // mostly measure commits.
      sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
      bench::TStatement insert(db, "INSERT INTO t (Codigo, Qtde, Nome) VALUES (?, ?, ?)");
      for (int i = 0; i < total; ++i) {
        const std::string code = Code(i), name = "Produto " + std::to_string(i);
        // SQLite numbers parameters from 1, while Items starts at 0. SQLITE_TRANSIENT makes SQLite
        // take its own copy of the text.
        sqlite3_bind_text(insert.Get(), 1, code.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(insert.Get(), 2, i % 1000);
        sqlite3_bind_text(insert.Get(), 3, name.c_str(), -1, SQLITE_TRANSIENT);
        insert.Step();
        // A statement that has been stepped must be reset before new values can be bound for the
        // next row.
        insert.Reset();
      }
      sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    });
    sqlite3_close(db);
  }
  std::filesystem::remove_all(folder);
  std::printf("%d parameterised INSERTs in one transaction\n", total);
  std::printf("  ExecSQL per row          %8.3f s\n", execSQL);
  std::printf("  query prepared once      %8.3f s\n", queryPrepared);
  std::printf("  statement prepared once  %8.3f s\n", prepared);
  std::printf("  SQLite prepared          %8.3f s\n", sqlite);
  // A ratio of 2.00 means the first way took twice as long as the second. A divisor of zero prints
  // 0.00 instead of dividing.
  std::printf("  ExecSQL / prepared once  %8.2f\n", prepared > 0 ? execSQL / prepared : 0.0);
  std::printf("  query prepared / statement %6.2f\n", prepared > 0 ? queryPrepared / prepared : 0.0);
  std::printf("  prepared once / SQLite   %8.2f\n", sqlite > 0 ? prepared / sqlite : 0.0);
  return 0;
}
