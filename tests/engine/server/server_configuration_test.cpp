#include "server_fixture.h"

#include "engine/os/error_codes.h"
#include "engine/runtime/engine_error.h"

namespace qorvan::test {
namespace {

TEST(ServerConfiguration, AddressPatternsAdmitAndBlockIncludingMappedIPv4Peers) {
  TConfiguration configuration;
  configuration.SetDefault();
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
  EXPECT_FALSE(configuration.AddUser("anna", TSecretText("other"), "", false, 1));
  EXPECT_TRUE(configuration.LoginUser("ANNA", TSecretText("pw")));
  EXPECT_FALSE(configuration.LoginUser("Anna", TSecretText("PW")));
  EXPECT_FALSE(configuration.LoginUser("nobody", TSecretText("pw")));
  EXPECT_TRUE(configuration.CheckUserMaxConnections("anna"));
  EXPECT_FALSE(configuration.CheckUserMaxConnections("anna")); // at its limit
  configuration.DisconnectUser("anna");
  configuration.DisconnectUser("anna");
  EXPECT_EQ(configuration.UserConnections("anna"), 0);
  ASSERT_TRUE(configuration.AddUser("zero", TSecretText("pw"), "", false, 0));
  EXPECT_FALSE(configuration.CheckUserMaxConnections("zero"));
  EXPECT_FALSE(configuration.CheckUserMaxConnections("nobody"));
  // "-" never occurs in the hash's base64 parts, so the password cannot turn up there by chance.
  std::string hash = HashServerPassword(TSecretText("pw-x"));
  EXPECT_EQ(hash.find("pw-x"), std::string::npos);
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
  EXPECT_EQ(reply.Header().Code, QORVAN_REMOTEADDRESSBLOCK);
}

} // namespace
} // namespace qorvan::test
