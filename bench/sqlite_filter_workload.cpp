#include "bench/sqlite_filter_workload.h"

#include "bench/sqlite_statement.h"

#include <sqlite3.h>

#include <algorithm>
#include <string>

namespace qorvan::bench {

// The byte count is rounded up to whole KiB and kept at 1 or more: 1025 bytes give 2, and 0 gives
// 1.
TSqliteFilterWorkload::TSqliteFilterWorkload(const std::string& folder, int64_t cacheBytes)
    : FCacheKiB(std::max<int64_t>(1, (cacheBytes + 1023) / 1024)) {
  const std::string path = folder + "/filters.sqlite";
  if (sqlite3_open_v2(path.c_str(), &FDatabase, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    // A failed open usually still leaves a handle, which holds the message. It is copied before
    // the close, and the close is needed here because a constructor that throws gets no destructor
    // call.
    const std::string message = FDatabase ? sqlite3_errmsg(FDatabase) : "out of memory";
    sqlite3_close(FDatabase);
    throw std::runtime_error("SQLite: cannot open " + path + ": " + message);
  }
}

TSqliteFilterWorkload::~TSqliteFilterWorkload() {
  sqlite3_close(FDatabase);
}

void TSqliteFilterWorkload::Execute(const char* sql) {
  if (sqlite3_exec(FDatabase, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
    Fail(FDatabase, sql);
}

uint64_t TSqliteFilterWorkload::Load(const std::vector<TStockRecord>& records) {
  Execute("PRAGMA journal_mode=DELETE");
  Execute("PRAGMA synchronous=FULL");
  // A negative cache size counts KiB.
  const std::string cacheSize = "PRAGMA cache_size=-" + std::to_string(FCacheKiB);
  Execute(cacheSize.c_str());
  // There is no IF NOT EXISTS, so a file that already holds this table makes Load raise.
  Execute("CREATE TABLE stock (ID INTEGER PRIMARY KEY, Code TEXT NOT NULL, Quantity INTEGER NOT NULL, "
          "Price REAL NOT NULL, Note TEXT NOT NULL, Bin INTEGER NOT NULL)");
  Execute("CREATE INDEX stock_quantity ON stock (Quantity)");
  Execute("CREATE INDEX stock_bin ON stock (Bin)");
  // One transaction around all inserts makes synchronous=FULL cost one commit instead of one per
  // row.
  Execute("BEGIN");
  {
    TStatement insert(FDatabase,
                      "INSERT INTO stock (ID, Code, Quantity, Price, Note, Bin) VALUES (?, ?, ?, ?, ?, ?)");
    for (const TStockRecord& record : records) {
      sqlite3_bind_int(insert.Get(), 1, record.ID);
      sqlite3_bind_text(insert.Get(), 2, record.Code.data(), static_cast<int>(record.Code.size()),
                        SQLITE_TRANSIENT);
      sqlite3_bind_int(insert.Get(), 3, record.Quantity);
      sqlite3_bind_double(insert.Get(), 4, record.Price);
      sqlite3_bind_text(insert.Get(), 5, record.Note.data(), static_cast<int>(record.Note.size()),
                        SQLITE_TRANSIENT);
      sqlite3_bind_int(insert.Get(), 6, BinOf(record.ID));
      insert.Step();
      insert.Reset();
    }
  }
  Execute("COMMIT");
  // Runs after the rows are in, because the planner's statistics describe the table's contents at
  // this moment.
  Execute("ANALYZE");
  TStatement count(FDatabase, "SELECT COUNT(*) FROM stock");
  return count.Step() ? static_cast<uint64_t>(sqlite3_column_int64(count.Get(), 0)) : 0;
}

namespace {

// The reset comes first because SQLite refuses to bind to a statement that was stepped and not
// reset. Parameters count from 1, so values[0] goes to the first placeholder.
void Bind(TStatement& statement, const std::vector<int64_t>& values) {
  statement.Reset();
  for (size_t i = 0; i < values.size(); ++i)
    sqlite3_bind_int64(statement.Get(), static_cast<int>(i) + 1, values[i]);
}

} // namespace

uint64_t TSqliteFilterWorkload::Count(const TFilterPhase& phase) {
  const std::string sql = "SELECT COUNT(*) FROM stock WHERE " + phase.Condition;
  TStatement count(FDatabase, sql.c_str());
  uint64_t total = 0;
  for (const std::vector<int64_t>& values : phase.Values) {
    Bind(count, values);
    if (count.Step())
      total += static_cast<uint64_t>(sqlite3_column_int64(count.Get(), 0));
  }
  return total;
}

uint64_t TSqliteFilterWorkload::Scan(const TFilterPhase& phase) {
  const std::string sql = "SELECT ID FROM stock WHERE " + phase.Condition;
  TStatement select(FDatabase, sql.c_str());
  uint64_t total = 0;
  for (const std::vector<int64_t>& values : phase.Values) {
    Bind(select, values);
    uint64_t found = 0, ids = 0;
    while (select.Step()) {
      ++found;
      ids += static_cast<uint64_t>(sqlite3_column_int64(select.Get(), 0));
    }
    // The row count sits above bit 32 and the sum of keys is added below it, so row order does not
    // matter: keys 3 and 5 give (2 << 32) + 8.
    total += (found << 32) + ids;
  }
  return total;
}

} // namespace qorvan::bench
