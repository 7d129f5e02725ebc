#pragma once

// The real qorvan-server program (QORVAN_SERVER_PROGRAM) started for a test on loopback: its password
// file, log and console in the test's own folder, free ports, a bounded wait for its listeners and its
// end, what the process holds (threads, descriptors, resident memory) and real client sessions for it.

#include "server_fixture.h"

#include "../../support/temp_dir.h"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace qorvan::test {

inline int32_t FreePort() {
  TListenSocket probe;
  probe.Listen("127.0.0.1", 0);
  return probe.LocalPort();
}

// True when process `pid` holds a socket listening on TCP `port` of IPv4. A probe that connects to
// the port may have reached the server of another test run in parallel that took it first: the port
// is free between FreePort and the program's own bind.
inline bool ProcessListensOn(pid_t pid, int32_t port) {
  std::set<std::string> inodes;
  std::ifstream tcp("/proc/net/tcp");
  std::string line;
  std::getline(tcp, line); // column titles
  while (std::getline(tcp, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
    if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >>
          inode))
      continue;
    const size_t colon = local.find(':');
    constexpr const char* kListen = "0A";
    if (state == kListen && colon != std::string::npos &&
        std::stoi(local.substr(colon + 1), nullptr, 16) == port)
      inodes.insert(inode);
  }
  if (inodes.empty())
    return false;
  std::error_code error;
  for (const auto& entry :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    std::error_code linkError;
    const std::string target = std::filesystem::read_symlink(entry.path(), linkError).string();
    constexpr std::string_view kSocket = "socket:[";
    if (!linkError && target.size() > kSocket.size() + 1 && target.rfind(kSocket, 0) == 0 &&
        inodes.count(target.substr(kSocket.size(), target.size() - kSocket.size() - 1)))
      return true;
  }
  return false;
}

inline std::string ReadTextFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// What a process holds now.
struct TProcessUsage {
  int32_t Threads = 0;
  int32_t Descriptors = 0;
  size_t ResidentKiB = 0;
};

inline TProcessUsage ProcessUsage(pid_t pid) {
  TProcessUsage usage;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Threads:", 0) == 0)
      usage.Threads = std::stoi(line.substr(8));
    else if (line.rfind("VmRSS:", 0) == 0)
      usage.ResidentKiB = std::stoul(line.substr(6));
  }
  std::error_code error;
  for (auto it = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error))
    ++usage.Descriptors;
  return usage;
}

class ServerProgram : public ::testing::Test {
protected:
  ~ServerProgram() override {
    CloseClients();
    if (FPid > 0) {
      ::kill(FPid, SIGKILL);
      ::waitpid(FPid, nullptr, 0);
    }
  }

  void WritePasswordFile(mode_t mode, const std::string& content) {
    FPasswordFile = FDir.File("secrets");
    std::ofstream(FPasswordFile) << content;
    ::chmod(FPasswordFile.c_str(), mode);
  }

  // Starts the program on free ports (the administration listener only when FAdminListener is set),
  // logging to server.log, its standard output and error in console.out and console.err, with
  // FEnvironment added to the test's environment.
  void Start(std::vector<std::string> extra = {}) {
    FExtra = extra;
    FPort = FFixedPort != 0 ? FFixedPort : FreePort();
    FAdminPort = FAdminListener ? FreePort() : 0;
    std::vector<std::string> args = {
        FProgram, "--main-port",           std::to_string(FPort), "--admin-port",  std::to_string(FAdminPort),
        "--log",  FDir.File("server.log"), "--temp-dir",          FDir.File("tmp")};
    args.insert(args.begin(), FLauncher.begin(), FLauncher.end());
    if (!FPasswordFile.empty()) {
      args.push_back("--password-file");
      args.push_back(FPasswordFile);
    }
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (auto& arg : args)
      argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables;
    for (char** variable = environ; *variable; ++variable) {
      std::string text = *variable;
      bool replaced = false;
      for (const auto& added : FEnvironment)
        replaced |= text.substr(0, text.find('=') + 1) == added.substr(0, added.find('=') + 1);
      if (!replaced)
        variables.push_back(text);
    }
    variables.insert(variables.end(), FEnvironment.begin(), FEnvironment.end());
    std::vector<char*> envp;
    for (auto& variable : variables)
      envp.push_back(variable.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    std::string out = FDir.File("console.out"), err = FDir.File("console.err");
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int spawned = posix_spawn(&FPid, args.front().c_str(), &files, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&files);
    ASSERT_EQ(spawned, 0);
  }

  // True once the program itself listens on its ports. A program that could not bind a port (taken
  // by another test's server since FreePort) is started again on others.
  bool Listening() {
    for (int attempt = 0; attempt < 3; ++attempt) {
      for (auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(HangGuardMs());
           std::chrono::steady_clock::now() < end;) {
        TSocket probe = TSocket::ConnectTo("127.0.0.1", FPort, 200);
        if (probe.Valid() && ProcessListensOn(FPid, FPort) &&
            (FAdminPort == 0 || ProcessListensOn(FPid, FAdminPort)))
          return true;
        int status = 0;
        if (::waitpid(FPid, &status, WNOHANG) == FPid) {
          FPid = -1;
          FExit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      if (FPid > 0 || LogText().find("Internal error starting") == std::string::npos)
        return false;
      Start(FExtra);
    }
    return false;
  }

  // Waits (bounded) for the program's end and gives its exit status.
  int WaitExit(int seconds = 2 * HangGuardMs() / 1000) {
    if (FPid < 0)
      return FExit;
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
         std::chrono::steady_clock::now() < end;) {
      int status = 0;
      if (::waitpid(FPid, &status, WNOHANG) == FPid) {
        FPid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }

  // Configures database `database` on `folder` with one user holding `grant` ("read", "all" ...; the
  // password file gives the user `password`), then starts the program on that configuration.
  void StartWithDatabase(const std::string& database, const std::string& folder, const std::string& user,
                         const std::string& password, const std::string& grant) {
    const std::string config = FDir.File("dbsrvr");
    WritePasswordFile(0600,
                      "admin_password=admin-pw\nconfig_password=config-pw\nuser_password=" + password + "\n");
    Start({"--config", config, "--add-database", database + "=" + folder, "--add-user", user, "--grant",
           database + "=" + user + ":" + grant});
    ASSERT_EQ(WaitExit(), 0) << ConsoleErr();
    Start({"--config", config});
    ASSERT_TRUE(Listening()) << ConsoleErr() << LogText();
  }

  std::string LogText() { return ReadTextFile(FDir.File("server.log")); }
  std::string ConsoleOut() { return ReadTextFile(FDir.File("console.out")); }
  std::string ConsoleErr() { return ReadTextFile(FDir.File("console.err")); }

  TDataSession& Client(const std::string& user, const std::string& password) {
    TDataSession& session = DataEngine().StartDataSession();
    FClients.push_back(&session);
    session.SetIsRemote(true);
    session.Port = FPort;
    session.TimeOut = static_cast<uint16_t>(HangGuardMs() / 1000);
    session.UserName = user;
    session.Password = TSecretText(password);
    return session;
  }

  void CloseClients() {
    for (TDataSession* session : FClients)
      DataEngine().CloseDataSession(session);
    FClients.clear();
  }

  TempDir FDir;
  // The program to start: the shipped server, or a test host built from its sources.
  std::string FProgram = QORVAN_SERVER_PROGRAM;
  // A program that starts FProgram (given after it with its options) in place of itself, as a shell
  // that sets a limit first; none when empty.
  std::vector<std::string> FLauncher;
  std::vector<std::string> FExtra;
  std::vector<std::string> FEnvironment;
  bool FAdminListener = false;
  // The data port to use instead of a free one.
  int32_t FFixedPort = 0;
  std::string FPasswordFile;
  pid_t FPid = -1;
  int FExit = -1;
  int32_t FPort = 0;
  int32_t FAdminPort = 0;
  std::vector<TDataSession*> FClients;
};

} // namespace qorvan::test
