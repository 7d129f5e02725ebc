// Administration requests byte by byte: what is read before a refusal, older clients, counts that do
// not fit, and the main listener's request for a user's own password.

#include "server_fixture.h"

#include "../../support/temp_dir.h"

#include "engine/core/remote_administration.h"
#include "engine/os/error_codes.h"
#include "engine/os/os_fault_injector.h"
#include "engine/runtime/engine_error.h"
#include "engine/server/admin_requests.h"

#include <algorithm>

namespace qorvan::test {
namespace server_admin_wire_test {

// Opens raw connections and sends hand-packed frames, so a test decides exactly which values a
// request carries and in what order. AdminPeer connects and normally logs in, and Send makes one
// exchange and returns the reply's code. The values of that reply stay in the caller's reader,
// which must take them in wire order. Tests of the typed client calls use the fixture's own
// sessions instead, and several tests then check the server's configuration directly.
class AdminWire : public ServerFixture {
protected:
  // An enciphered administration peer of a client of `version`, logged in unless `login` is false.
  std::unique_ptr<RawPeer> AdminPeer(int64_t version = kEngineVersion, bool login = true) {
    auto peer = std::make_unique<RawPeer>(FServer->AdminPort());
    peer->Encrypted = true;
    TFrameReader reply;
    // These checks are EXPECT because ASSERT returns without a value and cannot be used in a
    // function that returns one; a failed step is recorded and the peer is still handed back.
    EXPECT_TRUE(peer->SendConnect(version, true));
    EXPECT_TRUE(peer->ReadReply(reply));
    EXPECT_EQ(reply.Header().Code, 0);
    if (login) {
      EXPECT_TRUE(peer->SendLogin(kAdminUser, kAdminPassword));
      EXPECT_TRUE(peer->ReadReply(reply));
      EXPECT_EQ(reply.Header().Code, 0);
    }
    return peer;
  }

  // Sends `code` with the values `pack` writes; the reply's code (0xFFFF when none came).
  static uint16_t Send(RawPeer& peer, uint16_t code, const std::function<void(TFrameBuilder&)>& pack,
                       TFrameReader& reply) {
    TFrameBuilder builder;
    builder.Begin(code);
    pack(builder);
    // The reply is read only when the frame went out, so a failed send does not wait for an
    // answer.
    if (!peer.SendFrame(builder) || !peer.ReadReply(reply))
      return 0xFFFF;
    return reply.Header().Code;
  }
};

TEST_F(AdminWire, ARefusedRequestReadsNoFurtherAndACountThatCannotFitIsRefused) {
  std::unique_ptr<RawPeer> notLoggedIn = AdminPeer(kEngineVersion, false);
  std::unique_ptr<RawPeer> peer = AdminPeer();
  auto texts = [](std::vector<std::string> values) {
    // The packer keeps its own copy of the strings, because it runs later in the loop, when the
    // list passed to `texts` is gone.
    return [values](TFrameBuilder& builder) {
      for (const std::string& value : values)
        builder.PackString(value);
    };
  };
  auto nothing = [](TFrameBuilder&) {};
  struct Case {
    const char* Name;
    RawPeer* Peer;
    uint16_t Code;
    std::function<void(TFrameBuilder&)> Values;
    uint16_t Expected;
  };
  // The expected code shows how far the server read. Request 860 with only a blank name gives
  // QORVAN_REMOTEINVUSER, so the name was judged before the missing values mattered; with only
  // "clerk" the name passes, the next value is missing, and the result is QORVAN_UNCOMPRESS.
  const Case cases[] = {
      {"before the login", notLoggedIn.get(), 850, nothing, QORVAN_REMOTEINVREQUEST},
      {"in-memory name alone", peer.get(), 910, texts({"MEMORY"}), QORVAN_REMOTEINVDB},
      {"statement name alone", peer.get(), 910, texts({"remote_query"}), QORVAN_REMOTEINVDB},
      {"blank user alone", peer.get(), 860, texts({""}), QORVAN_REMOTEINVUSER},
      {"blank procedure alone", peer.get(), 911, texts({""}), QORVAN_REMOTEINVPROC},
      {"blank event alone", peer.get(), 1010, texts({""}), QORVAN_REMOTEINVEVENT},
      {"blank pattern of an unknown database", peer.get(), 960, texts({"none", ""}), QORVAN_REMOTEINVDBUSER},
      {"a user without its values", peer.get(), 860, texts({"clerk"}), QORVAN_UNCOMPRESS},
      {"thread cache sizes", peer.get(), 1171, nothing, QORVAN_REMOTEINVREQUEST},
      {"thread cache sizes", peer.get(), 1181, nothing, QORVAN_REMOTEINVREQUEST},
      {"a data request", peer.get(), 60, texts({"db"}), QORVAN_REMOTEINVREQUEST},
      {"an address list longer than the request", peer.get(), 1050,
       [](TFrameBuilder& builder) {
         builder.PackBool(false);
         for (int i = 0; i < 5; ++i)
           builder.PackWord(60);
         builder.PackString("");
         // The count announces a billion entries and the request ends right after it, so it has to
         // be refused for not fitting what is left.
         builder.PackInt32(1000000000);
       },
       QORVAN_UNCOMPRESS},
      {"an event whose weekdays are short", peer.get(), 1010,
       [](TFrameBuilder& builder) {
         builder.PackString("Nightly");
         builder.PackString("");
         builder.PackByte(2);
         for (int i = 0; i < 4; ++i)
           builder.PackDouble(0);
         builder.PackWord(0);
         // Only three bytes follow, so the request ends inside the weekdays; the event list
         // checked after the loop must still be empty.
         builder.Pack("\1\1\1", 3);
       },
       QORVAN_UNCOMPRESS},
  };
  for (const Case& c : cases) {
    // Adds the row's name to any failure reported inside this pass of the loop.
    SCOPED_TRACE(c.Name);
    TFrameReader reply;
    EXPECT_EQ(Send(*c.Peer, c.Code, c.Values, reply), c.Expected);
  }
  // Nothing was added, and both connections still answer.
  TFrameReader reply;
  // Nearly every row used this connection, so a normal answer shows that unread values of a
  // refused request do not spill into the next one.
  EXPECT_EQ(Send(*peer, 850, nothing, reply), 0);
  // The two are the administrator and kUser; a half-read "clerk" would make it three.
  EXPECT_EQ(reply.Int32(), 2);
  EXPECT_TRUE(FServer->Configuration().GetEventList().empty());
  // The address-list row sent 60 in its words before the bad count; 300 here shows that the
  // refused request left this setting alone.
  EXPECT_EQ(FServer->Configuration().GetServer().Timeout, 300);
  EXPECT_EQ(Send(*notLoggedIn, 850, nothing, reply), QORVAN_REMOTEINVREQUEST);
}

TEST_F(AdminWire, AnAdministratorWhoDeletesTheirOwnUserStaysLoggedInUntilTheyLeave) {
  std::unique_ptr<RawPeer> peer = AdminPeer();
  TFrameReader reply;
  ASSERT_EQ(Send(
                *peer, 880, [](TFrameBuilder& builder) { builder.PackString(kAdminUser); }, reply),
            0);
  // Listing still succeeds although the user of this login no longer exists, so a request is not
  // checked again against the user list.
  ASSERT_EQ(Send(
                *peer, 850, [](TFrameBuilder&) {}, reply),
            0);
  EXPECT_EQ(reply.Int32(), 1);
  EXPECT_EQ(reply.String(), kUser);
  // A new administration login with that user is refused.
  auto again = std::make_unique<RawPeer>(FServer->AdminPort());
  again->Encrypted = true;
  ASSERT_TRUE(again->SendConnect(kEngineVersion, true));
  ASSERT_TRUE(again->ReadReply(reply));
  ASSERT_TRUE(again->SendLogin(kAdminUser, kAdminPassword));
  // A refused login still arrives as a readable reply; the refusal is in its code.
  ASSERT_TRUE(again->ReadReply(reply));
  EXPECT_EQ(reply.Header().Code, QORVAN_REMOTEINVLOGIN);
}

TEST_F(AdminWire, AChangeTheConfigurationFileCannotTakeIsAnErrorReply) {
  TempDir dir;
  TServerSettings settings;
  settings.ConfigFileName = dir.File("admin.scf");
  StartServer(settings);
  TDataSession& admin = LoggedInClient(true, true);
  {
    // The enclosing block limits the rename fault to this one change, so the later
    // AddRemoteDatabase can write the file.
    OSFault rename;
    rename.operation = OSFaultOperation::kRename;
    ScopedOSFault fault(rename);
    try {
      AddRemoteUser(admin, "clerk", TSecretText("clerk-pw"), "", false, 4);
      ADD_FAILURE() << "no error";
    } catch (const EQORVANEngineError& error) {
      EXPECT_EQ(error.ErrorCode(), QORVAN_WRITEERR);
      // The password travelled in the failed request and must not surface in the error text.
      EXPECT_EQ(std::string(error.what()).find("clerk-pw"), std::string::npos);
    }
    // Confirms that the injected rename failure was really reached, so the error above did not
    // come from some other cause.
    EXPECT_GE(OSFaultInjector::Fired(), 1);
  }
  // The connection still serves, and the next change writes the file with both.
  AddRemoteDatabase(admin, "Stock", "", "");
  TServerSettings reread;
  reread.ConfigFileName = dir.File("admin.scf");
  // A second server object on the same file shows what was written to disk, not what the running
  // server holds in memory.
  TDataServer check(reread);
  std::vector<std::string> users = check.Configuration().GetUserList();
  // The failed write did not undo the add: "clerk" stayed in the running configuration and reached
  // the file with the next change.
  EXPECT_NE(std::find(users.begin(), users.end(), "clerk"), users.end());
  EXPECT_EQ(check.Configuration().GetAllDatabaseList(), std::vector<std::string>{"Stock"});
}

TEST_F(AdminWire, AClientOlderThan409SendsAndReadsNoConnectionLimit) {
  std::unique_ptr<RawPeer> old = AdminPeer(40800);
  TFrameReader reply;
  ASSERT_EQ(Send(
                *old, 860,
                [](TFrameBuilder& builder) {
                  builder.PackString("clerk");
                  builder.PackString("clerk-pw");
                  builder.PackString("Old client");
                  builder.PackBool(false);
                },
                reply),
            0);
  TSecretText password;
  std::string description;
  bool administrator = true;
  // Starts at 0, so the 100 checked below must come from the stored user: it is what the server
  // fills in when the request carries no limit.
  uint16_t maxConnections = 0;
  ASSERT_TRUE(
      FServer->Configuration().GetUser("clerk", password, description, administrator, maxConnections));
  EXPECT_EQ(maxConnections, 100);
  ASSERT_EQ(Send(
                *old, 890, [](TFrameBuilder& builder) { builder.PackString("clerk"); }, reply),
            0);
  EXPECT_EQ(reply.String(), ""); // no password, ever
  EXPECT_EQ(reply.String(), "Old client");
  EXPECT_FALSE(reply.Bool());
  // Nothing may follow the administrator flag, since a client of this version does not expect a
  // limit there.
  EXPECT_EQ(reply.Remaining(), 0);

  std::unique_ptr<RawPeer> current = AdminPeer();
  // The capitals also show that the user is found regardless of case.
  ASSERT_EQ(Send(
                *current, 890, [](TFrameBuilder& builder) { builder.PackString("CLERK"); }, reply),
            0);
  // Password, description and administrator flag have to be consumed first; the limit is the word
  // after them.
  reply.Skip();
  reply.Skip();
  reply.Bool();
  EXPECT_EQ(reply.Word(), 100);
}

TEST_F(AdminWire, AUserChangesOnlyTheirOwnPasswordAndOnlyOverACipher) {
  RegisterUserPasswordRequest();
  TDataSession& own = LoggedInClient(false, true);
  EXPECT_EQ(
      [&] {
        try {
          ModifyRemoteUserPassword(own, kAdminUser, TSecretText("taken-over"));
        } catch (const EQORVANEngineError& error) {
          return error.ErrorCode();
        }
        // The explicit type matches the other return, as a lambda with a deduced return type
        // needs.
        return uint16_t{0};
      }(),
      QORVAN_REMOTENOUSER);
  ModifyRemoteUserPassword(own, "ANNA", TSecretText()); // empty: unchanged
  EXPECT_TRUE(FServer->Configuration().LoginUser(kUser, TSecretText(kUserPassword)));
  ModifyRemoteUserPassword(own, "ANNA", TSecretText("anna-new-pw"));
  EXPECT_TRUE(FServer->Configuration().LoginUser(kUser, TSecretText("anna-new-pw")));
  // The refused attempt on the administrator's account must not have set the password it carried.
  EXPECT_FALSE(FServer->Configuration().LoginUser(kAdminUser, TSecretText("taken-over")));

  // A plain connection: the client sends nothing, and the server refuses one that sends anyway.
  TDataSession& plain = NewClient();
  // The password was changed above, so this client needs the new one before it logs in.
  plain.Password = TSecretText("anna-new-pw");
  plain.Remote().Connect();
  plain.Remote().Login();
  EXPECT_THROW(ModifyRemoteUserPassword(plain, kUser, TSecretText("plain-pw")), EQORVANEngineError);
  // A raw peer bypasses the client's own check, so the request reaches the server over a
  // connection without a cipher.
  RawPeer raw(FServer->MainPort());
  TFrameReader reply;
  ASSERT_TRUE(raw.SendConnect());
  ASSERT_TRUE(raw.ReadReply(reply));
  ASSERT_TRUE(raw.SendLogin(kUser, "anna-new-pw"));
  ASSERT_TRUE(raw.ReadReply(reply));
  ASSERT_EQ(reply.Header().Code, 0);
  EXPECT_EQ(Send(
                raw, 840,
                [](TFrameBuilder& builder) {
                  builder.PackString(kUser);
                  builder.PackString("plain-pw");
                },
                reply),
            QORVAN_REMOTEENCRYPTREQ);
  EXPECT_TRUE(FServer->Configuration().LoginUser(kUser, TSecretText("anna-new-pw")));
  // Searches every log record for the accepted password and for both refused ones.
  for (const TDataLogRecord& record : Log())
    for (const char* secret : {"anna-new-pw", "plain-pw", "taken-over"})
      EXPECT_EQ(record.Text.find(secret), std::string::npos);
}

} // namespace server_admin_wire_test
} // namespace qorvan::test
