// Remote reads per second, side by side: key seeks by primary key and scans of the whole table in key
// order with RecordsToRead 1 and 50, by 1 and 8 clients at once (a thread and a session each), on
//   local QORVAN:  a local session's cursor on the folder (the anchor);
//   remote QORVAN: a remote session's cursor through a server in this process on loopback, serving
//                  the same folder;
//   PostgreSQL:    a private server started for the run on loopback TCP (bench/postgres_peer.h), through
//                  libpq: a prepared key SELECT per seek, and a scan as a cursor read by FETCH 1 or FETCH
//                  50 (a round trip per block, as the remote cursor's); left out with a message when its
//                  programs or libpq are missing.
// The table is the "stock" table of bench_data.h, the same rows in each. Each client's rows fold into a
// checksum; the three must be equal per case. Prints rows per second, the ratios of remote QORVAN to
// local QORVAN and to PostgreSQL, and the machine load before and after. Each figure is the median of
// the rounds; the sides alternate within a round.
//
//   remote_reads [--records N] [--seeks N] [--rounds R] [--dir FOLDER]
// Defaults: 20,000 records, 20,000 seeks shared among the clients, 3 rounds, a temporary folder removed
// at the end. Cache memory: 128 MiB for QORVAN (half records, half index pages; the server and the
// local session share it, being one process) and PostgreSQL's default shared_buffers of 128 MiB.

#include "bench/bench_data.h"
#include "bench/bench_run.h"
#include "bench/bench_server.h"
#include "bench/postgres_connection.h"
#include "bench/postgres_peer.h"
#include "bench/qorvan_workload.h"
#include "bench/row_checksum.h"
#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/core/remote_client.h"
#include "engine/runtime/coding.h"
#include "engine/tables/data_cursor.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace qorvan::bench {
namespace remote_reads {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int64_t kCacheBytes = 128ll << 20;
// Field positions of the "stock" table (qorvan_workload.cpp).
constexpr uint16_t kIDField = 1, kCodeField = 2, kQuantityField = 3, kPriceField = 4, kNoteField = 5;

// One kind of read: a seek per key, or a whole scan in key order with that many records per request.
struct TCase {
  const char* Name;
  bool Seek;
  int32_t RecordsToRead;
};
constexpr TCase kCases[] = {
    {"key seeks", true, 1}, {"scan, 1 per read", false, 1}, {"scan, 50 per read", false, 50}};

// One client of one side: its own connection or session.
class TReader {
public:
  virtual ~TReader() = default;
  // Finds each key and folds its row, in order.
  virtual void Seek(const std::vector<int32_t>& keys, TRowChecksum& rows) = 0;
  // Reads every row in key order and folds it.
  virtual void Scan(int32_t recordsToRead, TRowChecksum& rows) = 0;
};

// ---- QORVAN, local or remote: the same cursor calls ----

class TQorvanReader : public TReader {
public:
  // port 0: a local session on `folder`; else a remote session of the server on that port.
  TQorvanReader(const std::string& folder, int32_t port) {
    if (port != 0) {
      FSession.SetIsRemote(true);
      FSession.Port = port;
      FSession.UserName = TBenchServer::kUser;
      FSession.Password = TSecretText(TBenchServer::kPassword);
      FSession.Remote().Connect();
      FSession.Remote().Login();
      FDirectory = FSession.OpenDataDirectory(TBenchServer::kDatabase, "");
    } else {
      FDirectory = FSession.OpenDataDirectory(TBenchServer::kDatabase, folder);
    }
    FCursor = std::make_unique<TDataCursor>(*FDirectory);
    FCursor->SetTableName(kTableName);
    FCursor->OpenCursor();
    FCursor->SetIndexPos(kPrimaryIndexPos);
    FRecord.resize(FCursor->RecordSize());
    FSearch.resize(FCursor->RecordSize());
  }
  ~TQorvanReader() override {
    FCursor->CloseCursor(false);
    FCursor.reset();
    FSession.CloseDataDirectory(FDirectory);
    if (FSession.IsRemote())
      FSession.Remote().Logout();
  }

  void Seek(const std::vector<int32_t>& keys, TRowChecksum& rows) override {
    FCursor->SetRecordsToRead(1);
    uint8_t value[4];
    for (int32_t key : keys) {
      FCursor->InitRecord(FSearch.data());
      PutInt32(value, key);
      FCursor->PutField(kIDField, FSearch.data(), value);
      if (!FCursor->Find(false, FSearch.data(), 1, false, 0, FRecord.data()))
        throw std::runtime_error("QORVAN: key " + std::to_string(key) + " not found");
      Fold(rows);
    }
  }

  void Scan(int32_t recordsToRead, TRowChecksum& rows) override {
    FCursor->SetRecordsToRead(recordsToRead);
    FCursor->SetToBegin();
    while (FCursor->GetNextRecord(FRecord.data()) == 0)
      Fold(rows);
  }

private:
  void Fold(TRowChecksum& rows) {
    rows.Integer(Int(kIDField));
    rows.Text(Text(kCodeField));
    rows.Integer(Int(kQuantityField));
    uint8_t value[8] = {};
    bool blank = true;
    FCursor->GetField(kPriceField, FRecord.data(), value, blank);
    if (blank)
      rows.Null();
    else
      rows.Real(GetDouble(value));
    rows.Text(Text(kNoteField));
    rows.EndRow();
  }
  int32_t Int(uint16_t field) {
    uint8_t value[4] = {};
    bool blank = true;
    FCursor->GetField(field, FRecord.data(), value, blank);
    return blank ? 0 : GetInt32(value);
  }
  // An empty text is stored as null: both read as "".
  std::string Text(uint16_t field) {
    char value[64] = {};
    bool blank = true;
    FCursor->GetField(field, FRecord.data(), reinterpret_cast<uint8_t*>(value), blank);
    return blank ? std::string() : std::string(value, strnlen(value, sizeof value));
  }

  TDataSession FSession;
  TDataDirectory* FDirectory = nullptr;
  std::unique_ptr<TDataCursor> FCursor;
  std::vector<uint8_t> FRecord, FSearch;
};

// ---- PostgreSQL ----

#ifdef QUENDOR_BENCH_LIBPQ
constexpr const char* kColumns = "ID, Code, Quantity, Price, Note";

void LoadPostgres(const std::string& connection, int32_t recordCount) {
  TPostgresConnection db(connection);
  db.Exec("CREATE TABLE stock(ID INTEGER PRIMARY KEY, Code VARCHAR(10), Quantity INTEGER, "
          "Price DOUBLE PRECISION, Note VARCHAR(30))");
  db.Exec("CREATE INDEX ByCode ON stock(Code)");
  db.Exec("CREATE INDEX ByQuantity ON stock(Quantity)");
  db.Prepare("load", "INSERT INTO stock VALUES($1::integer, $2, $3::integer, $4::double precision, $5)", 5);
  db.Exec("BEGIN");
  char price[32];
  for (const TStockRecord& record : LoadRecords(recordCount)) {
    const std::string id = std::to_string(record.ID), quantity = std::to_string(record.Quantity);
    std::snprintf(price, sizeof price, "%.17g", record.Price);
    const char* values[] = {id.c_str(), record.Code.c_str(), quantity.c_str(), price, record.Note.c_str()};
    PQclear(db.RunPrepared("load", 5, values));
  }
  db.Exec("COMMIT");
  db.Exec("ANALYZE stock");
}

class TPostgresReader : public TReader {
public:
  explicit TPostgresReader(const std::string& connection) : FDb(connection) {
    FDb.Prepare("seek", "SELECT ID, Code, Quantity, Price, Note FROM stock WHERE ID = $1::integer", 1);
  }

  void Seek(const std::vector<int32_t>& keys, TRowChecksum& rows) override {
    for (int32_t key : keys) {
      const std::string text = std::to_string(key);
      const char* values[] = {text.c_str()};
      PGresult* result = FDb.RunPrepared("seek", 1, values);
      const int found = PQntuples(result);
      if (found == 1)
        Fold(result, 0, rows);
      PQclear(result);
      if (found != 1)
        throw std::runtime_error("PostgreSQL: key " + text + " not found");
    }
  }

  // A cursor in key order read a block of `recordsToRead` rows per round trip.
  void Scan(int32_t recordsToRead, TRowChecksum& rows) override {
    FDb.Exec("BEGIN");
    FDb.Exec(std::string("DECLARE rows NO SCROLL CURSOR FOR SELECT ") + kColumns + " FROM stock ORDER BY ID");
    const std::string fetch = "FETCH " + std::to_string(recordsToRead) + " FROM rows";
    for (;;) {
      PGresult* result = FDb.Query(fetch);
      const int count = PQntuples(result);
      for (int row = 0; row < count; ++row)
        Fold(result, row, rows);
      PQclear(result);
      if (count == 0)
        break;
    }
    FDb.Exec("CLOSE rows");
    FDb.Exec("COMMIT");
  }

private:
  static void Fold(PGresult* result, int row, TRowChecksum& rows) {
    rows.Integer(std::strtoll(PQgetvalue(result, row, 0), nullptr, 10));
    rows.Text(PQgetvalue(result, row, 1));
    rows.Integer(std::strtoll(PQgetvalue(result, row, 2), nullptr, 10));
    if (PQgetisnull(result, row, 3))
      rows.Null();
    else
      rows.Real(std::strtod(PQgetvalue(result, row, 3), nullptr));
    rows.Text(PQgetvalue(result, row, 4)); // null reads as ""
    rows.EndRow();
  }

  TPostgresConnection FDb;
};
#endif

// ---- Running ----

struct TOptions {
  int32_t Records = 20'000, Seeks = 20'000, Rounds = 3;
  std::string Folder;
};

// What one run of a case on a side gave: rows per second and the clients' checksums combined.
struct TResult {
  double RowsPerSecond = 0;
  uint64_t Checksum = 0;
};

// Runs `test` on `clients` readers made by `make` at once; the readers are made and ended untimed.
TResult RunCase(const std::function<std::unique_ptr<TReader>()>& make, int clients, const TCase& test,
                const std::vector<int32_t>& keys) {
  std::vector<std::unique_ptr<TReader>> readers;
  for (int i = 0; i < clients; ++i)
    readers.push_back(make());
  std::vector<TRowChecksum> rows(static_cast<size_t>(clients), TRowChecksum(true));
  std::vector<std::string> failures(static_cast<size_t>(clients));
  const auto start = Clock::now();
  {
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i)
      threads.emplace_back([&, i] {
        try {
          if (test.Seek) {
            // Each client seeks its own share of the keys.
            const size_t from = keys.size() * static_cast<size_t>(i) / static_cast<size_t>(clients);
            const size_t to = keys.size() * static_cast<size_t>(i + 1) / static_cast<size_t>(clients);
            readers[i]->Seek(std::vector<int32_t>(keys.begin() + static_cast<ptrdiff_t>(from),
                                                  keys.begin() + static_cast<ptrdiff_t>(to)),
                             rows[i]);
          } else {
            readers[i]->Scan(test.RecordsToRead, rows[i]);
          }
        } catch (const std::exception& error) {
          failures[i] = error.what();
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
  uint64_t total = 0;
  for (const TRowChecksum& client : rows) {
    total += client.Rows();
    result.Checksum += client.Value();
  }
  result.RowsPerSecond = static_cast<double>(total) / seconds;
  return result;
}

int Run(const TOptions& options) {
  const TBenchFolder folder(options.Folder, "remote_reads");
  const std::string qorvanFolder = folder.Path() + "qorvan";
  fs::create_directories(qorvanFolder);
  PrintLoad();
  std::printf("%d records, %d seeks shared among the clients, %d rounds, folder %s\n", options.Records,
              options.Seeks, options.Rounds, folder.Path().c_str());

  int status = EXIT_SUCCESS;
  {
    // The table, loaded by a local session that then lets it go.
    {
      TQorvanWorkload load(qorvanFolder, kCacheBytes);
      load.CreateSchema();
      load.Load(LoadRecords(options.Records));
    }
    TBenchServer server(qorvanFolder);
    const int32_t port = server.Port();

    struct TSide {
      const char* Name;
      std::function<std::unique_ptr<TReader>()> Make;
    };
    std::vector<TSide> sides = {
        {"local", [&] { return std::make_unique<TQorvanReader>(qorvanFolder, 0); }},
        {"remote", [&] { return std::make_unique<TQorvanReader>(qorvanFolder, port); }},
    };
    auto peer = std::make_unique<TPostgresPeer>();
#ifdef QUENDOR_BENCH_LIBPQ
    if (peer->Start()) {
      LoadPostgres(peer->ConnectionText(), options.Records);
      const std::string connection = peer->ConnectionText();
      sides.push_back({"PostgreSQL", [connection] { return std::make_unique<TPostgresReader>(connection); }});
    } else {
      std::printf("PostgreSQL left out: %s\n", peer->Skipped().c_str());
    }
#else
    std::printf("PostgreSQL left out: the benchmark was built without libpq\n");
#endif
    const std::vector<int32_t> keys = SeekKeys(options.Records, options.Seeks);

    PrintRemoteTableHeader("rows per second");
    for (int clients : {1, 8})
      for (const TCase& test : kCases) {
        std::vector<std::vector<double>> rates(sides.size());
        std::optional<uint64_t> reference;
        bool equal = true;
        for (int32_t round = 0; round < options.Rounds; ++round)
          for (size_t side = 0; side < sides.size(); ++side) {
            const TResult result = RunCase(sides[side].Make, clients, test, keys);
            rates[side].push_back(result.RowsPerSecond);
            if (!reference)
              reference = result.Checksum;
            equal = equal && result.Checksum == *reference;
          }
        PrintRemoteTableRow(test.Name, clients, rates, equal ? "equal" : "DIFFER");
        if (!equal)
          status = EXIT_FAILURE;
      }
    std::printf("ratios: remote rows per second over the other side's (above 1 is faster)\n");
    PrintLoad();
  }
  return status;
}

} // namespace remote_reads
} // namespace qorvan::bench

int main(int argc, char** argv) {
  namespace rr = qorvan::bench::remote_reads;
  rr::TOptions options;
  return qorvan::bench::BenchMain(
      argc, argv, "remote_reads", "[--records N] [--seeks N] [--rounds R] [--dir FOLDER]",
      {{"--records", &options.Records}, {"--seeks", &options.Seeks}, {"--rounds", &options.Rounds}},
      options.Folder, [&] { return rr::Run(options); });
}
