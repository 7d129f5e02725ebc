/*
 * Runs a server that asks its client something while a request is still being handled: a table
 * password, or whether a procedure should go on. The fixture registers request codes whose
 * handlers put such questions through the session and reply with the outcome. Some tests send them
 * through a full client with callbacks, others through a raw peer that writes frames itself and
 * can stay silent, answer wrongly or drop the connection. The password handler also records its
 * results in a locked list, which tests compare with what they expect. Progress reports of large
 * frames are covered too.
 */
#include "server_fixture.h"

#include "engine/os/error_codes.h"
#include "engine/runtime/engine_error.h"
#include "engine/server/server_connection.h"

#include <atomic>
#include <functional>

namespace qorvan::test {
namespace server_callbacks_test {

// Requests that only these tests serve: one asks the client for a table password through the engine
// session, one reports a server procedure's progress twice, one answers at once.
constexpr uint16_t kAskPassword = 60001;
constexpr uint16_t kProcedureSteps = 60002;
constexpr uint16_t kEcho = 60003;
constexpr uint16_t kEchoBack = 60004; // answers with the request's first value
constexpr uint16_t kSlow = 60005;     // takes 300 ms

class ServerCallbacks : public ServerFixture {
protected:
  void SetUp() override {
    ServerFixture::SetUp();
    // The handler captures the fixture, so its registration must not outlive the test; TearDown
    // puts an empty handler in its place.
    RegisterMainRequestHandler(kAskPassword, [this](TServerThread& connection, TServerSession& session) {
      bool supplied = session.DataSession().AskForPassword();
      // The lock is taken only after the question has ended. Requests served during the wait can
      // run this same handler, as in the nesting test, and would block on a lock held across it.
      std::lock_guard guard(FAnswersLock);
      FAnswers.push_back(supplied ? 1 : 0);
      connection.BeginReply(0);
      connection.Reply().PackBool(supplied);
    });
    RegisterMainRequestHandler(kProcedureSteps, [](TServerThread& connection, TServerSession& session) {
      bool first = false, second = false;
      session.DataSession().DoProcedureProgress("Copiando", 40, first);
      session.DataSession().DoProcedureProgress("Copiando", 60, second);
      connection.BeginReply(0);
      connection.Reply().PackBool(first);
      connection.Reply().PackBool(second);
    });
    RegisterMainRequestHandler(kEcho, [](TServerThread& connection, TServerSession&) {
      connection.BeginReply(0);
      connection.Reply().PackInt32(7);
    });
    RegisterMainRequestHandler(kSlow, [](TServerThread& connection, TServerSession&) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      connection.BeginReply(0);
    });
    RegisterMainRequestHandler(kEchoBack, [](TServerThread& connection, TServerSession&) {
      std::string value = connection.Request().String();
      connection.BeginReply(0);
      connection.Reply().PackString(value);
    });
  }
  void TearDown() override {
    for (uint16_t code : {kAskPassword, kProcedureSteps, kEcho, kEchoBack, kSlow})
      RegisterMainRequestHandler(code, {});
    ServerFixture::TearDown();
  }

  // One request with an empty body from a real client; the flags of its reply.
  std::vector<bool> Call(TDataSession& client, uint16_t code) {
    std::vector<bool> flags;
    // Both ways out after this call go through EndRemoteRequest: the normal one below and the
    // catch block, which then rethrows for the test to see.
    client.Remote().StartRemoteRequest();
    try {
      client.Remote().BeginPack(code);
      client.Remote().EndPack();
      client.Remote().SendReceive(true);
      client.Remote().CheckForException();
      while (client.Remote().Reply().Remaining() > 0)
        flags.push_back(client.Remote().Reply().Bool());
    } catch (...) {
      client.Remote().EndRemoteRequest();
      throw;
    }
    client.Remote().EndRemoteRequest();
    return flags;
  }

  static bool SendEmpty(RawPeer& peer, uint16_t code) {
    TFrameBuilder builder;
    builder.Begin(code);
    return peer.SendFrame(builder);
  }
  // The value is passed as raw bytes so that a test can also send a width the server does not
  // expect, such as {1, 0} in place of {1}.
  static bool SendAnswer(RawPeer& peer, const std::vector<uint8_t>& value) {
    TFrameBuilder builder;
    builder.Begin(request::kCallbackResponse);
    builder.Pack(value.data(), value.size());
    return peer.SendFrame(builder);
  }
  // Sends the password request and reads the callback message.
  static void StartPasswordQuestion(RawPeer& peer) {
    // A failed ASSERT leaves only this helper; the calling test goes on after it. On success the
    // server's handler is left waiting inside AskForPassword.
    ASSERT_TRUE(SendEmpty(peer, kAskPassword));
    TFrameReader message;
    ASSERT_TRUE(peer.ReadReply(message));
    ASSERT_EQ(message.Header().Code, QORVAN_REMOTECALLBACK);
    EXPECT_EQ(message.Word(), callback::kPasswordNeeded);
  }

  // What the password handler got, in order.
  std::vector<int> Answers() {
    std::lock_guard guard(FAnswersLock);
    return FAnswers;
  }
  std::mutex FAnswersLock;
  std::vector<int> FAnswers;
};

TEST_F(ServerCallbacks, PasswordAndProcedureProgressQuestionsReachTheClientAndBringItsAnswersBack) {
  TDataSession& client = LoggedInClient();
  int asked = 0;
  client.SetPasswordCallback(nullptr, [&](TClientData*) {
    ++asked;
    return true;
  });
  EXPECT_EQ(Call(client, kAskPassword), std::vector<bool>{true});
  client.SetPasswordCallback(nullptr, nullptr);
  EXPECT_EQ(Call(client, kAskPassword), std::vector<bool>{false}); // the client has no one to ask
  EXPECT_EQ(asked, 1);

  std::vector<std::pair<std::string, uint16_t>> seen;
  client.SetProcedureProgressCallback(
      nullptr, [&](TClientData*, const std::string& status, uint16_t percent, bool& abort) {
        seen.emplace_back(status, percent);
        // 40 leaves the flag false and 60 sets it, which gives the reply {false, true}.
        abort = percent >= 50;
      });
  EXPECT_EQ(Call(client, kProcedureSteps), (std::vector<bool>{false, true}));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], std::make_pair(std::string("Copiando"), uint16_t{40}));
  EXPECT_EQ(seen[1].second, 60);
}

TEST_F(ServerCallbacks, WhileAQuestionWaitsOnlyTheAnswerPingsAndDataRequestsAreServed) {
  TRawSession session = RawLogin();
  RawPeer& peer = *session.Peer;
  StartPasswordQuestion(peer);
  TFrameReader reply;

  ASSERT_TRUE(SendEmpty(peer, request::kPing));
  EXPECT_FALSE(peer.ReadReply(reply, 300)); // never answered, also here

  struct Case {
    const char* Name;
    uint16_t Code;
    uint16_t Result;
  };
  const Case cases[] = {
      {"a data request is served at once", kEcho, 0},
      {"connect", request::kConnect, QORVAN_REMOTEINVREQUEST},
      {"reconnect", request::kReconnect, QORVAN_REMOTEINVREQUEST},
      {"login", request::kLogin, QORVAN_REMOTEINVREQUEST},
      {"a request nobody serves", 59999, QORVAN_REMOTEINVREQUEST},
  };
  // All cases run inside one open question, so each also shows that the requests before it did not
  // end the wait.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_TRUE(SendEmpty(peer, c.Code));
    ASSERT_TRUE(peer.ReadReply(reply));
    EXPECT_EQ(reply.Header().Code, c.Result);
    if (c.Result == 0) {
      EXPECT_EQ(reply.Int32(), 7);
    }
  }
  // The answer ends the wait and the interrupted request's own reply follows.
  ASSERT_TRUE(SendAnswer(peer, {1}));
  ASSERT_TRUE(peer.ReadReply(reply));
  EXPECT_EQ(reply.Header().Code, 0);
  EXPECT_TRUE(reply.Bool());
  // Outside a question an answer is an unknown request.
  ASSERT_TRUE(SendAnswer(peer, {1}));
  ASSERT_TRUE(peer.ReadReply(reply));
  EXPECT_EQ(reply.Header().Code, QORVAN_REMOTEINVREQUEST);
  // One entry, although two answers were sent: the late one was refused and reached no handler.
  EXPECT_EQ(Answers(), std::vector<int>{1});
}

TEST_F(ServerCallbacks, AQuestionWithoutAnAnswerGetsNoPasswordAndTheConnectionStays) {
  // Short enough for the silent case to run out inside the 2000 ms that ReadReply waits below.
  FServer->Limits().IdleTimeoutMs = 400;
  struct Case {
    const char* Name;
    std::function<void(RawPeer&)> Answer;
  };
  const Case cases[] = {
      {"nothing within the time-out", [](RawPeer&) {}},
      {"an answer of the wrong width",
       [](RawPeer& peer) {
         SendAnswer(peer, {1, 0});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    {
      std::lock_guard guard(FAnswersLock);
      FAnswers.clear();
    }
    TRawSession session = RawLogin();
    StartPasswordQuestion(*session.Peer);
    c.Answer(*session.Peer);
    TFrameReader reply;
    ASSERT_TRUE(session.Peer->ReadReply(reply, 2000));
    EXPECT_EQ(reply.Header().Code, 0);
    EXPECT_FALSE(reply.Bool());
    ASSERT_TRUE(SendEmpty(*session.Peer, kEcho));
    ASSERT_TRUE(session.Peer->ReadReply(reply));
    EXPECT_EQ(reply.Int32(), 7);
    EXPECT_EQ(Answers(), std::vector<int>{0});
  }
}

TEST_F(ServerCallbacks, ASessionLostInAQuestionIsDeadThenResumedAndAskedThroughItsNewConnectionThenSwept) {
  UseTestClock();
  TRawSession session = RawLogin();
  StartPasswordQuestion(*session.Peer);
  // Dropping the connection ends the question without a password, so the waiting handler records
  // 0.
  session.Peer->Reset();
  ASSERT_TRUE(Eventually([&] { return IsDead(session.Handle); }));
  EXPECT_EQ(Answers(), std::vector<int>{0});
  EXPECT_EQ(FServer->Configuration().UserConnections(kUser), 0);

  // Resumed: the next question goes to the new connection.
  ASSERT_EQ(RawReconnect(session), 0);
  StartPasswordQuestion(*session.Peer);
  ASSERT_TRUE(SendAnswer(*session.Peer, {1}));
  TFrameReader reply;
  ASSERT_TRUE(session.Peer->ReadReply(reply));
  EXPECT_TRUE(reply.Bool());

  // A reconnect while the session waits in a question takes it over: the old connection is closed, its
  // question gets no password, and the session goes on with the new connection.
  StartPasswordQuestion(*session.Peer);
  // The old peer is kept alive apart from the session, since the test must see the server close it
  // rather than close it itself.
  std::unique_ptr<RawPeer> old = std::move(session.Peer);
  ASSERT_EQ(RawReconnect(session), 0);
  EXPECT_TRUE(old->ClosedByServer());
  ASSERT_TRUE(SendEmpty(*session.Peer, kEcho));
  ASSERT_TRUE(session.Peer->ReadReply(reply));
  EXPECT_EQ(reply.Int32(), 7);
  // In order: lost with the connection, answered with 1, cut off by the takeover.
  EXPECT_EQ(Answers(), (std::vector<int>{0, 1, 0}));
  EXPECT_EQ(FServer->Configuration().UserConnections(kUser), 1);

  // Lost again in a question, then swept by age.
  StartPasswordQuestion(*session.Peer);
  session.Peer->Reset();
  ASSERT_TRUE(Eventually([&] { return IsDead(session.Handle); }));
  SetDeadSettings(64, 60);
  // The clock counts in days, so 61.0 / 86400 is 61 seconds, one second past the 60 set above.
  FNow = FNow + 61.0 / 86400;
  FServer->RemoveDeadSessions();
  EXPECT_FALSE(Exists(session.Handle));
  EXPECT_EQ(FServer->GetServerSessionCount(), 0);
  EXPECT_EQ(FServer->Configuration().UserConnections(kUser), 0);
}

TEST_F(ServerCallbacks, LargeFramesReportProgressPieceByPieceInTheSessionsSteps) {
  TDataSession& client = LoggedInClient();
  using TSteps = std::vector<std::pair<int64_t, int32_t>>;
  TSteps sent, received;
  client.Remote().SetSendProgressCallback(
      [&](int64_t bytes, int32_t percent) { sent.emplace_back(bytes, percent); });
  client.Remote().SetReceiveProgressCallback(
      [&](int64_t bytes, int32_t percent) { received.emplace_back(bytes, percent); });
  const std::string body(300000, 'x'); // a frame of 300,032 bytes: five pieces
  // Reads deliver what has arrived, so receiving reports at the same steps but at other byte counts.
  auto receivedInSteps = [&](int32_t step) {
    if (received.size() < 2 || received.front() != std::make_pair(int64_t{0}, 0) ||
        received.back() != std::make_pair(int64_t{300032}, 100))
      return false;
    // Compares neighbours between the first and the last report only. The closing 100 may follow
    // closer than a step: with steps of 5 it can come right after another 100.
    for (size_t i = 2; i + 1 < received.size(); ++i)
      if (received[i].second < received[i - 1].second + step)
        return false;
    return true;
  };
  auto echo = [&] {
    sent.clear();
    received.clear();
    client.Remote().StartRemoteRequest();
    client.Remote().BeginPack(kEchoBack).PackString(body);
    client.Remote().EndPack();
    client.Remote().SendReceive(true);
    client.Remote().CheckForException();
    EXPECT_EQ(client.Remote().Reply().String(), body);
    client.Remote().EndRemoteRequest();
  };
  client.SetProgress(20); // a report every 5 %
  echo();
  // Percentages are cut to whole numbers: 65536 * 100 / 300032 is 21. At a step of 5 each piece is
  // reported, the last with 100, and a closing report repeats that 100.
  EXPECT_EQ(
      sent,
      (TSteps{{0, 0}, {65536, 21}, {131072, 43}, {196608, 65}, {262144, 87}, {300032, 100}, {300032, 100}}));
  EXPECT_TRUE(receivedInSteps(5));
  EXPECT_GE(received.size(), 5u);
  client.SetProgress(2); // every 50 %
  echo();
  // From 0 a report needs 50, which 65 is the first to reach; the next would need 115, so 87 and
  // the last piece's 100 are left out and only the closing report follows.
  EXPECT_EQ(sent, (TSteps{{0, 0}, {196608, 65}, {300032, 100}}));
  EXPECT_TRUE(receivedInSteps(50));
  EXPECT_LE(received.size(), 4u);
  // The callbacks refer to lists local to this test, while the client belongs to the fixture, so
  // they are removed before the lists go.
  client.Remote().SetSendProgressCallback({});
  client.Remote().SetReceiveProgressCallback({});
}

TEST_F(ServerCallbacks, QuestionsNestedByThePeerStopAtSixteenLevels) {
  TRawSession session = RawLogin();
  RawPeer& peer = *session.Peer;
  // Each request is sent while the one before still waits for its password, so the server serves
  // it inside that wait, one level deeper.
  for (int level = 0; level < 16; ++level)
    StartPasswordQuestion(peer);
  // The seventeenth is not asked: its request ends at once without a password.
  ASSERT_TRUE(SendEmpty(peer, kAskPassword));
  TFrameReader reply;
  ASSERT_TRUE(peer.ReadReply(reply));
  EXPECT_EQ(reply.Header().Code, 0);
  EXPECT_FALSE(reply.Bool());
  for (int level = 0; level < 16; ++level) {
    ASSERT_TRUE(SendAnswer(peer, {1}));
    ASSERT_TRUE(peer.ReadReply(reply));
    EXPECT_EQ(reply.Header().Code, 0);
    EXPECT_TRUE(reply.Bool());
  }
  // Results are recorded as requests end: the refused seventeenth ends first with 0, then the
  // sixteen answered ones.
  std::vector<int> expected(17, 1);
  expected[0] = 0;
  EXPECT_EQ(Answers(), expected);
}

TEST_F(ServerCallbacks, ASessionLostInTheMiddleOfARequestIsDeadOnceTheRequestEndsAndIsResumed) {
  TRawSession session = RawLogin();
  auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(SendEmpty(*session.Peer, kSlow));
  // Gives the server time to take the request, so that the connection is lost while the handler
  // sleeps its 300 ms.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  session.Peer->Reset();
  ASSERT_TRUE(Eventually([&] { return IsDead(session.Handle); }));
  // The session may not count as dead while its handler still runs, so at least the handler's 300
  // ms must have passed.
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(300));
  EXPECT_EQ(FServer->Configuration().UserConnections(kUser), 0);
  ASSERT_EQ(RawReconnect(session), 0);
  ASSERT_TRUE(SendEmpty(*session.Peer, kEcho));
  TFrameReader reply;
  ASSERT_TRUE(session.Peer->ReadReply(reply));
  EXPECT_EQ(reply.Int32(), 7);
  EXPECT_EQ(FServer->Configuration().UserConnections(kUser), 1);
}

} // namespace server_callbacks_test
} // namespace qorvan::test
