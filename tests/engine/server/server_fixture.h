#pragma once

// An in-process database server on loopback with quick limits, a recorder of its log lines and of the
// host hooks, and helpers for real client sessions and for raw peers that write frames byte by byte.

#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/core/remote_client.h"
#include "engine/core/remote_frame.h"
#include "engine/os/os_socket.h"
#include "engine/runtime/coding.h"
#include "engine/server/data_server.h"
#include "engine/server/server_session.h"
#include "engine/sql/query_statement.h"

#include "tests/support/test_scale.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qorvan::test {

// Runs `statements` on `folder` through a local session of this process, as the desktop program makes
// its tables before a server serves them (an earlier test may have left server mode on).
inline void RunStatementsLocally(const std::string& folder, const std::vector<std::string>& statements) {
  DataEngine().IsServer = false;
  TDataSession& local = DataEngine().StartDataSession();
  TDataDirectory* directory = local.OpenDataDirectory("Local", folder);
  for (const std::string& text : statements) {
    TQueryStatement statement(*directory);
    statement.PrepareStatement(text);
    TDataCursor* result = nullptr;
    std::string plan;
    statement.ExecuteStatement(result, {}, false, plan);
  }
  DataEngine().CloseDataSession(&local);
}

inline constexpr const char* kAdminUser = "Admin";
inline constexpr const char* kAdminPassword = "s3cret-admin";
inline constexpr const char* kUser = "anna";
inline constexpr const char* kUserPassword = "pw-of-anna";

// ---- Frames built byte by byte, right or wrong ----

// A frame header with whatever sizes are given.
inline std::vector<uint8_t> RawHeader(int32_t total, uint8_t compression, uint16_t code, int32_t bodySize) {
  std::vector<uint8_t> bytes(frame::kHeaderSize);
  TFrameHeader header;
  header.Signature = DataEngine().SignatureDigest();
  header.TotalSize = total;
  header.Compression = compression;
  header.Code = code;
  header.BodySize = bodySize;
  EncodeFrameHeader(header, bytes.data());
  return bytes;
}

// A whole frame around a raw body (values not checked).
inline std::vector<uint8_t> RawFrame(uint16_t code, std::vector<uint8_t> body, uint8_t compression = 0) {
  int32_t total = static_cast<int32_t>(FrameSizeFor(static_cast<int64_t>(body.size())));
  std::vector<uint8_t> bytes = RawHeader(total, compression, code, static_cast<int32_t>(body.size()));
  bytes.insert(bytes.end(), body.begin(), body.end());
  bytes.resize(static_cast<size_t>(total), 0);
  return bytes;
}

// One packed value: its 4-byte length and its bytes.
inline std::vector<uint8_t> RawValue(const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> value(4);
  PutInt32(value.data(), static_cast<int32_t>(bytes.size()));
  value.insert(value.end(), bytes.begin(), bytes.end());
  return value;
}

inline std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const auto& part : parts)
    all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The login block as a client builds it, enciphered with the connection key made from `key`.
inline std::vector<uint8_t> LoginBlock(const std::string& user, const std::string& password,
                                       const std::string& key = DataEngine().BuiltInPassword.Reveal()) {
  std::vector<uint8_t> block((user.size() + password.size() + 2 + 7) / 8 * 8, 0);
  block[0] = static_cast<uint8_t>(user.size());
  std::copy(user.begin(), user.end(), block.begin() + 1);
  block[1 + user.size()] = static_cast<uint8_t>(password.size());
  std::copy(password.begin(), password.end(), block.begin() + 2 + static_cast<ptrdiff_t>(user.size()));
  TMD5Digest digest = MD5String(key);
  auto cipher = DataEngine().Hooks().CryptoInit(digest.data(), kMD5DigestSize);
  DataEngine().Hooks().Encrypt(*cipher, block.data(), block.size());
  return block;
}

// A connection to 127.0.0.1 from another loopback address (127.0.0.N), so that the server tells the
// peer apart from the test's own clients; invalid when it cannot be made.
inline TSocket ConnectFrom(const std::string& source, int32_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in local{}, remote{};
  local.sin_family = remote.sin_family = AF_INET;
  ::inet_pton(AF_INET, source.c_str(), &local.sin_addr);
  ::inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
  remote.sin_port = htons(static_cast<uint16_t>(port));
  if (fd >= 0 && (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
                  ::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0)) {
    ::close(fd);
    fd = -1;
  }
  return TSocket(fd);
}

// A peer that speaks frames by hand.
class RawPeer {
public:
  explicit RawPeer(int32_t port) : FSocket(TSocket::ConnectTo("127.0.0.1", port, 2000)) {}
  RawPeer(int32_t port, const std::string& source) : FSocket(ConnectFrom(source, port)) {}
  bool Valid() const { return FSocket.Valid(); }
  TSocket& Socket() { return FSocket; }

  bool SendBytes(const std::vector<uint8_t>& bytes) {
    return FSocket.WriteAll(bytes.data(), bytes.size(), 2000);
  }
  // One frame with the given code and body values; enciphered once an enciphered peer's set-up ended.
  bool SendFrame(TFrameBuilder& builder, uint8_t compression = 0) {
    builder.End(kEngineVersion, compression, FEnciphered ? Cipher() : nullptr);
    return FSocket.WriteAll(builder.Data(), builder.Size(), 2000);
  }
  // The connect request of a client of `version`.
  bool SendConnect(int64_t version = kEngineVersion, bool encrypted = false) {
    TFrameBuilder builder;
    builder.Begin(request::kConnect);
    builder.PackInt64(version);
    builder.PackBool(encrypted || Encrypted);
    builder.PackString("rawpeer1");
    builder.PackInt32(1);
    return SendFrame(builder);
  }
  // A reconnect to the session with `handle`, presenting `uniqueID`; the reply's code, 0xFFFF for none.
  uint16_t Reconnect(int32_t handle, const std::string& uniqueID) {
    TFrameBuilder builder;
    builder.Begin(request::kReconnect);
    builder.PackInt64(kEngineVersion);
    builder.PackInt32(handle);
    builder.PackBool(Encrypted);
    builder.PackString("rawpeer1");
    builder.PackInt32(1);
    builder.PackString(uniqueID);
    TFrameReader reply;
    if (!SendFrame(builder) || !ReadReply(reply))
      return 0xFFFF;
    return reply.Header().Code;
  }
  // A login with the block enciphered with Key.
  bool SendLogin(const std::string& user, const std::string& password) {
    std::vector<uint8_t> block = LoginBlock(user, password, Key);
    TFrameBuilder builder;
    builder.Begin(request::kLogin);
    builder.PackInt32(static_cast<int32_t>(block.size()));
    builder.Pack(block.data(), block.size());
    return SendFrame(builder);
  }
  // The next reply (plain), or false when the connection ended or nothing came in time.
  bool ReadReply(TFrameReader& reply, int32_t waitMs = HangGuardMs()) {
    std::vector<uint8_t> bytes;
    TReceiveLimits limits;
    limits.IdleWaitMs = waitMs;
    limits.FrameDeadlineMs = waitMs;
    if (ReceiveFrame(FSocket, bytes, limits) != TReceiveResult::Complete)
      return false;
    reply.Prepare(std::move(bytes), FEnciphered ? Cipher() : nullptr);
    FEnciphered = Encrypted; // the first answered request ends the set-up phase
    return true;
  }
  // The peer declares itself enciphered in its connect and reconnect requests.
  bool Encrypted = false;
  // What the connection key is made from (before the first enciphered frame).
  std::string Key = DataEngine().BuiltInPassword.Reveal();
  // True when the server closed the connection within `waitMs`.
  bool ClosedByServer(int32_t waitMs = HangGuardMs()) {
    if (!FSocket.WaitReadable(waitMs))
      return false;
    uint8_t byte;
    return FSocket.ReadSome(&byte, 1) <= 0;
  }
  // Ends the connection with a reset instead of an orderly close.
  void Reset() {
    struct linger hard {
      1, 0
    };
    setsockopt(FSocket.Fd(), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    FSocket.Close();
  }

private:
  TCryptoData* Cipher() {
    if (!FCipher) {
      TMD5Digest key = MD5String(Key);
      FCipher = DataEngine().Hooks().CryptoInit(key.data(), kMD5DigestSize);
    }
    return FCipher.get();
  }
  TSocket FSocket;
  bool FEnciphered = false;
  std::unique_ptr<TCryptoData> FCipher;
};

class ServerFixture : public ::testing::Test {
public:
  void SetUp() override {
    TConfiguration::SetFastPasswordHashes(true);
    DataEngine().IsServer = true;
    DataEngine().ServerHooks().SetServerLogEventCallback([this](const TDataLogRecord& record) {
      std::lock_guard guard(FLogLock);
      FLog.push_back(record);
    });
    StartServer({});
  }

  void TearDown() override {
    FServer.reset();
    DataEngine().ServerHooks().SetServerLogEventCallback({});
    DataEngine().ServerHooks().SetServerConnectCallback({});
    DataEngine().ServerHooks().SetServerLogoutCallback({});
    DataEngine().ServerHooks().SetServerDisconnectCallback({});
    DataEngine().ServerHooks().SetServerReconnectCallback({});
    DataEngine().ServerHooks().SetServerLoginCallback({});
  }

  void StartServer(TServerSettings settings) {
    FServer.reset();
    settings.Name = "TestServer";
    settings.MainAddress = "127.0.0.1";
    settings.AdminAddress = "127.0.0.1";
    FServer = std::make_unique<TDataServer>(settings);
    TServerLimits& limits = FServer->Limits();
    limits.LoginRefusalDelayMs = 10;
    limits.MaxLoginRefusalDelayMs = 40;
    limits.FrameDeadlineMs = 1500;
    limits.LoginDeadlineMs = 3000;
    limits.IdleTimeoutMs = 5000;
    limits.SessionLockTries = 300;
    ASSERT_TRUE(FServer->Configuration().AddUser(kAdminUser, TSecretText(kAdminPassword), "", true, 100));
    ASSERT_TRUE(FServer->Configuration().AddUser(kUser, TSecretText(kUserPassword), "", false, 100));
    FServer->StartMainServer();
    FServer->StartAdminServer();
  }

  // A remote session set up for this server (not yet connected).
  TDataSession& NewClient(bool admin = false, bool encrypted = false) {
    TDataSession& session = DataEngine().StartDataSession();
    FClients.push_back(&session);
    session.SetIsRemote(true);
    session.SetIsEncrypted(encrypted);
    session.Port = admin ? FServer->AdminPort() : FServer->MainPort();
    session.TimeOut = static_cast<uint16_t>(HangGuardMs() / 1000);
    session.UserName = admin ? kAdminUser : kUser;
    session.Password = TSecretText(admin ? kAdminPassword : kUserPassword);
    return session;
  }

  TDataSession& LoggedInClient(bool admin = false, bool encrypted = false) {
    TDataSession& session = NewClient(admin, encrypted);
    session.Remote().Connect();
    session.Remote().Login();
    return session;
  }

  void CloseClients() {
    for (TDataSession* session : FClients)
      DataEngine().CloseDataSession(session);
    FClients.clear();
  }

  ~ServerFixture() override { CloseClients(); }

  std::vector<TDataLogRecord> Log() {
    std::lock_guard guard(FLogLock);
    return FLog;
  }
  bool Logged(const std::string& text) {
    for (const auto& record : Log())
      if (record.Text == text)
        return true;
    return false;
  }
  // Waits (bounded) until `condition` holds.
  template <typename F> bool Eventually(F condition, int ms = HangGuardMs()) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      if (condition())
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
  }

  // ---- Raw sessions: a peer that connects and logs in by hand ----
  struct TRawSession {
    std::unique_ptr<RawPeer> Peer;
    int32_t Handle = 0;
    std::string UniqueID;
  };

  TRawSession RawLogin() {
    TRawSession session;
    session.Peer = std::make_unique<RawPeer>(FServer->MainPort());
    TFrameReader reply;
    EXPECT_TRUE(session.Peer->SendConnect());
    EXPECT_TRUE(session.Peer->ReadReply(reply));
    session.Handle = reply.Int32();
    reply.Int64();
    reply.Int32();
    reply.Skip();
    session.UniqueID = reply.String();
    EXPECT_TRUE(session.Peer->SendLogin(kUser, kUserPassword));
    EXPECT_TRUE(session.Peer->ReadReply(reply));
    EXPECT_EQ(reply.Header().Code, 0);
    return session;
  }

  uint16_t RawReconnect(TRawSession& session) {
    session.Peer = std::make_unique<RawPeer>(FServer->MainPort());
    return session.Peer->Reconnect(session.Handle, session.UniqueID);
  }

  bool IsDead(int32_t handle) {
    TBaseSession* session = FServer->AcquireSession(handle, false, true);
    bool dead = session && !session->Connected();
    if (session)
      FServer->UnlockSession(*session);
    return dead;
  }
  bool Exists(int32_t handle) {
    TBaseSession* session = FServer->AcquireSession(handle, false, true);
    if (session)
      FServer->UnlockSession(*session);
    return session != nullptr;
  }

  void SetDeadSettings(uint16_t maxDead, uint16_t expires) {
    TServerConfigValues values = FServer->Configuration().GetServer();
    values.MaxDeadSessions = maxDead;
    values.DeadSessionExpires = expires;
    FServer->Configuration().ModifyServer(values);
  }

  // The sweep's clock, moved by the test.
  std::atomic<double> FNow{46000.5};
  void UseTestClock() {
    FServer->SetClock([this] { return FNow.load(); });
  }

  std::unique_ptr<TDataServer> FServer;
  std::vector<TDataSession*> FClients;
  std::mutex FLogLock;
  std::vector<TDataLogRecord> FLog;
};

} // namespace qorvan::test
