/*
 * Runs the helper program as a second process and talks to it through two pipes, one line for each
 * command and one for each answer. The constructor starts the program and waits for its "ready";
 * after that Call writes a command and ReadLine collects the answer. A positive pid_ means that
 * the process has not been reaped yet. Kill, Finish and EndStatus each wait for it and then set
 * pid_ to -1, after which Call refuses to work.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string_view>

extern char** environ;

namespace qorvan::test {

// The environment variable wins, then the folder of the running program, and the bare name is the
// last resort.
std::string ChildProcess::DefaultProgram() {
  if (const char* path = std::getenv("QORVAN_TEST_CHILD"))
    return path;
  // The helper program is built beside every test program, so a suite finds it whether CTest or a
  // person starts it, from any folder.
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error)
    return (self.parent_path() / "qorvan_test_child").string();
  return "qorvan_test_child";
}

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& changes) {
  // A child that died must show up as a failed write, not end the test program.
  signal(SIGPIPE, SIG_IGN);
  int in_pipe[2];
  int out_pipe[2];
  // Close-on-exec keeps the pipe ends out of any program started later. The copies that dup2 makes
  // in the child do not carry the flag, so its standard input and output stay open.
  if (pipe2(in_pipe, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  if (pipe2(out_pipe, O_CLOEXEC) != 0) {
    close(in_pipe[0]);
    close(in_pipe[1]);
    throw std::runtime_error("pipe failed");
  }
  // The environment is built before the fork: the child may only call async-signal-safe functions.
  const auto changed = [&changes](std::string_view variable) {
    const std::string_view name = variable.substr(0, variable.find('='));
    if (name == "TMPDIR")
      return true;
    for (const std::string& change : changes)
      if (std::string_view(change).substr(0, change.find('=')) == name)
        return true;
    return false;
  };
  std::vector<std::string> variables;
  for (char** variable = environ; *variable != nullptr; ++variable)
    if (!changed(*variable))
      variables.emplace_back(*variable);
  for (const std::string& change : changes)
    if (change.find('=') != std::string::npos)
      variables.push_back(change);
  variables.push_back("TMPDIR=" + temp_.Path().string());
  // These pointers lead into the strings of variables, so that list must not change from here
  // until execve.
  std::vector<char*> childEnvironment;
  for (std::string& variable : variables)
    childEnvironment.push_back(variable.data());
  childEnvironment.push_back(nullptr);
  char* arguments[] = {const_cast<char*>(program.c_str()), nullptr};
  pid_ = fork();
  if (pid_ < 0)
    throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    dup2(in_pipe[0], STDIN_FILENO);
    dup2(out_pipe[1], STDOUT_FILENO);
    execve(program.c_str(), arguments, childEnvironment.data());
    // Tells the parent why the program did not start (errno as digits; async-signal-safe only).
    char reason[32] = "exec failed, errno ";
    // 19 is the length of the text above. The digits come out last first, so errno 13 is stored as
    // 3, 1 and copied backwards as "13". The loop bound keeps one place for the line feed.
    size_t length = 19;
    char digits[12];
    int count = 0;
    for (int code = errno; count == 0 || code > 0; code /= 10)
      digits[count++] = static_cast<char>('0' + code % 10);
    while (count > 0 && length < sizeof reason - 1)
      reason[length++] = digits[--count];
    reason[length++] = '\n';
    (void)!::write(STDOUT_FILENO, reason, length);
    _exit(127);
  }
  // The parent gives up the child's ends; if it kept the write end, reading would never report the
  // end of a dead child's output.
  close(in_pipe[0]);
  close(out_pipe[1]);
  to_child_ = in_pipe[1];
  from_child_ = out_pipe[0];
  // If the program could not be started, this line is the child's "exec failed" text, which then
  // goes into the exception.
  const std::string greeting = ReadLine(std::chrono::seconds(30));
  if (greeting != "ready")
    throw std::runtime_error("the helper process did not start: " + program + ": " + greeting);
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0)
    Kill();
  if (to_child_ >= 0)
    close(to_child_);
  if (from_child_ >= 0)
    close(from_child_);
}

std::string ChildProcess::Call(const std::string& command, std::chrono::milliseconds timeout) {
  if (pid_ <= 0)
    throw std::runtime_error("the helper process has ended");
  std::string line = command + "\n";
  size_t sent = 0;
  // A write may take only part of the line, so the rest is sent in further turns.
  while (sent < line.size()) {
    ssize_t n = ::write(to_child_, line.data() + sent, line.size() - sent);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      throw std::runtime_error("the helper process has closed its input");
    }
    sent += static_cast<size_t>(n);
  }
  return ReadLine(timeout);
}

// Returns one line without its line feed and keeps what follows for the next call: after reading
// "ok\nne" it returns "ok" and leaves "ne" in buffered_.
std::string ChildProcess::ReadLine(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    auto newline = buffered_.find('\n');
    if (newline != std::string::npos) {
      std::string line = buffered_.substr(0, newline);
      buffered_.erase(0, newline + 1);
      return line;
    }
    // Worked out anew in each turn, so interruptions and partial lines do not extend the deadline.
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0)
      throw std::runtime_error("the helper process did not answer in time");
    pollfd waiting{from_child_, POLLIN, 0};
    int ready = poll(&waiting, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR)
      continue;
    // After a poll that timed out, the next turn finds no time left and throws.
    if (ready <= 0)
      continue;
    char chunk[512];
    ssize_t n = read(from_child_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      throw std::runtime_error("the helper process ended without answering (" + EndStatus() + ")");
    buffered_.append(chunk, static_cast<size_t>(n));
  }
}

void ChildProcess::Kill() {
  if (pid_ <= 0)
    return;
  ::kill(pid_, SIGKILL);
  Reap();
}

int ChildProcess::Finish() {
  // Closing the pipe ends the helper's input, so its command loop stops, its cleanups run and it
  // exits by itself.
  if (to_child_ >= 0) {
    close(to_child_);
    to_child_ = -1;
  }
  if (pid_ <= 0)
    return -1;
  int status = 0;
  pid_t done;
  do
    done = waitpid(pid_, &status, 0);
  while (done < 0 && errno == EINTR);
  pid_ = -1;
  // An exit by signal has no exit code and gives -1, as does a process already reaped.
  return done > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Reaps the process and puts its end into words for the error message of ReadLine.
std::string ChildProcess::EndStatus() {
  if (pid_ <= 0)
    return "already reaped";
  int status = 0;
  pid_t done;
  do
    done = waitpid(pid_, &status, 0);
  while (done < 0 && errno == EINTR);
  if (done <= 0)
    return "no status";
  pid_ = -1;
  if (WIFEXITED(status))
    return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status))
    return "signal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(status);
}

void ChildProcess::Reap() {
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  // Once reaped, the number may be given to another process, so it must not be signalled again.
  pid_ = -1;
}

} // namespace qorvan::test
