// Second-process commands over the OS layer's file routines, so tests can hold opens and locks in
// another process. Each answers "ok <value>" or "fail <last OS error>".
#include <string>
#include <vector>

#include "engine/os/os_errors.h"
#include "engine/os/os_file.h"
#include "tests/support/child_commands.h"

namespace qorvan::test {
namespace child_os_file {

std::string Answer(bool ok, long long value = 0) {
  return ok ? "ok " + std::to_string(value) : "fail " + std::to_string(LastOSError());
}

std::string Handle(int handle) {
  return Answer(handle >= 0, handle);
}

// os_open NAME READ_ONLY EXCLUSIVE
const ChildCommand open_command("os_open", [](const std::vector<std::string>& args) {
  return Handle(OpenOSFile(args.at(0), {.ReadOnly = args.at(1) == "1", .Exclusive = args.at(2) == "1"}));
});

// os_create NAME
const ChildCommand create_command("os_create", [](const std::vector<std::string>& args) {
  return Handle(CreateOSFile(args.at(0)));
});

// os_close HANDLE
const ChildCommand close_command("os_close", [](const std::vector<std::string>& args) {
  return Answer(CloseOSFile(std::stoi(args.at(0))));
});

// os_lock HANDLE LENGTH OFFSET / os_unlock HANDLE LENGTH OFFSET
const ChildCommand lock_command("os_lock", [](const std::vector<std::string>& args) {
  return Answer(LockOSFileRegion(std::stoi(args.at(0)), std::stoll(args.at(1)), std::stoll(args.at(2))));
});
const ChildCommand unlock_command("os_unlock", [](const std::vector<std::string>& args) {
  return Answer(UnlockOSFileRegion(std::stoi(args.at(0)), std::stoll(args.at(1)), std::stoll(args.at(2))));
});

// os_delete NAME / os_rename OLD NEW
const ChildCommand delete_command("os_delete", [](const std::vector<std::string>& args) {
  return Answer(DeleteOSFile(args.at(0)));
});
const ChildCommand rename_command("os_rename", [](const std::vector<std::string>& args) {
  return Answer(RenameOSFile(args.at(0), args.at(1)));
});

} // namespace child_os_file
} // namespace qorvan::test
