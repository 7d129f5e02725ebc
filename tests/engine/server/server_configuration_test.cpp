/*
 * Checks the rules a TConfiguration applies to addresses, users, databases, procedures and events,
 * and how the name of its file is formed. Most tests build a configuration in memory, change it
 * through its Add, Modify and Delete calls and read the result back, so each step relies on the
 * ones before it. One test starts a TDataServer instead, to see an address rule applied to a real
 * connection. SetFastPasswordHashes and DataEngine().IsServer are settings of the whole process,
 * which these tests switch on and leave on.
 */
#include "server_fixture.h"

#include "engine/os/error_codes.h"
#include "engine/runtime/engine_error.h"

#include <filesystem>
#include <fstream>

namespace qorvan::test {
namespace server_configuration_test {

TEST(ServerConfiguration, AddressPatternsAdmitAndBlockIncludingMappedIPv4Peers) {
  TConfiguration configuration;
  configuration.SetDefault();
  // GetServer fills a separate copy, so an edit counts only once ModifyServer hands it back.
  TServerConfigValues values = configuration.GetServer();
  values.BlockedAddresses = {"10.0.0.*"};
  configuration.ModifyServer(values);
  struct Case {
    const char* Address;
    bool Admitted;
  };
  const Case cases[] = {{"10.0.0.7", false}, {"::ffff:10.0.0.7", false}, {"::FFFF:10.0.0.9", false},
                        {"10.0.1.7", true},  {"::ffff:10.0.1.7", true},  {"::1", true}};
  for (const Case& c : cases)
    EXPECT_EQ(configuration.CheckIPAddress(c.Address), c.Admitted) << c.Address;
  values.AuthorizedAddresses.clear();
  configuration.ModifyServer(values);
  EXPECT_FALSE(configuration.CheckIPAddress("10.0.1.7")); // an empty admitted list admits nobody
}

TEST(ServerConfiguration, UsersKeepOnlyAHashAndCountTheirConnections) {
  TConfiguration::SetFastPasswordHashes(true);
  TConfiguration configuration;
  ASSERT_TRUE(configuration.AddUser("Anna", TSecretText("pw"), "", false, 1));
  // A duplicate in another case is refused and leaves the first password valid, as the next login
  // shows.
  EXPECT_FALSE(configuration.AddUser("anna", TSecretText("other"), "", false, 1));
  EXPECT_TRUE(configuration.LoginUser("ANNA", TSecretText("pw")));
  // User names ignore case, passwords do not.
  EXPECT_FALSE(configuration.LoginUser("Anna", TSecretText("PW")));
  EXPECT_FALSE(configuration.LoginUser("nobody", TSecretText("pw")));
  // The check also takes a place when it succeeds. With a limit of 1 the first call returns true
  // and raises the count to 1, and the second finds the limit reached.
  EXPECT_TRUE(configuration.CheckUserMaxConnections("anna"));
  EXPECT_FALSE(configuration.CheckUserMaxConnections("anna")); // at its limit
  configuration.DisconnectUser("anna");
  // One disconnect too many leaves the count at 0; a count of -1 would let an extra connection in
  // later.
  configuration.DisconnectUser("anna");
  EXPECT_EQ(configuration.UserConnections("anna"), 0);
  // A limit of 0 means no connections, not unlimited ones.
  ASSERT_TRUE(configuration.AddUser("zero", TSecretText("pw"), "", false, 0));
  EXPECT_FALSE(configuration.CheckUserMaxConnections("zero"));
  EXPECT_FALSE(configuration.CheckUserMaxConnections("nobody"));
  // "-" never occurs in the hash's base64 parts, so the password cannot turn up there by chance.
  std::string hash = HashServerPassword(TSecretText("pw-x"));
  EXPECT_EQ(hash.find("pw-x"), std::string::npos);
  // rfind with position 0 can match only at the start, so this tests the prefix.
  EXPECT_EQ(hash.rfind("$argon2id$", 0), 0u);
  EXPECT_TRUE(VerifyServerPassword(hash, TSecretText("pw-x")));
  EXPECT_NE(hash, HashServerPassword(TSecretText("pw-x"))); // salted
}

TEST(ServerConfiguration, AListenerOnAllAddressesSeesIPv4PeersInTheirIPv4Form) {
  TConfiguration::SetFastPasswordHashes(true);
  DataEngine().IsServer = true;
  TServerSettings settings; // empty address: every address, both families
  TDataServer server(settings);
  TServerConfigValues values = server.Configuration().GetServer();
  values.BlockedAddresses = {"127.0.0.*"};
  server.Configuration().ModifyServer(values);
  server.StartMainServer();
  RawPeer peer(server.MainPort());
  ASSERT_TRUE(peer.SendConnect());
  TFrameReader reply;
  ASSERT_TRUE(peer.ReadReply(reply));
  // The blocked peer gets a reply with the reason, not just a closed connection.
  EXPECT_EQ(reply.Header().Code, QORVAN_REMOTEADDRESSBLOCK);
}

TEST(ServerConfiguration, DatabasesAndProceduresAreReachedThroughTheirFirstMatchingPattern) {
  TConfiguration::SetFastPasswordHashes(true);
  TConfiguration configuration;
  ASSERT_TRUE(configuration.AddUser("Anna", TSecretText("pw-a"), "", false, 5));
  ASSERT_TRUE(configuration.AddUser("Boss", TSecretText("pw-b"), "", true, 5));
  ASSERT_TRUE(configuration.AddUser("Carl", TSecretText("pw-c"), "", false, 5));
  std::string folder = ::testing::TempDir() + "qorvan_config_db";
  // It starts as true, so the false expected below must have been written by AddDatabase.
  bool directoryError = true;
  ASSERT_TRUE(configuration.AddDatabase("Estoque", "stock", folder + "/estoque", directoryError));
  EXPECT_FALSE(directoryError);
  EXPECT_TRUE(std::filesystem::is_directory(folder + "/estoque"));
  EXPECT_FALSE(configuration.AddDatabase("ESTOQUE", "", "", directoryError)); // names ignore case
  ASSERT_TRUE(configuration.AddDatabase("Vazio", "", "", directoryError));    // an empty path is kept
  ASSERT_TRUE(configuration.AddDatabaseUser("Estoque", "*", kRightRead));
  ASSERT_TRUE(configuration.AddDatabaseUser("Estoque", "anna", kAdminRights));
  // Patterns ignore case too, so "ANNA" is a duplicate of "anna"; the next line names a database
  // that does not exist.
  EXPECT_FALSE(configuration.AddDatabaseUser("Estoque", "ANNA", 0));
  EXPECT_FALSE(configuration.AddDatabaseUser("Nada", "*", 0));

  // "*" sorts before letters, so it decides for Anna too; an administrator holds every right.
  EXPECT_EQ(configuration.GetDatabaseRights("Anna", "Estoque"), kRightRead);
  EXPECT_EQ(configuration.GetDatabaseRights("Boss", "Vazio"), kAdminRights);
  EXPECT_EQ(configuration.GetDatabaseRights("Anna", "Nada"), 0);
  std::string path;
  EXPECT_TRUE(configuration.CheckForDatabase("Carl", "estoque", path));
  // CheckForDatabase returns an absolute, normalized path, whereas GetDatabase further down
  // returns the path as it was given.
  EXPECT_EQ(path, std::filesystem::absolute(folder + "/estoque").lexically_normal().string());
  EXPECT_TRUE(configuration.CheckForDatabase("Boss", "Vazio", path)); // no patterns: administrators only
  EXPECT_FALSE(configuration.CheckForDatabase("Carl", "Vazio", path));
  // With true the list holds what the user may read; with false it holds every database, whoever
  // asks.
  EXPECT_EQ(configuration.GetDatabaseList("Carl", true), std::vector<std::string>{"Estoque"});
  EXPECT_EQ(configuration.GetDatabaseList("Boss", true), (std::vector<std::string>{"Estoque", "Vazio"}));
  EXPECT_EQ(configuration.GetDatabaseList("Carl", false), (std::vector<std::string>{"Estoque", "Vazio"}));

  // Without read the database stays out of sight; rights move with Modify and go with Delete.
  ASSERT_TRUE(configuration.ModifyDatabaseUser("Estoque", "*", 2));
  EXPECT_FALSE(configuration.CheckForDatabase("Carl", "Estoque", path));
  EXPECT_TRUE(configuration.GetDatabaseList("Carl", true).empty());
  ASSERT_TRUE(configuration.DeleteDatabaseUser("Estoque", "*"));
  // With "*" gone the pattern "anna" is the first match, and its full rights apply at last.
  EXPECT_EQ(configuration.GetDatabaseRights("anna", "Estoque"), kAdminRights);
  std::vector<std::string> patterns;
  ASSERT_TRUE(configuration.GetDatabaseUserList("Estoque", patterns));
  EXPECT_EQ(patterns, std::vector<std::string>{"anna"});
  EXPECT_FALSE(configuration.GetDatabaseUserList("Nada", patterns));

  // A folder that cannot be made refuses the database and says why.
  std::string blocker = folder + "/file";
  { std::ofstream(blocker) << "x"; }
  // The blocker is an ordinary file, so no folder can be created beneath it.
  EXPECT_FALSE(configuration.AddDatabase("Ruim", "", blocker + "/sub", directoryError));
  EXPECT_TRUE(directoryError);
  EXPECT_FALSE(configuration.ModifyDatabase("Estoque", "", blocker + "/sub", directoryError));
  EXPECT_TRUE(directoryError);
  std::string description;
  ASSERT_TRUE(configuration.GetDatabase("Estoque", description, path));
  // The refused ModifyDatabase left the old path in place.
  EXPECT_EQ(path, folder + "/estoque");
  EXPECT_EQ(configuration.GetAllDatabaseList(), (std::vector<std::string>{"Estoque", "Vazio"}));

  ASSERT_TRUE(configuration.AddProcedure("Fechamento", "month end"));
  ASSERT_TRUE(configuration.AddProcedureUser("Fechamento", "c*", kProcedureExecute));
  // Carl matches "c*", Anna matches no pattern, and Boss needs none because he is an
  // administrator.
  EXPECT_TRUE(configuration.CheckForProcedure("Carl", "fechamento"));
  EXPECT_FALSE(configuration.CheckForProcedure("Anna", "Fechamento"));
  EXPECT_TRUE(configuration.CheckForProcedure("Boss", "Fechamento"));
  EXPECT_FALSE(configuration.CheckForProcedure("Carl", "Outro"));
  EXPECT_EQ(configuration.GetProcedureList("Anna", true), std::vector<std::string>{});
  ASSERT_TRUE(configuration.DeleteProcedure("FECHAMENTO"));
  EXPECT_TRUE(configuration.GetAllProcedureList().empty());
  std::filesystem::remove_all(folder);
}

TEST(ServerConfiguration, UsersAndEventsReadBackWithoutTheirSecretsAndKeepTheirRuns) {
  TConfiguration::SetFastPasswordHashes(true);
  TConfiguration configuration;
  ASSERT_TRUE(configuration.AddUser("Anna", TSecretText("pw-a"), "first", false, 3));
  ASSERT_TRUE(configuration.ModifyUser("anna", TSecretText(), "second", true, 7)); // empty: unchanged
  // The text put in beforehand shows that GetUser empties the password rather than leaving it
  // alone.
  TSecretText password("left over");
  std::string description;
  bool administrator = false;
  uint16_t maxConnections = 0;
  ASSERT_TRUE(configuration.GetUser("ANNA", password, description, administrator, maxConnections));
  EXPECT_TRUE(password.IsEmpty());
  EXPECT_EQ(description, "second");
  EXPECT_TRUE(administrator);
  EXPECT_EQ(maxConnections, 7);
  EXPECT_TRUE(configuration.LoginUser("Anna", TSecretText("pw-a")));
  ASSERT_TRUE(configuration.ModifyUser("Anna", TSecretText("pw-new"), "second", true, 7));
  EXPECT_FALSE(configuration.LoginUser("Anna", TSecretText("pw-a")));
  EXPECT_FALSE(configuration.ModifyUser("Nobody", TSecretText(), "", false, 1));

  TConfigEventValues values;
  values.Description = "nightly";
  values.RunType = 2;
  values.Interval = 1;
  values.Days[1] = true;
  values.Months[11] = true;
  values.DayOfMonth = 36;
  ASSERT_TRUE(configuration.AddEvent("Backup", values));
  EXPECT_FALSE(configuration.AddEvent("BACKUP", values));
  TConfigEventState state;
  // The last run is copied from the stored start time, which is still 0 here.
  ASSERT_TRUE(configuration.ModifyEventLastRun("Backup")); // before any run
  ASSERT_TRUE(configuration.GetEvent("backup", state));
  EXPECT_EQ(state.LastRun, 0);
  ASSERT_TRUE(configuration.ModifyEventInProgress("Backup", true, 46000.25));
  // The time passed with false is ignored: the start stays 46000.25 and does not become 47000.0.
  ASSERT_TRUE(configuration.ModifyEventInProgress("Backup", false, 47000.0)); // keeps the start
  values.Description = "changed";
  // Replacing the values leaves the run state alone, so the start time survives for the next call
  // to copy.
  ASSERT_TRUE(configuration.ModifyEvent("Backup", values));
  ASSERT_TRUE(configuration.ModifyEventLastRun("Backup"));
  ASSERT_TRUE(configuration.GetEvent("Backup", state));
  EXPECT_EQ(state.Values.Description, "changed");
  EXPECT_EQ(state.Values.DayOfMonth, 36);
  EXPECT_TRUE(state.Values.Days[1]);
  EXPECT_TRUE(state.Values.Months[11]);
  EXPECT_FALSE(state.InProgress);
  EXPECT_EQ(state.StartRun, 46000.25);
  EXPECT_EQ(state.LastRun, 46000.25);
  EXPECT_EQ(configuration.GetEventList(), std::vector<std::string>{"Backup"});
  EXPECT_TRUE(configuration.DeleteEvent("backup"));
  EXPECT_FALSE(configuration.GetEvent("Backup", state));
}

TEST(ServerConfiguration, TheConfigurationFileNameEndsInItsExtension) {
  struct Case {
    const char* Given;
    const char* Name;
  };
  // Blanks around the name are dropped and an empty name becomes dbsrvr. An ending equal to .scf
  // in any case is written in lower case, and any other ending is kept with .scf added, so
  // server.cfg gives server.cfg.scf. A dot in a folder name does not count as an extension.
  const Case cases[] = {{"", "dbsrvr.scf"},
                        {"  ", "dbsrvr.scf"},
                        {" server ", "server.scf"},
                        {"server.SCF", "server.scf"},
                        {"conf/server.Scf", "conf/server.scf"},
                        {"server.cfg", "server.cfg.scf"},
                        {"conf.d/server", "conf.d/server.scf"}};
  for (const Case& c : cases)
    EXPECT_EQ(ConfigurationFileName(c.Given), c.Name) << c.Given;
  TServerSettings settings;
  settings.ConfigFileName = "qorvan";
  DataEngine().IsServer = true;
  // The server applies the same rule to the name in its settings.
  EXPECT_EQ(TDataServer(settings).ConfigFileName(), "qorvan.scf");
}

} // namespace server_configuration_test
} // namespace qorvan::test
