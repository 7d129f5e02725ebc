#include "server_fixture.h"

#include "../../support/temp_dir.h"

#include "engine/runtime/engine_error.h"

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

extern char** environ;

namespace qorvan::test {
namespace {

constexpr const char* kProgramAdminPassword = "program-admin-pw";

int32_t FreePort() {
  TListenSocket probe;
  probe.Listen("127.0.0.1", 0);
  return probe.LocalPort();
}

// True when process `pid` holds a socket listening on TCP `port` of IPv4. A probe that connects to
// the port may have reached the server of another test run in parallel that took it first: the port
// is free between FreePort and the program's own bind.
bool ProcessListensOn(pid_t pid, int32_t port) {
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

class ServerProgram : public ::testing::Test {
protected:
  ~ServerProgram() override {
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

  void Start(std::vector<std::string> extra = {}) {
    FExtra = extra;
    FPort = FreePort();
    std::vector<std::string> args = {QORVAN_SERVER_PROGRAM,   "--main-port", std::to_string(FPort),
                                     "--admin-port",          "0",           "--log",
                                     FDir.File("server.log"), "--temp-dir",  FDir.File("tmp")};
    if (!FPasswordFile.empty()) {
      args.push_back("--password-file");
      args.push_back(FPasswordFile);
    }
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (auto& arg : args)
      argv.push_back(arg.data());
    argv.push_back(nullptr);
    ASSERT_EQ(posix_spawn(&FPid, QORVAN_SERVER_PROGRAM, nullptr, nullptr, argv.data(), environ), 0);
  }

  // True once the program itself listens on its port. A program that could not bind the port (taken
  // by another test's server since FreePort) is started again on another one.
  bool Listening() {
    for (int attempt = 0; attempt < 3; ++attempt) {
      for (int i = 0; i < 500; ++i) {
        TSocket probe = TSocket::ConnectTo("127.0.0.1", FPort, 200);
        if (probe.Valid() && ProcessListensOn(FPid, FPort))
          return true;
        int status = 0;
        if (::waitpid(FPid, &status, WNOHANG) == FPid) {
          FPid = -1;
          FExit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      if (FPid > 0 || LogText().find("Internal error starting server") == std::string::npos)
        return false;
      Start(FExtra);
    }
    return false;
  }

  // Waits (bounded) for the program's end and gives its exit status.
  int WaitExit(int seconds = 60) {
    if (FPid < 0)
      return FExit;
    for (int i = 0; i < seconds * 50; ++i) {
      int status = 0;
      if (::waitpid(FPid, &status, WNOHANG) == FPid) {
        FPid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }

  std::string LogText() {
    std::ifstream in(FDir.File("server.log"));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  TDataSession& Client(const std::string& user, const std::string& password) {
    TDataSession& session = DataEngine().StartDataSession();
    FClients.push_back(&session);
    session.SetIsRemote(true);
    session.Port = FPort;
    session.TimeOut = 10;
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
  std::vector<std::string> FExtra;
  std::string FPasswordFile;
  pid_t FPid = -1;
  int FExit = -1;
  int32_t FPort = 0;
  std::vector<TDataSession*> FClients;
};

TEST_F(ServerProgram, SigtermWithFiftySessionsSomeMidRequestStopsCleanly) {
  WritePasswordFile(0600, std::string("admin_user=Boss\nadmin_password=") + kProgramAdminPassword + "\n");
  Start();
  ASSERT_TRUE(Listening()) << "exit " << FExit << "\n" << LogText();
  for (int i = 0; i < 5; ++i) {
    TDataSession& client = Client("Boss", kProgramAdminPassword);
    client.Remote().Connect();
    client.Remote().Login();
    client.SetLockWait(static_cast<uint16_t>(10 + i));
  }
  for (int i = 0; i < 40; ++i)
    Client("Boss", "").Remote().Connect();
  std::vector<std::unique_ptr<RawPeer>> midRequest;
  for (int i = 0; i < 5; ++i) {
    midRequest.push_back(std::make_unique<RawPeer>(FPort));
    ASSERT_TRUE(midRequest.back()->SendConnect());
    TFrameReader reply;
    ASSERT_TRUE(midRequest.back()->ReadReply(reply));
    TFrameBuilder half;
    half.Begin(request::kLogin);
    half.PackString(std::string(100, 'x'));
    half.End(kEngineVersion, 0, nullptr);
    midRequest.back()->Socket().WriteAll(half.Data(), half.Size() / 2, 1000);
  }
  ASSERT_EQ(::kill(FPid, SIGTERM), 0);
  EXPECT_EQ(WaitExit(), 0) << LogText();
  std::string log = LogText();
  EXPECT_NE(log.find("Starting server on address 127.0.0.1 and port " + std::to_string(FPort)),
            std::string::npos);
  EXPECT_NE(log.find("Login"), std::string::npos);
  EXPECT_NE(log.find("Stopping server on address 127.0.0.1"), std::string::npos);
  EXPECT_EQ(log.find(kProgramAdminPassword), std::string::npos);
  CloseClients();
}

TEST_F(ServerProgram, PasswordsComeOnlyFromAPrivateFileOrTheEnvironment) {
  WritePasswordFile(0644, std::string("admin_password=") + kProgramAdminPassword + "\n");
  Start();
  EXPECT_EQ(WaitExit(), 2);

  FPasswordFile.clear();
  Start({"--admin-password", kProgramAdminPassword});
  EXPECT_EQ(WaitExit(), 2);

  ::setenv("QORVAN_ADMIN_PASSWORD", kProgramAdminPassword, 1);
  Start();
  ::unsetenv("QORVAN_ADMIN_PASSWORD");
  ASSERT_TRUE(Listening()) << LogText();
  TDataSession& client = Client("Admin", kProgramAdminPassword);
  client.Remote().Connect();
  client.Remote().Login();
  EXPECT_TRUE(client.LoggedIn());
  TDataSession& wrong = Client("Admin", "not it");
  wrong.Remote().Connect();
  int asked = 0;
  wrong.Remote().SetLoginCallback([&](std::string& user, std::string& password) {
    user = "Admin";
    password = "still not " + std::to_string(++asked);
    return true;
  });
  EXPECT_THROW(wrong.Remote().Login(), EQORVANEngineError);
  CloseClients();
  ::kill(FPid, SIGTERM);
  EXPECT_EQ(WaitExit(), 0);
  std::string log = LogText();
  EXPECT_NE(log.find("[WARNING] Invalid login"), std::string::npos);
  EXPECT_EQ(log.find("still not"), std::string::npos);
  EXPECT_EQ(log.find("not it"), std::string::npos);
}

} // namespace
} // namespace qorvan::test
