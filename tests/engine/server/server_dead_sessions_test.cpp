#include "server_fixture.h"

#include "engine/os/error_codes.h"
#include "engine/runtime/engine_error.h"
#include "engine/server/server_session.h"

#include <atomic>
#include <cstring>
#include <functional>

#include "engine/runtime/silent_abort.h"

namespace qorvan::test {
namespace server_dead_sessions_test {

// Raw sessions that log in and then lose their connection in various ways.
class DeadSessions : public ServerFixture {};

TEST_F(DeadSessions, ALostConnectionLeavesADeadSessionThatAReconnectResumes) {
  std::atomic<int> disconnects{0}, reconnects{0}, logouts{0};
  DataEngine().ServerHooks().SetServerDisconnectCallback(
      [&](const TServerUserData&, const std::string& address) {
        EXPECT_EQ(address, "127.0.0.1");
        ++disconnects;
      });
  DataEngine().ServerHooks().SetServerReconnectCallback(
      [&](bool, const std::string&, const TServerUserData&) { ++reconnects; });
  DataEngine().ServerHooks().SetServerLogoutCallback([&](TServerUserData&) { ++logouts; });

  struct Case {
    const char* Name;
    std::function<void(RawPeer&)> Lose;
  };
  const Case cases[] = {
      {"reset between requests", [](RawPeer& peer) { peer.Reset(); }},
      {"reset in the middle of a frame",
       [](RawPeer& peer) {
         TFrameBuilder builder;
         builder.Begin(request::kSessionParams);
         builder.PackBool(true);
         builder.End(kEngineVersion, 0, nullptr);
         peer.Socket().WriteAll(builder.Data(), 21, 1000);
         peer.Reset();
       }},
      {"orderly close", [](RawPeer& peer) { peer.Socket().Shutdown(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TRawSession session = RawLogin();
    EXPECT_EQ(FServer->Configuration().UserConnections(kUser), 1);
    c.Lose(*session.Peer);
    ASSERT_TRUE(Eventually([&] { return IsDead(session.Handle); }));
    EXPECT_EQ(FServer->Configuration().UserConnections(kUser), 0);
    EXPECT_EQ(FServer->GetConnectedServerSessionCount(), 0);
    EXPECT_EQ(RawReconnect(session), 0);
    EXPECT_FALSE(IsDead(session.Handle));
    EXPECT_EQ(FServer->Configuration().UserConnections(kUser), 1);
    // The resumed session serves requests.
    TFrameBuilder params;
    params.Begin(request::kSessionParams);
    params.PackBool(false);
    params.PackBool(false);
    params.PackByte(3);
    params.PackWord(20);
    params.PackByte(0);
    params.PackWord(10);
    TFrameReader reply;
    ASSERT_TRUE(session.Peer->SendFrame(params));
    ASSERT_TRUE(session.Peer->ReadReply(reply));
    EXPECT_EQ(reply.Header().Code, 0);
    session.Peer->Reset();
    ASSERT_TRUE(Eventually([&] { return IsDead(session.Handle); }));
    EXPECT_TRUE(FServer->RemoveSession(session.Handle, false));
  }
  EXPECT_EQ(disconnects.load(), 6);
  EXPECT_EQ(reconnects.load(), 3);
  EXPECT_EQ(logouts.load(), 3);
  EXPECT_EQ(FServer->Configuration().UserConnections(kUser), 0);
  EXPECT_EQ(FServer->GetServerSessionCount(), 0);
}

TEST_F(DeadSessions, ConnectionsWithoutALoginLeaveNothingBehind) {
  std::atomic<int> logouts{0};
  DataEngine().ServerHooks().SetServerLogoutCallback([&](TServerUserData&) { ++logouts; });
  {
    RawPeer beforeConnect(FServer->MainPort());
    beforeConnect.Reset();
  }
  RawPeer connected(FServer->MainPort());
  ASSERT_TRUE(connected.SendConnect());
  TFrameReader reply;
  ASSERT_TRUE(connected.ReadReply(reply));
  int32_t handle = reply.Int32();
  EXPECT_TRUE(Exists(handle));
  connected.Reset();
  EXPECT_TRUE(Eventually([&] { return !Exists(handle); }));
  EXPECT_EQ(logouts.load(), 1); // the host hears of it as a logout
}

TEST_F(DeadSessions, TheSweepRemovesExpiredAndSurplusDeadSessionsButNotBusyOnes) {
  UseTestClock();
  std::vector<TRawSession> sessions;
  for (int i = 0; i < 4; ++i)
    sessions.push_back(RawLogin());
  for (auto& session : sessions)
    session.Peer->Reset();
  for (auto& session : sessions)
    ASSERT_TRUE(Eventually([&] { return IsDead(session.Handle); }));

  // Four dead sessions and room for two: the two of the highest handles go, one per pass.
  SetDeadSettings(2, 60);
  FServer->RemoveDeadSessions();
  EXPECT_TRUE(Exists(sessions[0].Handle));
  EXPECT_TRUE(Exists(sessions[1].Handle));
  EXPECT_FALSE(Exists(sessions[2].Handle));
  EXPECT_FALSE(Exists(sessions[3].Handle));
  EXPECT_TRUE(Logged("Dead session removed"));

  // Dead for exactly 60 seconds stays; for 61 goes; a session someone holds is skipped.
  SetDeadSettings(64, 60);
  FNow = FNow + 60.0 / 86400;
  FServer->RemoveDeadSessions();
  EXPECT_TRUE(Exists(sessions[0].Handle));
  FNow = FNow + 1.0 / 86400;
  TBaseSession* busy = FServer->AcquireSession(sessions[1].Handle, false, true);
  ASSERT_NE(busy, nullptr);
  FServer->RemoveDeadSessions();
  EXPECT_EQ(FServer->GetServerSessionCount(), 1); // the held one stays
  FServer->UnlockSession(*busy);
  EXPECT_FALSE(Exists(sessions[0].Handle));
  EXPECT_TRUE(Exists(sessions[1].Handle));
  FServer->RemoveDeadSessions();
  EXPECT_FALSE(Exists(sessions[1].Handle));
  EXPECT_EQ(FServer->GetServerSessionCount(), 0);
  EXPECT_EQ(FServer->Configuration().UserConnections(kUser), 0);

  // No age limit: nothing expires.
  TRawSession old = RawLogin();
  old.Peer->Reset();
  ASSERT_TRUE(Eventually([&] { return IsDead(old.Handle); }));
  SetDeadSettings(64, 0);
  FNow = FNow + 365.0;
  FServer->RemoveDeadSessions();
  EXPECT_TRUE(Exists(old.Handle));
}

TEST_F(DeadSessions, AReconnectTakesABusySessionOverAndTheOldConnectionLetsGo) {
  TRawSession session = RawLogin();
  // Another thread holds the session as a request in progress would; the reconnect closes the
  // connection attached to it and waits for the lock.
  TBaseSession* held = FServer->AcquireSession(session.Handle, false, true);
  ASSERT_NE(held, nullptr);
  std::unique_ptr<RawPeer> oldPeer = std::move(session.Peer);
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    FServer->UnlockSession(*held);
  });
  EXPECT_EQ(RawReconnect(session), 0);
  release.join();
  EXPECT_TRUE(oldPeer->ClosedByServer());
  // The old connection's end does not drop the session it no longer holds.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(IsDead(session.Handle));
  EXPECT_EQ(FServer->Configuration().UserConnections(kUser), 1);
  EXPECT_EQ(FServer->GetConnectedServerSessionCount(), 1);
}

TEST_F(DeadSessions, AReconnectRefusedForTheUserLimitLeavesTheSessionDeadAndCountsNothing) {
  TServerConfigValues values = FServer->Configuration().GetServer();
  FServer->Configuration().DeleteUser(kUser);
  ASSERT_TRUE(FServer->Configuration().AddUser(kUser, TSecretText(kUserPassword), "", false, 1));
  TRawSession first = RawLogin();
  first.Peer->Reset();
  ASSERT_TRUE(Eventually([&] { return IsDead(first.Handle); }));
  TRawSession second = RawLogin(); // takes the user's one connection
  EXPECT_EQ(RawReconnect(first), QORVAN_REMOTEMAXCONNECT);
  EXPECT_TRUE(first.Peer->ClosedByServer());
  EXPECT_TRUE(Logged("Connection rejected, max user connections reached"));
  EXPECT_TRUE(IsDead(first.Handle));
  EXPECT_EQ(FServer->Configuration().UserConnections(kUser), 1);
  // Once the other connection ends, the reconnect succeeds.
  second.Peer->Reset();
  ASSERT_TRUE(Eventually([&] { return IsDead(second.Handle); }));
  EXPECT_EQ(RawReconnect(first), 0);
  EXPECT_EQ(FServer->Configuration().UserConnections(kUser), 1);
}

TEST_F(DeadSessions, PingsKeepAnIdleConnectionOpen) {
  // Three ping intervals: a ping a busy machine sends late still comes in time.
  FServer->Limits().IdleTimeoutMs = 3000;
  TDataSession& quiet = NewClient();
  TDataSession& pinging = NewClient();
  pinging.Ping = true;
  pinging.PingInterval = 1;
  quiet.Remote().Connect();
  quiet.Remote().Login();
  pinging.Remote().Connect();
  pinging.Remote().Login();
  // The quiet one ends at its idle timeout; the pinging one, as old, is still there then.
  EXPECT_TRUE(Eventually([&] { return IsDead(quiet.Remote().RemoteID); }));
  EXPECT_FALSE(IsDead(pinging.Remote().RemoteID));
}

TEST_F(DeadSessions, TheClientReconnectsAndResendsOnlyWhatChangesNothing) {
  TDataSession& client = LoggedInClient();
  int32_t handle = client.Remote().RemoteID;
  std::atomic<int> asked{0};
  client.Remote().SetReconnectCallback([&](bool& go, bool&) {
    ++asked;
    go = true;
  });
  // The server drops the connection; the next request (read-only) reconnects and is served.
  ASSERT_TRUE(FServer->DisconnectSession(handle, false));
  ASSERT_TRUE(Eventually([&] { return IsDead(handle); }));
  client.SetLockWait(321);
  EXPECT_EQ(asked.load(), 1);
  EXPECT_EQ(client.Remote().RemoteID, handle);
  EXPECT_FALSE(IsDead(handle));

  // A request that changes something and whose reply was lost is not sent twice.
  ASSERT_TRUE(FServer->DisconnectSession(handle, false));
  ASSERT_TRUE(Eventually([&] { return IsDead(handle); }));
  client.Remote().StartRemoteRequest();
  uint16_t code = 0;
  try {
    client.Remote().BeginPack(request::kSessionParams).PackBool(true);
    client.Remote().EndPack();
    client.Remote().SendReceive(false);
  } catch (const EQORVANEngineError& error) {
    code = error.ErrorCode();
  }
  client.Remote().EndRemoteRequest();
  EXPECT_EQ(code, QORVAN_REMOTECOMMLOST);
  EXPECT_EQ(asked.load(), 1);

  // A reconnect question answered "no" aborts without an error text.
  client.Remote().SetReconnectCallback([](bool& go, bool&) { go = false; });
  EXPECT_THROW(client.SetLockWait(5), EAbort);
}

TEST_F(DeadSessions, SessionInfoListsMainSessionsAndTheSweepClearsInMemoryFilesOnceNoneIsLeft) {
  TDataSession& admin = LoggedInClient(true, true); // administration sessions are neither listed nor kept
  TRawSession live = RawLogin();
  TRawSession dead = RawLogin();
  dead.Peer->Reset();
  ASSERT_TRUE(Eventually([&] { return IsDead(dead.Handle); }));
  TServerSessionInfo info;
  EXPECT_FALSE(FServer->GetServerSessionInfo(0, info));
  ASSERT_TRUE(FServer->GetServerSessionInfo(1, info));
  EXPECT_EQ(info.SessionID, live.Handle);
  EXPECT_EQ(info.UserName, kUser);
  EXPECT_EQ(info.UserAddress, "127.0.0.1");
  ASSERT_TRUE(FServer->GetServerSessionInfo(2, info));
  EXPECT_EQ(info.SessionID, dead.Handle);
  EXPECT_EQ(info.UserAddress, "");
  EXPECT_EQ(info.LastUserAddress, "127.0.0.1");
  EXPECT_FALSE(FServer->GetServerSessionInfo(3, info));

  TSharedFileLists& files = DataEngine().FileLists();
  TBaseFile* file = nullptr;
  int32_t fileHandle = files.CreateFile("rawpeer1/itens.dat", file, {.InMemory = true});
  ASSERT_GT(fileHandle, 0);
  files.CloseFile(file, true, fileHandle);
  FServer->RemoveDeadSessions();
  EXPECT_TRUE(files.FileExists("rawpeer1/itens.dat", true, false));
  ASSERT_TRUE(FServer->RemoveSession(live.Handle, false));
  ASSERT_TRUE(FServer->RemoveSession(dead.Handle, false));
  EXPECT_TRUE(admin.LoggedIn());
  FServer->RemoveDeadSessions();
  EXPECT_FALSE(files.FileExists("rawpeer1/itens.dat", true, false));
}

} // namespace server_dead_sessions_test
} // namespace qorvan::test
