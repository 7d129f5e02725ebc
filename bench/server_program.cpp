/*
 * Runs a server program as a child process, learns its port from its console output and stops it
 * when the object is destroyed. Start writes a secrets file, runs the program to its end once to
 * make the configuration, then spawns it again to serve. Both runs go through Spawn and empty and
 * refill the same console.out, which Start polls for the port. FPid is positive only while there
 * is a child for the destructor to stop.
 */
#include "bench/server_program.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <regex>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace qorvan::bench {

namespace {

std::string FileText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

} // namespace

TServerProgram::TServerProgram(std::string program, std::string folder)
    : FProgram(std::move(program)), FFolder(std::move(folder)) {
}

TServerProgram::~TServerProgram() {
  // Without this guard, kill with the initial -1 would signal every process this user may signal.
  if (FPid <= 0)
    return;
  ::kill(FPid, SIGTERM);
  // 3000 waits of 10 ms give the server about 30 seconds to end after SIGTERM; after that it is
  // killed, and the last waitpid reaps it.
  for (int i = 0; i < 3000; ++i) {
    if (::waitpid(FPid, nullptr, WNOHANG) == FPid)
      return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(FPid, SIGKILL);
  ::waitpid(FPid, nullptr, 0);
}

pid_t TServerProgram::Spawn(const std::vector<std::string>& arguments) {
  std::vector<std::string> args = {FProgram};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // argv holds pointers into the strings of args, so args must stay unchanged until posix_spawn
  // returns.
  for (std::string& argument : args)
    argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  const std::string out = FFolder + "console.out";
  posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // The actions run in order: the one for stdout has already created and emptied the file, so this
  // one needs neither O_CREAT nor O_TRUNC.
  posix_spawn_file_actions_addopen(&files, STDERR_FILENO, out.c_str(), O_WRONLY | O_APPEND, 0600);
  pid_t pid = -1;
  const int error = posix_spawn(&pid, FProgram.c_str(), &files, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  if (error != 0)
    throw std::runtime_error("cannot start " + FProgram);
  return pid;
}

int TServerProgram::RunToEnd(const std::vector<std::string>& arguments) {
  const pid_t pid = Spawn(arguments);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  // Death by a signal also gives a nonzero result, as in a shell: SIGKILL (9) becomes 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void TServerProgram::Start(int maxConnections, const std::vector<std::string>& extraOptions) {
  const std::string secrets = FFolder + "secrets";
  {
    std::ofstream file(secrets);
    file << "admin_password=bench-admin-pw\nconfig_password=bench-config-pw\nuser_password=" << kPassword
         << "\n";
  }
  ::chmod(secrets.c_str(), 0600);
  const std::string config = FFolder + "dbsrvr", cap = std::to_string(maxConnections);
  if (RunToEnd({"--config", config, "--password-file", secrets, "--add-database",
                std::string(kDatabase) + "=" + DatabaseFolder(), "--add-user", std::string(kUser) + "=" + cap,
                "--grant", std::string(kDatabase) + "=" + kUser + ":all"}) != 0)
    throw std::runtime_error("qorvan-server could not write its configuration: " +
                             FileText(FFolder + "console.out"));
  std::vector<std::string> serve = {"--config",          config, "--password-file", secrets,
                                    "--main-port",       "0",    "--admin-port",    "0",
                                    "--max-connections", cap,    "--log",           FFolder + "server.log"};
  serve.insert(serve.end(), extraOptions.begin(), extraOptions.end());
  FPid = Spawn(serve);
  // The console names the port the server took.
  const std::regex listening(R"(listening on 127\.0\.0\.1:([0-9]+) \(data\))");
  for (int i = 0; i < 3000; ++i) {
    std::smatch match;
    const std::string console = FileText(FFolder + "console.out");
    if (std::regex_search(console, match, listening)) {
      FPort = std::stoi(match[1]);
      return;
    }
    int status = 0;
    if (::waitpid(FPid, &status, WNOHANG) == FPid) {
      // The child is already reaped and its id may be reused, so the destructor must not signal
      // it.
      FPid = -1;
      throw std::runtime_error("qorvan-server did not start: " + console);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // FPid stays set here, so the destructor still stops the server.
  throw std::runtime_error("qorvan-server did not say where it listens within 30 seconds");
}

} // namespace qorvan::bench
