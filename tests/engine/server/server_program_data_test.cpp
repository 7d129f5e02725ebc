// The real qorvan-server program serves the data requests of a raw peer on loopback: a configured
// database opens by name, a cursor reads its table in blocks, and hostile requests get error replies
// on a connection that stays.

#include "data_request_peer.h"
#include "server_program.h"

#include "engine/index/shared_index_file.h"
#include "engine/os/error_codes.h"
#include "engine/sql/query_statement.h"
#include "engine/tables/data_cursor.h"

namespace qorvan::test {
namespace server_program_data_test {

// Builds a stock database of two rows in this process, has one run of the server program register
// it with a read-only user, then starts a second run that listens. The test logs in over a raw
// socket and chains requests: the database handle from one reply opens a cursor, and the cursor
// handle serves the later calls. One frame reader takes each successful reply, so its fields must
// be read in order before the next call refills it.
constexpr const char* kAnnaPassword = "anna-pw";

class ServerProgramData : public ServerProgram {
protected:
  void SetUp() override {
    InstallSharedIndexFile();
    // The table is made as the desktop program makes it (an earlier test may have left server mode on).
    DataEngine().IsServer = false;
    const std::string folder = FDir.File("stock");
    std::filesystem::create_directories(folder);
    RunStatementsLocally(folder, {"CREATE TABLE itens (Code INTEGER, Name VARCHAR(20), PRIMARY KEY (Code))",
                                  "INSERT INTO itens (Code, Name) VALUES (1, 'um')",
                                  "INSERT INTO itens (Code, Name) VALUES (2, 'dois')"});
    const std::string config = FDir.File("dbsrvr");
    WritePasswordFile(0600,
                      std::string("admin_password=admin-pw\nconfig_password=config-pw\nuser_password=") +
                          kAnnaPassword + "\n");
    // The first run stores the database, the user and the grant and ends with 0; the second, given
    // only the configuration, must find them there and listen.
    Start({"--config", config, "--add-database", "stock=" + folder, "--add-user", "anna", "--grant",
           "stock=anna:read"});
    ASSERT_EQ(WaitExit(), 0) << ConsoleErr();
    Start({"--config", config});
    ASSERT_TRUE(Listening()) << ConsoleErr() << LogText();
  }
};

TEST_F(ServerProgramData, ARawPeerReadsATableAndHostileRequestsLeaveTheConnectionServing) {
  const std::unique_ptr<RawPeer> loggedIn = LoggedInPeer(FPort, "anna", kAnnaPassword);
  // A failed login is already recorded as a failure here; returning keeps the peer from being used
  // without one.
  if (HasFailure())
    return;
  RawPeer& peer = *loggedIn;
  TFrameReader reply;

  ASSERT_EQ(Call(
                peer, 60,
                [](TFrameBuilder& body) {
                  body.PackString("stock");
                  body.PackBool(false);
                },
                reply),
            0);
  const int32_t database = reply.Int32();
  ASSERT_EQ(Call(
                peer, 140, [&](TFrameBuilder& body) { body.PackInt32(database); }, reply),
            0);
  const int32_t cursor = reply.Int32();
  ASSERT_EQ(Call(
                peer, 150,
                [&](TFrameBuilder& body) {
                  body.PackInt32(cursor);
                  body.PackString("itens");
                  body.PackBool(false);
                  body.PackBool(false);
                },
                reply),
            0);
  const TRemoteTable table = ReadTableDefinition(reply);
  EXPECT_TRUE(table.ReadOnly); // read is all anna may do
  const TRemoteState state = ReadState(reply);

  // Reads from the start of the table whatever was read before, so it can be repeated after each
  // hostile request as a check that the cursor still works.
  const auto readFirst = [&](int32_t count) {
    return Call(
        peer, 1290,
        [&](TFrameBuilder& body) {
          body.PackInt32(cursor);
          body.PackInt32(count);
        },
        reply);
  };
  ASSERT_EQ(readFirst(10), 0);
  // Ten records are asked for and the table has two, so the block ends with the end-of-file code
  // although it carries records.
  EXPECT_EQ(reply.Word(), QORVAN_EOF);
  ReadState(reply);
  ASSERT_EQ(reply.Int32(), 2);
  const std::string records = reply.String();
  // The records lie end to end at the table's fixed record length; skipping one length leaves the
  // second row, Code 2.
  EXPECT_EQ(table.Text(records.substr(table.Header.RecordLength), "Name"), "dois");

  // Each hostile request is answered with an error and the next request is served.
  struct Case {
    uint16_t Code;
    TPacker Body;
    uint16_t Expected;
  };
  // Bodies are packed when the case runs, and some capture the cursor, state and table above by
  // reference.
  const std::vector<Case> cases = {
      {1290,
       [&](TFrameBuilder& body) {
         body.PackInt32(cursor);
         body.PackInt32(-5);
       },
       QORVAN_REMOTEINVREQUEST},
      {1290,
       [&](TFrameBuilder& body) {
         body.PackInt32(cursor);
         body.PackInt32(0x40000000);
       },
       QORVAN_REMOTEINVREQUEST},
      {250, [&](TFrameBuilder& body) { body.PackInt32(cursor); }, QORVAN_UNCOMPRESS},
      {270,
       [&](TFrameBuilder& body) {
         body.PackInt32(cursor);
         PackPosition(body, state);
         PackBytes(body, std::string(table.Header.RecordLength, '\0'));
         body.PackBool(true);
         body.PackInt32(0);
       },
       QORVAN_REMOTENOTAUTH},
      {190, [](TFrameBuilder& body) { body.PackInt32(99); }, QORVAN_REMOTEINVREQUEST},
      {60,
       [](TFrameBuilder& body) {
         // The folder exists under that name, but databases open by configured name and not by
         // path.
         body.PackString("../stock");
         body.PackBool(false);
       },
       QORVAN_REMOTENODB},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(Call(peer, test.Code, test.Body), test.Expected) << test.Code;
    ASSERT_EQ(readFirst(1), 0) << test.Code;
  }
}

} // namespace server_program_data_test
} // namespace qorvan::test
