/*
 * Plays the server's side of a conversation from a script and checks how the client connects,
 * reports errors, answers callbacks, logs in and times out. Each test gives a ScriptedPeer a
 * lambda that reads requests and writes replies, then drives a session from Client() against the
 * peer's port. A request runs in a set order: StartRemoteRequest, BeginPack, EndPack, a send and
 * receive, then EndRemoteRequest. What the lambda records goes into locals captured by reference,
 * which are declared before the peer so that they outlive it.
 */
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/core/remote_client.h"
#include "engine/core/remote_frame.h"
#include "engine/os/error_codes.h"
#include "engine/os/os_socket.h"
#include "engine/runtime/engine_error.h"
#include "engine/runtime/silent_abort.h"

#include "scripted_peer.h"
#include "tests/support/test_scale.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace qorvan {
namespace remote_client_test {

using test::ScriptedPeer;

// The engine hands out the sessions, and the fixture keeps their addresses so that its destructor
// closes them even when an assertion ends a test early. The peer is a local of the test body, so
// it is already gone by then.
class RemoteClientScripted : public ::testing::Test {
protected:
  TDataSession& Client(int32_t port) {
    TDataSession& session = DataEngine().StartDataSession();
    FSessions.push_back(&session);
    session.SetIsRemote(true);
    session.Port = port;
    // The guard is in milliseconds and TimeOut in whole seconds, so 30000 becomes 30. A guard
    // under 1000 would become 0.
    session.TimeOut = static_cast<uint16_t>(qorvan::test::HangGuardMs() / 1000);
    return session;
  }
  ~RemoteClientScripted() override {
    for (TDataSession* session : FSessions)
      DataEngine().CloseDataSession(session);
  }
  std::vector<TDataSession*> FSessions;
};

TEST_F(RemoteClientScripted, ConnectReadsWhatEachServerVersionSends) {
  struct Case {
    int64_t Version;
    int32_t Build;
    const char* UniqueID;
  };
  // Each row is a server that sends more than the one before: first no build number, then a build
  // number, then a unique ID as well. What a server does not send must read as 0 or empty.
  for (const Case& c : {Case{42200, 0, ""}, Case{43000, 12, ""}, Case{43800, 12, "{UNIQUE}"}}) {
    SCOPED_TRACE(c.Version);
    ScriptedPeer peer([&](ScriptedPeer& p) { p.AnswerConnect(c.Version); });
    TDataSession& session = Client(peer.Port());
    session.Remote().Connect();
    EXPECT_EQ(session.Remote().RemoteID, 7);
    EXPECT_EQ(session.Remote().RemoteEngineVersion, c.Version);
    EXPECT_EQ(session.Remote().RemoteEngineBuildNumber, c.Build);
    EXPECT_EQ(session.Remote().RemoteUniqueID, c.UniqueID);
    session.Remote().Disconnect();
  }
}

TEST_F(RemoteClientScripted, ErrorRepliesCarryTheServersContextAndPositionFromVersion409) {
  for (int64_t version : {40800, 44300}) {
    SCOPED_TRACE(version);
    ScriptedPeer peer([&](ScriptedPeer& p) {
      p.AnswerConnect(version);
      TFrameReader request;
      if (p.Read(request))
        p.WriteError(11294, version >= kVersionErrorPosition);
    });
    TDataSession& session = Client(peer.Port());
    session.Remote().Connect();
    session.Remote().StartRemoteRequest();
    session.Remote().BeginPack(60).PackString("db");
    session.Remote().EndPack();
    // An error reply does not throw here. It is held until CheckForException turns it into an
    // exception; one thrown at this point would escape the try below and fail the test.
    session.Remote().SendReceive(true);
    try {
      session.Remote().CheckForException();
      ADD_FAILURE() << "no error";
    } catch (const EQORVANEngineError& error) {
      EXPECT_EQ(error.ErrorCode(), 11294);
      EXPECT_EQ(error.ErrorRemoteName(), "127.0.0.1");
      EXPECT_EQ(error.ErrorDatabaseName(), "db");
      EXPECT_EQ(error.ErrorLine(), version >= kVersionErrorPosition ? 3 : 0);
      EXPECT_EQ(error.ErrorColumn(), version >= kVersionErrorPosition ? 9 : 0);
    }
    session.Remote().EndRemoteRequest();
  }
}

TEST_F(RemoteClientScripted, ProcedureProgressAndPasswordCallbacksAreAnsweredOthersReachTheCaller) {
  // Holds one byte for each callback answered. 0xEE stands for a frame that was not a callback
  // response, so it cannot be mistaken for a real 0 or 1.
  std::vector<uint8_t> answers;
  ScriptedPeer peer([&](ScriptedPeer& p) {
    p.AnswerConnect(kEngineVersion);
    TFrameReader request;
    if (!p.Read(request))
      return;
    TFrameBuilder callback;
    callback.Begin(QORVAN_REMOTECALLBACK);
    // The first word of the body selects the callback and its arguments follow in a fixed order:
    // here the text, the percentage and the abort flag.
    callback.PackWord(callback::kProcedureProgress);
    callback.PackString("halfway");
    callback.PackWord(50);
    callback.PackBool(false);
    p.Write(callback);
    if (!p.Read(request))
      return;
    answers.push_back(request.Header().Code == request::kCallbackResponse ? request.Byte() : 0xEE);
    callback.Begin(QORVAN_REMOTECALLBACK);
    callback.PackWord(callback::kPasswordNeeded);
    p.Write(callback);
    if (!p.Read(request))
      return;
    answers.push_back(request.Header().Code == request::kCallbackResponse ? request.Byte() : 0xEE);
    callback.Begin(QORVAN_REMOTECALLBACK);
    // The client does not answer this kind itself. Receive returns the 2 and leaves the 75 as the
    // next word for the caller to read.
    callback.PackWord(2);
    callback.PackWord(75);
    p.Write(callback);
  });
  TDataSession& session = Client(peer.Port());
  std::string status;
  session.SetProcedureProgressCallback(
      nullptr, [&](TClientData*, const std::string& text, uint16_t percent, bool& abort) {
        status = text + " " + std::to_string(percent);
        abort = true;
      });
  session.SetPasswordCallback(nullptr, [](TClientData*) { return false; });
  session.Remote().Connect();
  session.Remote().StartRemoteRequest();
  session.Remote().BeginPack(810);
  session.Remote().EndPack();
  // A single Receive answers both earlier callbacks on its own and returns only at the third.
  session.Remote().Send();
  EXPECT_EQ(session.Remote().Receive(), 2); // progress reaches the caller
  EXPECT_EQ(session.Remote().Reply().Word(), 75);
  session.Remote().EndRemoteRequest();
  EXPECT_EQ(status, "halfway 50");
  EXPECT_EQ(answers, (std::vector<uint8_t>{1, 0})); // abort asked; no password supplied
}

TEST_F(RemoteClientScripted, LoginGivesUpAfterThreeRefusalsOrWhenTheHostDeclines) {
  int logins = 0;
  std::vector<std::vector<uint8_t>> blocks;
  ScriptedPeer peer([&](ScriptedPeer& p) {
    p.AnswerConnect(kEngineVersion);
    TFrameReader request;
    // Every login gets the same refusal, until the client stops sending. The block is copied out
    // because Next() gives only a view, and the frame behind it is read into again on the next
    // turn.
    while (p.Read(request)) {
      ++logins;
      request.Int32();
      std::string_view block = request.Next();
      blocks.emplace_back(block.begin(), block.end());
      TFrameBuilder reply;
      reply.Begin(QORVAN_REMOTEINVLOGIN);
      p.Write(reply);
    }
  });
  TDataSession& session = Client(peer.Port());
  session.UserName = "ab";
  session.Password = TSecretText("c");
  int asked = 0;
  session.Remote().SetLoginCallback([&](std::string& user, std::string& password) {
    ++asked;
    user = "ab";
    password = "c";
    return true;
  });
  session.Remote().Connect();
  try {
    session.Remote().Login();
    ADD_FAILURE() << "no error";
  } catch (const EQORVANEngineError& error) {
    EXPECT_EQ(error.ErrorCode(), QORVAN_REMOTEINVLOGIN);
    EXPECT_EQ(std::string(error.what()).find('c' + std::string(" ")), std::string::npos);
  }
  // The first attempt uses the session's own name and password, so the host is asked only before
  // the second and third: 1 + 2 = 3 blocks.
  EXPECT_EQ(asked, 2);
  EXPECT_FALSE(session.Connected());
  EXPECT_TRUE(session.Password.IsEmpty());
  // Every block: 8 bytes, enciphered with the connection key; plain it reads 2 'a' 'b' 1 'c' 0 0 0.
  ASSERT_EQ(blocks.size(), 3u);
  // Decrypt works in place, so it gets a copy and blocks[0] keeps the bytes as sent for the last
  // comparison. The name and password with their lengths take 1 + 2 + 1 + 1 = 5 bytes, and three
  // zeros fill the block up to 8.
  std::vector<uint8_t> plain = blocks[0];
  ASSERT_EQ(plain.size(), 8u);
  TMD5Digest key = MD5String(DataEngine().BuiltInPassword.Reveal());
  auto cipher = DataEngine().Hooks().CryptoInit(key.data(), kMD5DigestSize);
  DataEngine().Hooks().Decrypt(*cipher, plain.data(), plain.size());
  EXPECT_EQ(plain, (std::vector<uint8_t>{2, 'a', 'b', 1, 'c', 0, 0, 0}));
  EXPECT_NE(blocks[0], plain);

  // This script answers the connect and nothing more. A host that declines must end the login with
  // EAbort, not with an engine error.
  ScriptedPeer declined([&](ScriptedPeer& p) { p.AnswerConnect(kEngineVersion); });
  TDataSession& other = Client(declined.Port());
  other.Remote().SetLoginCallback([](std::string&, std::string&) { return false; });
  other.Remote().Connect();
  EXPECT_THROW(other.Remote().Login(), EAbort);
}

TEST_F(RemoteClientScripted, NoReplyInTimeAsksTheHostThenGivesUp) {
  // The peer keeps the connection open, silent, until the client has given up.
  std::atomic<bool> gaveUp{false};
  ScriptedPeer peer([&](ScriptedPeer& p) {
    p.AnswerConnect(kEngineVersion);
    TFrameReader request;
    p.Read(request);
    // The deadline ends the wait even if the client never gives up, so a failure cannot hang the
    // peer.
    for (auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(test::HangGuardMs());
         !gaveUp && std::chrono::steady_clock::now() < end;)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  });
  TDataSession& session = Client(peer.Port());
  // Replaces the long guard from Client(), because this test has to sit through the timeout twice.
  session.TimeOut = 1;
  int asked = 0;
  session.Remote().SetTimeoutCallback([&](bool& stay) {
    // The first call gives 1 < 2 and waits on; the second gives 2 < 2, which is false, so the
    // client gives up and the peer's loop is released.
    stay = ++asked < 2;
    gaveUp = !stay;
  });
  session.Remote().Connect();
  session.Remote().StartRemoteRequest();
  session.Remote().BeginPack(40);
  session.Remote().EndPack();
  session.Remote().Send();
  EXPECT_THROW(session.Remote().Receive(), EAbort);
  session.Remote().EndRemoteRequest();
  EXPECT_EQ(asked, 2);
  EXPECT_FALSE(session.Connected());
}

} // namespace remote_client_test
} // namespace qorvan
