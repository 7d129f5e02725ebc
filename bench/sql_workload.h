#pragma once

// The statements of the SQL benchmark, written once for both engines: the application's tables
// (materials, stock-issue headers and items) loaded with the same rows, and per statement a batch of
// executions whose every result row goes into a checksum. A run executes every statement's batch in
// the order of kStatements; the last one deletes all movements, which RestoreMovements puts back
// (untimed) from copies made at the load, so that every run starts from the same issues.

#include "bench/sql_engine.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qorvan::bench {

struct TStatementInfo {
  const char* Name;
  // The aim for QORVAN's time over SQLite's.
  double Aim;
};

inline constexpr TStatementInfo kStatements[] = {{"save issue, flush", 1.0},
                                                 {"save issue, no flush", 1.0},
                                                 {"key lookup", 1.0},
                                                 {"bar-code lookup", 3.0},
                                                 {"items of an issue", 3.0},
                                                 {"prefix LIKE", 3.0},
                                                 {"infix LIKE", 3.0},
                                                 {"issued per material", 3.0},
                                                 {"stock per group", 3.0},
                                                 {"period report", 3.0},
                                                 {"COUNT/MIN/MAX", 3.0},
                                                 {"DISTINCT", 3.0},
                                                 {"UNION", 3.0},
                                                 {"full UPDATE", 3.0},
                                                 {"delete movements", 3.0}};
inline constexpr int kStatementCount = static_cast<int>(sizeof kStatements / sizeof kStatements[0]);

struct TWorkloadSizes {
  int32_t Materials = 1000;
  int32_t Issues = 1000;
  int32_t Lookups = 2000;
  int32_t DurableSaves = 20;
  int32_t FastSaves = 200;
  // Statements that read whole tables run often enough to read about this many rows of their driving
  // table per batch, and at least ScanLeastRepeats times: a batch of one execution would make each
  // run's time a single execution's, swung by any one stall of the machine.
  int32_t ScanRows = 100'000;
  int32_t ScanLeastRepeats = 5;
};

// PostgreSQL takes SQLite's column types (day numbers, 0 and 1 for Booleans) with its own auto-increment
// key and its own last number given.
enum class TDialect { Qorvan, Sqlite, Postgres };

class TSqlWorkload {
public:
  TSqlWorkload(TSqlEngine& engine, TDialect dialect, const TWorkloadSizes& sizes);
  ~TSqlWorkload();
  TSqlWorkload(const TSqlWorkload&) = delete;
  TSqlWorkload& operator=(const TSqlWorkload&) = delete;

  // Creates the tables and indexes, loads the rows in one durable transaction, copies the movements
  // and prepares every statement. A set operation the engine refuses to prepare is not available (its
  // error is kept); any other statement refused raises.
  void Load();
  // Another client of tables that Load filled elsewhere: prepares every statement and its keys.
  void Attach();
  bool Available(int statement) const { return FStatements[statement].Available; }
  const std::string& Unavailable(int statement) const { return FStatements[statement].Error; }
  // Executions in one batch of the statement.
  int32_t Executions(int statement) const;
  // Runs one batch and returns the checksum of everything it read and changed. A set operation that
  // the engine refuses to run makes the statement unavailable instead (the result is then 0).
  uint64_t RunBatch(int statement);
  // Puts back the movements that the last statement deleted, if it ran (untimed).
  void RestoreMovements();
  // Every row of the three tables, in key order.
  uint64_t StateChecksum();
  // Statements the saves and key look-ups have executed so far (a save's header, last number, items and
  // balance changes; a look-up's SELECT).
  int64_t StatementsRun() const { return FStatementsRun; }

private:
  struct TPrepared {
    std::vector<int> Handles;
    bool Available = true;
    std::string Error;
  };
  std::string Sql(const char* qorvan, const char* sqlite, const char* postgres = nullptr) const {
    return FDialect == TDialect::Qorvan                            ? qorvan
           : FDialect == TDialect::Postgres && postgres != nullptr ? postgres
                                                                   : sqlite;
  }
  void CreateSchema();
  // The issue and item INSERTs that the load and the saves share.
  void PrepareInserts();
  void PrepareStatements();
  uint64_t SaveIssues(int32_t count, bool durable);
  uint64_t PerKey(int handle, const std::vector<TParamValue>& keys, bool ordered);
  uint64_t Repeated(int handle, const std::vector<TParamValue>& params, bool ordered);
  int32_t ScanRepeats() const;

  TSqlEngine& FEngine;
  TDialect FDialect;
  TWorkloadSizes FSizes;
  std::vector<TPrepared> FStatements;
  int FInsertIssue = -1, FLastIssue = -1, FInsertItem = -1, FTakeFromStock = -1;
  std::vector<TParamValue> FMaterialKeys, FBarCodes, FIssueKeys;
  // Prepared on the first checksum and kept: a statement prepared per call would hold its result
  // until the engine closes, and the runs would slow down as memory fills.
  std::vector<int> FStateReads;
  int32_t FSaved = 0;
  int64_t FStatementsRun = 0;
  bool FMovementsDeleted = false;
};

} // namespace qorvan::bench
