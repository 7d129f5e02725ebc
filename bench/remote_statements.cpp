// Remote statements per second, side by side: saving a stock issue (a durable transaction of the
// header INSERT, the new number read back, an INSERT per item and a balance UPDATE per item) and key
// look-ups (SELECT * of a material by its key) from the SQL benchmark (bench/sql_workload.h), by 1 and
// 8 clients at once (a thread, a session and its own prepared statements each), on
//   local QORVAN:  a local session on a folder (the anchor);
//   remote QORVAN: a remote session through a server in this process on loopback, serving a second
//                  folder loaded with the same rows;
//   PostgreSQL:    a private server started for the run on loopback TCP (bench/postgres_peer.h), through
//                  libpq with statements prepared on the server; left out with a message when its
//                  programs or libpq are missing.
// Commits are durable on every side: QORVAN's forced flush, PostgreSQL's fsync and synchronous commit.
// Every side runs the same cases in the same order on its own copy of the tables, so the checksums of
// what each case read and changed must be equal (the numbers 8 clients saving at once are given depend
// on who comes first: those runs are checked by the balances and row counts every side ends with).
// Prints statements per second, the ratios of remote QORVAN to local QORVAN and to PostgreSQL, and the
// machine load before and after. Each figure is the median of the rounds; the sides alternate within a
// round.
//
//   remote_statements [--saves N] [--lookups N] [--rounds R] [--dir FOLDER]
// Defaults: 50 saves and 2,000 look-ups per client, 3 rounds, a temporary folder removed at the end.
// Cache memory: 128 MiB for QORVAN (each of the three tables a third; the server and the local
// session share it, being one process) and PostgreSQL's default shared_buffers of 128 MiB.

#include "bench/bench_run.h"
#include "bench/bench_server.h"
#include "bench/postgres_peer.h"
#include "bench/postgres_sql_engine.h"
#include "bench/qorvan_sql_engine.h"
#include "bench/sql_workload.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace qorvan::bench {
namespace remote_statements {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int64_t kCacheBytes = 128ll << 20;

// A statement of the SQL benchmark by its name.
int StatementNamed(const std::string& name) {
  for (int statement = 0; statement < kStatementCount; ++statement)
    if (name == kStatements[statement].Name)
      return statement;
  throw std::logic_error("no statement " + name);
}
const int kSaveDurable = StatementNamed("save issue, flush"), kKeyLookup = StatementNamed("key lookup");

struct TOptions {
  int32_t Saves = 50, Lookups = 2000, Rounds = 3;
  std::string Folder;
};

// One side: how to make a client of it, and its dialect.
struct TSide {
  const char* Name;
  TDialect Dialect;
  std::function<std::unique_ptr<TSqlEngine>()> Make;
};

// What one run of a case on a side gave: statements per second and the clients' checksums combined.
struct TResult {
  double PerSecond = 0;
  uint64_t Checksum = 0;
};

// Runs one batch of `statement` on `clients` clients of `side` at once; clients are made, prepared and
// ended untimed.
TResult RunCase(const TSide& side, const TWorkloadSizes& sizes, int clients, int statement) {
  std::vector<std::unique_ptr<TSqlEngine>> engines;
  std::vector<std::unique_ptr<TSqlWorkload>> workloads;
  for (int i = 0; i < clients; ++i) {
    engines.push_back(side.Make());
    workloads.push_back(std::make_unique<TSqlWorkload>(*engines.back(), side.Dialect, sizes));
    workloads.back()->Attach();
  }
  std::vector<uint64_t> sums(static_cast<size_t>(clients));
  std::vector<std::string> failures(static_cast<size_t>(clients));
  const auto start = Clock::now();
  {
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i)
      threads.emplace_back([&, i] {
        try {
          sums[i] = workloads[i]->RunBatch(statement);
        } catch (const std::exception& error) {
          failures[i] = side.Name + std::string(": ") + error.what();
        }
      });
    for (auto& thread : threads)
      thread.join();
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  for (const std::string& failure : failures)
    if (!failure.empty())
      throw std::runtime_error(failure);
  TResult result;
  int64_t statements = 0;
  for (int i = 0; i < clients; ++i) {
    statements += workloads[i]->StatementsRun();
    result.Checksum += sums[i];
  }
  result.PerSecond = static_cast<double>(statements) / seconds;
  return result;
}

// The materials with their balances and the rows of issues and items a side ends with.
uint64_t FinalState(const TSide& side) {
  std::unique_ptr<TSqlEngine> engine = side.Make();
  TRowChecksum rows(true);
  for (const char* sql : {"SELECT * FROM T04_MATE ORDER BY T04_NumMaterial", "SELECT COUNT(*) FROM T19_SAI1",
                          "SELECT COUNT(*) FROM T20_SAI2"})
    engine->Execute(engine->Prepare(sql, {}), {}, &rows);
  return rows.Value();
}

int Run(const TOptions& options) {
  const TBenchFolder folder(options.Folder, "remote_statements");
  const std::string localFolder = folder.Path() + "local", remoteFolder = folder.Path() + "remote";
  fs::create_directories(localFolder);
  fs::create_directories(remoteFolder);
  PrintLoad();
  TWorkloadSizes sizes;
  sizes.DurableSaves = options.Saves;
  sizes.Lookups = options.Lookups;
  std::printf("%d materials, %d issues; per client %d durable saves, %d key look-ups; %d rounds; folder %s\n",
              sizes.Materials, sizes.Issues, sizes.DurableSaves, sizes.Lookups, options.Rounds,
              folder.Path().c_str());

  int status = EXIT_SUCCESS;
  {
    // The anchor owns the engine (its caches, its end) and loads the local folder; a local client
    // loads the server's folder with the same rows.
    TQorvanSqlEngine anchor(localFolder, kCacheBytes / 3);
    TSqlWorkload(anchor, TDialect::Qorvan, sizes).Load();
    {
      TQorvanSqlEngine loader({remoteFolder, 0, "", "", "loader"});
      TSqlWorkload(loader, TDialect::Qorvan, sizes).Load();
    }
    TBenchServer server(remoteFolder);
    const int32_t port = server.Port();

    std::vector<TSide> sides = {
        {"local", TDialect::Qorvan,
         [&] {
           return std::make_unique<TQorvanSqlEngine>(
               TQorvanSqlEngine::TClient{localFolder, 0, "", "", "bench"});
         }},
        {"remote", TDialect::Qorvan,
         [&] {
           return std::make_unique<TQorvanSqlEngine>(TQorvanSqlEngine::TClient{
               "", port, TBenchServer::kUser, TBenchServer::kPassword, TBenchServer::kDatabase});
         }},
    };
    auto peer = std::make_unique<TPostgresPeer>();
#ifdef QUENDOR_BENCH_LIBPQ
    if (peer->Start()) {
      const std::string connection = peer->ConnectionText();
      {
        TPostgresSqlEngine loader(connection);
        TSqlWorkload(loader, TDialect::Postgres, sizes).Load();
        loader.Run("ANALYZE");
      }
      sides.push_back({"PostgreSQL", TDialect::Postgres,
                       [connection] { return std::make_unique<TPostgresSqlEngine>(connection); }});
    } else {
      std::printf("PostgreSQL left out: %s\n", peer->Skipped().c_str());
    }
#else
    std::printf("PostgreSQL left out: the benchmark was built without libpq\n");
#endif

    std::printf("%-22s %7s %10s %10s %10s %13s %13s %8s\n", "statements per second", "clients", "local",
                "remote", "PostgreSQL", "remote/local", "remote/PgSQL", "results");
    for (int clients : {1, 8})
      for (int statement : {kSaveDurable, kKeyLookup}) {
        // Numbers given to clients saving at once depend on their order: the end state checks them.
        const bool comparable = clients == 1 || statement != kSaveDurable;
        std::vector<std::vector<double>> rates(sides.size());
        bool equal = true;
        for (int32_t round = 0; round < options.Rounds; ++round) {
          std::optional<uint64_t> reference;
          for (size_t side = 0; side < sides.size(); ++side) {
            const TResult result = RunCase(sides[side], sizes, clients, statement);
            rates[side].push_back(result.PerSecond);
            if (!reference)
              reference = result.Checksum;
            equal = equal && (!comparable || result.Checksum == *reference);
          }
        }
        PrintRemoteTableRow(kStatements[statement].Name, clients, rates,
                            !equal       ? "DIFFER"
                            : comparable ? "equal"
                                         : "see end");
        if (!equal)
          status = EXIT_FAILURE;
      }
    std::optional<uint64_t> reference;
    bool same = true;
    for (const TSide& side : sides) {
      const uint64_t state = FinalState(side);
      if (!reference)
        reference = state;
      same = same && state == *reference;
    }
    std::printf("balances and row counts at the end: %s\n", same ? "equal" : "DIFFER");
    if (!same)
      status = EXIT_FAILURE;
    std::printf("ratios: remote statements per second over the other side's (above 1 is faster)\n");
    PrintLoad();
  }
  return status;
}

} // namespace remote_statements
} // namespace qorvan::bench

int main(int argc, char** argv) {
  namespace rs = qorvan::bench::remote_statements;
  rs::TOptions options;
  return qorvan::bench::BenchMain(
      argc, argv, "remote_statements", "[--saves N] [--lookups N] [--rounds R] [--dir FOLDER]",
      {{"--saves", &options.Saves}, {"--lookups", &options.Lookups}, {"--rounds", &options.Rounds}},
      options.Folder, [&] { return rs::Run(options); });
}
