// Second-process commands over the components suite's table "estoque", through a core session and a
// cursor, so tests see what another process sees of the component layer's writes and makes its own.
// Answers "ok ..." or the engine error code.

#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/index/shared_index_file.h"
#include "engine/runtime/engine_error.h"
#include "engine/tables/data_cursor.h"
#include "tests/support/child_commands.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qorvan::test {
namespace child_components {

std::unique_ptr<TDataSession> session;
TDataDirectory* directory = nullptr;
std::unique_ptr<TDataCursor> cursor;

const ChildCleanup cleanup([] {
  cursor.reset();
  directory = nullptr;
  session.reset();
});
// comp_open FOLDER: the table "estoque" of the folder on a cursor, with short lock waits.
const ChildCommand open_command("comp_open", [](const std::vector<std::string>& args) {
  return AnswerEngineErrors([&] {
    TDataEngine& engine = DataEngine();
    engine.ReadLockRetries = engine.WriteLockRetries = engine.TransLockRetries = 2;
    engine.ReadLockWaitTime = engine.WriteLockWaitTime = engine.TransLockWaitTime = 1;
    InstallSharedIndexFile();
    session = std::make_unique<TDataSession>();
    session->SetLockRetries(2);
    session->SetLockWait(1);
    directory = session->OpenDataDirectory("db", args.at(0) + "/");
    cursor = std::make_unique<TDataCursor>(*directory);
    cursor->SetTableName("estoque");
    cursor->OpenCursor();
    return std::string("ok");
  });
});

// comp_count: answers "ok <visible records>".
const ChildCommand count_command("comp_count", [](const std::vector<std::string>&) {
  return AnswerEngineErrors([] {
    // A refresh reads the table's header again, as a reader in another process does.
    cursor->Refresh();
    return "ok " + std::to_string(cursor->RecordCount());
  });
});

// comp_insert CODE: appends a record with that code (field 2) and quantity 0.
const ChildCommand insert_command("comp_insert", [](const std::vector<std::string>& args) {
  return AnswerEngineErrors([&] {
    std::vector<uint8_t> record(cursor->RecordSize());
    cursor->InitRecord(record.data());
    cursor->PutField(2, record.data(), reinterpret_cast<const uint8_t*>(args.at(0).c_str()));
    cursor->AppendRecord(record.data());
    return std::string("ok");
  });
});

const ChildCommand start_command("comp_start", [](const std::vector<std::string>&) {
  return AnswerEngineErrors([] {
    directory->StartTransaction();
    return std::string("ok");
  });
});

const ChildCommand commit_command("comp_commit", [](const std::vector<std::string>&) {
  return AnswerEngineErrors([] {
    directory->CommitTransaction(true, true);
    return std::string("ok");
  });
});

} // namespace child_components
} // namespace qorvan::test
