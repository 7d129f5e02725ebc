#pragma once

// One libpq connection of a benchmark to its PostgreSQL peer (bench/postgres_peer.h): commands that
// must succeed, else std::runtime_error with the server's message. Only where libpq is built in.

#ifdef QUENDOR_BENCH_LIBPQ
#include <libpq-fe.h>

#include <stdexcept>
#include <string>

namespace qorvan::bench {

class TPostgresConnection {
public:
  explicit TPostgresConnection(const std::string& text) : FConnection(PQconnectdb(text.c_str())) {
    if (PQstatus(FConnection) != CONNECTION_OK) {
      const std::string message = PQerrorMessage(FConnection);
      PQfinish(FConnection);
      throw std::runtime_error("PostgreSQL: " + message);
    }
  }
  ~TPostgresConnection() { PQfinish(FConnection); }
  TPostgresConnection(const TPostgresConnection&) = delete;
  TPostgresConnection& operator=(const TPostgresConnection&) = delete;

  // The result of a command that succeeded (the caller clears it).
  PGresult* Check(PGresult* result, const std::string& what) {
    const ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
      const std::string message = PQresultErrorMessage(result);
      PQclear(result);
      throw std::runtime_error("PostgreSQL: " + what + ": " + message);
    }
    return result;
  }
  void Exec(const std::string& sql) { PQclear(Query(sql)); }
  PGresult* Query(const std::string& sql) { return Check(PQexec(FConnection, sql.c_str()), sql); }
  void Prepare(const char* name, const char* sql, int count) {
    PQclear(Check(PQprepare(FConnection, name, sql, count, nullptr), sql));
  }
  PGresult* RunPrepared(const char* name, int count, const char* const* values) {
    return Check(PQexecPrepared(FConnection, name, count, values, nullptr, nullptr, 0), name);
  }

private:
  PGconn* FConnection;
};

} // namespace qorvan::bench
#endif
