#include "bench/sqlite_workload.h"

#include "bench/sqlite_statement.h"

#include <sqlite3.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace qorvan::bench {

TSqliteWorkload::TSqliteWorkload(const std::string& folder, int64_t cacheBytes) : FCacheBytes(cacheBytes) {
  const std::string path = folder + "/stock.sqlite";
  if (sqlite3_open_v2(path.c_str(), &FDatabase, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    // The message belongs to the connection, so it is copied before the close. A null handle means
    // that not even the connection could be allocated.
    const std::string message = FDatabase ? sqlite3_errmsg(FDatabase) : "out of memory";
    sqlite3_close(FDatabase);
    throw std::runtime_error("SQLite: cannot open " + path + ": " + message);
  }
}

TSqliteWorkload::~TSqliteWorkload() {
  sqlite3_close(FDatabase);
}

void TSqliteWorkload::Execute(const char* sql) {
  if (sqlite3_exec(FDatabase, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
    Fail(FDatabase, sql);
}

// The table is created without IF NOT EXISTS, so a second call on the same file raises.
void TSqliteWorkload::CreateSchema() {
  Execute("PRAGMA journal_mode=DELETE");
  Execute("PRAGMA synchronous=FULL");
  // A negative cache size counts KiB.
  const std::string cacheSize =
      "PRAGMA cache_size=-" + std::to_string(std::max<int64_t>(1, FCacheBytes / 1024));
  Execute(cacheSize.c_str());
  Execute("CREATE TABLE stock (ID INTEGER PRIMARY KEY, Code TEXT NOT NULL, Quantity INTEGER NOT NULL, "
          "Price REAL NOT NULL, Note TEXT NOT NULL)");
  // Both secondary indexes exist before any row does, so each insert maintains them and their
  // upkeep is part of the load.
  Execute("CREATE INDEX stock_code ON stock (Code)");
  Execute("CREATE INDEX stock_quantity ON stock (Quantity)");
}

namespace {

// Expects a statement prepared from kInsertSql, whose column order matches the indexes bound here.
// It leaves the statement reset with its bindings cleared, ready for the next record.
void InsertRecord(TStatement& insert, const TStockRecord& record) {
  sqlite3_bind_int(insert.Get(), 1, record.ID);
  sqlite3_bind_text(insert.Get(), 2, record.Code.data(), static_cast<int>(record.Code.size()),
                    SQLITE_TRANSIENT);
  sqlite3_bind_int(insert.Get(), 3, record.Quantity);
  sqlite3_bind_double(insert.Get(), 4, record.Price);
  sqlite3_bind_text(insert.Get(), 5, record.Note.data(), static_cast<int>(record.Note.size()),
                    SQLITE_TRANSIENT);
  insert.Step();
  insert.Reset();
}

constexpr const char* kInsertSql =
    "INSERT INTO stock (ID, Code, Quantity, Price, Note) VALUES (?, ?, ?, ?, ?)";

} // namespace

uint64_t TSqliteWorkload::RecordCount() {
  TStatement count(FDatabase, "SELECT COUNT(*) FROM stock");
  return count.Step() ? static_cast<uint64_t>(sqlite3_column_int64(count.Get(), 0)) : 0;
}

uint64_t TSqliteWorkload::Load(const std::vector<TStockRecord>& records) {
  // All records share one transaction, so the full sync is paid at the commit and not per row. A
  // record whose ID is already present raises before the commit.
  Execute("BEGIN");
  {
    TStatement insert(FDatabase, kInsertSql);
    for (const TStockRecord& record : records)
      InsertRecord(insert, record);
  }
  Execute("COMMIT");
  return RecordCount();
}

// Each key makes one transaction of two inserts and one update, so newRecords needs at least twice
// as many entries as changeKeys. For i = 3 it takes records 6 and 7.
uint64_t TSqliteWorkload::SmallTransactions(const std::vector<TStockRecord>& newRecords,
                                            const std::vector<int32_t>& changeKeys) {
  TStatement insert(FDatabase, kInsertSql);
  TStatement change(FDatabase, "UPDATE stock SET Quantity = Quantity + 1 WHERE ID = ?");
  TStatement begin(FDatabase, "BEGIN");
  TStatement commit(FDatabase, "COMMIT");
  for (size_t i = 0; i < changeKeys.size(); ++i) {
    // The transaction statements are prepared once too, so the loop spends no time parsing SQL.
    begin.Step();
    begin.Reset();
    InsertRecord(insert, newRecords[2 * i]);
    InsertRecord(insert, newRecords[2 * i + 1]);
    sqlite3_bind_int(change.Get(), 1, changeKeys[i]);
    change.Step();
    change.Reset();
    commit.Step();
    commit.Reset();
  }
  // The changed records' Quantity now, once per change (a key changed twice counts twice).
  TStatement quantity(FDatabase, "SELECT Quantity FROM stock WHERE ID = ?");
  // These reads follow the last commit, so they see final values: a key listed twice that began at
  // 5 stands at 7 and adds 14.
  uint64_t sum = 0;
  for (int32_t key : changeKeys) {
    sqlite3_bind_int(quantity.Get(), 1, key);
    if (quantity.Step())
      sum += static_cast<uint64_t>(sqlite3_column_int64(quantity.Get(), 0));
    quantity.Reset();
  }
  // The quantity sum goes above bit 32 and the table's row count is added below: a sum of 12 with
  // 10 rows gives (12 << 32) + 10.
  return (sum << 32) + RecordCount();
}

uint64_t TSqliteWorkload::Seek(const std::vector<int32_t>& keys) {
  TStatement find(FDatabase, "SELECT Quantity FROM stock WHERE ID = ?");
  uint64_t found = 0, quantitySum = 0;
  for (int32_t key : keys) {
    sqlite3_bind_int(find.Get(), 1, key);
    // ID is the primary key, so one step finds the only possible row. A missing key adds to
    // neither total.
    if (find.Step()) {
      ++found;
      quantitySum += static_cast<uint64_t>(sqlite3_column_int64(find.Get(), 0));
    }
    // Needed before the next bind, which SQLite refuses on a statement still standing on a row.
    find.Reset();
  }
  return SeekChecksum(found, quantitySum);
}

// BETWEEN includes both ends, so 10 to 20 counts quantities 10 and 20 as well. A range with Low
// above High counts nothing, and a row inside two ranges counts twice.
uint64_t TSqliteWorkload::RangeCount(const std::vector<TQuantityRange>& ranges) {
  TStatement count(FDatabase, "SELECT COUNT(*) FROM stock WHERE Quantity BETWEEN ? AND ?");
  uint64_t total = 0;
  for (const TQuantityRange& range : ranges) {
    sqlite3_bind_int(count.Get(), 1, range.Low);
    sqlite3_bind_int(count.Get(), 2, range.High);
    if (count.Step())
      total += static_cast<uint64_t>(sqlite3_column_int64(count.Get(), 0));
    count.Reset();
  }
  return total;
}

} // namespace qorvan::bench
