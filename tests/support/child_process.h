#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace qorvan::test {

// A second process running qorvan_test_child, driven over a pair of pipes: Call sends one command
// line and waits (bounded) for its one-line answer. The destructor ends the process if still alive.
// The child gets a temporary folder of its own (its TMPDIR), made under the caller's and removed with
// the object, so what a killed child could not clean up goes with the test. The child's environment
// is the test's, changed by `variables`: each "NAME=VALUE" sets NAME, each bare "NAME" removes it
// (settings a program reads once at its start, such as the engine's speed switches).
class ChildProcess {
public:
  explicit ChildProcess(const std::string& program = DefaultProgram(),
                        const std::vector<std::string>& variables = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Sends "command" and returns the answer line; throws std::runtime_error when the child dies or
  // does not answer within the time-out.
  std::string Call(const std::string& command, std::chrono::milliseconds timeout = std::chrono::seconds(30));

  // Ends the child at once with SIGKILL, as a crash would, and reaps it.
  void Kill();
  // Closes its input and waits for it to exit; returns its exit status (or -1).
  int Finish();
  pid_t Pid() const { return pid_; }
  // The folder the child sees as its TMPDIR.
  const std::filesystem::path& TempFolder() const { return temp_.Path(); }

  static std::string DefaultProgram();

private:
  std::string ReadLine(std::chrono::milliseconds timeout);
  void Reap();
  // Waits for the ended child and says how it ended (exit status or signal).
  std::string EndStatus();

  TempDir temp_;
  pid_t pid_ = -1;
  int to_child_ = -1;
  int from_child_ = -1;
  std::string buffered_;
};

} // namespace qorvan::test
