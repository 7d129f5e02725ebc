// Second-process commands over a database directory with the table "stock" (see
// data_directory_fixture.h), so tests can write, read and run transactions in another process.
// Answers "ok ..." or the engine error code.

#include "tests/engine/core/data_directory_fixture.h"
#include "tests/support/child_commands.h"

#include <memory>
#include <string>
#include <vector>

namespace qorvan::test {
namespace child_data_directory {

// Made by dt_open, not at start-up: a session must not be built during static initialisation.
std::unique_ptr<TDataSession> session;
TDataDirectory* directory = nullptr;
TDataTable* stock = nullptr;

const ChildCleanup cleanup([] {
  stock = nullptr;
  directory = nullptr;
  session.reset();
});
// dt_open FOLDER: opens the folder as a database with short lock waits and the table "stock".
const ChildCommand open_command("dt_open", [](const std::vector<std::string>& args) {
  return AnswerEngineErrors([&] {
    UseShortLockWaits();
    UseTestIndexFile();
    stock = nullptr;
    directory = nullptr;
    session = std::make_unique<TDataSession>();
    UseShortSessionWaits(*session);
    directory = session->OpenDataDirectory("db", args.at(0));
    stock = &directory->OpenDataTable(CutTableName("stock"), TOpenTableOptions());
    return std::string("ok");
  });
});

// dt_append Q1 Q2 ...: appends one record per quantity; answers "ok <last record number>".
const ChildCommand append_command("dt_append", [](const std::vector<std::string>& args) {
  return AnswerEngineErrors([&] {
    int32_t number = 0;
    for (const std::string& quantity : args)
      number = AppendQuantity(*stock, std::stoi(quantity));
    return "ok " + std::to_string(number);
  });
});

// dt_read: answers "ok <quantities, comma-separated>".
const ChildCommand read_command("dt_read", [](const std::vector<std::string>&) {
  return AnswerEngineErrors([] { return "ok " + JoinQuantities(ReadQuantities(*stock)); });
});

// dt_start [TABLE ...]: a restricted transaction on the tables, a full one without.
const ChildCommand start_command("dt_start", [](const std::vector<std::string>& args) {
  return AnswerEngineErrors([&] {
    directory->StartTransaction(args);
    return std::string("ok");
  });
});

// dt_commit: commits with a forced flush and releases the locks.
const ChildCommand commit_command("dt_commit", [](const std::vector<std::string>&) {
  return AnswerEngineErrors([] {
    directory->CommitTransaction(true, true);
    return std::string("ok");
  });
});

const ChildCommand rollback_command("dt_rollback", [](const std::vector<std::string>&) {
  return AnswerEngineErrors([] {
    directory->RollbackTransaction();
    return std::string("ok");
  });
});

// dt_locktable: holds the table lock of "stock" until the process ends.
const ChildCommand lock_table_command("dt_locktable", [](const std::vector<std::string>&) {
  return AnswerEngineErrors([] {
    stock->LockTable();
    return std::string("ok");
  });
});

} // namespace child_data_directory
} // namespace qorvan::test
