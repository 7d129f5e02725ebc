/*
 * Checks a server from both ends: clients and raw peers connect over its ports, then the tests
 * look at the matching server session, the configuration's counters and the log. A session found
 * with AcquireSession is held until UnlockSession, so a lookup that succeeds is paired with an
 * unlock. Log records gather in FLog, guarded by FLogLock, and tests that count lines clear it
 * first. Work the server finishes after a client call has returned is awaited with Eventually.
 */
#include "server_fixture.h"

#include "engine/os/error_codes.h"
#include "engine/runtime/engine_error.h"
#include "engine/server/server_connection.h"
#include "engine/server/server_session.h"

#include <cstring>
#include <filesystem>

namespace qorvan::test {
namespace server_sessions_test {

using ServerSessions = ServerFixture;

// The lock wait set by the client must turn up in the server's own session object, which shows
// that the request crossed the connection.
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
    // Logout can return before the server has dropped the session, so the lookup is repeated until
    // it gives null. A session still found has to be unlocked at once, or this polling would
    // itself hold it.
    EXPECT_TRUE(Eventually([&] {
      TBaseSession* session = FServer->AcquireSession(client.Remote().RemoteID, admin, true);
      if (session)
        FServer->UnlockSession(*session);
      return session == nullptr;
    }));
  }
  EXPECT_EQ(FServer->GetServerSessionCount(), 0);
  EXPECT_EQ(FServer->Configuration().UserConnections(kUser), 0);
  EXPECT_TRUE(Logged("Login"));
  EXPECT_TRUE(Logged("Admin login"));
  EXPECT_TRUE(Logged("Logout"));
  EXPECT_TRUE(Logged("Admin logout"));
}

} // namespace server_sessions_test
} // namespace qorvan::test

namespace qorvan::test {
namespace server_sessions_test {

// Starting twice and stopping twice must act once each: one callback call and one log line for
// each direction, plus the key warning, make the three lines.
TEST_F(ServerSessions, StartAndStopLogOnceAndReportUpTime) {
  // The fixture's server goes first and the log is cleared after it, so that lines from its
  // shutdown are not counted.
  FServer.reset();
  {
    std::lock_guard guard(FLogLock);
    FLog.clear();
  }
  int starts = 0, stops = 0;
  // The hooks belong to the engine, not to this server, and the lambdas hold references to locals,
  // so both are emptied below before those locals go away.
  DataEngine().ServerHooks().SetServerStartCallback([&] { ++starts; });
  DataEngine().ServerHooks().SetServerStopCallback([&] { ++stops; });
  TServerSettings settings;
  settings.MainPort = 0;
  TDataServer server(settings);
  EXPECT_EQ(server.GetUpTime(), -1);
  server.StartMainServer();
  server.StartMainServer(); // running: nothing, no log line
  EXPECT_EQ(server.GetUpTime(), 0);
  EXPECT_EQ(server.GetMemoryUsage(), 0);
  server.StopMainServer();
  server.StopMainServer();
  EXPECT_EQ(server.GetUpTime(), -1);
  auto log = Log();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].Text, "Starting server on all addresses and port 0");
  EXPECT_EQ(log[0].EventType, leServerStart);
  EXPECT_EQ(log[0].ClientRequestName, "REQUEST_CONNECTPARAMS");
  EXPECT_EQ(log[0].ClientSession, 0);
  // Without a key of its own the server says that anyone with the program can read its connections.
  EXPECT_EQ(log[1].Category, lcWarning);
  EXPECT_EQ(log[1].Text, "Connections are enciphered with the built-in key, which every copy of the program "
                         "knows: give the server an encryption password of its own");
  EXPECT_EQ(log[2].Text, "Stopping server on all addresses and port 0");
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(stops, 1);
  DataEngine().ServerHooks().SetServerStartCallback({});
  DataEngine().ServerHooks().SetServerStopCallback({});

  // A port in use: the failure is logged as an error and raised.
  TListenSocket taken;
  // Port 0 lets the system pick a free port and LocalPort tells which one, so the second server is
  // sure to meet a port already in use.
  taken.Listen("127.0.0.1", 0);
  settings.MainAddress = "127.0.0.1";
  settings.MainPort = taken.LocalPort();
  settings.EncryptionPassword = TSecretText("a key of its own");
  TDataServer second(settings);
  EXPECT_THROW(second.StartMainServer(), std::exception);
  EXPECT_EQ(second.GetUpTime(), -1);
  log = Log();
  ASSERT_EQ(log.size(), 5u); // no warning about the key this time
  EXPECT_EQ(log[3].Text,
            "Starting server on address 127.0.0.1 and port " + std::to_string(settings.MainPort));
  EXPECT_EQ(log.back().Category, lcError);
  EXPECT_EQ(log.back().Text.rfind("Internal error starting server [", 0), 0u);
}

} // namespace server_sessions_test
} // namespace qorvan::test

namespace qorvan::test {
namespace server_sessions_test {

TEST_F(ServerSessions, TracesFollowTheConnectionAndNeverHoldThePassword) {
  TDataSession& client = NewClient();
  std::vector<TDataTraceRecord> traces;
  // Tracing and its callback have to be in place before Connect, or the connect record would be
  // missed and the indexes used below would shift.
  client.Remote().Tracing = true;
  client.Remote().SetTraceCallback([&](const TDataTraceRecord& record) { traces.push_back(record); });
  client.Remote().Connect();
  client.Remote().Login();
  client.SetLockWait(77);
  client.Remote().Logout();
  std::vector<std::pair<TTraceEventType, std::string>> seen;
  for (const auto& record : traces) {
    seen.emplace_back(record.EventType, record.EventType == TTraceEventType::teRequest
                                            ? record.RemoteRequestName
                                            : std::string());
    EXPECT_EQ(record.RemoteAddress, "127.0.0.1");
    EXPECT_EQ(record.RemotePort, FServer->MainPort());
    for (const std::string* text :
         {&record.RemoteHost, &record.RemoteAddress, &record.RemoteService, &record.RemoteUser,
          &record.RemoteRequestName, &record.RemoteReplyResultName})
      EXPECT_EQ(text->find(kUserPassword), std::string::npos);
  }
  using E = TTraceEventType;
  // A logout gets no reply, only the disconnect. Counting from 0, index 3 is the login request,
  // the one that has to deal with the password, so it is examined further below.
  const std::vector<std::pair<TTraceEventType, std::string>> expected = {
      {E::teConnect, ""},   {E::teRequest, "REQUEST_CONNECTPARAMS"},
      {E::teReply, ""},     {E::teRequest, "REQUEST_LOGIN"},
      {E::teReply, ""},     {E::teRequest, "REQUEST_SESSIONPARAMS"},
      {E::teReply, ""},     {E::teRequest, "REQUEST_LOGOUT"},
      {E::teDisconnect, ""}};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(traces[3].RemoteRequestSize % 8, 0);
  EXPECT_EQ(traces[3].RemoteUser, kUser);

  // The packed form hosts receive: 1,567 bytes, texts as a length byte and their characters.
  auto bytes = traces[3].ToBytes();
  ASSERT_EQ(bytes.size(), 1567u);
  auto text = [&](size_t offset) {
    return std::string(bytes.begin() + offset + 1, bytes.begin() + offset + 1 + bytes[offset]);
  };
  // Copied rather than read through a cast pointer, because offsets such as 527 are not aligned
  // for a 32-bit integer.
  auto int32At = [&](size_t offset) {
    int32_t value;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
  };
  EXPECT_EQ(bytes[8], 3); // teRequest
  // Each text takes 256 bytes, one for the length and 255 for characters, and the offsets follow
  // from that: 271 + 256 = 527 for the port, 527 + 4 + 256 = 787 for the user, 787 + 256 = 1043
  // for the two-byte request code, 1045 + 256 = 1301 for the size.
  EXPECT_EQ(text(271), "127.0.0.1");
  EXPECT_EQ(int32At(527), FServer->MainPort());
  EXPECT_EQ(text(787), kUser);
  EXPECT_EQ(bytes[1043] | bytes[1044] << 8, request::kLogin);
  EXPECT_EQ(text(1045), "REQUEST_LOGIN");
  EXPECT_EQ(int32At(1301), traces[3].RemoteRequestSize);
  TDataTraceRecord longHost;
  longHost.RemoteHost = std::string(300, 'h');
  EXPECT_EQ(longHost.ToBytes()[15], 255); // cut to 255 characters
}

// Follows one user's rights from the configuration into the server session: from name to folder,
// from name to rights bits, then the check of a single right on an open directory.
TEST_F(ServerSessions, AServerSessionTakesDatabaseFoldersAndRightsFromTheConfiguration) {
  std::string folder = ::testing::TempDir() + "qorvan_session_db";
  TConfiguration& configuration = FServer->Configuration();
  bool directoryError = false;
  ASSERT_TRUE(configuration.AddDatabase("Estoque", "", folder, directoryError));
  ASSERT_TRUE(configuration.AddDatabaseUser("Estoque", "an*", 1 | 4)); // read and update
  ASSERT_TRUE(configuration.AddDatabase("Segredo", "", "", directoryError));
  TRawSession raw = RawLogin();
  auto* session = static_cast<TServerSession*>(FServer->AcquireSession(raw.Handle, false, true));
  ASSERT_NE(session, nullptr);
  TDataSession& data = session->DataSession();
  EXPECT_EQ(data.Name, std::string(kUser) + "_" + std::to_string(raw.Handle));
  EXPECT_EQ(data.UserName, kUser);
  auto errorOf = [](auto action) -> uint16_t {
    try {
      action();
    } catch (const EQORVANEngineError& error) {
      return error.ErrorCode();
    }
    return 0;
  };

  std::string path;
  int32_t rights = 0;
  // The client process's own in-memory database, in any case, apart from the same process text
  // of a peer at another address.
  data.DoGetPath("memory", path);
  EXPECT_EQ(path, "127.0.0.1#rawpeer1");
  data.DoGetRights("MEMORY", rights);
  EXPECT_EQ(rights, kAdminRights);
  data.DoGetPath("estoque", path);
  EXPECT_EQ(path, std::filesystem::absolute(folder).lexically_normal().string());
  data.DoGetRights("Estoque", rights);
  EXPECT_EQ(rights, 5);
  // A database the user may not read is as unknown as one that does not exist.
  EXPECT_EQ(errorOf([&] { data.DoGetPath("Segredo", path); }), QORVAN_REMOTENODB);
  EXPECT_EQ(errorOf([&] { data.DoGetPath("Nada", path); }), QORVAN_REMOTENODB);

  TDataDirectory* directory = data.OpenDataDirectory("Estoque", folder);
  // The directory is opened directly here, so the rights just read (5) are set by hand before
  // DoCheckRights is tried on it.
  directory->ServerRights = rights;
  EXPECT_EQ(&TServerThread::GetDataDirectory(*session, directory->GetHandle()), directory);
  EXPECT_EQ(errorOf([&] { TServerThread::GetDataDirectory(*session, directory->GetHandle() + 1); }),
            QORVAN_REMOTEINVREQUEST);
  struct Case {
    int32_t Right;
    uint16_t Error;
  };
  // A right is a bit number: 5 has bits 0 and 2 set, so 0 and 2 pass while 1 and 10 are refused.
  // The numbers 11 and -1 raise no error.
  const Case cases[] = {{0, 0},  {2, 0}, {1, QORVAN_REMOTENOTAUTH}, {10, QORVAN_REMOTENOTAUTH},
                        {11, 0}, {-1, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(errorOf([&] { data.DoCheckRights(*directory, c.Right); }), c.Error) << c.Right;
  // Written out instead of using errorOf, which keeps only the code, because the names carried by
  // the error are checked too.
  try {
    data.DoCheckRights(*directory, 3);
    ADD_FAILURE() << "delete is not granted";
  } catch (const EQORVANEngineError& error) {
    EXPECT_EQ(error.ErrorUserName(), kUser);
    EXPECT_EQ(error.ErrorDatabaseName(), "Estoque");
  }
  // The directory was opened through the session's data, so it is closed while the session is
  // still held, and the folder is removed only after that.
  data.CloseDataDirectory(directory);
  FServer->UnlockSession(*session);
  std::filesystem::remove_all(folder);
}

// With a cache of 1 the thread of an ended connection waits for the next and serves all three;
// with 0 each connection gets a thread other than the one before it.
TEST_F(ServerSessions, AThreadWhoseConnectionEndedServesTheNextOneWithinTheCacheSize) {
  for (int32_t cacheSize : {1, 0}) {
    SCOPED_TRACE(cacheSize);
    TServerSettings settings;
    settings.MainThreadCacheSize = cacheSize;
    StartServer(settings);
    {
      std::lock_guard guard(FLogLock);
      FLog.clear();
    }
    // Each logs in: the acceptance of connections that never do is logged once per burst.
    for (int i = 0; i < 3; ++i) {
      RawPeer peer(FServer->MainPort());
      ASSERT_TRUE(peer.SendConnect());
      TFrameReader reply;
      ASSERT_TRUE(peer.ReadReply(reply));
      ASSERT_TRUE(peer.SendLogin(kUser, kUserPassword));
      ASSERT_TRUE(peer.ReadReply(reply));
      ASSERT_EQ(reply.Header().Code, 0);
      TFrameBuilder logout;
      logout.Begin(request::kLogout);
      ASSERT_TRUE(peer.SendFrame(logout));
      EXPECT_TRUE(peer.ClosedByServer());
      // The next peer must not connect while this session lives, or a second thread would be
      // needed and the comparison of threads would mean nothing.
      ASSERT_TRUE(Eventually([&] { return FServer->GetServerSessionCount() == 0; }));
      std::this_thread::sleep_for(std::chrono::milliseconds(100)); // the thread goes back to the cache
    }
    std::vector<int32_t> threads;
    for (const auto& record : Log())
      if (record.Text == "Connection accepted")
        threads.push_back(record.ClientThread);
    ASSERT_EQ(threads.size(), 3u);
    if (cacheSize > 0) {
      EXPECT_EQ(threads[0], threads[1]);
      EXPECT_EQ(threads[1], threads[2]);
    } else {
      EXPECT_NE(threads[0], threads[1]);
      EXPECT_NE(threads[1], threads[2]);
    }
  }
}

} // namespace server_sessions_test
} // namespace qorvan::test
