// Clients posting through a database server, side by side with PostgreSQL 15: each client is a thread
// with its own remote session (its own connection and login) that, until the case's time is up, starts
// a transaction, inserts a document (client, number, account, amount), adds the amount to the account's
// balance row and commits with a forced flush; the next document follows at once.
//   QORVAN:     the real qorvan-server program (built beside this benchmark) on a loopback port, serving
//               a database of this run's folder; every client logs in as the benchmark's user;
//   PostgreSQL: a private cluster made for the run with initdb in a temporary folder, fsync and
//               synchronous commit on, on loopback TCP, through libpq with statements prepared on the
//               server (left out with a message when its programs or libpq are missing: on Debian
//               `apt-get install -y postgresql-15 libpq-dev`, then configure again). Run as root, the
//               cluster belongs to the "postgres" account, as PostgreSQL refuses to run as root.
// Per side and client count: committed transactions per second, the latency of the commit call and of
// the whole transaction (p50, p99), the mean time of each step (start, insert, update, commit) as a
// client sees it, the starts the server refused (a busy database; the client starts again) and the
// transactions reported failed. Then every case is checked through a fresh session: each client's
// documents are exactly those whose commit it was told succeeded (none missing, none of the failed
// ones stored) and each balance equals the sum of its acknowledged documents; anything else is
// counted as lost and fails the run.
//
//   server_posting [--clients N,...] [--seconds S] [--accounts A] [--server PROGRAM] [--dir FOLDER]
// Defaults: 20 and 200 clients, 10 seconds per case, 100 balance rows, the qorvan-server built with
// the benchmark, a temporary folder removed at the end. The server gets --max-connections and a user
// cap of the largest client count plus 8, and this process raises its descriptor limit to the hard
// limit (the server inherits it): 200 clients hold about 1,000 descriptors on the server's side.
// Its process id is printed, and a line as each case starts posting, for `perf record -g -p PID`.

#include "bench/bench_run.h"
#include "bench/postgres_peer.h"
#include "bench/postgres_sql_engine.h"
#include "bench/qorvan_sql_engine.h"
#include "bench/server_program.h"

#include "engine/core/data_engine.h"
#include "engine/index/shared_index_file.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <time.h>
#include <vector>

namespace qorvan::bench {
namespace server_posting {

using Clock = std::chrono::steady_clock;

struct TOptions {
  std::vector<int> Clients = {20, 200};
  int Seconds = 10;
  int Accounts = 100;
  std::string Server = QORVAN_SERVER_PROGRAM;
  std::string Folder;
};

// One side: how to make a client session of it.
struct TSide {
  const char* Name;
  std::function<std::unique_ptr<TSqlEngine>()> Make;
};

struct TPosted {
  int32_t Number, Account, Amount;
};

// What one client did in a case.
struct TClientRecord {
  std::vector<TPosted> Acknowledged;
  std::vector<int32_t> Failed; // numbers of transactions reported failed after the start
  int64_t StartRefusals = 0;
  std::string LastError;
  std::vector<double> CommitMs, TransactionMs;
  double StartMs = 0, InsertMs = 0, UpdateMs = 0;
};

double Ms(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

double Percentile(std::vector<double>& values, double share) {
  if (values.empty())
    return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<size_t>(static_cast<double>(values.size()) * share))];
}

const char* const kInsert = "INSERT INTO DOCS (CLIENT, NUMBER, ACCOUNT, AMOUNT) VALUES (?, ?, ?, ?)";
const char* const kUpdate = "UPDATE BALANCES SET TOTAL = TOTAL + ? WHERE ACCOUNT = ?";

void CreateTables(TSqlEngine& engine, int accounts) {
  engine.Run("CREATE TABLE DOCS (CLIENT INTEGER, NUMBER INTEGER, ACCOUNT INTEGER, AMOUNT INTEGER, "
             "PRIMARY KEY (CLIENT, NUMBER))");
  engine.Run("CREATE TABLE BALANCES (ACCOUNT INTEGER, TOTAL INTEGER, PRIMARY KEY (ACCOUNT))");
  engine.Begin(false);
  const int insert = engine.Prepare("INSERT INTO BALANCES (ACCOUNT, TOTAL) VALUES (?, 0)", {TParamSpec{}});
  for (int account = 0; account < accounts; ++account)
    engine.Execute(insert, {TParamValue::Of(account)}, nullptr);
  engine.Commit();
}

void EmptyTables(TSqlEngine& engine) {
  engine.Run("DELETE FROM DOCS");
  engine.Run("UPDATE BALANCES SET TOTAL = 0");
}

// Posts until `end`: start, insert, update, durable commit; a refused start is tried again, a failure
// after it is rolled back and recorded.
void Post(TSqlEngine& engine, int insert, int update, int client, int accounts, Clock::time_point end,
          TClientRecord& record) {
  uint32_t random = static_cast<uint32_t>(client) * 2654435761u + 12345u;
  int32_t number = 0;
  while (Clock::now() < end) {
    random = random * 1103515245u + 12345u;
    const TPosted posted{++number, static_cast<int32_t>((random >> 8) % static_cast<uint32_t>(accounts)),
                         static_cast<int32_t>(1 + (random >> 20) % 100)};
    const Clock::time_point begun = Clock::now();
    try {
      engine.Begin(true);
    } catch (const std::exception& error) {
      ++record.StartRefusals;
      record.LastError = error.what();
      continue;
    }
    const Clock::time_point started = Clock::now();
    Clock::time_point inserted, updated;
    try {
      engine.Execute(insert,
                     {TParamValue::Of(client), TParamValue::Of(posted.Number),
                      TParamValue::Of(posted.Account), TParamValue::Of(posted.Amount)},
                     nullptr);
      inserted = Clock::now();
      engine.Execute(update, {TParamValue::Of(posted.Amount), TParamValue::Of(posted.Account)}, nullptr);
      updated = Clock::now();
      engine.Commit();
    } catch (const std::exception& error) {
      record.Failed.push_back(posted.Number);
      record.LastError = error.what();
      try {
        engine.Rollback();
      } catch (const std::exception&) {
        // A failed commit may have ended the transaction already.
      }
      continue;
    }
    const Clock::time_point committed = Clock::now();
    record.Acknowledged.push_back(posted);
    record.StartMs += Ms(begun, started);
    record.InsertMs += Ms(started, inserted);
    record.UpdateMs += Ms(inserted, updated);
    record.CommitMs.push_back(Ms(updated, committed));
    record.TransactionMs.push_back(Ms(begun, committed));
  }
}

// Documents missing or stored against what the clients were told, and balances that differ from their
// acknowledged documents, read through a fresh session.
int64_t CountLost(TSqlEngine& engine, const std::vector<TClientRecord>& records, int accounts) {
  const int countClient = engine.Prepare("SELECT COUNT(*) FROM DOCS WHERE CLIENT = ?", {TParamSpec{}});
  const int countOne = engine.Prepare("SELECT COUNT(*) FROM DOCS WHERE CLIENT = ? AND NUMBER = ?", {{}, {}});
  const int balance = engine.Prepare("SELECT TOTAL FROM BALANCES WHERE ACCOUNT = ?", {TParamSpec{}});
  const int countAll = engine.Prepare("SELECT COUNT(*) FROM DOCS", {});
  int64_t lost = 0, acknowledged = 0;
  std::vector<int64_t> expected(static_cast<size_t>(accounts), 0);
  for (size_t client = 0; client < records.size(); ++client) {
    const TClientRecord& record = records[client];
    acknowledged += static_cast<int64_t>(record.Acknowledged.size());
    for (const TPosted& posted : record.Acknowledged)
      expected[static_cast<size_t>(posted.Account)] += posted.Amount;
    // The numbers a client stored can only be its acknowledged and failed ones: with every failed one
    // absent, an equal count means every acknowledged one is there.
    int64_t stored = 0;
    engine.Execute(countClient, {TParamValue::Of(static_cast<int64_t>(client))}, nullptr, &stored);
    for (int32_t number : record.Failed) {
      int64_t present = 0;
      engine.Execute(countOne, {TParamValue::Of(static_cast<int64_t>(client)), TParamValue::Of(number)},
                     nullptr, &present);
      if (present != 0) {
        ++lost;
        --stored;
      }
    }
    lost += std::abs(static_cast<int64_t>(record.Acknowledged.size()) - stored);
  }
  int64_t all = 0;
  engine.Execute(countAll, {}, nullptr, &all);
  int64_t failed = 0;
  for (const TClientRecord& record : records)
    failed += static_cast<int64_t>(record.Failed.size());
  if (all < acknowledged || all > acknowledged + failed)
    lost += std::abs(all - acknowledged);
  for (int account = 0; account < accounts; ++account) {
    int64_t total = -1;
    engine.Execute(balance, {TParamValue::Of(account)}, nullptr, &total);
    if (total != expected[static_cast<size_t>(account)])
      ++lost;
  }
  return lost;
}

// Makes `count` client sessions, at most four logging in at once (the server checks four passwords at a
// time), and gives the seconds it took.
double MakeClients(const TSide& side, int count, std::vector<std::unique_ptr<TSqlEngine>>& clients) {
  clients.resize(static_cast<size_t>(count));
  std::atomic<int> next{0};
  std::mutex failureLock;
  std::string failure;
  const Clock::time_point start = Clock::now();
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&] {
      for (int client = next++; client < count; client = next++) {
        try {
          clients[static_cast<size_t>(client)] = side.Make();
        } catch (const std::exception& error) {
          std::lock_guard guard(failureLock);
          failure = error.what();
        }
      }
    });
  for (std::thread& thread : threads)
    thread.join();
  if (!failure.empty())
    throw std::runtime_error(std::string(side.Name) + ": a client could not log in: " + failure);
  return Ms(start, Clock::now()) / 1000;
}

void RunCase(const TSide& side, int count, const TOptions& options, bool& allKept) {
  std::vector<std::unique_ptr<TSqlEngine>> clients;
  const double loginSeconds = MakeClients(side, count, clients);
  std::vector<std::pair<int, int>> statements;
  for (auto& client : clients)
    statements.emplace_back(client->Prepare(kInsert, {{}, {}, {}, {}}), client->Prepare(kUpdate, {{}, {}}));
  std::vector<TClientRecord> records(static_cast<size_t>(count));
  // For a profiler started by hand once the clients are in (`perf record -k CLOCK_MONOTONIC` can cut at
  // these times).
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  std::printf("%s: %d clients in after %.1f s, posting for %d s from %.3f s of CLOCK_MONOTONIC\n", side.Name,
              count, loginSeconds, options.Seconds,
              static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9 + 0.1);
  std::fflush(stdout);
  const Clock::time_point start = Clock::now() + std::chrono::milliseconds(100);
  const Clock::time_point end = start + std::chrono::seconds(options.Seconds);
  {
    std::vector<std::thread> threads;
    for (int client = 0; client < count; ++client)
      threads.emplace_back([&, client] {
        std::this_thread::sleep_until(start);
        Post(*clients[static_cast<size_t>(client)], statements[static_cast<size_t>(client)].first,
             statements[static_cast<size_t>(client)].second, client, options.Accounts, end,
             records[static_cast<size_t>(client)]);
      });
    for (std::thread& thread : threads)
      thread.join();
  }
  const double seconds = Ms(start, Clock::now()) / 1000;
  clients.clear();
  std::vector<double> commits, transactions;
  double startMs = 0, insertMs = 0, updateMs = 0;
  int64_t refusals = 0, failed = 0;
  std::string lastError;
  for (TClientRecord& record : records) {
    commits.insert(commits.end(), record.CommitMs.begin(), record.CommitMs.end());
    transactions.insert(transactions.end(), record.TransactionMs.begin(), record.TransactionMs.end());
    startMs += record.StartMs;
    insertMs += record.InsertMs;
    updateMs += record.UpdateMs;
    refusals += record.StartRefusals;
    failed += static_cast<int64_t>(record.Failed.size());
    if (!record.LastError.empty())
      lastError = record.LastError;
  }
  const double done = static_cast<double>(commits.size());
  double commitSum = 0;
  for (double ms : commits)
    commitSum += ms;
  int64_t lost = 0;
  {
    std::unique_ptr<TSqlEngine> checker = side.Make();
    lost = CountLost(*checker, records, options.Accounts);
    EmptyTables(*checker);
  }
  allKept = allKept && lost == 0;
  std::printf(
      "%-10s %7d %8.0f %8.2f %8.2f %8.2f %8.2f   %6.2f %6.2f %6.2f %6.2f %8.0f %8lld %6lld %6lld %7.1f\n",
      side.Name, count, done / seconds, Percentile(commits, 0.5), Percentile(commits, 0.99),
      Percentile(transactions, 0.5), Percentile(transactions, 0.99), done > 0 ? startMs / done : 0,
      done > 0 ? insertMs / done : 0, done > 0 ? updateMs / done : 0, done > 0 ? commitSum / done : 0, done,
      static_cast<long long>(refusals), static_cast<long long>(failed), static_cast<long long>(lost),
      loginSeconds);
  if (!lastError.empty())
    std::printf("           last error of a client: %s\n", lastError.c_str());
  std::fflush(stdout);
}

void RaiseDescriptorLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0)
    std::printf("descriptor limit of this process and the server: %llu\n",
                static_cast<unsigned long long>(limit.rlim_cur));
}

int Run(const TOptions& options) {
  const TBenchFolder folder(options.Folder, "server_posting");
  PrintLoad();
  RaiseDescriptorLimit();
  const int most = *std::max_element(options.Clients.begin(), options.Clients.end());
  std::printf("%d seconds per case, %d balance rows, durable commits; folder %s\n", options.Seconds,
              options.Accounts, folder.Path().c_str());
  InstallSharedIndexFile();
  DataEngine().Initialize("qorvan.lck");
  bool allKept = true;
  {
    TServerProgram server(options.Server, folder.Path());
    server.Start(most + 8);
    std::printf("qorvan-server pid %d on 127.0.0.1:%d, --max-connections %d, user cap %d\n",
                static_cast<int>(server.Pid()), server.Port(), most + 8, most + 8);
    std::vector<TSide> sides = {{"QORVAN", [&] {
                                   return std::make_unique<TQorvanSqlEngine>(TQorvanSqlEngine::TClient{
                                       "", server.Port(), TServerProgram::kUser, TServerProgram::kPassword,
                                       TServerProgram::kDatabase});
                                 }}};
    auto peer = std::make_unique<TPostgresPeer>();
#ifdef QUENDOR_BENCH_LIBPQ
    if (peer->Start("-c max_connections=" + std::to_string(most + 20))) {
      const std::string connection = peer->ConnectionText();
      sides.push_back(
          {"PostgreSQL", [connection] { return std::make_unique<TPostgresSqlEngine>(connection); }});
    } else {
      std::printf("PostgreSQL left out: %s\n", peer->Skipped().c_str());
    }
#else
    std::printf("PostgreSQL left out: the benchmark was built without libpq\n");
#endif
    for (const TSide& side : sides) {
      std::unique_ptr<TSqlEngine> loader = side.Make();
      CreateTables(*loader, options.Accounts);
    }
    std::printf("%-10s %7s %8s %8s %8s %8s %8s   %6s %6s %6s %6s %8s %8s %6s %6s %7s\n", "side", "clients",
                "tps", "com.p50", "com.p99", "txn.p50", "txn.p99", "start", "insert", "update", "commit",
                "acked", "busy", "failed", "lost", "login s");
    for (int count : options.Clients)
      for (const TSide& side : sides)
        RunCase(side, count, options, allKept);
    std::printf(
        "times in milliseconds: commit and whole-transaction percentiles, then the mean of each step; "
        "busy: starts refused and tried again; failed: transactions reported failed\n");
  }
  DataEngine().Reset();
  std::printf("lost: %s\n", allKept ? "0" : "SOME (see the lost column)");
  PrintLoad();
  return allKept ? EXIT_SUCCESS : EXIT_FAILURE;
}

bool ParseList(const char* text, std::vector<int>& values) {
  values.clear();
  std::string list = text;
  for (size_t start = 0; start <= list.size();) {
    const size_t comma = std::min(list.find(',', start), list.size());
    int32_t value = 0;
    if (!ParsePositive(list.substr(start, comma - start).c_str(), value))
      return false;
    values.push_back(value);
    start = comma + 1;
  }
  return !values.empty();
}

} // namespace server_posting
} // namespace qorvan::bench

int main(int argc, char** argv) {
  namespace sp = qorvan::bench::server_posting;
  sp::TOptions options;
  bool good = argc % 2 == 1;
  for (int i = 1; good && i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    int32_t value = 0;
    if (name == "--clients")
      good = sp::ParseList(argv[i + 1], options.Clients);
    else if (name == "--seconds" && (good = qorvan::bench::ParsePositive(argv[i + 1], value)))
      options.Seconds = value;
    else if (name == "--accounts" && (good = qorvan::bench::ParsePositive(argv[i + 1], value)))
      options.Accounts = value;
    else if (name == "--server")
      options.Server = argv[i + 1];
    else if (name == "--dir")
      options.Folder = argv[i + 1];
    else
      good = false;
  }
  if (!good) {
    std::fprintf(stderr,
                 "usage: server_posting [--clients N,...] [--seconds S] [--accounts A] [--server PROGRAM] "
                 "[--dir FOLDER]\n");
    return EXIT_FAILURE;
  }
  try {
    return sp::Run(options);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "server_posting: %s\n", error.what());
    return EXIT_FAILURE;
  }
}
