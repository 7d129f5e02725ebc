#include "server_fixture.h"

#include "engine/os/error_codes.h"
#include "engine/runtime/engine_error.h"
#include "engine/server/server_session.h"

namespace qorvan::test {
namespace {

using ServerSessions = ServerFixture;

TEST_F(ServerSessions, LoginSessionParamsAndLogoutOnBothListeners) {
  for (bool admin : {false, true}) {
    SCOPED_TRACE(admin ? "admin listener" : "main listener");
    TDataSession& client = LoggedInClient(admin, admin);
    EXPECT_TRUE(client.LoggedIn());
    EXPECT_GT(client.Remote().RemoteID, 0);
    EXPECT_EQ(client.Remote().GetRemoteEngineVersion(), "4.43 Build 1");
    EXPECT_EQ(client.Remote().RemoteUniqueID.size(), 38u);
    EXPECT_TRUE(client.Password.IsEmpty()); // dropped once the login is done
    client.SetLockWait(250);                // request 40
    if (!admin) {
      TBaseSession* session = FServer->AcquireSession(client.Remote().RemoteID, false, true);
      ASSERT_NE(session, nullptr);
      EXPECT_EQ(static_cast<TServerSession*>(session)->DataSession().LockWait(), 250);
      EXPECT_EQ(static_cast<TServerSession*>(session)->DataSession().Name,
                std::string(kUser) + "_" + std::to_string(client.Remote().RemoteID));
      FServer->UnlockSession(*session);
      EXPECT_EQ(FServer->Configuration().UserConnections(kUser), 1);
    }
    client.Remote().Logout();
    EXPECT_FALSE(client.Connected());
    EXPECT_TRUE(Eventually(
        [&] { return FServer->AcquireSession(client.Remote().RemoteID, admin, false) == nullptr; }));
  }
  EXPECT_EQ(FServer->GetServerSessionCount(), 0);
  EXPECT_EQ(FServer->Configuration().UserConnections(kUser), 0);
  EXPECT_TRUE(Logged("Login"));
  EXPECT_TRUE(Logged("Admin login"));
  EXPECT_TRUE(Logged("Logout"));
  EXPECT_TRUE(Logged("Admin logout"));
}

} // namespace
} // namespace qorvan::test
