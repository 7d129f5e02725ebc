/*
 * Holds the helper's commands by name and its cleanups in order of registration. Static objects
 * fill both lists before main runs; main then looks commands up and finally runs the cleanups.
 */
#include "tests/support/child_commands.h"

#include "engine/runtime/engine_error.h"

#include <map>

namespace qorvan::test {

namespace {
// A static inside a function is built on first use, so registrations from other files work in any
// order of static initialization.
std::map<std::string, ChildHandler>& Registry() {
  static std::map<std::string, ChildHandler> commands;
  return commands;
}
std::vector<std::function<void()>>& Cleanups() {
  static std::vector<std::function<void()>> cleanups;
  return cleanups;
}
} // namespace

ChildCleanup::ChildCleanup(std::function<void()> release) {
  Cleanups().push_back(std::move(release));
}

void RunChildCleanups() {
  for (auto cleanup = Cleanups().rbegin(); cleanup != Cleanups().rend(); ++cleanup)
    (*cleanup)();
}

ChildCommand::ChildCommand(const std::string& name, ChildHandler handler) {
  // A second registration under the same name replaces the first.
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
