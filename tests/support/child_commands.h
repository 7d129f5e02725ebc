#pragma once

#include <functional>
#include <string>
#include <vector>

namespace qorvan::test {

// Commands of the second-process helper (qorvan_test_child). A file named child_*.cpp next to a suite
// registers its commands with a static ChildCommand object; the helper reads one command a line from
// its standard input ("name arg1 arg2 ...") and answers one line on its standard output. A handler
// may keep state between calls in its own statics (open files, held locks) until the helper exits;
// a file whose statics hold engine objects registers a ChildCleanup that frees them, which the helper
// runs before it returns from main, while the engine's own objects still stand (freed by the exit
// itself, a session would close its folders through files the exit has already destroyed).
// Each file keeps its commands and state in a namespace named after the file (child_sql.cpp:
// namespace child_sql), as the helper may be compiled several files to a unit.
using ChildHandler = std::function<std::string(const std::vector<std::string>& args)>;

struct ChildCommand {
  ChildCommand(const std::string& name, ChildHandler handler);
};

struct ChildCleanup {
  explicit ChildCleanup(std::function<void()> release);
};

// Runs every registered cleanup, the last registered first.
void RunChildCleanups();

// Looks a command up; nullptr when no file registered it.
const ChildHandler* FindChildCommand(const std::string& name);

// The answer of a command's action, or the code of the engine error it raised.
std::string AnswerEngineErrors(const std::function<std::string()>& action);

} // namespace qorvan::test
