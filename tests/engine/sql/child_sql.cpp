// Second-process commands that run SQL statements on a database folder holding the table "stock"
// (see data_directory_fixture.h). Answers "ok ..." or the engine error code.

#include "engine/index/shared_index_file.h"
#include "engine/sql/query_statement.h"
#include "tests/engine/core/data_directory_fixture.h"
#include "tests/support/child_commands.h"

#include <memory>
#include <string>
#include <vector>

namespace qorvan::test {
namespace {

std::unique_ptr<TDataSession> session;
TDataDirectory* directory = nullptr;
TDataTable* stock = nullptr;

// sql_open FOLDER [shared]: a session with short lock waits on the folder, the table "stock" open;
// "shared" reads the tables' indexes through the engine's own index files (what cursors need).
const ChildCommand open_command("sql_open", [](const std::vector<std::string>& args) {
  return AnswerEngineErrors([&] {
    UseShortLockWaits();
    if (args.size() > 1 && args[1] == "shared")
      InstallSharedIndexFile();
    else
      UseTestIndexFile();
    session = std::make_unique<TDataSession>();
    UseShortSessionWaits(*session);
    directory = session->OpenDataDirectory("db", args.at(0));
    stock = &directory->OpenDataTable("stock", TOpenTableOptions());
    return std::string("ok");
  });
});

// sql WORD ...: prepares and executes the words joined by blanks as one statement.
const ChildCommand sql_command("sql", [](const std::vector<std::string>& args) {
  return AnswerEngineErrors([&] {
    std::string text;
    for (const std::string& word : args)
      text += (text.empty() ? "" : " ") + word;
    TQueryStatement statement(*directory);
    statement.PrepareStatement(text);
    TDataCursor* result = nullptr;
    std::string plan;
    statement.ExecuteStatement(result, {}, false, plan);
    return std::string("ok");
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

const ChildCommand read_command("sql_read", [](const std::vector<std::string>&) {
  return AnswerEngineErrors([] { return "ok " + JoinQuantities(ReadQuantities(*stock)); });
});

} // namespace
} // namespace qorvan::test
