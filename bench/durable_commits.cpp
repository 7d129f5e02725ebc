// Small durable transactions, side by side: each appends one record to "movimento" (indexed on Doc and
// on Qtde) and one to "diario" (indexed on Doc), changes the one balance record of "saldo", and
// commits, on
//   QORVAN:     cursors, CommitTransaction with a forced flush (every written file fdatasync'ed);
//   SQLite:     prepared statements, synchronous=FULL, its default rollback journal;
//   PostgreSQL: a private server started for the run (fsync=on, synchronous_commit=on, its defaults)
//               on loopback TCP, prepared statements through libpq; left out with a message when its
//               programs or libpq are missing.
// All three on the same file system. Prints each engine's commits per second, the ratios of QORVAN's
// time per commit to each peer's, and the flush calls (fdatasync, file system syncs, folder syncs)
// and journal bytes of one QORVAN commit. Rounds alternate the engines; each figure is the median.
//
//   durable_commits [--commits N] [--rounds R] [--dir FOLDER]
// Defaults: 500 commits, 3 rounds, a temporary folder removed at the end. Cache memory: QORVAN's
// default caches (96 KiB per table), SQLite 288 KiB, PostgreSQL its default; the tables fit all three.

#include "bench/bench_run.h"
#include "bench/postgres_connection.h"
#include "bench/postgres_peer.h"
#include "bench/sqlite_statement.h"
#include "engine/core/data_directory.h"
#include "engine/core/data_session.h"
#include "engine/index/shared_index_file.h"
#include "engine/os/os_file.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/data_types.h"
#include "engine/storage/rollback_journal.h"
#include "engine/storage/rollback_journal_format.h"
#include "engine/tables/data_cursor.h"
#include "engine/tables/table_creation.h"

#include <sqlite3.h>

#include <sys/utsname.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qorvan::bench {
namespace durable_commits {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Untimed commits each engine makes before the first round. They use up document numbers and count
// in the final balances.
constexpr int kWarmUp = 20;
// All three QORVAN tables share these two fields; in "saldo" the first holds the fixed key 1 and
// the second the running total.
constexpr uint16_t kDocField = 1, kQtdeField = 2;

// Depends on the number alone, so ExpectedBalance can work out the total again without a log. The
// result runs from 1 to 97: document 1 gives 2, 96 gives 97 and 97 gives 1.
int32_t Quantity(int32_t doc) {
  return doc % 97 + 1;
}

double Seconds(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// ---- QORVAN ----

TFieldDefinition Field(uint16_t number, const std::string& name) {
  TFieldDefinition field;
  field.FieldNum = number;
  field.FieldName = name;
  field.DataType = dtInteger;
  return field;
}

// Drives the engine through its cursors. Each side offers the same Commit and Balance, which is
// all that TimeCommits and the final check need from it.
class TQorvanSide {
public:
  explicit TQorvanSide(const std::string& folder)
      : FFolder(folder), FDirectory(FSession.OpenDataDirectory("durable", folder)), FMovimento(*FDirectory),
        FDiario(*FDirectory), FSaldo(*FDirectory) {
    // The tables must exist before their cursors open, and the record sizes are asked for only
    // after that.
    Create("movimento", true);
    Create("diario", false);
    Create("saldo", false);
    Open(FMovimento, "movimento");
    Open(FDiario, "diario");
    Open(FSaldo, "saldo");
    // One buffer serves both "movimento" and "diario", as Create gives them the same fields.
    FRecord.resize(FMovimento.RecordSize());
    FBalance.resize(FSaldo.RecordSize());
    FSaldo.InitRecord(FBalance.data());
    Put(FSaldo, kDocField, FBalance, 1);
    Put(FSaldo, kQtdeField, FBalance, 0);
    // Commit changes this record and never adds one, so it has to be there, with a total of 0,
    // before the first transaction.
    FSaldo.AppendRecord(FBalance.data());
    FSaldo.FlushBuffers({.ForceFlush = true});
  }

  // The two appends and the change of the total stand or fall together in one transaction, which
  // is what the closing balance check relies on.
  void Commit(int32_t doc) {
    FDirectory->StartTransaction();
    Append(FMovimento, doc);
    Append(FDiario, doc);
    // Goes back to the start each time, since the table's single record is the one wanted whatever
    // the cursor did last.
    FSaldo.SetToBegin();
    if (FSaldo.GetNextRecord(FBalance.data()) != 0)
      throw std::runtime_error("QORVAN: the balance record is missing");
    uint8_t value[4];
    bool blank = true;
    FSaldo.GetField(kQtdeField, FBalance.data(), value, blank);
    // Reads the old total and writes the new one into the same buffer: after document 1 the total
    // is 2, and document 2 adds 3 to make 5.
    Put(FSaldo, kQtdeField, FBalance, GetInt32(value) + Quantity(doc));
    FSaldo.ModifyRecord(FBalance.data());
    FDirectory->CommitTransaction(true, true);
  }

  int64_t Balance() {
    FSaldo.SetToBegin();
    // The -1 for a missing record can equal no expected sum, as those are made of positive
    // quantities.
    if (FSaldo.GetNextRecord(FBalance.data()) != 0)
      return -1;
    uint8_t value[4];
    bool blank = true;
    FSaldo.GetField(kQtdeField, FBalance.data(), value, blank);
    return GetInt32(value);
  }

  // The bytes the last durable commit took in the journal: commits wait there, one after the other,
  // until a checkpoint empties it, so the last one is the last segment ended by a commit record.
  int64_t LastJournalBytes() const {
    namespace jf = journal_format;
    OSFile journal(OpenOSFile(FFolder + kJournalFileName, {.ReadOnly = true}));
    uint8_t header[jf::kHeaderSize];
    uint32_t salt = 0, start = 0;
    if (!journal.IsOpen() || ReadOSFileAt(journal.Get(), header, sizeof header, 0) != sizeof header ||
        !jf::DecodeHeader(header, sizeof header, salt, start))
      return -1;
    // A start of 0 in the header means the records begin right behind it. `position` is the next
    // record to read, `segment` the place where the current commit's records began.
    int64_t position = start == 0 ? static_cast<int64_t>(jf::kHeaderSize) : start, segment = position;
    int64_t last = -1;
    std::vector<uint8_t> bytes;
    // Walks the records one by one and stops at the first that is short, has no valid header or
    // fails its check. That is the normal end of the walk, so what was found up to there still
    // counts.
    for (;;) {
      bytes.resize(jf::kRecordHeaderSize);
      jf::TJournalRecord record;
      uint32_t length = 0;
      if (ReadOSFileAt(journal.Get(), bytes.data(), static_cast<int>(bytes.size()), position) !=
              static_cast<int>(bytes.size()) ||
          !jf::DecodeRecordHeader(bytes.data(), record, length))
        break;
      // Growing the vector keeps the header bytes at its front, which matters because the check
      // covers header and content together.
      bytes.resize(jf::kRecordHeaderSize + length + jf::kCheckSize);
      const int rest = static_cast<int>(length + jf::kCheckSize);
      if (ReadOSFileAt(journal.Get(), bytes.data() + jf::kRecordHeaderSize, rest,
                       position + static_cast<int64_t>(jf::kRecordHeaderSize)) != rest ||
          !jf::RecordCheckMatches(salt, bytes.data(), jf::kRecordHeaderSize + length))
        break;
      position += static_cast<int64_t>(bytes.size());
      // Only a commit record closes a segment. With records from 100 and commits ending at 400 and
      // 1000, `last` becomes 300 and then 600; records after the last commit are left out, and
      // with no commit at all it stays -1.
      if (record.Kind == jf::kCommitRecord) {
        last = position - segment;
        segment = position;
      }
    }
    return last;
  }

private:
  void Create(const std::string& name, bool secondIndex) {
    TNewTableOptions options;
    std::vector<TFieldDefinition> fields{Field(kDocField, "Doc"), Field(kQtdeField, "Qtde")};
    TIndexDefinitions indexes{};
    indexes[0].KeyFields[0] = kDocField;
    if (secondIndex) {
      indexes[1].IndexName = "ByQtde";
      indexes[1].KeyFields[0] = kQtdeField;
    }
    // The number passed is that of the last index, not how many there are: 0 when only indexes[0]
    // is filled, 1 when "ByQtde" follows it.
    CreateTableInDirectory(*FDirectory, name, options, fields, secondIndex ? 1 : 0, indexes,
                           TCreateTableOptions{}, false);
  }
  static void Open(TDataCursor& cursor, const std::string& name) {
    cursor.SetTableName(name);
    cursor.OpenCursor();
  }
  static void Put(TDataCursor& cursor, uint16_t field, std::vector<uint8_t>& record, int32_t number) {
    uint8_t value[4];
    PutInt32(value, number);
    cursor.PutField(field, record.data(), value);
  }
  void Append(TDataCursor& cursor, int32_t doc) {
    // The buffer still holds the previous record, perhaps of the other table, so it is initialised
    // before the fields are set.
    cursor.InitRecord(FRecord.data());
    Put(cursor, kDocField, FRecord, doc);
    Put(cursor, kQtdeField, FRecord, Quantity(doc));
    cursor.AppendRecord(FRecord.data());
  }

  std::string FFolder;
  // The order of these members matters: the session opens the directory and the cursors are built
  // on it. Destruction runs backwards, so the cursors go before the session.
  TDataSession FSession;
  TDataDirectory* FDirectory;
  TDataCursor FMovimento, FDiario, FSaldo;
  std::vector<uint8_t> FRecord, FBalance;
};

// ---- SQLite ----

class TSqliteSide {
public:
  explicit TSqliteSide(const std::string& path) {
    if (sqlite3_open(path.c_str(), &FDatabase) != SQLITE_OK)
      Fail(FDatabase, "open");
    Exec("PRAGMA synchronous=FULL");
    // A negative cache_size counts KiB rather than pages: 288 is three times the 96 KiB that each
    // of the three QORVAN tables gets.
    Exec("PRAGMA cache_size=-288");
    // INTEGER PRIMARY KEY makes Doc the row id, so the table's own tree serves as the index on Doc
    // and only Qtde needs a separate one.
    Exec("CREATE TABLE movimento(Doc INTEGER PRIMARY KEY, Qtde INTEGER)");
    Exec("CREATE INDEX ByQtde ON movimento(Qtde)");
    Exec("CREATE TABLE diario(Doc INTEGER PRIMARY KEY, Qtde INTEGER)");
    Exec("CREATE TABLE saldo(ID INTEGER PRIMARY KEY, Total INTEGER)");
    Exec("INSERT INTO saldo VALUES(1, 0)");
    // Prepared after the tables are made, since SQLite looks up the names while preparing. Reusing
    // the statements keeps parsing out of the timed commits.
    FBegin = std::make_unique<TStatement>(FDatabase, "BEGIN");
    FMovimento = std::make_unique<TStatement>(FDatabase, "INSERT INTO movimento VALUES(?, ?)");
    FDiario = std::make_unique<TStatement>(FDatabase, "INSERT INTO diario VALUES(?, ?)");
    FSaldo = std::make_unique<TStatement>(FDatabase, "UPDATE saldo SET Total = Total + ? WHERE ID = 1");
    FCommit = std::make_unique<TStatement>(FDatabase, "COMMIT");
  }
  ~TSqliteSide() {
    // The statements go before the connection, because sqlite3_close refuses to close one that
    // still has unfinalised statements.
    FBegin.reset();
    FMovimento.reset();
    FDiario.reset();
    FSaldo.reset();
    FCommit.reset();
    sqlite3_close(FDatabase);
  }

  void Commit(int32_t doc) {
    Run(*FBegin);
    Insert(*FMovimento, doc);
    Insert(*FDiario, doc);
    sqlite3_bind_int(FSaldo->Get(), 1, Quantity(doc));
    Run(*FSaldo);
    Run(*FCommit);
  }

  int64_t Balance() {
    TStatement read(FDatabase, "SELECT Total FROM saldo WHERE ID = 1");
    return read.Step() ? sqlite3_column_int64(read.Get(), 0) : -1;
  }

private:
  void Exec(const char* sql) {
    if (sqlite3_exec(FDatabase, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
      Fail(FDatabase, sql);
  }
  // One step carries out a statement that returns no rows; the reset makes it ready for the next
  // commit. Bound values survive a reset, so callers bind every parameter anew.
  static void Run(TStatement& statement) {
    statement.Step();
    statement.Reset();
  }
  static void Insert(TStatement& statement, int32_t doc) {
    sqlite3_bind_int(statement.Get(), 1, doc);
    sqlite3_bind_int(statement.Get(), 2, Quantity(doc));
    Run(statement);
  }

  sqlite3* FDatabase = nullptr;
  std::unique_ptr<TStatement> FBegin, FMovimento, FDiario, FSaldo, FCommit;
};

// ---- PostgreSQL ----

#ifdef QUENDOR_BENCH_LIBPQ
class TPostgresSide {
public:
  // Makes the same tables and index as the SQLite side, then prepares the three statements, which
  // live as long as this connection.
  explicit TPostgresSide(const std::string& connection) : FDb(connection) {
    FDb.Exec("CREATE TABLE movimento(Doc INTEGER PRIMARY KEY, Qtde INTEGER)");
    FDb.Exec("CREATE INDEX ByQtde ON movimento(Qtde)");
    FDb.Exec("CREATE TABLE diario(Doc INTEGER PRIMARY KEY, Qtde INTEGER)");
    FDb.Exec("CREATE TABLE saldo(ID INTEGER PRIMARY KEY, Total INTEGER)");
    FDb.Exec("INSERT INTO saldo VALUES(1, 0)");
    FDb.Prepare("movimento", "INSERT INTO movimento VALUES($1::integer, $2::integer)", 2);
    FDb.Prepare("diario", "INSERT INTO diario VALUES($1::integer, $2::integer)", 2);
    FDb.Prepare("saldo", "UPDATE saldo SET Total = Total + $1::integer WHERE ID = 1", 1);
  }

  void Commit(int32_t doc) {
    FDb.Exec("BEGIN");
    // The arrays below hold pointers into these strings, so both must live until the last
    // statement has run.
    const std::string number = std::to_string(doc), quantity = std::to_string(Quantity(doc));
    const char* both[] = {number.c_str(), quantity.c_str()};
    // The result belongs to the caller and is freed at once; otherwise each commit would leave
    // three behind.
    PQclear(FDb.RunPrepared("movimento", 2, both));
    PQclear(FDb.RunPrepared("diario", 2, both));
    const char* one[] = {quantity.c_str()};
    PQclear(FDb.RunPrepared("saldo", 1, one));
    FDb.Exec("COMMIT");
  }

  int64_t Balance() {
    PGresult* result = FDb.Query("SELECT Total FROM saldo WHERE ID = 1");
    // The value arrives as text, hence strtoll; anything but exactly one row gives -1.
    const int64_t total = PQntuples(result) == 1 ? std::strtoll(PQgetvalue(result, 0, 0), nullptr, 10) : -1;
    PQclear(result);
    return total;
  }

private:
  TPostgresConnection FDb;
};
#endif

// ---- Running ----

struct TOptions {
  // The command line accepts only numbers above 0, so the divisions by Commits and the medians
  // over the rounds have something to work on.
  int32_t Commits = 500, Rounds = 3;
  std::string Folder;
};

// Times `commits` commits of `side` after its warm-up ones, numbered on from `next`.
template <typename Side> double TimeCommits(Side& side, int32_t& next, int32_t commits) {
  // `next` is the caller's own counter and moves on across calls, so no document number repeats
  // and the primary keys stay unique: 1 to 20 in the warm-up, then 21 to 520 in a first round of
  // 500.
  const auto start = Clock::now();
  for (int32_t i = 0; i < commits; ++i)
    side.Commit(next++);
  return Seconds(start);
}

// Adds up the quantities of documents 1 to `last`: for 3 that is 2 + 3 + 4 = 9.
int64_t ExpectedBalance(int32_t last) {
  int64_t sum = 0;
  for (int32_t doc = 1; doc <= last; ++doc)
    sum += Quantity(doc);
  return sum;
}

int Run(const TOptions& options) {
  bool temporary = false;
  std::string folder = options.Folder;
  if (folder.empty()) {
    std::string pattern = (fs::temp_directory_path() / "durable_commits.XXXXXX").string();
    // mkdtemp writes the chosen name over the X's, so it needs the string's own buffer and the
    // result is read from `pattern`.
    if (::mkdtemp(pattern.data()) == nullptr)
      return EXIT_FAILURE;
    folder = pattern;
    temporary = true;
  }
  if (folder.back() != '/')
    folder += '/';
  // Also makes a missing folder given by the user, and accepts one that exists. SQLite needs no
  // folder of its own, just a file beside this one.
  fs::create_directories(folder + "qorvan");
  InstallSharedIndexFile();
  PrintLoad();
  std::printf(
      "%d durable commits per round, %d rounds; each: 2 appends + 1 change over 3 tables, folder %s\n",
      options.Commits, options.Rounds, folder.c_str());

  int status = EXIT_SUCCESS;
  {
    // The engines live in this inner block so that their files are closed before a temporary
    // folder is removed below it.
    TQorvanSide qorvan(folder + "qorvan/");
    TSqliteSide sqlite(folder + "sqlite.db");
    std::unique_ptr<TPostgresPeer> peer = std::make_unique<TPostgresPeer>();
#ifdef QUENDOR_BENCH_LIBPQ
    // Declared after the peer so that the connection also goes first when an exception ends the
    // block.
    std::unique_ptr<TPostgresSide> postgres;
    if (peer->Start())
      postgres = std::make_unique<TPostgresSide>(peer->ConnectionText());
    else
      std::printf("PostgreSQL left out: %s\n", peer->Skipped().c_str());
#else
    std::printf("PostgreSQL left out: the benchmark was built without libpq\n");
#endif
    // Each counter holds the next unused number, so the last document committed is one less: with
    // the defaults 20 + 3 * 500 = 1520, and the counter ends at 1521.
    int32_t nextQ = 1, nextS = 1, nextP = 1;
    TimeCommits(qorvan, nextQ, kWarmUp);
    TimeCommits(sqlite, nextS, kWarmUp);
#ifdef QUENDOR_BENCH_LIBPQ
    if (postgres)
      TimeCommits(*postgres, nextP, kWarmUp);
#endif
    std::vector<double> q, s, p;
    int64_t flushes = 0;
    for (int32_t round = 0; round < options.Rounds; ++round) {
      // Read right around QORVAN's share of the round, so the warm-up and the setup do not count
      // in the flushes per commit.
      const int64_t before = OSFlushCalls();
      q.push_back(TimeCommits(qorvan, nextQ, options.Commits));
      flushes += OSFlushCalls() - before;
      s.push_back(TimeCommits(sqlite, nextS, options.Commits));
#ifdef QUENDOR_BENCH_LIBPQ
      if (postgres)
        p.push_back(TimeCommits(*postgres, nextP, options.Commits));
#endif
    }
    // Turns the seconds of a round into milliseconds per commit: with 500 commits the factor is 2,
    // so a median of 1.5 s gives 3 ms, printed as 333 commits a second.
    const double perCommit = 1e3 / options.Commits;
    const double qMs = Median(q) * perCommit, sMs = Median(s) * perCommit;
    std::printf("%-12s %10s %12s %14s\n", "engine", "commits/s", "ms/commit", "QORVAN/engine");
    std::printf("%-12s %10.0f %12.3f %14s\n", "QORVAN", 1e3 / qMs, qMs, "1.00x");
    std::printf("%-12s %10.0f %12.3f %13.2fx\n", "SQLite FULL", 1e3 / sMs, sMs, qMs / sMs);
    // Empty when PostgreSQL was left out; Median needs at least one value.
    if (!p.empty()) {
      const double pMs = Median(p) * perCommit;
      std::printf("%-12s %10.0f %12.3f %13.2fx\n", "PostgreSQL", 1e3 / pMs, pMs, qMs / pMs);
    }
    std::printf("QORVAN flush calls per commit: %.2f; journal of the last commit: %lld bytes\n",
                static_cast<double>(flushes) / (static_cast<double>(options.Commits) * options.Rounds),
                static_cast<long long>(qorvan.LastJournalBytes()));
    std::printf("targets: QORVAN/PostgreSQL <= 1.0x, QORVAN/SQLite FULL <= 0.7x\n");
    PrintLoad();
    // Every engine must hold what it was given.
    if (qorvan.Balance() != ExpectedBalance(nextQ - 1) || sqlite.Balance() != ExpectedBalance(nextS - 1)) {
      // The figures are already printed by now; a wrong total still makes the program end with a
      // failure.
      std::printf("a balance differs from the sum of its movements\n");
      status = EXIT_FAILURE;
    }
#ifdef QUENDOR_BENCH_LIBPQ
    if (postgres && postgres->Balance() != ExpectedBalance(nextP - 1)) {
      std::printf("PostgreSQL's balance differs from the sum of its movements\n");
      status = EXIT_FAILURE;
    }
    // Closes the connection before the private server it talks to goes with `peer`.
    postgres.reset();
#endif
  }
  if (temporary)
    fs::remove_all(folder);
  return status;
}

} // namespace durable_commits
} // namespace qorvan::bench

int main(int argc, char** argv) {
  namespace dc = qorvan::bench::durable_commits;
  dc::TOptions options;
  // The parser writes through these pointers straight into `options`, so a count that is not given
  // keeps its default.
  if (!qorvan::bench::ParseBenchOptions(
          argc, argv, {{"--commits", &options.Commits}, {"--rounds", &options.Rounds}}, options.Folder)) {
    std::cerr << "usage: durable_commits [--commits N] [--rounds R] [--dir FOLDER]\n";
    return EXIT_FAILURE;
  }
  try {
    return dc::Run(options);
  } catch (const std::exception& error) {
    std::cerr << "durable_commits: " << error.what() << std::endl;
    return EXIT_FAILURE;
  }
}
