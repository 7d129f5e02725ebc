/*
 * Keeps one replaceable action and one flag for the whole process; a request sets the flag first,
 * so the action already sees it when it runs.
 */
#include "app/core/program_end.h"

#include <QCoreApplication>

namespace quendor {

namespace {
std::function<void()>& Action() {
  static std::function<void()> action;
  return action;
}
bool Requested = false;
} // namespace

void EndProgram() {
  Requested = true;
  if (Action())
    Action()();
  else
    QCoreApplication::exit(0);
}

bool ProgramEndRequested() {
  return Requested;
}

void SetProgramEndAction(std::function<void()> action) {
  Action() = std::move(action);
  Requested = false;
}

void ResetProgramEnd() {
  Requested = false;
}

} // namespace quendor
