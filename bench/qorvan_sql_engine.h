#pragma once

// The SQL benchmark's QORVAN side: a session on one database folder, statements prepared once through
// the engine's statement interface (as the application's queries run them), canned results read row
// by row through their cursor.

#include "bench/sql_engine.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qorvan::bench {

class TQorvanSqlEngine final : public TSqlEngine {
public:
  // Sets the engine's caches before anything opens: `tableCacheBytes` per table, two thirds for
  // records and a third for index pages (0 keeps the defaults).
  TQorvanSqlEngine(const std::string& folder, int64_t tableCacheBytes);
  // One client session of an engine another object has set up and will reset: a local session on
  // `Folder` when `Port` is 0, else a remote session of the server on that loopback port.
  struct TClient {
    std::string Folder;
    int32_t Port = 0;
    std::string User, Password, Database;
  };
  explicit TQorvanSqlEngine(const TClient& client);
  ~TQorvanSqlEngine() override;

  const char* Name() const override { return "QORVAN"; }
  void Run(const std::string& sql) override;
  int Prepare(const std::string& sql, const std::vector<TParamSpec>& params) override;
  int64_t Execute(int statement, const std::vector<TParamValue>& params, TRowChecksum* rows,
                  int64_t* lastInteger) override;
  void Begin(bool durable) override;
  void Commit() override;
  void Rollback() override;

  // The engine's record and index cache of one table at its defaults.
  static int64_t DefaultTableCacheBytes();

private:
  struct TState;
  std::unique_ptr<TState> FState;
};

} // namespace qorvan::bench
