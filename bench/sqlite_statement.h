#pragma once

// A prepared SQLite statement that is finalized on every path, and the error raise of both SQLite
// workloads: std::runtime_error with SQLite's message.

#include <sqlite3.h>

#include <stdexcept>
#include <string>

namespace qorvan::bench {

[[noreturn]] inline void Fail(sqlite3* database, const std::string& what) {
  throw std::runtime_error("SQLite: " + what + ": " + sqlite3_errmsg(database));
}

// A prepared statement, finalized on every path.
class TStatement {
public:
  TStatement(sqlite3* database, const char* sql) : FDatabase(database) {
    if (sqlite3_prepare_v2(database, sql, -1, &FStatement, nullptr) != SQLITE_OK)
      Fail(database, sql);
  }
  ~TStatement() { sqlite3_finalize(FStatement); }
  TStatement(const TStatement&) = delete;
  TStatement& operator=(const TStatement&) = delete;

  sqlite3_stmt* Get() const { return FStatement; }
  // Steps once; true when a row came back.
  bool Step() {
    const int rc = sqlite3_step(FStatement);
    if (rc == SQLITE_ROW)
      return true;
    if (rc != SQLITE_DONE)
      Fail(FDatabase, sqlite3_sql(FStatement));
    return false;
  }
  void Reset() {
    sqlite3_reset(FStatement);
    sqlite3_clear_bindings(FStatement);
  }

private:
  sqlite3* FDatabase;
  sqlite3_stmt* FStatement = nullptr;
};

} // namespace qorvan::bench
