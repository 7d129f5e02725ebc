// Bursts of connections: more right passwords at once than the password checks can serve by the login
// deadline are answered as a busy server, never as invalid logins, and leave nothing against their
// address or user; a flood of connections from one address that never log in makes room from its own
// connections at the pending-login cap, and is logged once, not twice per connection.

#include "server_fixture.h"

#include "engine/os/error_codes.h"

namespace qorvan::test {
namespace server_login_bursts_test {

constexpr const char* kSlowUser = "lenta";
constexpr const char* kSlowPassword = "pw-of-lenta";

uint16_t ReplyCode(RawPeer& peer, int32_t waitMs = 3000) {
  TFrameReader reply;
  return peer.ReadReply(reply, waitMs) ? reply.Header().Code : uint16_t{0xFFFF};
}

class LoginBursts : public ServerFixture {
protected:
  void TearDown() override {
    TConfiguration::SetFastPasswordHashes(true);
    ServerFixture::TearDown();
  }

  size_t LoggedCount(const std::string& text, const std::string& address = {}) {
    size_t count = 0;
    for (const auto& record : Log())
      count += record.Text == text && (address.empty() || record.ClientAddress == address) ? 1 : 0;
    return count;
  }
};

TEST_F(LoginBursts, RightPasswordsTheChecksCannotReachInTimeAreAnsweredBusyAndCountAgainstNoOne) {
  // A user whose password takes a real check's time, one check at a time with two waiting, and a
  // short login deadline.
  TConfiguration::SetFastPasswordHashes(false);
  ASSERT_TRUE(FServer->Configuration().AddUser(kSlowUser, TSecretText(kSlowPassword), "", false, 100));
  FServer->Limits().MaxPasswordChecks = 1;
  FServer->Limits().MaxWaitingPasswordChecks = 2;
  FServer->Limits().LoginDeadlineMs = 4000;
  FServer->Limits().MaxPendingLogins = 100;
  constexpr int kClients = 12;
  std::vector<std::unique_ptr<RawPeer>> peers;
  for (int i = 0; i < kClients; ++i) {
    peers.push_back(std::make_unique<RawPeer>(FServer->MainPort()));
    ASSERT_TRUE(peers.back()->SendConnect());
    ASSERT_EQ(ReplyCode(*peers.back()), 0);
  }
  for (auto& peer : peers)
    ASSERT_TRUE(peer->SendLogin(kSlowUser, kSlowPassword));
  int in = 0, busy = 0;
  for (auto& peer : peers) {
    const uint16_t code = ReplyCode(*peer, 30000);
    if (code == 0)
      ++in;
    else if (code == QORVAN_REMOTEMAXCONNECT)
      ++busy;
    else
      ADD_FAILURE() << "a right password answered " << code;
  }
  EXPECT_GT(in, 0);
  EXPECT_GT(busy, 0) << "the checks served every login in time";
  EXPECT_EQ(LoggedCount("Invalid login"), 0u);
  EXPECT_EQ(LoggedCount("Login rejected, server busy"), static_cast<size_t>(busy));
  // Nothing was counted against the address or the user: a later login is neither slowed nor put
  // behind others.
  EXPECT_EQ(FServer->LoginThrottle().AddressCount(), 0u);
  EXPECT_EQ(FServer->LoginThrottle().UserCount(), 0u);
  EXPECT_EQ(FServer->LoginThrottle().Priority("127.0.0.1", kSlowUser, FServer->LoginThrottleLimits()), 0);
  peers.clear();
  RawPeer later(FServer->MainPort());
  ASSERT_TRUE(later.SendConnect());
  ASSERT_EQ(ReplyCode(later), 0);
  ASSERT_TRUE(later.SendLogin(kSlowUser, kSlowPassword));
  EXPECT_EQ(ReplyCode(later, 30000), 0);
}

TEST_F(LoginBursts, AFloodFromOneAddressMakesRoomFromItsOwnConnectionsAndIsLoggedOnce) {
  FServer->Limits().MaxPendingLogins = 6;
  FServer->Limits().LoginDeadlineMs = 20000;
  const std::string flooder = "127.0.0.2";
  std::vector<std::unique_ptr<RawPeer>> flood;
  auto floodConnect = [&] {
    flood.push_back(std::make_unique<RawPeer>(FServer->MainPort(), flooder));
    if (!flood.back()->Valid())
      return false;
    flood.back()->SendConnect();
    ReplyCode(*flood.back()); // answered, or closed to make room
    return true;
  };
  for (int i = 0; i < 3; ++i)
    if (!floodConnect())
      GTEST_SKIP() << "no connection from " << flooder;
  // A client about to log in, quieter than every flood connection that follows.
  RawPeer client(FServer->MainPort());
  ASSERT_TRUE(client.SendConnect());
  ASSERT_EQ(ReplyCode(client), 0);
  for (int i = 0; i < 40; ++i)
    floodConnect();
  EXPECT_TRUE(Eventually([&] { return FServer->PendingLoginCount() <= 6; }));
  ASSERT_TRUE(client.SendLogin(kUser, kUserPassword));
  EXPECT_EQ(ReplyCode(client), 0) << "the client was closed to make room for the flood";
  flood.clear();
  // Only the flood's first connection was logged: no line for any of its closings either.
  EXPECT_TRUE(Eventually([&] { return FServer->PendingLoginCount() == 0; }));
  size_t floodLines = 0;
  for (const auto& record : Log())
    floodLines += record.ClientAddress == flooder ? 1 : 0;
  EXPECT_EQ(floodLines, 1u);
  EXPECT_EQ(LoggedCount("Connection accepted", flooder), 1u);
  // The client's own lines are all there, in order.
  EXPECT_EQ(LoggedCount("Connection accepted", "127.0.0.1"), 1u);
  EXPECT_EQ(LoggedCount("Login", "127.0.0.1"), 1u);
}

} // namespace server_login_bursts_test
} // namespace qorvan::test
