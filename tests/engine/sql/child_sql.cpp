// Second-process commands that run SQL statements on a database folder, most on one holding the table
// "stock" (see data_directory_fixture.h). Answers "ok ..." or the engine error code.

#include "engine/index/shared_index_file.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/engine_error.h"
#include "engine/sql/query_statement.h"
#include "engine/tables/data_cursor.h"
#include "tests/engine/core/data_directory_fixture.h"
#include "tests/engine/sql/result_integers.h"
#include "tests/support/child_commands.h"

#include <chrono>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace qorvan::test {
namespace child_sql {

std::unique_ptr<TDataSession> session;
TDataDirectory* directory = nullptr;
TDataTable* stock = nullptr;

const ChildCleanup cleanup([] {
  stock = nullptr;
  directory = nullptr;
  session.reset();
});
// A session with short lock waits on the folder; `shared` reads the tables' indexes through the
// engine's own index files (what cursors need).
void OpenSession(const std::string& folder, bool shared) {
  UseShortLockWaits();
  if (shared)
    InstallSharedIndexFile();
  else
    UseTestIndexFile();
  session = std::make_unique<TDataSession>();
  UseShortSessionWaits(*session);
  directory = session->OpenDataDirectory("db", folder);
}

// sql_open FOLDER [shared]: the session, and the table "stock" open.
const ChildCommand open_command("sql_open", [](const std::vector<std::string>& args) {
  return AnswerEngineErrors([&] {
    OpenSession(args.at(0), args.size() > 1 && args[1] == "shared");
    stock = &directory->OpenDataTable(CutTableName("stock"), TOpenTableOptions());
    return std::string("ok");
  });
});

// sql_session FOLDER: the session with the engine's own index files, on a folder without "stock".
const ChildCommand session_command("sql_session", [](const std::vector<std::string>& args) {
  return AnswerEngineErrors([&] {
    OpenSession(args.at(0), true);
    return std::string("ok");
  });
});

// Runs one statement; a SELECT answers the number in its first row's first column (0 without rows, -1
// for a blank).
int64_t RunStatement(const std::string& text) {
  TQueryStatement statement(*directory);
  statement.PrepareStatement(text);
  TDataCursor* result = nullptr;
  std::string plan;
  statement.ExecuteStatement(result, {}, false, plan);
  if (result == nullptr)
    return 0;
  const std::vector<int32_t> values = ResultFirstColumnIntegers(*result);
  return values.empty() ? 0 : values.front();
}

// sql WORD ...: prepares and executes the words joined by blanks as one statement.
const ChildCommand sql_command("sql", [](const std::vector<std::string>& args) {
  return AnswerEngineErrors([&] {
    std::string text;
    for (const std::string& word : args)
      text += (text.empty() ? "" : " ") + word;
    RunStatement(text);
    return std::string("ok");
  });
});

// sql_value WORD ...: runs the words joined by blanks as one SELECT; "ok <first row's first column>".
const ChildCommand value_command("sql_value", [](const std::vector<std::string>& args) {
  return AnswerEngineErrors([&] {
    std::string text;
    for (const std::string& word : args)
      text += (text.empty() ? "" : " ") + word;
    return "ok " + std::to_string(RunStatement(text));
  });
});

// sql_close: closes the session (its results and database folders), as a process does before it ends.
const ChildCommand close_command("sql_close", [](const std::vector<std::string>&) {
  return AnswerEngineErrors([] {
    stock = nullptr;
    directory = nullptr;
    session.reset();
    return std::string("ok");
  });
});

// sql_append Q: appends one record; sql_read: "ok <quantities>".
const ChildCommand append_command("sql_append", [](const std::vector<std::string>& args) {
  return AnswerEngineErrors(
      [&] { return "ok " + std::to_string(AppendQuantity(*stock, std::stoi(args.at(0)))); });
});

// sql_lock N, sql_unlock N: takes or gives back the record lock of record N of "stock" ("ok" or the
// error code, 10258 once the short retries run out).
const ChildCommand lock_command("sql_lock", [](const std::vector<std::string>& args) {
  return AnswerEngineErrors([&] {
    const int32_t record = std::stoi(args.at(0));
    stock->LockRecord(record);
    stock->ReadUnlockTable();
    return std::string("ok");
  });
});

const ChildCommand unlock_command("sql_unlock", [](const std::vector<std::string>& args) {
  return AnswerEngineErrors([&] {
    stock->UnlockRecord(std::stoi(args.at(0)));
    return std::string("ok");
  });
});

// Runs `work` in a transaction of its own, starting again while another process holds the database's
// transaction lock; answers how many starts were refused.
int RunInTransaction(const std::function<void()>& work) {
  for (int refused = 0;; ++refused) {
    try {
      RunStatement("START TRANSACTION");
    } catch (const EQORVANEngineError& error) {
      if (error.ErrorCode() != QORVAN_TRANSLOCK)
        throw;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    try {
      work();
      RunStatement("COMMIT");
    } catch (...) {
      if (directory->InTransaction())
        RunStatement("ROLLBACK");
      throw;
    }
    return refused;
  }
}

// sql_transfers SEED COUNT: moves random amounts between random accounts of the table "acc" (ids 0 to
// 99), one transfer per transaction; answers "ok <refused starts>".
const ChildCommand transfers_command("sql_transfers", [](const std::vector<std::string>& args) {
  return AnswerEngineErrors([&] {
    std::mt19937 random(static_cast<uint32_t>(std::stoul(args.at(0))));
    std::uniform_int_distribution<int> account(0, 99), amount(1, 50);
    int refused = 0;
    for (int i = std::stoi(args.at(1)); i > 0; --i) {
      const int from = account(random), to = (from + 1 + account(random) % 99) % 100, moved = amount(random);
      refused += RunInTransaction([&] {
        RunStatement("UPDATE acc SET bal = bal - " + std::to_string(moved) +
                     " WHERE id = " + std::to_string(from));
        RunStatement("UPDATE acc SET bal = bal + " + std::to_string(moved) +
                     " WHERE id = " + std::to_string(to));
      });
    }
    return "ok " + std::to_string(refused);
  });
});

// sql_totals COUNT: reads the total of "acc" and its number of accounts through the balance index, each
// pair in a transaction; answers "ok <reads that saw a total other than 0 or a count other than 100>".
const ChildCommand totals_command("sql_totals", [](const std::vector<std::string>& args) {
  return AnswerEngineErrors([&] {
    int wrong = 0;
    for (int i = std::stoi(args.at(0)); i > 0; --i)
      RunInTransaction([&] {
        const int64_t total = RunStatement("SELECT SUM(bal) FROM acc");
        const int64_t accounts = RunStatement("SELECT COUNT(*) FROM acc WHERE bal >= -1000000");
        if (total != 0 || accounts != 100)
          ++wrong;
      });
    return "ok " + std::to_string(wrong);
  });
});

const ChildCommand read_command("sql_read", [](const std::vector<std::string>&) {
  return AnswerEngineErrors([] { return "ok " + JoinQuantities(ReadQuantities(*stock)); });
});

} // namespace child_sql
} // namespace qorvan::test
