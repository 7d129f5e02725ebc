// qsql, the command-line client, against the real qorvan-server program on loopback, as the README shows
// it: the server's password file gives both the connection key and the user's password; a statement
// runs on the server; each refusal is one line with the engine's code and text and an exit status of
// its own, never an abort.

#include "server_program.h"

#include "engine/runtime/engine_error.h"

namespace qorvan::test {
namespace qsql_program_test {

struct TQsqlRun {
  int Exit = -1;
  std::string Out, Err;
};

constexpr const char* kKey = "key-of-the-office";

class QsqlProgram : public ServerProgram {
protected:
  // Runs qsql with `arguments` and `environment` added to a clean environment (no QORVAN_ secrets of
  // the test's own), waiting for its end with a generous deadline.
  TQsqlRun Qsql(std::vector<std::string> arguments, std::vector<std::string> environment = {}) {
    arguments.insert(arguments.begin(), QSQL_PROGRAM);
    std::vector<char*> argv;
    for (std::string& argument : arguments)
      argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables;
    for (char** variable = environ; *variable; ++variable)
      if (std::string(*variable).rfind("QORVAN_", 0) != 0)
        variables.emplace_back(*variable);
    variables.insert(variables.end(), environment.begin(), environment.end());
    std::vector<char*> envp;
    for (std::string& variable : variables)
      envp.push_back(variable.data());
    envp.push_back(nullptr);
    const std::string out = FDir.File("qsql.out"), err = FDir.File("qsql.err");
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&files);
    TQsqlRun run;
    if (spawned != 0)
      return run;
    int status = 0;
    for (int i = 0; i < 120 * 50; ++i) {
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        run.Exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (run.Exit < 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    run.Out = ReadTextFile(out);
    run.Err = ReadTextFile(err);
    return run;
  }

  std::string Address() const { return "127.0.0.1:" + std::to_string(FPort); }

  // The README's set-up: a database, the user anna with the rights its example uses and a cap of
  // `connections`, then the server serving them with the connection key.
  void StartTheReadmeServer(const std::string& connections) {
    const std::string config = FDir.File("dbsrvr");
    WritePasswordFile(0600, std::string("admin_password=admin-pw\nencryption_password=") + kKey +
                                "\nconfig_password=config-pw\nuser_password=" + kUserPassword + "\n");
    Start({"--config", config, "--add-database", "stock=" + FDir.File("stock"), "--add-user",
           std::string(kUser) + "=" + connections, "--grant", "stock=anna:read,insert,update,delete,create"});
    ASSERT_EQ(WaitExit(), 0) << ConsoleErr();
    Start({"--config", config});
    ASSERT_TRUE(Listening()) << ConsoleErr() << LogText();
  }

  // A file with the client's own two secrets.
  std::string ClientSecrets(const std::string& key, const std::string& password) {
    const std::string file = FDir.File("client-secrets");
    std::ofstream(file) << "encryption_password=" << key << "\nuser_password=" << password << "\n";
    ::chmod(file.c_str(), 0600);
    return file;
  }
};

// One line on standard error and nothing on standard output: what a refusal must look like.
void ExpectOneLine(const TQsqlRun& run, const std::string& start) {
  EXPECT_EQ(run.Out, "");
  EXPECT_EQ(run.Err.rfind(start, 0), 0u) << run.Err;
  EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
}

TEST_F(QsqlProgram, TheReadmeExampleRunsItsStatementsOnTheServer) {
  StartTheReadmeServer("200");
  TQsqlRun run = Qsql({"--remote", Address(), kUser, "stock", "--password-file", FPasswordFile,
                       "CREATE TABLE parts (code INTEGER, name VARCHAR(20))",
                       "INSERT INTO parts (code, name) VALUES (7, 'bolt')", "SELECT * FROM parts"});
  EXPECT_EQ(run.Exit, 0) << run.Err;
  EXPECT_EQ(run.Out, "TYPE 5\nROWS 0\nTYPE 2\nROWS 1\nTYPE 1\nROWS 1\ncode\tname\n7\tbolt\n");
  EXPECT_EQ(run.Err, "");
  // The table was made in the server's folder, and a later connection reads the row back, the secrets
  // this time from the environment.
  EXPECT_TRUE(std::filesystem::exists(FDir.File("stock/parts.dat")));
  run = Qsql({"--remote", Address(), kUser, "stock", "SELECT name FROM parts WHERE code = 7"},
             {std::string("QORVAN_ENCRYPTION_PASSWORD=") + kKey,
              std::string("QORVAN_USER_PASSWORD=") + kUserPassword});
  EXPECT_EQ(run.Exit, 0) << run.Err;
  EXPECT_EQ(run.Out, "TYPE 1\nROWS 1\nname\nbolt\n");
  // A statement the server refuses is its ERR line and exit status 1; the connection itself was fine.
  run = Qsql(
      {"--remote", Address(), kUser, "stock", "--password-file", FPasswordFile, "SELECT * FROM nothing"});
  EXPECT_EQ(run.Exit, 1);
  EXPECT_NE(run.Out.find("ERR "), std::string::npos) << run.Out;
}

TEST_F(QsqlProgram, EachRefusalIsOneLineWithTheEnginesCodeAndAnExitStatusOfItsOwn) {
  StartTheReadmeServer("1");
  const std::string statement = "SELECT 1 FROM nothing";
  TQsqlRun run = Qsql({"--remote", Address(), kUser, "stock", "--password-file",
                       ClientSecrets(kKey, "not-annas-password"), statement});
  EXPECT_EQ(run.Exit, 4);
  ExpectOneLine(run, "qsql: ERR 11287 A connection to the database server at '127.0.0.1' cannot be "
                     "established, the login information provided is invalid");

  run = Qsql({"--remote", Address(), kUser, "stock", "--password-file",
              ClientSecrets("another-key", kUserPassword), statement});
  EXPECT_EQ(run.Exit, 5);
  ExpectOneLine(run, "qsql: ERR 11276 ");
  EXPECT_NE(run.Err.find("encryption_password"), std::string::npos) << run.Err;

  // anna may hold one connection at a time: while a session of hers is in, qsql is refused with the
  // server's connection-limit code.
  TDataSession& held = Client(kUser, kUserPassword);
  held.SetEncryptPassword(kKey);
  held.Remote().Connect();
  held.Remote().Login();
  ASSERT_TRUE(held.LoggedIn());
  run = Qsql({"--remote", Address(), kUser, "stock", "--password-file", FPasswordFile, statement});
  EXPECT_EQ(run.Exit, 3);
  ExpectOneLine(run, "qsql: ERR 11282 ");
  CloseClients();

  // Nobody listening.
  run = Qsql({"--remote", "127.0.0.1:" + std::to_string(FreePort()), kUser, "stock", "--password-file",
              FPasswordFile, statement});
  EXPECT_EQ(run.Exit, 3);
  ExpectOneLine(run, "qsql: ERR 11280 ");

  // Secrets that cannot be had are bad usage: a password file others may read, or no password at all.
  ::chmod(FPasswordFile.c_str(), 0644);
  run = Qsql({"--remote", Address(), kUser, "stock", "--password-file", FPasswordFile, statement});
  EXPECT_EQ(run.Exit, 2);
  ExpectOneLine(run, "qsql: The password file " + FPasswordFile + " may be read by others");
  run = Qsql({"--remote", Address(), kUser, "stock", statement});
  EXPECT_EQ(run.Exit, 2);
  ExpectOneLine(run, "qsql: no password for anna");

  // --help names every exit status.
  run = Qsql({"--help"});
  EXPECT_EQ(run.Exit, 0);
  for (const char* status : {"  0  ", "  1  ", "  2  ", "  3  ", "  4  ", "  5  "})
    EXPECT_NE(run.Out.find(status), std::string::npos) << status;
}

// The cap that --add-user gives is a whole number of connections; anything else changes nothing.
TEST_F(QsqlProgram, AUserCapThatIsNoWholeNumberIsRefusedBeforeTheFileIsWritten) {
  WritePasswordFile(0600, "admin_password=admin-pw\nconfig_password=config-pw\nuser_password=pw\n");
  for (const char* value : {"anna=0", "anna=65536", "anna=", "anna=2x", "=5"}) {
    Start({"--config", FDir.File("dbsrvr"), "--add-user", value});
    EXPECT_EQ(WaitExit(), 2) << value;
    EXPECT_EQ(
        ConsoleErr().rfind(std::string("qorvan-server: Invalid value for --add-user: '") + value + "'", 0),
        0u)
        << ConsoleErr();
    EXPECT_FALSE(std::filesystem::exists(FDir.File("dbsrvr.scf"))) << value;
  }
}

} // namespace qsql_program_test
} // namespace qorvan::test
