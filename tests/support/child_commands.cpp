#include "tests/support/child_commands.h"

#include "engine/runtime/engine_error.h"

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

std::string AnswerEngineErrors(const std::function<std::string()>& action) {
  try {
    return action();
  } catch (const EQORVANEngineError& error) {
    return std::to_string(error.ErrorCode());
  }
}

} // namespace qorvan::test
