// Saving a stock issue of five items through the application's requisition and issue controller, as
// the issue entry form does on OK, against the same statements on SQLite: issues saved per second,
// each one a durable transaction (QORVAN's commit with a forced flush; SQLite's synchronous=FULL with
// its default rollback journal), on one file system.
//
//   issue_save_vs_sqlite [--saves N] [--materials N] [--dir FOLDER]
//
// Per issue, on both: the header INSERT, the new number read back (LastAutoInc / last_insert_rowid),
// then per item the item INSERT and the balance UPDATE (T04_EstqAtual = T04_EstqAtual - :p00), then
// the commit. The controller prepares each statement once and runs it again with new values; SQLite
// runs twice: with its statements prepared at every execution and prepared once, as the controller
// does. Every engine posts the same issues; the balances left must agree, or the benchmark fails.
// Cache memory is each engine's default (QORVAN's buffers, SQLite's 2 MB page cache): the material
// table fits both.

#include "app/core/data_module.h"
#include "app/core/data_tables.h"
#include "app/core/scratch_query.h"
#include "app/core/transaction_guard.h"
#include "app/movements/issue_controller.h"
#include "app/movements/item_list.h"
#include "bench/sqlite_statement.h"
#include "engine/components/engine_instance.h"
#include "platform/ui/date_convert.h"

#include <sqlite3.h>

#include <QDate>
#include <QDir>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using qorvan::bench::TStatement;
using Clock = std::chrono::steady_clock;

constexpr int kItems = 5;
// Issues 0 to 9 are saved untimed on each side first; the timed ones follow from index 10 and
// change the balances on top of them.
constexpr int kWarmUp = 10;
// With a whole start and whole quantities of 1 to 5, the balances and their sum stay whole numbers
// that a double holds exactly, so main can compare the sums with !=. 10,000 materials start at
// 10^10, far below 2^53.
constexpr double kStartBalance = 1'000'000;

struct TItem {
  int Material;
  double Qtd;
};

// The items of issue `index`: five different materials, whole quantities; the same on every engine.
std::vector<TItem> IssueItems(int index, int materials) {
  // Seeded by the index alone, so an issue's items do not depend on the issues before it. The
  // product wraps as unsigned, and mt19937's sequence is fixed by the C++ standard, which makes
  // the draws repeatable.
  std::mt19937 random(static_cast<uint32_t>(index) * 2654435761u);
  std::vector<TItem> items;
  while (static_cast<int>(items.size()) < kItems) {
    const int material = 1 + static_cast<int>(random() % static_cast<uint32_t>(materials));
    bool taken = false;
    for (const TItem& item : items)
      taken = taken || item.Material == material;
    // random() % 5 is 0 to 4, so quantities run from 1 to 5.
    if (!taken)
      items.push_back({material, 1.0 + random() % 5});
  }
  return items;
}

// ---- QORVAN, through the controller ----

void FillQorvan(quendor::TDM& dm, int materials) {
  quendor::TTransactionGuard guard(dm.Database1());
  qorvan::TQORVANQuery& query = dm.Query1();
  quendor::FillQuery(query, {"Insert Into T04_MATE (T04_NomeMaterial, T04_Unidade, T04_EstqAtual, T04_Custo, "
                             "T04_NumGrupo, T04_Desativado)",
                             "Values (:p00, 'UN', :p01, 2.5, 1, False)"});
  query.Prepare();
  // The insert names no T04_NumMaterial: the keys the table hands out must be 1 to `materials`, as
  // IssueItems draws its numbers from that range.
  for (int i = 0; i < materials; ++i) {
    quendor::Param(query, 0).SetAsString("MATERIAL " + std::to_string(i + 1));
    quendor::Param(query, 1).SetAsFloat(kStartBalance);
    query.ExecSQL();
  }
  query.UnPrepare();
  guard.Commit();
}

// Seconds spent in Gravar for issues [first, first + count).
double SaveQorvan(quendor::TContrT19_SAID& controller, platform::TMemTable& list, int first, int count,
                  int materials) {
  Clock::duration spent{};
  for (int index = first; index < first + count; ++index) {
    quendor::CreateItemList(list);
    for (const TItem& item : IssueItems(index, materials))
      quendor::AppendItem(
          list, {.NumMaterial = item.Material, .Qtd = item.Qtd, .Valor = 2.5, .Total = item.Qtd * 2.5});
    // The model belongs to the controller and is shared by all its saves, so the header fields are
    // written afresh for each issue, the number back to 0 first.
    quendor::TModelT19_SAID& model = controller.OBJ_MODEL;
    model.T19_NUMSAIDA = 0;
    model.T19_SAIDA = true;
    model.T19_NUMCC = 1;
    model.T19_NUMFUNC = 1;
    model.T19_DATA = QDate::currentDate();
    model.T19_OBS1 = "BENCH";
    // The list and the model are ready by now, so the clock covers Gravar alone.
    const auto start = Clock::now();
    const bool saved = controller.Gravar(list);
    spent += Clock::now() - start;
    // Gravar reports failure by its result and leaves the text in MSG_MENSAGEM; throwing stops the
    // benchmark, since a skipped issue would leave the balances unequal.
    if (!saved)
      throw std::runtime_error("QORVAN: " + controller.MSG_MENSAGEM.toStdString());
  }
  return std::chrono::duration<double>(spent).count();
}

// Runs on the same Query1 as FillQorvan, with new text, after the saves are done. The sum is the
// starting total less the quantities issued: two issues of 15 pieces each over 10,000 materials
// leave 9,999,999,970.
double QorvanBalanceSum(quendor::TDM& dm) {
  qorvan::TQORVANQuery& query = dm.Query1();
  quendor::FillQuery(query, {"Select Sum(T04_EstqAtual) as Saldo From T04_MATE"});
  query.Open();
  return query.FieldByName("Saldo").AsFloat();
}

// ---- SQLite, the same statements ----

class TSqliteFolder {
public:
  TSqliteFolder(const std::string& file, int materials) {
    if (sqlite3_open(file.c_str(), &FDatabase) != SQLITE_OK)
      throw std::runtime_error("SQLite: cannot open " + file);
    // The program's three tables with their columns and secondary indexes; dates are day numbers,
    // Booleans 0 and 1.
    Run("CREATE TABLE T04_MATE (T04_NumMaterial INTEGER PRIMARY KEY, T04_NomeMaterial VARCHAR(40), "
        "T04_Unidade VARCHAR(5), T04_DATACADASTRO INTEGER, T04_EstqMinimo FLOAT DEFAULT 0, T04_EstqIdeal "
        "FLOAT "
        "DEFAULT 0, T04_EstqAtual FLOAT DEFAULT 0, T04_Custo FLOAT DEFAULT 0, T04_Venda FLOAT, T04_Exclusao "
        "INTEGER, T04_CodBarra VARCHAR(13), T04_NumOriginal VARCHAR(20), T04_Local VARCHAR(5), T04_Foto "
        "VARCHAR(30), T04_CustoMedio FLOAT DEFAULT 0, T04_NumGrupo INTEGER DEFAULT 1, T04_Desativado INTEGER "
        "DEFAULT 0, T04_Peso FLOAT DEFAULT 0, T04_NCM VARCHAR(20), T04_Obs VARCHAR(60), T04_Reservado "
        "INTEGER)");
    Run("CREATE INDEX I04_NOMEMATERIAL ON T04_MATE (T04_NomeMaterial)");
    Run("CREATE INDEX I04_CODBARRA ON T04_MATE (T04_CodBarra)");
    Run("CREATE INDEX I04_NUMORIGINAL ON T04_MATE (T04_NumOriginal)");
    Run("CREATE INDEX I04_NUMGRUPO ON T04_MATE (T04_NumGrupo)");
    Run("CREATE TABLE T19_SAI1 (T19_NumSaida INTEGER PRIMARY KEY, T19_NumCC INTEGER, T19_NumFunc INTEGER, "
        "T19_Data INTEGER, T19_DataRequis INTEGER, T19_NF VARCHAR(40), T19_Obs1 VARCHAR(40), T19_Obs2 "
        "VARCHAR(40), T19_Saida INTEGER, T19_Exclusao INTEGER)");
    Run("CREATE INDEX I19_NUMCC ON T19_SAI1 (T19_NumCC)");
    Run("CREATE INDEX I19_NUMFUNC ON T19_SAI1 (T19_NumFunc)");
    Run("CREATE INDEX I19_DATA ON T19_SAI1 (T19_Data)");
    Run("CREATE TABLE T20_SAI2 (T20_SEQUENCIAL INTEGER PRIMARY KEY, T20_NumSaida INTEGER, T20_NumMaterial "
        "INTEGER, T20_Qtd FLOAT, T20_Valor FLOAT, T20_Total FLOAT, T20_NumKit INTEGER, T20_QtdKit INTEGER)");
    Run("CREATE INDEX I20_NUMSAIDA ON T20_SAI2 (T20_NumSaida)");
    Run("CREATE INDEX I20_NUMMATERIAL ON T20_SAI2 (T20_NumMaterial)");
    Run("BEGIN");
    {
      // As in QORVAN's fill, the key is left out: an INTEGER PRIMARY KEY of an empty table is
      // filled with 1, 2, 3 and on, the numbers IssueItems draws. The block ends the statement
      // before COMMIT.
      TStatement insert(FDatabase, "INSERT INTO T04_MATE (T04_NomeMaterial, T04_Unidade, T04_EstqAtual, "
                                   "T04_Custo, T04_NumGrupo, T04_Desativado) VALUES (?, 'UN', ?, 2.5, 1, 0)");
      for (int i = 0; i < materials; ++i) {
        const std::string name = "MATERIAL " + std::to_string(i + 1);
        // SQLITE_TRANSIENT makes SQLite copy the text, as the binding outlives `name`, which ends
        // with the loop pass.
        sqlite3_bind_text(insert.Get(), 1, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(insert.Get(), 2, kStartBalance);
        insert.Step();
        insert.Reset();
      }
    }
    Run("COMMIT");
    // Set after COMMIT, because SQLite does not change this setting inside a transaction. From
    // here each commit waits for the disk.
    Run("PRAGMA synchronous = FULL");
  }
  ~TSqliteFolder() {
    // The statements go before the connection: sqlite3_close refuses to close while prepared
    // statements exist, and the vector would otherwise be destroyed only after this body.
    FPrepared.clear();
    sqlite3_close(FDatabase);
  }

  // Seconds for issues [first, first + count), statements prepared at every execution or once.
  double Save(int first, int count, int materials, bool prepareEach) {
    // The cast drops any time of day, leaving a whole day number. It is read once, before the
    // clock starts, and used by all issues of the call.
    const int64_t today = static_cast<int64_t>(platform::ToDateTime(QDate::currentDate()));
    const auto start = Clock::now();
    for (int index = first; index < first + count; ++index) {
      // Each use follows one pattern: Statement hands out the slot, values are bound where the
      // text has markers, Step runs it, Done destroys or resets it. BEGIN and COMMIT go the same
      // way, so their preparation counts too when prepareEach is set.
      Statement(kBegin, prepareEach).Step();
      Done(kBegin, prepareEach);
      TStatement& header = Statement(kHeader, prepareEach);
      // Positions count from 1 and follow the column list of the statement, not of the table: 2 is
      // T19_Data, 4 is T19_NumFunc, and 5 to 7 (T19_NF, T19_Obs2, T19_DataRequis) are null.
      sqlite3_bind_int(header.Get(), 1, 1);
      sqlite3_bind_int64(header.Get(), 2, today);
      sqlite3_bind_text(header.Get(), 3, "BENCH", -1, SQLITE_STATIC);
      sqlite3_bind_int(header.Get(), 4, 1);
      sqlite3_bind_null(header.Get(), 5);
      sqlite3_bind_null(header.Get(), 6);
      sqlite3_bind_null(header.Get(), 7);
      sqlite3_bind_int(header.Get(), 8, 1);
      header.Step();
      Done(kHeader, prepareEach);
      // Has to run before the first item: each item insert sets last_insert_rowid to its own row.
      TStatement& last = Statement(kLast, prepareEach);
      last.Step();
      // Read before Done, since a reset or destroyed statement has no current row.
      const int64_t number = sqlite3_column_int64(last.Get(), 0);
      Done(kLast, prepareEach);
      for (const TItem& item : IssueItems(index, materials)) {
        TStatement& insert = Statement(kItem, prepareEach);
        sqlite3_bind_int64(insert.Get(), 1, number);
        sqlite3_bind_int(insert.Get(), 2, item.Material);
        sqlite3_bind_double(insert.Get(), 3, item.Qtd);
        sqlite3_bind_double(insert.Get(), 4, 2.5);
        sqlite3_bind_double(insert.Get(), 5, item.Qtd * 2.5);
        sqlite3_bind_int(insert.Get(), 6, 0);
        sqlite3_bind_int(insert.Get(), 7, 0);
        insert.Step();
        Done(kItem, prepareEach);
        TStatement& balance = Statement(kBalance, prepareEach);
        sqlite3_bind_double(balance.Get(), 1, item.Qtd);
        sqlite3_bind_int(balance.Get(), 2, item.Material);
        balance.Step();
        Done(kBalance, prepareEach);
      }
      Statement(kCommit, prepareEach).Step();
      Done(kCommit, prepareEach);
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
  }

  double BalanceSum() {
    TStatement sum(FDatabase, "SELECT SUM(T04_EstqAtual) FROM T04_MATE");
    sum.Step();
    return sqlite3_column_double(sum.Get(), 0);
  }

private:
  // One number per statement, used as the index into both kSql and FPrepared, so the order must
  // match the texts; kKinds stays last as their count.
  enum TKind { kBegin, kHeader, kLast, kItem, kBalance, kCommit, kKinds };
  // The controller's own statement texts (SQLite reads :p00 markers by position too).
  static constexpr const char* kSql[kKinds] = {
      "BEGIN",
      "Insert into T19_SAI1 \n( T19_NumCC       , T19_Data  , T19_Obs1,  \n  T19_NumFunc     , T19_NF    , "
      "T19_Obs2,  \n  T19_DataRequis  , T19_Saida )            \nValues \n( :p0, :p1, :p2, :p3, :p4, :p5, "
      ":p6, "
      ":p7 ) ",
      "SELECT last_insert_rowid()",
      "Insert into T20_SAI2 \n( T20_NumSaida , T20_NumMaterial , T20_Qtd      , \n  T20_Valor    , T20_Total "
      "    "
      "  , T20_NumKit   , \n  T20_QtdKit ) \nValues \n( :p00 , :p01 , :p02 , :p03 , :p04 , :p05 , :p06) ",
      "Update T04_MATE \nSet   \nT04_EstqAtual   = T04_EstqAtual - :p00 \nWhere \nT04_NumMaterial = :p01  ",
      "COMMIT"};

  void Run(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(FDatabase, sql, nullptr, nullptr, &error) != SQLITE_OK) {
      // SQLite allocates the message, so it is copied before sqlite3_free; it can be null.
      const std::string message = error ? error : "?";
      sqlite3_free(error);
      throw std::runtime_error(std::string("SQLite: ") + sql + ": " + message);
    }
  }
  // Returns the slot's statement, preparing it when the slot is empty or prepareEach asks for a
  // new one. The reference holds until Done destroys the statement or the slot is filled again.
  TStatement& Statement(TKind kind, bool prepareEach) {
    if (FPrepared.empty())
      FPrepared.resize(kKinds);
    auto& slot = FPrepared[kind];
    if (prepareEach || !slot)
      slot = std::make_unique<TStatement>(FDatabase, kSql[kind]);
    return *slot;
  }
  // Ends a use begun with Statement. With prepareEach the statement is destroyed, so the next use
  // pays for a new preparation; otherwise the reset makes it ready for new values, with its
  // compiled form kept.
  void Done(TKind kind, bool prepareEach) {
    if (prepareEach)
      FPrepared[kind].reset();
    else
      FPrepared[kind]->Reset();
  }

  sqlite3* FDatabase = nullptr;
  std::vector<std::unique_ptr<TStatement>> FPrepared;
};

int ParseCount(const char* text) {
  const int value = std::atoi(text);
  if (value < 1)
    throw std::invalid_argument(std::string("not a count: ") + text);
  return value;
}

} // namespace

int main(int argc, char** argv) {
  int saves = 300;
  int materials = 10'000;
  std::string dir;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--saves") == 0 && i + 1 < argc)
      saves = ParseCount(argv[++i]);
    else if (std::strcmp(argv[i], "--materials") == 0 && i + 1 < argc)
      materials = ParseCount(argv[++i]);
    else if (std::strcmp(argv[i], "--dir") == 0 && i + 1 < argc)
      dir = argv[++i];
    else {
      std::fprintf(stderr, "usage: issue_save_vs_sqlite [--saves N] [--materials N] [--dir FOLDER]\n");
      return 2;
    }
  }
  // --dir names the parent: the run works in a new folder below it, which QTemporaryDir removes
  // when main returns.
  QTemporaryDir temporary(dir.empty() ? QDir::tempPath() + "/issue_save_XXXXXX"
                                      : QString::fromStdString(dir) + "/issue_save_XXXXXX");
  if (!temporary.isValid()) {
    std::fprintf(stderr, "cannot create a folder under %s\n",
                 dir.empty() ? "the temporary folder" : dir.c_str());
    return 1;
  }
  const std::string root = temporary.path().toStdString();
  const std::string qorvanFolder = root + "/qorvan";
  QDir().mkpath(QString::fromStdString(qorvanFolder));

  int status = 0;
  // Comes before the first TDM; the block that holds dm and the controller destroys them before
  // Finalize, on an exception too.
  qorvan::Initialize();
  try {
    double qorvanSeconds = 0, qorvanSum = 0;
    {
      quendor::TDM dm(qorvanFolder);
      dm.OpenDataFolder();
      quendor::CreateMissingTables(dm);
      FillQorvan(dm, materials);
      quendor::TContrT19_SAID controller;
      platform::TMemTable list;
      // The same controller and list serve warm-up and timing, so statements prepared in the
      // warm-up are there when the clock runs.
      SaveQorvan(controller, list, 0, kWarmUp, materials);
      qorvanSeconds = SaveQorvan(controller, list, kWarmUp, saves, materials);
      qorvanSum = QorvanBalanceSum(dm);
    }
    double eachSeconds = 0, onceSeconds = 0, eachSum = 0, onceSum = 0;
    {
      // Each mode gets a database file of its own, so both start from the same balances and save
      // the same issues, 0 to 9 and then 10 on.
      TSqliteFolder sqlite(root + "/each.db", materials);
      sqlite.Save(0, kWarmUp, materials, true);
      eachSeconds = sqlite.Save(kWarmUp, saves, materials, true);
      eachSum = sqlite.BalanceSum();
    }
    {
      TSqliteFolder sqlite(root + "/once.db", materials);
      sqlite.Save(0, kWarmUp, materials, false);
      onceSeconds = sqlite.Save(kWarmUp, saves, materials, false);
      onceSum = sqlite.BalanceSum();
    }
    if (qorvanSum != eachSum || qorvanSum != onceSum)
      throw std::runtime_error("the balances differ: QORVAN " + std::to_string(qorvanSum) + ", SQLite " +
                               std::to_string(eachSum) + " and " + std::to_string(onceSum));

    // 300 saves in 1.5 s are 200 issues per second; a ratio of these rates above 1 means QORVAN is
    // faster.
    const double qorvanRate = saves / qorvanSeconds;
    const double eachRate = saves / eachSeconds;
    const double onceRate = saves / onceSeconds;
    std::printf("Saving a stock issue of %d items, durable; %d materials; %d issues timed after %d warm-up\n",
                kItems, materials, saves, kWarmUp);
    std::printf("folder: %s\n", root.c_str());
    std::printf("QORVAN through TContrT19_SAID.Gravar (commit with forced flush)      %8.1f issues/s\n",
                qorvanRate);
    std::printf("SQLite, synchronous=FULL, statements prepared at every execution   %8.1f issues/s\n",
                eachRate);
    std::printf("SQLite, synchronous=FULL, statements prepared once                 %8.1f issues/s\n",
                onceRate);
    std::printf(
        "ratio QORVAN / SQLite (rate): %.2f against prepared at every execution, %.2f against prepared "
        "once\n",
        qorvanRate / eachRate, qorvanRate / onceRate);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "issue_save_vs_sqlite: %s\n", error.what());
    // Sets the status instead of returning, so that Finalize still runs.
    status = 1;
  }
  qorvan::Finalize();
  return status;
}
