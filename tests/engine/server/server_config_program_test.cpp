// The qorvan-server program on its configuration file: an administrator gives it a database and a user
// with the server stopped, and every later start of the program serves them.

#include "server_program.h"

#include "engine/core/remote_administration.h"
#include "engine/runtime/engine_error.h"
#include "engine/runtime/md5.h"
#include "engine/server/server_config_format.h"

namespace qorvan::test {
namespace server_config_program_test {

// The three secrets differ, so a login that succeeds with one cannot have succeeded through
// another.
constexpr const char* kProgramAdminPassword = "program-admin-pw";
constexpr const char* kConfigPassword = "config-of-the-host";
constexpr const char* kAnnaPassword = "pw-of-anna";

// Turns the outcome of a login into one bool: the session's own LoggedIn() when both calls return,
// false when either throws. A server that is down can look like a refusal, so callers assert
// Listening() before they expect false.
bool LogsIn(TDataSession& client) {
  try {
    client.Remote().Connect();
    client.Remote().Login();
    return client.LoggedIn();
  } catch (const std::exception&) { // a refusal, or the silent end of a login nobody retries
    return false;
  }
}

// Five runs share one configuration file and each depends on what the earlier ones left there, so
// their order is part of the test: create, failed grant, serve, wrong key, serve again.
TEST_F(ServerProgram, TheConfigurationFileGivesTheServerItsDatabasesAndUsersAcrossRestarts) {
  // The program gets the name without its extension; the messages and checks below expect the file
  // at dbsrvr.scf.
  const std::string config = FDir.File("dbsrvr"), file = FDir.File("dbsrvr.scf");
  const std::string folder = FDir.File("stock");
  WritePasswordFile(0600, std::string("admin_password=") + kProgramAdminPassword + "\nconfig_password=" +
                              kConfigPassword + "\nuser_password=" + kAnnaPassword + "\n");
  // One start carries three changes. The database is added before the grant, which names it and
  // would otherwise fail as the next start does. The password of anna comes from user_password in
  // the password file, not from the command line.
  Start({"--config", config, "--add-database", "stock=" + folder, "--add-user", "anna", "--grant",
         "stock=an*:read,insert"});
  // No signal is sent here: a run that edits the file ends by itself with 0.
  ASSERT_EQ(WaitExit(), 0) << ConsoleErr();
  EXPECT_EQ(ConsoleOut(), "qorvan-server: " + file + ": added the database stock (" + folder + ")\n" +
                              "qorvan-server: " + file + ": added the user anna\n" +
                              "qorvan-server: " + file + ": added the rights of an* on database stock\n");
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_EQ(std::filesystem::status(file).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  TConfigurationContents contents = DecodeConfigFile(
      [&] {
        std::ifstream in(file, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
      }(),
      MD5String(kConfigPassword));
  // The second user is the administrator, made from admin_password.
  ASSERT_EQ(contents.Users.size(), 2u);
  for (const TConfigUserRecord& user : contents.Users)
    EXPECT_TRUE(IsServerPasswordHash(user.Password)) << user.Name;
  ASSERT_EQ(contents.Databases.size(), 1u);
  EXPECT_EQ(contents.Databases[0].Path, folder);
  // The pattern is stored as given, not expanded to the users it matches, and the rights are one
  // number: read is 1 and insert is 2, so "read,insert" is 3.
  EXPECT_EQ(contents.Databases[0].AuthorizedUsers,
            (std::vector<std::pair<std::string, int32_t>>{{"an*", 1 | 2}}));
  // A database that is not there cannot be granted: an error, nothing written.
  Start({"--config", config, "--grant", "nothing=anna:read"});
  EXPECT_EQ(WaitExit(), 1);
  EXPECT_EQ(ConsoleErr(),
            "qorvan-server: Cannot add the rights of anna on database nothing: no such database\n");

  // The file exists: the server starts without an administrator password and serves its users.
  WritePasswordFile(0600, std::string("config_password=") + kConfigPassword + "\n");
  Start({"--config", config});
  ASSERT_TRUE(Listening()) << "exit " << FExit << "\n" << ConsoleErr() << LogText();
  EXPECT_TRUE(LogsIn(Client("anna", kAnnaPassword)));
  // The password file no longer holds admin_password, so this login can succeed only through the
  // hash kept in the configuration file.
  EXPECT_TRUE(LogsIn(Client("Admin", kProgramAdminPassword)));
  EXPECT_FALSE(LogsIn(Client("anna", kProgramAdminPassword)));
  CloseClients();
  ASSERT_EQ(::kill(FPid, SIGTERM), 0);
  // SIGTERM is an orderly stop with exit code 0, and waiting for it keeps two runs from sharing
  // the file.
  ASSERT_EQ(WaitExit(), 0);

  // Under another configuration password the file cannot be read: one line, the defaults, nobody logs
  // in; the file is kept aside and its backup copy serves the next start with the right password.
  WritePasswordFile(0600,
                    std::string("admin_password=") + kProgramAdminPassword + "\nconfig_password=other\n");
  Start({"--config", config});
  ASSERT_TRUE(Listening()) << ConsoleErr() << LogText();
  EXPECT_FALSE(LogsIn(Client("anna", kAnnaPassword)));
  CloseClients();
  ASSERT_EQ(::kill(FPid, SIGTERM), 0);
  ASSERT_EQ(WaitExit(), 0);
  std::string log = LogText();
  EXPECT_NE(log.find("Configuration file corrupted or invalid, server starting using default settings"),
            std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(file + ".bad"));
  // The password the file was written under must stay out of the log even when decoding fails.
  EXPECT_EQ(log.find(kConfigPassword), std::string::npos);

  WritePasswordFile(0600, std::string("config_password=") + kConfigPassword + "\n");
  Start({"--config", config});
  ASSERT_TRUE(Listening()) << ConsoleErr() << LogText();
  EXPECT_TRUE(LogsIn(Client("anna", kAnnaPassword))); // from the backup copy
  CloseClients();
  ASSERT_EQ(::kill(FPid, SIGTERM), 0);
  EXPECT_EQ(WaitExit(), 0);
}

TEST_F(ServerProgram, AFileUnderTheBuiltInKeyServesOnlyTheLoopbackAddressUnlessAllowed) {
  WritePasswordFile(0600, std::string("admin_password=") + kProgramAdminPassword + "\n");
  Start({"--config", FDir.File("dbsrvr"), "--main-address", "0.0.0.0"});
  EXPECT_EQ(WaitExit(), 2);
  EXPECT_NE(
      ConsoleErr().find("give config_password in the password file before listening beyond the loopback"),
      std::string::npos)
      << ConsoleErr();
  Start({"--config", FDir.File("dbsrvr"), "--main-address", "0.0.0.0", "--allow-built-in-config-key"});
  ASSERT_TRUE(Listening()) << ConsoleErr() << LogText();
  EXPECT_TRUE(LogsIn(Client("Admin", kProgramAdminPassword)));
  CloseClients();
  ASSERT_EQ(::kill(FPid, SIGTERM), 0);
  EXPECT_EQ(WaitExit(), 0);
}

// Both passes run the same checks, but only the first makes changes, so what the second pass finds
// must have come from the file.
TEST_F(ServerProgram, WhatTheAdministrationListenerChangesIsServedAfterARestart) {
  TConfiguration::SetFastPasswordHashes(true);
  const std::string config = FDir.File("dbsrvr"), folder = FDir.File("depot");
  WritePasswordFile(0600, std::string("admin_password=") + kProgramAdminPassword +
                              "\nconfig_password=" + kConfigPassword + "\n");
  FAdminListener = true;
  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE(start);
    Start({"--config", config});
    ASSERT_TRUE(Listening()) << ConsoleErr() << LogText();
    TDataSession& admin = Client("Admin", kProgramAdminPassword);
    // The port and encryption have to be set before LogsIn connects, as this session talks to the
    // administration listener.
    admin.Port = FAdminPort;
    admin.SetIsEncrypted(true);
    ASSERT_TRUE(LogsIn(admin));
    if (start == 0) {
      AddRemoteUser(admin, "clerk", TSecretText("clerk-pw"), "Stock clerk", false, 3);
      AddRemoteDatabase(admin, "depot", "Main depot", folder);
      AddRemoteDatabaseUser(admin, "depot", "cl*", 1 | 2);
    }
    std::string description, path;
    // The database was added as "depot"; asking for "DEPOT" shows that names ignore case.
    GetRemoteDatabase(admin, "DEPOT", description, path);
    EXPECT_EQ(description, "Main depot");
    EXPECT_EQ(path, folder);
    int32_t rights = 0;
    GetRemoteDatabaseUser(admin, "depot", "cl*", rights);
    EXPECT_EQ(rights, 1 | 2);
    // This second client keeps the port Client gave it, so the new user is checked apart from the
    // administration session.
    EXPECT_TRUE(LogsIn(Client("clerk", "clerk-pw")));
    CloseClients();
    ASSERT_EQ(::kill(FPid, SIGTERM), 0);
    ASSERT_EQ(WaitExit(), 0);
  }
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_TRUE(std::filesystem::exists(config + ".scb"));
}

} // namespace server_config_program_test
} // namespace qorvan::test
