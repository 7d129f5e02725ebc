// Second-process commands over a database folder's lock file, so tests can hold table and transaction
// locks in another process. Answers "ok ..." or the engine error code.
#include <memory>
#include <string>
#include <vector>

#include "tests/engine/core/lock_file_fixture.h"
#include "tests/support/child_commands.h"

namespace qorvan::test {
namespace child_lock_file {

std::unique_ptr<TOpenLocks> open_locks;

// lf_open FOLDER: opens the folder's lock file with short lock waits; answers "ok <read-only 0/1>".
const ChildCommand open_command("lf_open", [](const std::vector<std::string>& args) {
  UseShortLockWaits();
  open_locks.reset();
  open_locks = std::make_unique<TOpenLocks>(args.at(0));
  return std::string("ok ") + (open_locks->Locks.ReadOnly() ? "1" : "0");
});

// lf_add TABLE: answers "ok <slot number>".
const ChildCommand add_command("lf_add", [](const std::vector<std::string>& args) {
  try {
    return "ok " + std::to_string(open_locks->Locks.AddDataTable(args.at(0))->TableID());
  } catch (const EQORVANEngineError& error) {
    return std::to_string(error.ErrorCode());
  }
});

// lf OPERATION TABLE: see RunLockOperation.
const ChildCommand lock_command("lf", [](const std::vector<std::string>& args) {
  return RunLockOperation(open_locks->Locks, args.at(0), args.at(1));
});

} // namespace child_lock_file
} // namespace qorvan::test
