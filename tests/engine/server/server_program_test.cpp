/*
 * Starts the server as a separate process and judges it from outside, by its exit status, its log
 * and what it writes to the console. A test writes the password file, calls Start, and then either
 * waits for the listeners and works with clients or waits for the exit of a server that refused to
 * start. Running servers are stopped with SIGTERM and have to end with status 0. Start works from
 * the fixture's fields, such as the password file and the ports, so these have to be set before
 * it.
 */
#include "server_program.h"

#include <cstdlib>

#include "engine/runtime/engine_error.h"

namespace qorvan::test {
namespace server_program_test {

// Distinctive enough to be searched for in the log, where it must not turn up.
constexpr const char* kProgramAdminPassword = "program-admin-pw";

// The fifty are 5 logged in, 40 connected without a login and 5 stuck in the middle of a login
// request. All are still open when the signal arrives.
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
  // The vector keeps the sockets open to the end of the test; a peer destroyed inside the loop
  // would close its connection before the signal.
  std::vector<std::unique_ptr<RawPeer>> midRequest;
  for (int i = 0; i < 5; ++i) {
    midRequest.push_back(std::make_unique<RawPeer>(FPort));
    ASSERT_TRUE(midRequest.back()->SendConnect());
    TFrameReader reply;
    // Reading the connect reply first makes sure the session exists before the broken-off request
    // follows.
    ASSERT_TRUE(midRequest.back()->ReadReply(reply));
    TFrameBuilder half;
    half.Begin(request::kLogin);
    half.PackString(std::string(100, 'x'));
    // The frame is finished as a whole and then only half of its bytes are written, so the server
    // is left waiting for the rest.
    half.End(kEngineVersion, 0, nullptr);
    midRequest.back()->Socket().WriteAll(half.Data(), half.Size() / 2, 1000);
  }
  ASSERT_EQ(::kill(FPid, SIGTERM), 0);
  EXPECT_EQ(WaitExit(), 0) << LogText();
  // Read after the exit, when the program can add nothing more to its log.
  std::string log = LogText();
  EXPECT_NE(log.find("Starting server on address 127.0.0.1 and port " + std::to_string(FPort)),
            std::string::npos);
  EXPECT_NE(log.find("Login"), std::string::npos);
  EXPECT_NE(log.find("Stopping server on address 127.0.0.1"), std::string::npos);
  EXPECT_EQ(log.find(kProgramAdminPassword), std::string::npos);
  CloseClients();
}

TEST_F(ServerProgram, PasswordsComeOnlyFromAPrivateFileOrTheEnvironment) {
  // Mode 0644 lets other users read the file, and the program ends with status 2 instead of taking
  // the password from it.
  WritePasswordFile(0644, std::string("admin_password=") + kProgramAdminPassword + "\n");
  Start();
  EXPECT_EQ(WaitExit(), 2);

  // Without a password file, the next Start shows that a password given as an option is refused as
  // well.
  FPasswordFile.clear();
  Start({"--admin-password", kProgramAdminPassword});
  EXPECT_EQ(WaitExit(), 2);

  ::setenv("QORVAN_ADMIN_PASSWORD", kProgramAdminPassword, 1);
  // The variable is set just for this Start and removed right after it, so it does not stay in the
  // test process's environment.
  Start({"--limit", "login-refusal-delay-ms=100"}); // three refusals ahead, each slower than the last
  ::unsetenv("QORVAN_ADMIN_PASSWORD");
  ASSERT_TRUE(Listening()) << LogText();
  // No admin_user is given here, and the administrator's name is then Admin.
  TDataSession& client = Client("Admin", kProgramAdminPassword);
  client.Remote().Connect();
  client.Remote().Login();
  EXPECT_TRUE(client.LoggedIn());
  TDataSession& wrong = Client("Admin", "not it");
  wrong.Remote().Connect();
  int asked = 0;
  // Supplies another wrong password each time it is asked, numbered by `asked`, and does not give
  // up by itself; the exception has to end the login.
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
  // Both searches are needed, since "still not 1" does not contain "not it".
  EXPECT_EQ(log.find("still not"), std::string::npos);
  EXPECT_EQ(log.find("not it"), std::string::npos);
}

TEST_F(ServerProgram, TheConsoleSaysWhereItListensAndWhyItCannotStart) {
  WritePasswordFile(0600, std::string("admin_password=") + kProgramAdminPassword + "\n");
  FAdminListener = true;
  Start();
  ASSERT_TRUE(Listening()) << LogText();
  // The log goes to its file, and the console still tells where the listeners are and that the key is
  // the one every copy of the program has.
  // Then the open file limit it raised itself to, which bounds the sessions it can serve.
  const std::string listening =
      "qorvan-server: listening on 127.0.0.1:" + std::to_string(FPort) +
      " (data)\nqorvan-server: listening on 127.0.0.1:" + std::to_string(FAdminPort) +
      " (administration)\nqorvan-server: open file limit ";
  EXPECT_EQ(ConsoleOut().substr(0, listening.size()), listening);
  // The number follows directly after the compared text; atoll reads it and stops at the first
  // character that is no digit.
  EXPECT_GE(std::atoll(ConsoleOut().substr(listening.size()).c_str()), 1024) << ConsoleOut();
  EXPECT_NE(ConsoleErr().find("qorvan-server: warning: connections are enciphered with the built-in key"),
            std::string::npos);
  ::kill(FPid, SIGTERM);
  EXPECT_EQ(WaitExit(), 0);

  struct Case {
    const char* Name;
    std::function<void()> Prepare;
    std::vector<std::string> Options;
    int Exit;
    std::string Console; // the whole of standard error
  };
  // Port 0 lets the system choose a free port. The socket stays open through the loop, which keeps
  // that port busy for the first case.
  TListenSocket taken;
  taken.Listen("127.0.0.1", 0);
  const std::string busy = std::to_string(taken.LocalPort());
  // Status 1 stands for a start that fails at the listener, 2 for options or a password file that
  // cannot be used. The warning about the built-in key appears only in the first case, because the
  // others end before it is written.
  const Case cases[] = {
      {"port in use",
       [&] { FFixedPort = taken.LocalPort(); },
       {"--admin-port", "0"},
       1,
       "qorvan-server: warning: connections are enciphered with the built-in key, which every copy of the "
       "program knows; give encryption_password in the password file\n"
       "qorvan-server: cannot listen on 127.0.0.1:" +
           busy + " (data): Address already in use\n"},
      {"unknown option",
       [] {},
       {"--no-such-option"},
       2,
       "qorvan-server: Unknown option: --no-such-option (qorvan-server --help lists the options)\n"},
      {"bad limit",
       [] {},
       {"--limit", "max-pending-logins=lots"},
       2,
       "qorvan-server: Invalid value for --limit max-pending-logins: 'lots' (a whole number from 1 to 4096) "
       "(qorvan-server --help lists the options)\n"},
      {"missing password file",
       [&] { FPasswordFile = FDir.File("missing"); },
       {},
       2,
       "qorvan-server: Cannot open the password file " + FDir.File("missing") +
           ": No such file or directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The fields keep their values between cases, so they are reset before Prepare changes them.
    // Otherwise the busy port of the first case or the missing file of the last would carry over.
    FAdminListener = false;
    FFixedPort = 0;
    FPasswordFile = FDir.File("secrets");
    c.Prepare();
    Start(c.Options);
    EXPECT_EQ(WaitExit(), c.Exit);
    EXPECT_EQ(ConsoleErr(), c.Console);
    EXPECT_EQ(ConsoleOut(), "");
  }
}

} // namespace server_program_test
} // namespace qorvan::test
