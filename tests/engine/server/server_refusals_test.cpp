/*
 * Checks how a server inside the test process turns clients away: the code it answers, the line it
 * logs and whether it then closes the connection. The first test runs a table of cases through raw
 * peers, which can send requests out of order or with false lengths, and gives each case its own
 * server. The second uses ordinary client sessions against one server that accepts enciphered
 * connections only. The functions ahead of the tests send one request each and return the reply's
 * code.
 */
#include "server_fixture.h"

#include "engine/os/error_codes.h"
#include "engine/runtime/engine_error.h"

#include <functional>

namespace qorvan::test {
namespace server_refusals_test {

using ServerRefusals = ServerFixture;

// Code keeps 0xFFFF when no reply came at all. Handle and UniqueID are filled only after an
// accepted connect and are what a later Reconnect has to present.
struct TConnectReply {
  uint16_t Code = 0xFFFF;
  int32_t Handle = 0;
  std::string UniqueID;
};

// Reads the body only if the code is 0, since a refusal carries no session to read.
TConnectReply Connect(RawPeer& peer, int64_t version = kEngineVersion, bool encrypted = false) {
  TConnectReply result;
  TFrameReader reply;
  if (!peer.SendConnect(version, encrypted) || !peer.ReadReply(reply))
    return result;
  result.Code = reply.Header().Code;
  if (result.Code == 0) {
    result.Handle = reply.Int32();
    // Values the tests don't need are still read, because each read moves the reader on to the
    // next one. Which values are there depends on the client's version, so the checks below must
    // use the version that was sent.
    reply.Int64();
    if (version >= kVersionBuildNumber)
      reply.Int32();
    reply.Skip();
    if (version >= kVersionUniqueID)
      result.UniqueID = reply.String();
  }
  return result;
}

uint16_t Reconnect(RawPeer& peer, int32_t handle, const std::string& uniqueID) {
  return peer.Reconnect(handle, uniqueID);
}

// The body is the size of the login block followed by the block itself. 0xFFFF means that no reply
// was received, which keeps a dropped connection apart from a refusal.
uint16_t Login(RawPeer& peer, const std::string& user, const std::string& password) {
  std::vector<uint8_t> block = LoginBlock(user, password);
  TFrameBuilder builder;
  builder.Begin(request::kLogin);
  builder.PackInt32(static_cast<int32_t>(block.size()));
  builder.Pack(block.data(), block.size());
  TFrameReader reply;
  if (!peer.SendFrame(builder) || !peer.ReadReply(reply))
    return 0xFFFF;
  return reply.Header().Code;
}

// Sends the bare request with no values, enough for requests that are refused before their body
// matters.
uint16_t Request(RawPeer& peer, uint16_t code) {
  TFrameBuilder builder;
  builder.Begin(code);
  TFrameReader reply;
  if (!peer.SendFrame(builder) || !peer.ReadReply(reply))
    return 0xFFFF;
  return reply.Header().Code;
}

TEST_F(ServerRefusals, EveryRefusalAnswersLogsAndKeepsOrClosesTheConnection) {
  // Setup changes the running server's configuration, Run talks to it and returns the last code.
  // When a step that only prepares the refusal fails, Run returns 1, so the case fails on its code
  // instead of passing by accident. Admin and Encrypted come last with defaults, so the cases for
  // the data port can leave them out.
  struct Case {
    const char* Name;
    std::function<void(TDataServer&)> Setup;
    std::function<uint16_t(RawPeer&, TDataServer&)> Run;
    uint16_t Code;
    const char* LogText; // null: not logged
    bool Closed;
    bool Admin = false;
    bool Encrypted = false;
  };
  auto plainConnect = [](RawPeer& peer, TDataServer&) { return Connect(peer).Code; };
  // Wraps a change to the settings as a Setup function: it reads all values, changes some and
  // writes them back, so the others stay as they were. `change` is captured by value because the
  // returned function is called long after this one has returned.
  auto withSettings = [](auto change) {
    return [change](TDataServer& server) {
      TServerConfigValues values = server.Configuration().GetServer();
      change(values);
      server.Configuration().ModifyServer(values);
    };
  };
  auto none = [](TDataServer&) {};
  // Limits are set so that the first attempt already meets them: MaxConnections 0 refuses the very
  // first connection, and an empty list of authorized addresses admits nobody, not everybody. The
  // user "solo" gets a connection limit of 0 in the same way.
  std::vector<Case> cases = {
      {"3.x client", none, [](RawPeer& p, TDataServer&) { return Connect(p, 39900).Code; },
       QORVAN_REMOTEVERSION, "Connection rejected, incorrect client version", true},
      {"5.x client", none, [](RawPeer& p, TDataServer&) { return Connect(p, 50000).Code; },
       QORVAN_REMOTEVERSION, "Connection rejected, incorrect client version", true},
      {"max connections", withSettings([](auto& v) { v.MaxConnections = 0; }), plainConnect,
       QORVAN_REMOTEMAXCONNECT, "Connection rejected, max connections reached", true},
      {"blocked address", withSettings([](auto& v) { v.BlockedAddresses = {"127.0.*"}; }), plainConnect,
       QORVAN_REMOTEADDRESSBLOCK, "Connection rejected, address is blocked", true},
      {"no admitted address", withSettings([](auto& v) { v.AuthorizedAddresses.clear(); }), plainConnect,
       QORVAN_REMOTEADDRESSBLOCK, "Connection rejected, address is blocked", true},
      {"reconnect at the connection limit", withSettings([](auto& v) { v.MaxConnections = 0; }),
       [](RawPeer& p, TDataServer&) { return Reconnect(p, 1, "{x}"); }, QORVAN_REMOTEMAXCONNECT,
       "Re-connection rejected, max connections reached", true},
      {"reconnect from a blocked address", withSettings([](auto& v) { v.BlockedAddresses = {"127.*"}; }),
       [](RawPeer& p, TDataServer&) { return Reconnect(p, 1, "{x}"); }, QORVAN_REMOTEADDRESSBLOCK,
       "Re-connection rejected, address is blocked", true},
      {"reconnect to handle 0", none, [](RawPeer& p, TDataServer&) { return Reconnect(p, 0, "{x}"); },
       QORVAN_REMOTECONNECT, "Re-connection rejected, session not found", true},
      {"reconnect with another unique ID", none,
       [](RawPeer& p, TDataServer& server) {
         // `owner` stays connected until Reconnect has its answer, so the handle belongs to a live
         // session and only the foreign unique ID can be the reason for the refusal.
         RawPeer owner(server.MainPort());
         TConnectReply first = Connect(owner);
         return Reconnect(p, first.Handle, "{00000000-0000-4000-8000-000000000000}");
       },
       QORVAN_REMOTECONNECT, "Re-connection rejected, session not found", true},
      {"reconnect without unique ID (handle and process only)", none,
       [](RawPeer& p, TDataServer& server) {
         // The same live session, now with an empty ID: a handle alone must not be enough to take
         // over a session. The log gives the same text as for an unknown one.
         RawPeer owner(server.MainPort());
         TConnectReply first = Connect(owner);
         return Reconnect(p, first.Handle, "");
       },
       QORVAN_REMOTECONNECT, "Re-connection rejected, session not found", true},
      {"wrong password", none,
       [](RawPeer& p, TDataServer&) { return Connect(p).Code == 0 ? Login(p, kUser, "wrong") : uint16_t{1}; },
       QORVAN_REMOTEINVLOGIN, "Invalid login", false},
      {"unknown user", none,
       [](RawPeer& p, TDataServer&) { return Connect(p).Code == 0 ? Login(p, "nobody", "x") : uint16_t{1}; },
       QORVAN_REMOTEINVLOGIN, "Invalid login", false},
      {"third refused login", none,
       [](RawPeer& p, TDataServer&) {
         // The first two refusals must leave the connection open, or the third login could not be
         // sent. After the third the server closes it, unlike in the single wrong password case
         // above.
         if (Connect(p).Code != 0 || Login(p, kUser, "a") != QORVAN_REMOTEINVLOGIN ||
             Login(p, kUser, "b") != QORVAN_REMOTEINVLOGIN)
           return uint16_t{1};
         return Login(p, kUser, "c");
       },
       QORVAN_REMOTEINVLOGIN, "Invalid login", true},
      {"logins denied", withSettings([](auto& v) { v.DenyLogins = true; }),
       [](RawPeer& p, TDataServer&) {
         // The password is right, so the refusal is due to DenyLogins alone.
         return Connect(p).Code == 0 ? Login(p, kUser, kUserPassword) : uint16_t{1};
       },
       QORVAN_REMOTENOLOGIN, "Login denied", false},
      {"user connection limit",
       [](TDataServer& server) { server.Configuration().AddUser("solo", TSecretText("pw"), "", false, 0); },
       [](RawPeer& p, TDataServer&) { return Connect(p).Code == 0 ? Login(p, "solo", "pw") : uint16_t{1}; },
       QORVAN_REMOTEMAXCONNECT, "Connection rejected, max user connections reached", false},
      {"request before connect", none,
       [](RawPeer& p, TDataServer&) { return Request(p, request::kSessionParams); }, QORVAN_REMOTEINVREQUEST,
       nullptr, false},
      {"request before login", none,
       [](RawPeer& p, TDataServer&) {
         return Connect(p).Code == 0 ? Request(p, request::kSessionParams) : uint16_t{1};
       },
       QORVAN_REMOTEINVREQUEST, nullptr, false},
      {"second connect on a connection", none,
       [](RawPeer& p, TDataServer&) { return Connect(p).Code == 0 ? Connect(p).Code : uint16_t{1}; },
       QORVAN_REMOTEINVREQUEST, nullptr, true},
      {"second login", none,
       [](RawPeer& p, TDataServer&) {
         // Even correct credentials are refused once the session is logged in, and the connection
         // is closed, whereas a request sent too early leaves it open.
         if (Connect(p).Code != 0 || Login(p, kUser, kUserPassword) != 0)
           return uint16_t{1};
         return Login(p, kUser, kUserPassword);
       },
       QORVAN_REMOTEINVREQUEST, nullptr, true},
      {"login block whose lengths run past it", none,
       [](RawPeer& p, TDataServer&) {
         if (Connect(p).Code != 0)
           return uint16_t{1};
         std::vector<uint8_t> block = LoginBlock("ab", "c");
         TFrameBuilder builder;
         builder.Begin(request::kLogin);
         // 1 << 30 is 1,073,741,824, while the block holds a few bytes. The server has to answer
         // it like any failed login and keep the connection.
         builder.PackInt32(1 << 30); // announces far more than it holds
         builder.Pack(block.data(), block.size());
         TFrameReader reply;
         if (!p.SendFrame(builder) || !p.ReadReply(reply))
           return uint16_t{0xFFFF};
         return reply.Header().Code;
       },
       QORVAN_REMOTEINVLOGIN, "Invalid login", false},
      {"session parameters with a value of the wrong width", none,
       [](RawPeer& p, TDataServer&) {
         if (Connect(p).Code != 0 || Login(p, kUser, kUserPassword) != 0)
           return uint16_t{1};
         TFrameBuilder builder;
         builder.Begin(request::kSessionParams);
         // Four bytes where one is expected. The login before it is needed, as without it the
         // request would be refused for another reason.
         builder.PackInt32(1); // a flag is one byte
         TFrameReader reply;
         if (!p.SendFrame(builder) || !p.ReadReply(reply))
           return uint16_t{0xFFFF};
         return reply.Header().Code;
       },
       QORVAN_UNCOMPRESS, nullptr, false},
      {"unknown data request", none,
       [](RawPeer& p, TDataServer&) {
         // Logs in first, so that the answer is about the request's number and not about the
         // missing login.
         if (Connect(p).Code != 0 || Login(p, kUser, kUserPassword) != 0)
           return uint16_t{1};
         return Request(p, 770); // named by the engine, served by no listener
       },
       QORVAN_REMOTEINVREQUEST, nullptr, false},
  };
  // Makes a Run function for cases that differ only in their credentials. It keeps the bare
  // pointers, so the texts passed in have to live as long as the cases, as literals do.
  auto adminLogin = [](const char* user, const char* password) {
    return [user, password](RawPeer& p, TDataServer&) {
      return Connect(p).Code == 0 ? Login(p, user, password) : uint16_t{1};
    };
  };
  // The administration port has its own rules: it insists on encryption, ignores MaxConnections
  // and DenyLogins, but still applies blocked addresses and a user's own limit. A valid user
  // without administrator rights gets another code than a wrong password, though the log line is
  // the same. Each case gives all three flags in the order Closed, Admin, Encrypted.
  const std::vector<Case> adminCases = {
      {"admin: 3.x client", none, [](RawPeer& p, TDataServer&) { return Connect(p, 39900).Code; },
       QORVAN_REMOTEVERSION, "Admin connection rejected, incorrect client version", true, true, true},
      {"admin: plain client", none, plainConnect, QORVAN_REMOTEENCRYPTREQ,
       "Admin connection rejected, encrypted connection required", true, true, false},
      {"admin: plain reconnect", none, [](RawPeer& p, TDataServer&) { return Reconnect(p, 1, "{x}"); },
       QORVAN_REMOTEENCRYPTREQ, "Admin re-connection rejected, encrypted connection required", true, true,
       false},
      {"admin: no connection limit", withSettings([](auto& v) { v.MaxConnections = 0; }), plainConnect, 0,
       "Admin connection accepted", false, true, true},
      {"admin: blocked address", withSettings([](auto& v) { v.BlockedAddresses = {"127.*"}; }), plainConnect,
       QORVAN_REMOTEADDRESSBLOCK, "Admin connection rejected, address is blocked", true, true, true},
      {"admin: blocked address on reconnect", withSettings([](auto& v) { v.BlockedAddresses = {"127.*"}; }),
       [](RawPeer& p, TDataServer&) { return Reconnect(p, 1, "{x}"); }, QORVAN_REMOTEADDRESSBLOCK,
       "Admin re-connection rejected, address is blocked", true, true, true},
      {"admin: reconnect to handle 0", none, [](RawPeer& p, TDataServer&) { return Reconnect(p, 0, "{x}"); },
       QORVAN_REMOTECONNECT, "Admin re-connection rejected, session not found", true, true, true},
      {"admin: wrong password", none, adminLogin(kAdminUser, "wrong"), QORVAN_REMOTEINVLOGIN,
       "Invalid admin login", false, true, true},
      {"admin: user who is no administrator", none, adminLogin(kUser, kUserPassword), QORVAN_REMOTENOTADMIN,
       "Invalid admin login", false, true, true},
      {"admin: user connection limit",
       [](TDataServer& server) { server.Configuration().AddUser("boss", TSecretText("pw"), "", true, 0); },
       adminLogin("boss", "pw"), QORVAN_REMOTEMAXCONNECT,
       "Admin connection rejected, max user connections reached", false, true, true},
      {"admin: logins denied do not apply", withSettings([](auto& v) { v.DenyLogins = true; }),
       adminLogin(kAdminUser, kAdminPassword), 0, "Admin login", false, true, true},
      {"admin: request 40 succeeds with an empty body", none,
       [](RawPeer& p, TDataServer&) {
         // The session parameters request needs the login here too, but with an empty body it is
         // answered with 0.
         if (Connect(p).Code != 0 || Login(p, kAdminUser, kAdminPassword) != 0)
           return uint16_t{1};
         return Request(p, request::kSessionParams);
       },
       0, nullptr, false, true, true},
  };
  cases.insert(cases.end(), adminCases.begin(), adminCases.end());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // A new server for each case keeps changed settings, added users and refused logins from
    // reaching the next one.
    StartServer({});
    c.Setup(*FServer);
    {
      // The server's threads write to this log, hence the lock. Clearing it after Setup leaves
      // only what Run causes, and the inner block releases the lock before the peer connects.
      std::lock_guard guard(FLogLock);
      FLog.clear();
    }
    RawPeer peer(c.Admin ? FServer->AdminPort() : FServer->MainPort());
    ASSERT_TRUE(peer.Valid());
    // Has to be set before Run: the cases call Connect with its own flag left at false, so this
    // field is what makes the administration peers enciphered.
    peer.Encrypted = c.Encrypted;
    EXPECT_EQ(c.Run(peer, *FServer), c.Code);
    // A close that is expected gets up to 3000 to arrive. For a connection that should stay open
    // the wait is spent in full, so it is kept to 200.
    EXPECT_EQ(peer.ClosedByServer(c.Closed ? 3000 : 200), c.Closed);
    if (c.LogText) {
      // Kept in a local variable because `found` points into it.
      auto log = Log();
      auto found =
          std::find_if(log.begin(), log.end(), [&](const TDataLogRecord& r) { return r.Text == c.LogText; });
      ASSERT_NE(found, log.end());
      // An accepted request is logged as information and a refusal as a warning, so "Admin
      // connection accepted" with code 0 must not appear as a warning.
      EXPECT_EQ(found->Category, c.Code == 0 ? lcInformation : lcWarning);
    }
  }
}

// All four cases share one server and its log is not cleared between them. That works because
// their log texts differ, so an earlier case cannot provide the line a later one looks for.
TEST_F(ServerRefusals, EncryptionAndAdministrationRefusals) {
  TServerSettings settings;
  settings.EncryptedOnly = true;
  StartServer(settings);
  struct Case {
    const char* Name;
    bool Admin;
    bool Encrypted;
    const char* User;
    uint16_t Code;
    const char* LogText;
  };
  const Case cases[] = {
      {"plain client, encrypted-only server", false, false, kUser, QORVAN_REMOTEENCRYPTREQ,
       "Connection rejected, encrypted connection required"},
      {"plain administration client", true, false, kAdminUser, QORVAN_REMOTEENCRYPTREQ,
       "Admin connection rejected, encrypted connection required"},
      {"administration login of a user who is no administrator", true, true, kUser, QORVAN_REMOTENOTADMIN,
       "Invalid admin login"},
      {"enciphered client", false, true, kUser, 0, "Login"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TDataSession& client = NewClient(c.Admin, c.Encrypted);
    client.UserName = c.User;
    // The password always fits the user, so no case can fail merely for a wrong one.
    client.Password = TSecretText(std::string(c.User) == kUser ? kUserPassword : kAdminPassword);
    // Stays 0 when neither call throws, which is what the enciphered client expects.
    uint16_t code = 0;
    try {
      // Missing encryption is refused at Connect, missing administrator rights only at Login; one
      // try block catches both.
      client.Remote().Connect();
      client.Remote().Login();
    } catch (const EQORVANEngineError& error) {
      code = error.ErrorCode();
      // The error also has to name the server's address, so that a caller can tell which remote
      // refused.
      EXPECT_EQ(error.ErrorRemoteName(), "127.0.0.1");
    }
    EXPECT_EQ(code, c.Code);
    EXPECT_TRUE(Logged(c.LogText));
  }
  // Nothing of a password reaches the log.
  for (const auto& record : Log()) {
    EXPECT_EQ(record.Text.find(kUserPassword), std::string::npos);
    EXPECT_EQ(record.Text.find(kAdminPassword), std::string::npos);
  }
}

} // namespace server_refusals_test
} // namespace qorvan::test
