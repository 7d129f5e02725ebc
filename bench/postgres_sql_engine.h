#pragma once

// The SQL benchmark's PostgreSQL side: one libpq connection to a private server (bench/postgres_peer.h),
// statements prepared once on the server with their `?` markers numbered as $1, $2, ..., parameters sent
// as text, every row of a result read into a checksum by its column type. Durable commits are the
// server's defaults (fsync and synchronous commit on); a commit that need not be durable turns
// synchronous commit off for its transaction. Only where libpq is built in.

#ifdef QUENDOR_BENCH_LIBPQ
#include "bench/postgres_connection.h"
#include "bench/sql_engine.h"

#include <string>
#include <vector>

namespace qorvan::bench {

class TPostgresSqlEngine final : public TSqlEngine {
public:
  explicit TPostgresSqlEngine(const std::string& connection) : FDb(connection) {}

  const char* Name() const override { return "PostgreSQL"; }
  void Run(const std::string& sql) override { FDb.Exec(sql); }
  int Prepare(const std::string& sql, const std::vector<TParamSpec>& params) override;
  int64_t Execute(int statement, const std::vector<TParamValue>& params, TRowChecksum* rows,
                  int64_t* lastInteger) override;
  void Begin(bool durable) override;
  void Commit() override { FDb.Exec("COMMIT"); }
  void Rollback() override { FDb.Exec("ROLLBACK"); }

private:
  TPostgresConnection FDb;
  std::vector<std::vector<TParamSpec>> FSpecs;
};

} // namespace qorvan::bench
#endif
