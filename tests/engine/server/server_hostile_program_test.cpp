// The real qorvan-server under hostile peers on loopback. Each attack of the table runs against one
// program whose caps are lowered by its options, so a few dozen peers reach every cap that a few
// hundred would reach at the defaults. During each attack a good client logs in and works within a
// second; after it the process holds about the threads, descriptors and memory it held before; at the
// end its log holds no line that a peer wrote. The attackers come from other loopback addresses
// (127.0.0.N) than the good client, as they would from other machines.

#include "server_program.h"

#include "engine/os/error_codes.h"
#include "engine/runtime/parallel_parts.h"

#include <algorithm>
#include <zlib.h>

namespace qorvan::test {
namespace server_hostile_program_test {

constexpr const char* kBoss = "Boss";
constexpr const char* kBossPassword = "boss-password-7";
constexpr const char* kServerKey = "the key of this server";
constexpr int32_t kMaxPendingLogins = 16;
constexpr int32_t kMaxAdminConnections = 8;
// The shortest login deadline of the attacked program; a busy machine gets a longer one (see below).
constexpr int32_t kLoginDeadlineMs = 2000;
constexpr int32_t kFrameDeadlineMs = 1000;
constexpr int32_t kMaxRefusalDelayMs = 400;
constexpr int32_t kPasswordChecks = 4;
// The most a refused login's answer may take: its password check alone takes seconds on a busy machine,
// and it may wait for others.
const int32_t kLoginReplyWaitMs = HangGuardMs();
// What one password check of the program's hashes takes in memory.
constexpr size_t kPasswordCheckKiB = 64 * 1024;

using TClock = std::chrono::steady_clock;

int64_t MsSince(TClock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - start).count();
}

std::vector<uint8_t> ConnectBody(bool encrypted, const std::string& process = "attacker") {
  std::vector<uint8_t> version(8), thread(4, 0);
  PutInt64(version.data(), kEngineVersion);
  return Concat({RawValue(version), RawValue({static_cast<uint8_t>(encrypted)}),
                 RawValue(std::vector<uint8_t>(process.begin(), process.end())), RawValue(thread)});
}

// True when the server ends the connection within waitMs without having written a byte.
bool ClosedWithoutReply(RawPeer& peer, int32_t waitMs) {
  auto end = TClock::now() + std::chrono::milliseconds(waitMs);
  while (TClock::now() < end) {
    if (!peer.Socket().WaitReadable(50))
      continue;
    uint8_t byte = 0;
    return peer.Socket().ReadSome(&byte, 1) <= 0;
  }
  return false;
}

// True when the server has ended the connection, past whatever replies it sent first (without waiting).
bool Closed(RawPeer& peer) {
  uint8_t buffer[256];
  while (peer.Socket().WaitReadable(0))
    if (peer.Socket().ReadSome(buffer, sizeof buffer) <= 0)
      return true;
  return false;
}

// An attack under way: its peers and threads, and what the server must have done to it.
struct TAttackRun {
  std::vector<std::unique_ptr<RawPeer>> Peers;
  std::vector<std::thread> Threads;
  std::atomic<bool> Stop{false};
  std::function<void()> Expect;
  void End() {
    Stop = true;
    for (auto& thread : Threads)
      thread.join();
    Threads.clear();
    Peers.clear();
  }
  ~TAttackRun() { End(); }
};

class HostileProgram : public ServerProgram {
protected:
  void StartServer(const std::vector<std::string>& limits) {
    WritePasswordFile(0600, std::string("admin_user=") + kBoss + "\nadmin_password=" + kBossPassword +
                                "\nencryption_password=" + kServerKey + "\n");
    FAdminListener = true;
    // The sanitizer's quarantine would keep freed blocks resident; this keeps it small, so that what
    // the test measures is the server's own memory.
    const char* asan = std::getenv("ASAN_OPTIONS");
    FEnvironment = {std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") +
                    "quarantine_size_mb=4:allocator_release_to_os_interval_ms=100"};
    std::vector<std::string> options;
    for (const std::string& limit : limits) {
      options.push_back("--limit");
      options.push_back(limit);
    }
    Start(options);
    ASSERT_TRUE(Listening()) << ConsoleErr() << LogText();
  }

  // A good client logs in, makes a round trip and logs out; the time it took, or -1 when it failed.
  int64_t ServeGoodClient(bool admin = false) {
    TClock::time_point started = TClock::now();
    TDataSession& client = GoodClient(admin);
    try {
      client.Remote().Connect();
      client.Remote().Login();
      client.SetLockWait(static_cast<uint16_t>(++FRoundTrips));
      client.Remote().Logout();
    } catch (const std::exception& error) {
      ADD_FAILURE() << "good client: " << error.what();
      return -1;
    }
    return MsSince(started);
  }

  TDataSession& GoodClient(bool admin = false) {
    TDataSession& client = Client(kBoss, kBossPassword);
    client.SetEncryptPassword(kServerKey);
    client.SetIsEncrypted(admin);
    if (admin)
      client.Port = FAdminPort;
    return client;
  }

  // Waits (bounded) until the process holds about what it held at `baseline`.
  void ExpectBackNearBaseline(const TProcessUsage& baseline) {
    TProcessUsage now;
    auto near = [&] {
      now = ProcessUsage(FPid);
      return now.Threads <= baseline.Threads + 2 && now.Descriptors <= baseline.Descriptors + 2 &&
             now.ResidentKiB <= baseline.ResidentKiB + 24 * 1024;
    };
    auto end = TClock::now() + std::chrono::milliseconds(HangGuardMs());
    while (!near() && TClock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(near()) << "threads " << now.Threads << " (" << baseline.Threads << "), descriptors "
                        << now.Descriptors << " (" << baseline.Descriptors << "), resident KiB "
                        << now.ResidentKiB << " (" << baseline.ResidentKiB << ")";
  }

  // Every line of the log is one the server wrote: a time stamp, a category, printable text.
  void ExpectNoForgedLine() {
    std::istringstream log(LogText());
    std::string line;
    int lines = 0;
    while (std::getline(log, line)) {
      ++lines;
      SCOPED_TRACE(line);
      EXPECT_EQ(line.size() > 22 ? line.substr(0, 2) : std::string(), "20");
      EXPECT_TRUE(line.find(" [INFO] ") == 19 || line.find(" [WARNING] ") == 19 ||
                  line.find(" [ERROR] ") == 19);
      EXPECT_EQ(line.rfind("2031-", 0), std::string::npos);
      EXPECT_TRUE(std::none_of(line.begin(), line.end(), [](char c) {
        auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
      }));
    }
    EXPECT_GT(lines, 10);
  }

  // Log lines holding all the pieces.
  int LogLines(std::initializer_list<std::string> pieces) {
    std::istringstream log(LogText());
    std::string line;
    int count = 0;
    while (std::getline(log, line))
      count += std::all_of(pieces.begin(), pieces.end(),
                           [&](const std::string& piece) { return line.find(piece) != std::string::npos; });
    return count;
  }

  // `count` peers from `source` that send their connect and nothing more but pings (on the data
  // listener; a peer without the key cannot send a frame the administration listener can read).
  void Squat(TAttackRun& run, int count, const std::string& source, bool admin) {
    for (int i = 0; i < count; ++i) {
      auto peer = std::make_unique<RawPeer>(admin ? FAdminPort : FPort, source);
      ASSERT_TRUE(peer->Valid());
      ASSERT_TRUE(peer->SendBytes(RawFrame(request::kConnect, ConnectBody(admin))));
      run.Peers.push_back(std::move(peer));
    }
    if (admin)
      return;
    // Pings do not move a connection's login deadline.
    run.Threads.emplace_back([&run] {
      std::vector<uint8_t> ping = RawFrame(request::kPing, {});
      while (!run.Stop) {
        for (auto& peer : run.Peers)
          peer->Socket().WriteAll(ping.data(), ping.size(), 100);
        for (int i = 0; i < 10 && !run.Stop; ++i)
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
  }

  // The squatters left open are at most `cap` well before the first of them reaches its login deadline;
  // in the end the login deadline closes every one (nothing else would: they send nothing, or pings).
  std::function<void()> ExpectSquattersCapped(TAttackRun& run, int cap, TClock::time_point started) {
    return [this, &run, cap, started] {
      auto openOnes = [&run] {
        int open = 0;
        for (auto& peer : run.Peers)
          open += Closed(*peer) ? 0 : 1;
        return open;
      };
      const auto capBy = std::max(started + std::chrono::milliseconds(FLoginDeadlineMs / 2),
                                  TClock::now() + std::chrono::milliseconds(200));
      int open = openOnes();
      while (open > cap && TClock::now() < capBy) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        open = openOnes();
      }
      EXPECT_LE(open, cap);
      auto end = TClock::now() + std::chrono::milliseconds(HangGuardMs());
      for (auto& peer : run.Peers) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - TClock::now()).count();
        EXPECT_TRUE(ClosedOrReplied(*peer, static_cast<int32_t>(std::max<int64_t>(left, 1))));
      }
    };
  }

  // Reads past whatever replies came until the server ends the connection.
  static bool ClosedOrReplied(RawPeer& peer, int32_t waitMs) {
    auto end = TClock::now() + std::chrono::milliseconds(waitMs);
    uint8_t buffer[256];
    while (TClock::now() < end) {
      if (!peer.Socket().WaitReadable(50))
        continue;
      if (peer.Socket().ReadSome(buffer, sizeof buffer) <= 0)
        return true;
    }
    return false;
  }

  // A thread per guesser from `source`: fresh connections with wrong passwords for the administrator,
  // each answer's code and time noted, until `attempts` (per thread) or the run stops.
  struct TGuesses {
    std::mutex Lock;
    std::vector<uint16_t> Codes; // of the answers
    std::vector<int64_t> Delays;
    int Connections = 0, ClosedByServer = 0;
  };
  void Guess(TAttackRun& run, TGuesses& guesses, int threads, int attempts, int perConnection,
             const std::string& source) {
    for (int t = 0; t < threads; ++t)
      run.Threads.emplace_back([this, &run, &guesses, attempts, perConnection, source, t] {
        for (int attempt = 0; attempt < attempts && !run.Stop;) {
          RawPeer peer(FPort, source);
          TFrameReader reply;
          if (!peer.SendBytes(RawFrame(request::kConnect, ConnectBody(false))) || !peer.ReadReply(reply))
            break;
          peer.Key = kServerKey;
          int refused = 0;
          for (; refused < perConnection && attempt < attempts && !run.Stop; ++refused, ++attempt) {
            TClock::time_point sent = TClock::now();
            peer.SendLogin(kBoss, "guess-" + std::to_string(t) + "-" + std::to_string(attempt));
            if (!peer.ReadReply(reply, kLoginReplyWaitMs))
              break; // closed at the login deadline
            std::lock_guard guard(guesses.Lock);
            guesses.Codes.push_back(reply.Header().Code);
            guesses.Delays.push_back(MsSince(sent));
          }
          // After its third refusal, or at its login deadline, the server ends the connection.
          bool closed = perConnection >= 3 && ClosedOrReplied(peer, HangGuardMs());
          std::lock_guard guard(guesses.Lock);
          ++guesses.Connections;
          guesses.ClosedByServer += closed ? 1 : 0;
        }
      });
    // Under way once the first refusals came back: before that, nothing tells the guessers' first
    // logins from a good client's.
    auto end = TClock::now() + std::chrono::milliseconds(HangGuardMs());
    while (TClock::now() < end) {
      {
        std::lock_guard guard(guesses.Lock);
        if (guesses.Codes.size() >= 2)
          break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  // Samples the resident memory of the process while an attack runs.
  struct TPeakSampler {
    std::atomic<bool> Stop{false};
    std::atomic<size_t> PeakKiB{0};
    std::thread Thread;
    explicit TPeakSampler(pid_t pid) {
      Thread = std::thread([this, pid] {
        while (!Stop) {
          PeakKiB = std::max<size_t>(PeakKiB, ProcessUsage(pid).ResidentKiB);
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
      });
    }
    size_t Finish() {
      Stop = true;
      Thread.join();
      return PeakKiB;
    }
  };

  // Ends the program (started again by StartServer).
  void StopServer() {
    CloseClients();
    ::kill(FPid, SIGKILL);
    ::waitpid(FPid, nullptr, 0);
    FPid = -1;
  }

  int FRoundTrips = 0;
  int64_t FLoginDeadlineMs = kLoginDeadlineMs;
};

TEST_F(HostileProgram, EveryAttackLeavesTheServerServingAndBackToItsSize) {
  // How many times longer than alone a password check takes while the program runs all the checks it
  // allows at once on the cores this test may use (the program inherits them).
  const int64_t checkSlowing = (kPasswordChecks + PartThreads() - 1) / PartThreads();
  const auto startWithLoginDeadline = [this](int64_t loginDeadlineMs) {
    FLoginDeadlineMs = loginDeadlineMs;
    StartServer({"max-pending-logins=" + std::to_string(kMaxPendingLogins),
                 "max-admin-connections=" + std::to_string(kMaxAdminConnections),
                 "login-deadline-ms=" + std::to_string(loginDeadlineMs),
                 "frame-deadline-ms=" + std::to_string(kFrameDeadlineMs), "login-refusal-delay-ms=50",
                 "max-login-refusal-delay-ms=" + std::to_string(kMaxRefusalDelayMs),
                 "password-checks=" + std::to_string(kPasswordChecks), "waiting-password-checks=8"});
  };
  // A good client under attack waits for password checks, seconds each on a busy machine, and a login
  // deadline shorter than that would keep it out there however the program treats the attackers. So the
  // attacked program's deadline is twice the most a good client is allowed below, from what a login
  // takes on this machine now (within the hang guard of the waits for the deadline's closes).
  startWithLoginDeadline(kLoginDeadlineMs);
  const int64_t alone = std::max(ServeGoodClient(), ServeGoodClient(true));
  ASSERT_GE(alone, 0);
  StopServer();
  startWithLoginDeadline(
      std::clamp<int64_t>(2 * 3 * checkSlowing * alone, kLoginDeadlineMs, HangGuardMs() / 2));
  ASSERT_GE(ServeGoodClient(), 0);
  ASSERT_GE(ServeGoodClient(true), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const TProcessUsage baseline = ProcessUsage(FPid);

  // Connect frames that inflate to megabytes: one small enough for the login frame cap, one of 64 KiB
  // that would inflate to 64 MiB.
  auto zlibBomb = [](size_t inflated) {
    std::vector<uint8_t> zeros(inflated, 0);
    uLongf packedSize = compressBound(zeros.size());
    std::vector<uint8_t> packed(packedSize);
    compress2(packed.data(), &packedSize, zeros.data(), zeros.size(), 9);
    packed.resize(packedSize);
    return RawFrame(request::kConnect, packed, 6);
  };
  const std::vector<uint8_t> smallBomb = zlibBomb(3500000), largeBomb = zlibBomb(size_t{64} << 20);
  ASSERT_LT(smallBomb.size(), 4096u);

  struct TAttack {
    const char* Name;
    bool AdminClient; // the good client uses the administration listener
    size_t PeakKiB;   // the most the process may grow while it runs
    std::function<void(TAttackRun&)> Launch;
  };
  const auto sendToEach = [this](const std::string& source, int count, std::vector<uint8_t> bytes,
                                 int32_t waitMs) {
    return [this, source, count, bytes, waitMs](TAttackRun& run) {
      for (int i = 0; i < count; ++i) {
        run.Peers.push_back(std::make_unique<RawPeer>(FPort, source));
        ASSERT_TRUE(run.Peers.back()->SendBytes(bytes));
      }
      run.Expect = [&run, waitMs] {
        for (auto& peer : run.Peers)
          EXPECT_TRUE(ClosedWithoutReply(*peer, waitMs));
      };
    };
  };
  const std::vector<uint8_t> connectFrame = RawFrame(request::kConnect, ConnectBody(false));
  std::vector<uint8_t> cutHeader(connectFrame.begin(), connectFrame.begin() + 10);
  std::vector<uint8_t> negativeBody = connectFrame;
  PutInt32(negativeBody.data() + frame::kBodySizeOffset, -1);
  TGuesses fresh, parallel;
  // The good client's own password check runs during every attack; guessers may add checks up to the
  // program's limit, and nothing else may grow the process by more than a little.
  constexpr size_t kOneCheck = kPasswordCheckKiB + 24 * 1024;
  constexpr size_t kAllChecks = kPasswordChecks * kPasswordCheckKiB + 24 * 1024;
  const std::vector<TAttack> attacks = {
      {"cut headers: closed at the frame deadline, no reply", false, kOneCheck,
       sendToEach("127.0.0.10", 8, cutHeader, HangGuardMs())},
      {"a 2 GiB length: closed at once", false, kOneCheck,
       sendToEach("127.0.0.11", 4, RawHeader(INT32_MAX, 0, 0, 0), 500)},
      {"a negative total length: closed at once", false, kOneCheck,
       sendToEach("127.0.0.11", 4, RawHeader(-8, 0, 0, 0), 500)},
      {"a negative body length: closed at once", false, kOneCheck,
       sendToEach("127.0.0.11", 4, negativeBody, 500)},
      {"a connect above the login frame cap: closed at once", false, kOneCheck,
       sendToEach("127.0.0.11", 4, RawFrame(request::kConnect, ConnectBody(false, std::string(8000, 'p'))),
                  500)},
      {"a negative value length: error 15002, then closed", false, kOneCheck,
       [this](TAttackRun& run) {
         run.Peers.push_back(std::make_unique<RawPeer>(FPort, "127.0.0.12"));
         ASSERT_TRUE(run.Peers.back()->SendBytes(RawFrame(request::kConnect, {0xFF, 0xFF, 0xFF, 0xFF})));
         run.Expect = [&run] {
           TFrameReader reply;
           ASSERT_TRUE(run.Peers.back()->ReadReply(reply));
           EXPECT_EQ(reply.Header().Code, QORVAN_UNCOMPRESS);
           EXPECT_TRUE(run.Peers.back()->ClosedByServer()); // a connect that fails is a refused one
         };
       }},
      {"zlib bombs within the login frame cap: inflating stops at the cap, closed", false, kOneCheck,
       sendToEach("127.0.0.13", 8, smallBomb, 1000)},
      {"zlib bombs of 64 KiB: closed before inflating", false, kOneCheck,
       sendToEach("127.0.0.13", 8, largeBomb, 1000)},
      {"1-byte drips: closed at the frame deadline", false, kOneCheck,
       [&](TAttackRun& run) {
         for (int i = 0; i < 8; ++i)
           run.Peers.push_back(std::make_unique<RawPeer>(FPort, "127.0.0.14"));
         run.Threads.emplace_back([&run, &connectFrame] {
           for (size_t at = 0; at < connectFrame.size() && !run.Stop; ++at) {
             for (auto& peer : run.Peers)
               peer->Socket().WriteAll(&connectFrame[at], 1, 50);
             std::this_thread::sleep_for(std::chrono::milliseconds(100));
           }
         });
         run.Expect = [&run] {
           for (auto& peer : run.Peers)
             EXPECT_TRUE(ClosedWithoutReply(*peer, HangGuardMs()));
         };
       }},
      {"silent connections: the quietest closed for room, all by the login deadline", false, kOneCheck,
       [this](TAttackRun& run) {
         TClock::time_point started = TClock::now();
         for (int i = 0; i < 3 * kMaxPendingLogins; ++i)
           run.Peers.push_back(std::make_unique<RawPeer>(FPort, "127.0.0.15"));
         run.Expect = ExpectSquattersCapped(run, kMaxPendingLogins, started);
       }},
      {"connect-only squatters on the data listener, pinging", false, kOneCheck,
       [this](TAttackRun& run) {
         TClock::time_point started = TClock::now();
         Squat(run, 3 * kMaxPendingLogins, "127.0.0.16", false);
         run.Expect = ExpectSquattersCapped(run, kMaxPendingLogins, started);
       }},
      {"connect-only squatters on the administration listener, enciphered without the key", true, kOneCheck,
       [this](TAttackRun& run) {
         TClock::time_point started = TClock::now();
         Squat(run, 3 * kMaxAdminConnections, "127.0.0.17", true);
         run.Expect = ExpectSquattersCapped(run, kMaxAdminConnections, started);
       }},
      {"wrong passwords over fresh connections: refused ever slower, logged once", false, kAllChecks,
       [&](TAttackRun& run) {
         Guess(run, fresh, 8, 4, 1, "127.0.0.18");
         run.Expect = [&run, &fresh, this] {
           for (auto& thread : run.Threads)
             thread.join();
           run.Threads.clear();
           EXPECT_EQ(fresh.Codes, std::vector<uint16_t>(32, QORVAN_REMOTEINVLOGIN));
           EXPECT_EQ(fresh.Connections, 32);
           // The address's refusals make each answer wait longer, up to the cap.
           EXPECT_GE(*std::max_element(fresh.Delays.begin(), fresh.Delays.end()), kMaxRefusalDelayMs);
           EXPECT_EQ(LogLines({"[WARNING] Invalid login address=127.0.0.18"}), 1);
         };
       }},
      {"parallel guessers: refused, closed after three or at the login deadline, checks bounded", false,
       kAllChecks,
       [&](TAttackRun& run) {
         Guess(run, parallel, 12, 1000, 3, "127.0.0.19");
         run.Expect = [&run, &parallel] {
           // At least a second and a half of guessing, and past the first round of every guesser.
           std::this_thread::sleep_for(std::chrono::milliseconds(1500));
           for (auto end = TClock::now() + std::chrono::milliseconds(HangGuardMs()); TClock::now() < end;) {
             {
               std::lock_guard guard(parallel.Lock);
               if (parallel.Codes.size() > 12u)
                 break;
             }
             std::this_thread::sleep_for(std::chrono::milliseconds(10));
           }
           run.Stop = true;
           for (auto& thread : run.Threads)
             thread.join();
           run.Threads.clear();
           EXPECT_GT(parallel.Codes.size(), 12u);
           // Refused, or answered as a busy server when the queue of checks had no room for them.
           EXPECT_TRUE(std::all_of(parallel.Codes.begin(), parallel.Codes.end(), [](uint16_t code) {
             return code == QORVAN_REMOTEINVLOGIN || code == QORVAN_REMOTEMAXCONNECT;
           }));
           EXPECT_EQ(parallel.ClosedByServer, parallel.Connections);
         };
       }},
      {"newline and escape sequences in user names: refused, escaped in the log", false, kAllChecks,
       [this](TAttackRun& run) {
         const std::string names[] = {"x\n2031-01-01 00:00:00 [INFO] Login user=Boss",
                                      "\x1b]0;owned\x07\x1b[2J\x1b[31mred\r"};
         for (int i = 0; i < 2; ++i) {
           auto peer = std::make_unique<RawPeer>(FPort, "127.0.0.2" + std::to_string(i));
           TFrameReader reply;
           ASSERT_TRUE(peer->SendBytes(RawFrame(request::kConnect, ConnectBody(false, names[i]))));
           ASSERT_TRUE(peer->ReadReply(reply));
           peer->Key = kServerKey;
           ASSERT_TRUE(peer->SendLogin(names[i], "nope"));
           ASSERT_TRUE(peer->ReadReply(reply, kLoginReplyWaitMs));
           EXPECT_EQ(reply.Header().Code, QORVAN_REMOTEINVLOGIN);
           run.Peers.push_back(std::move(peer));
         }
         run.Expect = [this] {
           // The log record keeps the first 31 bytes of a user name.
           EXPECT_EQ(
               LogLines(
                   {"[WARNING] Invalid login address=127.0.0.20 user=\"x\\x0A2031-01-01 00:00:00 [INFO\" "}),
               1);
           EXPECT_EQ(
               LogLines(
                   {"[WARNING] Invalid login address=127.0.0.21 user=\\x1B]0;owned\\x07\\x1B[2J\\x1B[31 "}),
               1);
         };
       }},
      {"a stolen unique ID on another connection: refused without the key", false, kOneCheck,
       [this](TAttackRun& run) {
         TDataSession& victim = GoodClient();
         victim.SetIsEncrypted(true);
         victim.Remote().Connect();
         victim.Remote().Login();
         const int32_t handle = victim.Remote().RemoteID;
         const std::string uniqueID = victim.Remote().RemoteUniqueID;
         // In clear: refused, and the victim's connection is left alone.
         RawPeer plain(FPort, "127.0.0.22");
         EXPECT_EQ(plain.Reconnect(handle, uniqueID), QORVAN_REMOTEENCRYPTREQ);
         EXPECT_TRUE(plain.ClosedByServer());
         victim.SetLockWait(4001);
         // Enciphered with another key: its first request cannot be read, and it gets nothing.
         RawPeer wrongKey(FPort, "127.0.0.23");
         wrongKey.Encrypted = true;
         EXPECT_EQ(wrongKey.Reconnect(handle, uniqueID), 0);
         TFrameBuilder request;
         request.Begin(request::kSessionParams);
         request.PackBool(false);
         ASSERT_TRUE(wrongKey.SendFrame(request));
         EXPECT_TRUE(ClosedWithoutReply(wrongKey, HangGuardMs()));
         run.Expect = [this, &victim] {
           victim.SetLockWait(4002); // the victim's own client takes its session back with the key
           EXPECT_EQ(LogLines({"[WARNING] Re-connection rejected, encrypted connection required",
                               "address=127.0.0.22"}),
                     1);
         };
       }},
  };

  for (const TAttack& attack : attacks) {
    SCOPED_TRACE(attack.Name);
    // Within a second; on a machine so busy that a good client takes long without any attack, within
    // three times what it takes there and then (most of it is the slow password hash), times the
    // slowing of the checks: it waits for at most one running check to end and then runs its own
    // beside the others the program allows, which share the cores when there are fewer cores.
    const int64_t quiet = ServeGoodClient(attack.AdminClient);
    int64_t allowed = std::max<int64_t>(1000, 3 * checkSlowing * quiet);
    int64_t served = -1;
    TPeakSampler sampler(FPid);
    {
      TAttackRun run;
      attack.Launch(run);
      served = ServeGoodClient(attack.AdminClient);
      // A slow round on a loaded machine is noise; a client kept out by the attack is slow every time.
      for (int round = 1; served >= allowed && round < 5; ++round)
        served = std::min(served, ServeGoodClient(attack.AdminClient));
      EXPECT_GE(served, 0);
      if (run.Expect)
        run.Expect();
    }
    // Still slow once the attack is over: the machine was busy for seconds (other test programs run
    // beside this one), so what counts is what a good client takes on it now.
    int64_t quietAfter = -1;
    if (served >= allowed) {
      quietAfter = ServeGoodClient(attack.AdminClient);
      allowed = std::max(allowed, 3 * checkSlowing * quietAfter);
    }
    EXPECT_LT(served, allowed) << "without the attack: " << quiet << " ms before, " << quietAfter
                               << " ms after";
    EXPECT_LE(sampler.Finish(), baseline.ResidentKiB + attack.PeakKiB);
    CloseClients();
    ExpectBackNearBaseline(baseline);
  }
  ExpectNoForgedLine();
  EXPECT_EQ(ConsoleErr(), "");
}

TEST_F(HostileProgram, ClientsLoggingInAtOnceBesideSquattersAreAllServed) {
  constexpr int kSquatters = 48, kClients = 40, kAdminClients = 4;
  // The last logins wait for the password checks of all the others, which take seconds each on a busy
  // machine: the squatters stay for the whole test, and the clients wait as long as their logins take.
  const int32_t loginWaitMs = 4 * HangGuardMs();
  StartServer({"max-pending-logins=" + std::to_string(kSquatters),
               "max-admin-connections=" + std::to_string(kMaxAdminConnections),
               "login-deadline-ms=" + std::to_string(loginWaitMs), "password-checks=4",
               "waiting-password-checks=64"});
  TAttackRun squatters, adminSquatters;
  Squat(squatters, kSquatters, "127.0.0.30", false);
  Squat(adminSquatters, kMaxAdminConnections, "127.0.0.31", true);
  std::vector<TDataSession*> clients;
  for (int i = 0; i < kClients + kAdminClients; ++i) {
    TDataSession& client = GoodClient(i >= kClients);
    client.TimeOut = static_cast<uint16_t>(loginWaitMs / 1000);
    client.Ping = true;
    client.PingInterval = 1;
    clients.push_back(&client);
  }
  std::atomic<int> served{0};
  std::vector<std::thread> threads;
  for (TDataSession* client : clients)
    threads.emplace_back([client, &served] {
      try {
        client->Remote().Connect();
        client->Remote().Login();
        for (uint16_t wait = 1; wait <= 3; ++wait) {
          client->SetLockWait(wait);
          std::this_thread::sleep_for(std::chrono::milliseconds(400));
        }
        client->Remote().Logout();
        ++served;
      } catch (const std::exception& error) {
        ADD_FAILURE() << error.what();
      }
    });
  for (auto& thread : threads)
    thread.join();
  EXPECT_EQ(served, kClients + kAdminClients);
  EXPECT_EQ(LogLines({"[INFO] Login address=127.0.0.1 user=Boss"}), kClients);
  EXPECT_EQ(LogLines({"[INFO] Admin login address=127.0.0.1 user=Boss"}), kAdminClients);
}

} // namespace server_hostile_program_test
} // namespace qorvan::test
