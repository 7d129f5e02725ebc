// Second-process commands for the reorganisation tests: another copy of the program that keeps one
// table of a data folder open, as a workstation with a form on it does. Answers "ok" or "error <text>".

#include "engine/components/engine_instance.h"
#include "engine/components/table.h"
#include "tests/support/child_commands.h"

#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace qorvan::test {
namespace child_reorganisation {

std::unique_ptr<qorvan::TQORVANTable> held;

// reorg_hold PATH [exclusive]: opens the table of the data file PATH (shared unless "exclusive" is
// given) and keeps it open.
const ChildCommand hold_command("reorg_hold", [](const std::vector<std::string>& args) {
  try {
    if (!qorvan::EngineInitialized())
      qorvan::Initialize();
    held = std::make_unique<qorvan::TQORVANTable>();
    held->SetTableName(args.at(0));
    held->SetExclusive(args.size() > 1 && args[1] == "exclusive");
    held->Open();
    return std::string("ok");
  } catch (const std::exception& error) {
    return std::string("error ") + error.what();
  }
});

// reorg_release: closes the table held.
const ChildCommand release_command("reorg_release", [](const std::vector<std::string>&) {
  held.reset();
  return std::string("ok");
});

} // namespace child_reorganisation
} // namespace qorvan::test
