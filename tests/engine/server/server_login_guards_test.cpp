// What stands between a peer without a password and the server's resources: the memory of refused
// logins, the queue of password checks, the shape of a login block, the connection limit that only
// logged-in sessions fill, the small frames before a login and the escaping of log texts.

#include "server_fixture.h"

#include "engine/os/error_codes.h"
#include "engine/server/login_throttle.h"
#include "engine/server/password_checks.h"
#include "engine/server/server_log_text.h"

namespace qorvan::test {
namespace server_login_guards_test {

using TClock = std::chrono::steady_clock;

TEST(LoginThrottle, RefusalsOfAnAddressOrAUserSlowDownUpToTheCapUntilASuccessOrTheMemoryTime) {
  TLoginThrottle throttle;
  TLoginThrottleLimits limits;
  limits.BaseDelayMs = 100;
  limits.MaxDelayMs = 700;
  limits.MemoryMs = 1000;
  TClock::time_point t0 = TClock::now();
  struct Step {
    const char* Address;
    const char* User;
    int32_t Delay;
    bool Log;
  };
  // One address guesses two names, another address joins on one of them.
  const Step steps[] = {
      {"10.0.0.1", "anna", 100, true},  {"10.0.0.1", "ANNA", 200, false}, {"10.0.0.1", "bob", 400, false},
      {"10.0.0.1", "bob", 700, false},  {"10.0.0.1", "bob", 700, false},  {"10.0.0.2", "anna", 400, true},
      {"10.0.0.2", "carl", 200, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.Address) + " " + step.User);
    TLoginThrottle::TRefusal refusal = throttle.Refuse(step.Address, step.User, limits, t0);
    EXPECT_EQ(refusal.DelayMs, step.Delay);
    EXPECT_EQ(refusal.Log, step.Log);
  }
  EXPECT_EQ(throttle.Priority("10.0.0.1", "anna", limits, t0), 5 + 3);
  EXPECT_EQ(throttle.Priority("10.0.0.9", "dora", limits, t0), 0);
  EXPECT_EQ(throttle.CurrentDelay("10.0.0.9", "dora", limits, t0), 100);
  // A success forgets both its address and its user, not the others.
  throttle.Succeed("10.0.0.2", "Anna");
  EXPECT_EQ(throttle.Priority("10.0.0.2", "anna", limits, t0), 0);
  EXPECT_EQ(throttle.Priority("10.0.0.1", "bob", limits, t0), 5 + 3);
  // After the memory time a burst is over: the delay starts again and the next refusal is logged.
  TLoginThrottle::TRefusal later =
      throttle.Refuse("10.0.0.1", "bob", limits, t0 + std::chrono::milliseconds(1001));
  EXPECT_EQ(later.DelayMs, 100);
  EXPECT_TRUE(later.Log);
}

TEST(LoginThrottle, RemembersAtMostItsNumberOfAddressesAndNames) {
  TLoginThrottle throttle;
  TLoginThrottleLimits limits;
  limits.MaxEntries = 50;
  TClock::time_point t0 = TClock::now();
  for (int i = 0; i < 1000; ++i)
    throttle.Refuse("10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256),
                    "user" + std::to_string(i), limits, t0 + std::chrono::milliseconds(i));
  EXPECT_EQ(throttle.AddressCount(), 50u);
  EXPECT_EQ(throttle.UserCount(), 50u);
  // The oldest went, the latest stayed.
  EXPECT_EQ(throttle.Priority("10.0.3.231", "user999", limits, t0 + std::chrono::milliseconds(1000)), 2);
  EXPECT_EQ(throttle.Priority("10.0.0.0", "user0", limits, t0 + std::chrono::milliseconds(1000)), 0);
}

TEST(PasswordChecks, AFewRunAtOnceTheFewestRefusedGoFirstAndAFullQueueTurnsTheWorstAway) {
  TPasswordChecks checks;
  TPasswordCheckLimits limits;
  limits.MaxRunning = 1;
  limits.MaxWaiting = 3;
  std::mutex lock;
  std::condition_variable wake;
  bool release = false;
  std::vector<std::string> order;
  auto deadline = TClock::now() + std::chrono::seconds(60);
  auto run = [&](const std::string& name, const std::string& key, int32_t priority) {
    return checks.Run(key, priority, deadline, limits, [&] {
      std::unique_lock guard(lock);
      order.push_back(name);
      wake.wait(guard, [&] { return release || name != "first"; });
    });
  };
  // The steps below wait for states, never for times, so that a loaded machine only makes them slower.
  auto waitFor = [&](int32_t running, int32_t waiting) {
    for (int i = 0; i < 6000 && (checks.Running() != running || checks.Waiting() != waiting); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(checks.Running(), running);
    ASSERT_EQ(checks.Waiting(), waiting);
  };
  std::vector<std::thread> threads;
  std::map<std::string, bool> ran;
  std::mutex ranLock;
  auto start = [&](const std::string& name, const std::string& key, int32_t priority) {
    threads.emplace_back([&, name, key, priority] {
      bool checked = run(name, key, priority);
      std::lock_guard guard(ranLock);
      ran[name] = checked;
    });
  };
  start("first", "a", 0);
  waitFor(1, 0);
  start("guesser 1", "g", 5);
  waitFor(1, 1);
  start("guesser 2", "g", 5); // one more of its address already waits: 6
  waitFor(1, 2);
  start("newcomer", "n", 1);
  waitFor(1, 3);
  start("good", "b", 0); // the queue is full: the worst waiting one, guesser 2, is turned away
  waitFor(1, 3);
  start("worse", "w", 9); // worse than all: turned away itself
  auto turnedAway = [&] {
    std::lock_guard guard(ranLock);
    return ran.size();
  };
  for (int i = 0; i < 6000 && turnedAway() < 2; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(turnedAway(), 2u);
  {
    std::lock_guard guard(lock);
    release = true;
  }
  wake.notify_all();
  for (auto& thread : threads)
    thread.join();
  EXPECT_EQ(order, (std::vector<std::string>{"first", "good", "newcomer", "guesser 1"}));
  EXPECT_FALSE(ran["guesser 2"]);
  EXPECT_FALSE(ran["worse"]);
  // An attempt whose deadline passes while it waits, or that is asked to stop, is not checked. The check
  // in the way runs until both have given up, however long the machine takes to get there.
  std::atomic<bool> done{false};
  std::thread busy([&] {
    checks.Run("x", 0, deadline, limits, [&] {
      while (!done)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
  });
  waitFor(1, 0);
  bool checked = false;
  EXPECT_FALSE(
      checks.Run("y", 0, TClock::now() + std::chrono::milliseconds(50), limits, [&] { checked = true; }));
  std::atomic<bool> stop{true};
  EXPECT_FALSE(checks.Run(
      "z", 0, deadline, limits, [&] { checked = true; }, &stop));
  done = true;
  EXPECT_FALSE(checked);
  busy.join();
  EXPECT_EQ(checks.Waiting(), 0);
}

TEST(ServerLogText, ControlCharactersAndUndefinedBytesAreWrittenAsHex) {
  EXPECT_EQ(EscapeLogText("anna"), "anna");
  EXPECT_EQ(EscapeLogText("x\n2031 [INFO]\r\x1b[2J\x7f\x81\x9d\t"),
            "x\\x0A2031 [INFO]\\x0D\\x1B[2J\\x7F\\x81\\x9D\\x09");
  EXPECT_EQ(EscapeLogText(std::string("a\0b", 3)), "a\\x00b");
  EXPECT_EQ(EscapeLogText("Jo\xe3o \x80"), "Jo\xe3o \x80"); // letters and signs of CP1252 stay
}

using LoginGuards = ServerFixture;

uint16_t Reply(RawPeer& peer) {
  TFrameReader reply;
  return peer.ReadReply(reply) ? reply.Header().Code : uint16_t{0xFFFF};
}

TEST_F(LoginGuards, OnlyALoginBlockOfTheClientsShapeIsChecked) {
  // A block with the right name and password in it is still refused when its shape is not the one
  // a client builds, so that garbage and blocks deciphered with another key never cost a check.
  auto block = [](const std::string& user, const std::string& password, size_t size, uint8_t padding) {
    std::vector<uint8_t> plain(size, padding);
    plain[0] = static_cast<uint8_t>(user.size());
    std::copy(user.begin(), user.end(), plain.begin() + 1);
    plain[1 + user.size()] = static_cast<uint8_t>(password.size());
    std::copy(password.begin(), password.end(), plain.begin() + 2 + static_cast<ptrdiff_t>(user.size()));
    TMD5Digest key = MD5String(DataEngine().BuiltInPassword.Reveal());
    auto cipher = DataEngine().Hooks().CryptoInit(key.data(), kMD5DigestSize);
    DataEngine().Hooks().Encrypt(*cipher, plain.data(), plain.size());
    return plain;
  };
  // The administrator's name and password leave five bytes of padding.
  const size_t exact = (std::strlen(kAdminUser) + std::strlen(kAdminPassword) + 2 + 7) / 8 * 8;
  ASSERT_GT(exact, std::strlen(kAdminUser) + std::strlen(kAdminPassword) + 2);
  struct Case {
    const char* Name;
    std::vector<uint8_t> Block;
    uint16_t Code;
  };
  const Case cases[] = {
      {"as a client builds it", block(kAdminUser, kAdminPassword, exact, 0), 0},
      {"padding that is not zero", block(kAdminUser, kAdminPassword, exact, 0x55), QORVAN_REMOTEINVLOGIN},
      {"eight bytes longer than its texts", block(kAdminUser, kAdminPassword, exact + 8, 0),
       QORVAN_REMOTEINVLOGIN},
      {"an empty user name", block("", kAdminPassword, 16, 0), QORVAN_REMOTEINVLOGIN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    RawPeer peer(FServer->MainPort());
    TFrameReader reply;
    ASSERT_TRUE(peer.SendConnect());
    ASSERT_TRUE(peer.ReadReply(reply));
    TFrameBuilder login;
    login.Begin(request::kLogin);
    login.PackInt32(static_cast<int32_t>(c.Block.size()));
    login.Pack(c.Block.data(), c.Block.size());
    ASSERT_TRUE(peer.SendFrame(login));
    EXPECT_EQ(Reply(peer), c.Code);
  }
}

TEST_F(LoginGuards, SessionsWaitingForTheirLoginNeverFillTheConnectionLimit) {
  TServerConfigValues values = FServer->Configuration().GetServer();
  values.MaxConnections = 1;
  FServer->Configuration().ModifyServer(values);
  std::vector<std::unique_ptr<RawPeer>> waiting;
  for (int i = 0; i < 3; ++i) {
    waiting.push_back(std::make_unique<RawPeer>(FServer->MainPort()));
    ASSERT_TRUE(waiting.back()->SendConnect());
    EXPECT_EQ(Reply(*waiting.back()), 0);
  }
  ASSERT_TRUE(waiting[0]->SendLogin(kUser, kUserPassword));
  EXPECT_EQ(Reply(*waiting[0]), 0);
  // The limit is reached by logins: the next login is refused, and so is a new connection.
  ASSERT_TRUE(waiting[1]->SendLogin(kUser, kUserPassword));
  EXPECT_EQ(Reply(*waiting[1]), QORVAN_REMOTEMAXCONNECT);
  EXPECT_TRUE(Logged("Connection rejected, max connections reached"));
  RawPeer late(FServer->MainPort());
  ASSERT_TRUE(late.SendConnect());
  EXPECT_EQ(Reply(late), QORVAN_REMOTEMAXCONNECT);
  // Once the logged-in session logs out, the one that waited gets in.
  TFrameBuilder logout;
  logout.Begin(request::kLogout);
  ASSERT_TRUE(waiting[0]->SendFrame(logout));
  EXPECT_TRUE(waiting[0]->ClosedByServer());
  ASSERT_TRUE(waiting[2]->SendLogin(kUser, kUserPassword));
  EXPECT_EQ(Reply(*waiting[2]), 0);
}

TEST_F(LoginGuards, FramesAreSmallUntilTheLoginAndThePendingOnesHaveADeadlineThatPingsDoNotMove) {
  FServer->Limits().MaxLoginFrameSize = 1024;
  FServer->Limits().LoginDeadlineMs = 600;
  auto withFiller = [](uint16_t code, size_t filler) {
    TFrameBuilder builder;
    builder.Begin(code);
    builder.PackBool(false);
    builder.PackBool(false);
    builder.PackByte(0);
    builder.PackWord(0);
    builder.PackByte(0);
    builder.PackWord(0);
    builder.PackString(std::string(filler, 'f')); // read by no one
    return builder;
  };
  TRawSession session = RawLogin();
  TFrameBuilder large = withFiller(request::kSessionParams, 4000);
  ASSERT_TRUE(session.Peer->SendFrame(large));
  EXPECT_EQ(Reply(*session.Peer), 0); // logged in: the frame cap is the large one
  RawPeer pending(FServer->MainPort());
  ASSERT_TRUE(pending.SendConnect());
  EXPECT_EQ(Reply(pending), 0);
  TFrameBuilder tooLarge = withFiller(request::kLogin, 4000);
  ASSERT_TRUE(pending.SendFrame(tooLarge));
  EXPECT_TRUE(pending.ClosedByServer()); // not logged in: cut off without a reply
  // Pings do not keep a connection that does not log in: it is closed about when a silent one is, at
  // its login deadline. The silent one, timed on this machine now, sets the allowance; a slow pair is
  // timed again before it counts.
  auto closedAfter = [&](bool pings) {
    RawPeer peer(FServer->MainPort());
    EXPECT_TRUE(peer.SendConnect());
    EXPECT_EQ(Reply(peer), 0);
    TClock::time_point started = TClock::now();
    bool closed = false;
    while (!closed && TClock::now() - started < std::chrono::milliseconds(HangGuardMs())) {
      if (pings) {
        TFrameBuilder ping;
        ping.Begin(request::kPing);
        peer.SendFrame(ping);
      }
      closed = peer.ClosedByServer(100);
    }
    EXPECT_TRUE(closed);
    return TClock::now() - started;
  };
  TClock::duration pinging = TClock::duration::max(), allowed{};
  for (int round = 0; round < 3 && pinging >= allowed; ++round) {
    allowed = std::max<TClock::duration>(std::chrono::milliseconds(1500), 3 * closedAfter(false));
    pinging = closedAfter(true);
  }
  EXPECT_LT(pinging, allowed);
  // The logged-in session was not touched by any of it.
  TFrameBuilder small = withFiller(request::kSessionParams, 0);
  ASSERT_TRUE(session.Peer->SendFrame(small));
  EXPECT_EQ(Reply(*session.Peer), 0);
}

} // namespace server_login_guards_test
} // namespace qorvan::test
