#include "server_fixture.h"

#include "engine/core/remote_administration.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/engine_error.h"
#include "engine/server/server_connection.h"

#include <future>

namespace qorvan::test {
namespace server_admin_sessions_test {

// A request that runs until the test lets it go or its connection is cut.
constexpr uint16_t kLong = 60101;

class AdminSessions : public ServerFixture {
protected:
  void SetUp() override {
    ServerFixture::SetUp();
    RegisterMainRequestHandler(kLong, [this](TServerThread& connection, TServerSession&) {
      FRunning = true;
      for (int i = 0; i < 1000 && !FRelease && !connection.Closing(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      FRunning = false;
      connection.BeginReply(0);
      connection.Reply().PackBool(connection.Closing());
    });
  }

  void TearDown() override {
    FRelease = true;
    for (auto& request : FRequests)
      request.wait();
    RegisterMainRequestHandler(kLong, {});
    ServerFixture::TearDown();
  }

  // Starts the long request of `client` on a thread of its own; the future gives its error code (0 when
  // it was answered, 1 for a failure that is not an engine error).
  void StartLongRequest(TDataSession& client) {
    FRelease = false;
    FRequests.push_back(std::async(std::launch::async, [&client]() -> uint16_t {
      try {
        TRemoteClient& remote = client.Remote();
        remote.StartRemoteRequest();
        struct TEnd {
          TRemoteClient& Remote;
          ~TEnd() { Remote.EndRemoteRequest(); }
        } end{remote};
        remote.BeginPack(kLong);
        remote.EndPack();
        remote.SendReceive();
        remote.CheckForException();
        return 0;
      } catch (const EQORVANEngineError& error) {
        return error.ErrorCode();
      } catch (...) {
        return 1;
      }
    }));
    ASSERT_TRUE(Eventually([&] { return FRunning.load(); }));
  }

  std::atomic<bool> FRunning{false}, FRelease{false};
  std::vector<std::future<uint16_t>> FRequests;
};

TEST_F(AdminSessions, SessionsAreListedDisconnectedAndRemovedWhileAnotherRunsALongRequest) {
  TDataSession& admin = LoggedInClient(true, true);
  TDataSession& busy = LoggedInClient();
  TDataSession& idle = LoggedInClient();
  busy.Remote().SetReconnectCallback([](bool& continueReconnect, bool&) { continueReconnect = false; });
  StartLongRequest(busy);

  // Counting and describing an idle session do not wait for the busy one.
  EXPECT_EQ(GetRemoteSessionCount(admin), 2);
  EXPECT_EQ(GetRemoteConnectedSessionCount(admin), 2);
  TServerSessionInfo info;
  info.UserName = "untouched";
  EXPECT_FALSE(GetRemoteSessionInfo(admin, 0, info));
  EXPECT_FALSE(GetRemoteSessionInfo(admin, 3, info));
  EXPECT_EQ(info.UserName, "untouched");
  ASSERT_TRUE(GetRemoteSessionInfo(admin, 2, info));
  EXPECT_EQ(info.SessionID, idle.Remote().RemoteID);
  EXPECT_EQ(info.UserName, kUser);
  EXPECT_EQ(info.UserAddress, "127.0.0.1");
  EXPECT_EQ(info.LastUserAddress, "127.0.0.1");
  EXPECT_FALSE(info.IsEncryptedSession);
  EXPECT_GT(info.LastConnectedOn, 0);
  EXPECT_GE(info.LastConnectedOn, info.CreatedOn);
  EXPECT_TRUE(FRunning);

  // The busy session is described once its request has ended.
  auto described = std::async(std::launch::async, [&] {
    TServerSessionInfo busyInfo;
    GetRemoteSessionInfo(admin, 1, busyInfo);
    return busyInfo.SessionID;
  });
  EXPECT_EQ(described.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  FRelease = true;
  EXPECT_EQ(described.get(), busy.Remote().RemoteID);
  EXPECT_EQ(FRequests.back().get(), 0);
  FRequests.pop_back();

  // Disconnecting a busy session cuts its request short; its user stays for a reconnect.
  StartLongRequest(busy);
  EXPECT_TRUE(DisconnectRemoteSession(admin, busy.Remote().RemoteID));
  EXPECT_NE(FRequests.back().get(), 0);
  FRequests.pop_back();
  EXPECT_EQ(GetRemoteSessionCount(admin), 2);
  EXPECT_EQ(GetRemoteConnectedSessionCount(admin), 1);
  EXPECT_TRUE(Logged("Connection closed"));

  // Removing ends it; a second remove, an unknown handle and an administration session find nothing.
  EXPECT_TRUE(RemoveRemoteSession(admin, busy.Remote().RemoteID));
  EXPECT_EQ(GetRemoteSessionCount(admin), 1);
  EXPECT_FALSE(RemoveRemoteSession(admin, busy.Remote().RemoteID));
  EXPECT_FALSE(DisconnectRemoteSession(admin, busy.Remote().RemoteID));
  EXPECT_FALSE(RemoveRemoteSession(admin, 4000));
  EXPECT_FALSE(RemoveRemoteSession(admin, admin.Remote().RemoteID));
  EXPECT_TRUE(Logged("Logout"));

  // A busy session removed outright: its request ends and the session is gone.
  StartLongRequest(idle);
  EXPECT_TRUE(RemoveRemoteSession(admin, idle.Remote().RemoteID));
  EXPECT_NE(FRequests.back().get(), 0);
  FRequests.pop_back();
  EXPECT_EQ(GetRemoteSessionCount(admin), 0);
  std::vector<std::string> users;
  GetRemoteUserNames(admin, users);
  EXPECT_EQ(users, (std::vector<std::string>{kAdminUser, kUser}));
}

} // namespace server_admin_sessions_test
} // namespace qorvan::test
