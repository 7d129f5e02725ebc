// Second-process commands that write tables outside a transaction while a write fails from then on
// (as a process killed there leaves its files) or the power goes (the disk keeps what was flushed).
// Answers "ok <faults fired> <engine error>".

#include "engine/core/data_engine.h"
#include "engine/os/os_fault_injector.h"
#include "engine/storage/buffered_file.h"
#include "tests/engine/tables/table_writes_fixture.h"
#include "tests/support/child_commands.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qorvan::test {
namespace child_table_writes {

// What the commands open stays open after they answer, as in a process killed there: nothing is
// closed (and flushed) once the fault has fired.
std::unique_ptr<TDataSession> session;
std::unique_ptr<TDataCursor> cursor;

const ChildCleanup cleanup([] {
  cursor.reset();
  session.reset();
});
TDataDirectory& OpenFolder(const std::string& folder) {
  UseShortLockWaits();
  InstallSharedIndexFile();
  cursor.reset();
  session = std::make_unique<TDataSession>();
  UseShortSessionWaits(*session);
  return *session->OpenDataDirectory("db", folder);
}

// Runs `action` with write `nth` failing from then on ("fail") or cutting the power ("power"), and
// leaves the fault armed for the test to kill the process; 0: no fault.
std::string WithWriteFault(const std::string& kind, int nth, const std::function<void()>& action) {
  OSFault fault;
  fault.operation = OSFaultOperation::kWrite;
  fault.effect = kind == "power" ? OSFaultEffect::kPowerLoss : OSFaultEffect::kFail;
  fault.nth = nth > 0 ? nth : 1 << 30;
  fault.repeat = true;
  int code = 0;
  OSFaultInjector::Arm(fault);
  try {
    action();
  } catch (const EQORVANEngineError& error) {
    code = error.ErrorCode();
  }
  return "ok " + std::to_string(OSFaultInjector::Fired()) + " " + std::to_string(code);
}

// tw_exclusive FOLDER COUNT KIND N: opens "exclusivo" exclusively with caches of one block, appends
// COUNT records after those there outside any transaction (its caches spill) and flushes it durably.
const ChildCommand exclusive_command("tw_exclusive", [](const std::vector<std::string>& args) {
  return AnswerEngineErrors([&] {
    TDataEngine& engine = DataEngine();
    engine.MaxDataBufferSize = engine.MaxIndexBufferSize = 4096;
    TBufferedFile::SetSpillFloor(0);
    TDataDirectory& directory = OpenFolder(args.at(0));
    cursor = std::make_unique<TDataCursor>(directory);
    cursor->SetTableName(kExclusiveTableName);
    cursor->SetExclusive(true);
    cursor->OpenCursor();
    return WithWriteFault(args.at(2), std::stoi(args.at(3)), [&] {
      AppendWritesRecords(*cursor, cursor->TotalRecordCount() + 1, std::stoi(args.at(1)), false);
      cursor->FlushBuffers({.ForceFlush = true});
    });
  });
});

// tw_create FOLDER NAME KIND N: creates table NAME (data, index and BLOB files), appends its records
// with memos and flushes it durably.
const ChildCommand create_command("tw_create", [](const std::vector<std::string>& args) {
  return AnswerEngineErrors([&] {
    TDataDirectory& directory = OpenFolder(args.at(0));
    return WithWriteFault(args.at(2), std::stoi(args.at(3)), [&] {
      CreateWritesTable(directory, args.at(1), true);
      cursor = std::make_unique<TDataCursor>(directory);
      cursor->SetTableName(args.at(1));
      cursor->OpenCursor();
      AppendWritesRecords(*cursor, 1, kCreatedTableRecords, true);
      cursor->FlushBuffers({.ForceFlush = true});
    });
  });
});

} // namespace child_table_writes
} // namespace qorvan::test
