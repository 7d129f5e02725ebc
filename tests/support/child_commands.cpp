#include "tests/support/child_commands.h"

#include <map>

namespace qorvan::test {

namespace {
std::map<std::string, ChildHandler>& Registry() {
  static std::map<std::string, ChildHandler> commands;
  return commands;
}
} // namespace

ChildCommand::ChildCommand(const std::string& name, ChildHandler handler) {
  Registry()[name] = std::move(handler);
}

const ChildHandler* FindChildCommand(const std::string& name) {
  auto found = Registry().find(name);
  return found == Registry().end() ? nullptr : &found->second;
}

} // namespace qorvan::test
