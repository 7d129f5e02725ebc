#pragma once

// The SQL benchmark's SQLite side: one connection with the given page cache, case-sensitive LIKE and
// the default rollback journal; durability follows each transaction (synchronous FULL or OFF).

#include "bench/sql_engine.h"

#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

namespace qorvan::bench {

class TStatement;

class TSqliteSqlEngine final : public TSqlEngine {
public:
  TSqliteSqlEngine(const std::string& file, int64_t cacheBytes);
  ~TSqliteSqlEngine() override;

  const char* Name() const override { return "SQLite"; }
  void Run(const std::string& sql) override;
  int Prepare(const std::string& sql, const std::vector<TParamSpec>& params) override;
  int64_t Execute(int statement, const std::vector<TParamValue>& params, TRowChecksum* rows,
                  int64_t* lastInteger) override;
  void Begin(bool durable) override;
  void Commit() override;
  void Rollback() override;

private:
  void SetDurable(bool durable);

  sqlite3* FDatabase = nullptr;
  std::vector<std::unique_ptr<TStatement>> FStatements;
  std::vector<std::vector<TParamSpec>> FSpecs;
  std::unique_ptr<TStatement> FBegin, FCommit, FRollback;
  int FSynchronous = -1; // 2 FULL, 0 OFF, -1 not set yet
};

} // namespace qorvan::bench
