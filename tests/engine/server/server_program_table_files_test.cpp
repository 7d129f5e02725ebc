// The real qorvan-server program serves the whole-table maintenance, text file and stream requests of a
// raw peer: rights per request (an export and a save for a user who may only read), the verify result
// as one byte, log lines and steps sent before the reply in the order they happen, hostile stream bytes
// answered with error replies on a connection that serves on, and a 4.16 peer's load in plain mode.

#include "data_request_peer.h"
#include "server_program.h"

#include "engine/index/shared_index_file.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/data_types.h"
#include "engine/sql/query_statement.h"
#include "engine/tables/data_cursor.h"

#include <filesystem>

namespace qorvan::test {
namespace server_program_table_files_test {

// Both users log in with this one password, because the password file in SetUp has a single
// user_password entry for the two --add-user options.
constexpr const char* kPassword = "files-pw";
// Lies below 41700, the limit from which Save and Load pack the mode byte, so a peer with this
// version sends the shorter bodies.
constexpr int64_t kVersion416 = 41600;

// Builds a served database with one table of three rows and gives the tests one helper per
// request. Connect yields a TClient, and the helpers send its cursor number and, where a request
// needs a position, the state from the last reply that carried one. The tests count on exactly
// three rows with the codes 1, 2 and 3, so a change to the rows changes their expected numbers
// too.
class ServerProgramTableFiles : public ServerProgram {
protected:
  // The table is made by the engine inside the test process before the program runs. The program
  // is then started twice on the same configuration: the first run stores the database, users and
  // grants and has to end with status 0, the second finds them there and serves.
  void SetUp() override {
    InstallSharedIndexFile();
    DataEngine().IsServer = false;
    FFolder = FDir.File("stock");
    std::filesystem::create_directories(FFolder);
    RunStatementsLocally(FFolder, {"CREATE TABLE itens (Code INTEGER, Name VARCHAR(20), PRIMARY KEY (Code))",
                                   "INSERT INTO itens (Code, Name) VALUES (1, 'um')",
                                   "INSERT INTO itens (Code, Name) VALUES (2, 'dois')",
                                   "INSERT INTO itens (Code, Name) VALUES (3, 'tres')"});
    const std::string config = FDir.File("dbsrvr");
    WritePasswordFile(0600,
                      std::string("admin_password=admin-pw\nconfig_password=config-pw\nuser_password=") +
                          kPassword + "\n");
    // The grants carry the rights tests: anna may do everything on stock, rita may only read. This
    // run exits by itself, so its exit is awaited before the next Start uses the same
    // configuration.
    Start({"--config", config, "--add-database", "stock=" + FFolder, "--add-user", "anna", "--add-user",
           "rita", "--grant", "stock=anna:all", "--grant", "stock=rita:read"});
    ASSERT_EQ(WaitExit(), 0) << ConsoleErr();
    Start({"--config", config});
    ASSERT_TRUE(Listening()) << ConsoleErr() << LogText();
  }

  // State is what the server last reported for the cursor. Requests that pack a position send it
  // back, so it has to be replaced whenever a reply brings a new one.
  struct TClient {
    std::unique_ptr<RawPeer> Peer;
    int64_t Version = 0;
    int32_t Database = 0;
    int32_t Cursor = 0;
    TRemoteState State;
  };
  // A peer of `version` logged in as `user`, with a cursor on "stock"; `open` opens it on "itens".
  TClient Connect(const std::string& user, bool open, int64_t version = kEngineVersion) {
    TPeerCursor made = ConnectWithCursor(FPort, version, user, kPassword, "stock");
    TClient client;
    client.Version = version;
    client.Peer = std::move(made.Peer);
    client.Database = made.Database;
    client.Cursor = made.Cursor;
    if (open)
      OpenCursor(client);
    return client;
  }
  // Stands apart from Connect because ASSERT_EQ needs a function that returns void. Request 150
  // opens the table and 190 then fetches the first State, without which Save, Load and RecordCount
  // would have no position to send.
  void OpenCursor(TClient& client) {
    TFrameReader reply;
    ASSERT_EQ(Call(
                  *client.Peer, 150,
                  [&](TFrameBuilder& body) {
                    body.PackInt32(client.Cursor);
                    body.PackString("itens");
                    body.PackBool(false);
                    body.PackBool(false);
                  },
                  reply),
              0);
    ASSERT_EQ(Call(
                  *client.Peer, 190, [&](TFrameBuilder& body) { body.PackInt32(client.Cursor); }, reply),
              0);
    client.State = ReadState(reply);
  }

  // Sends a request and reads the callback messages (their type and first text or word) up to the reply.
  static uint16_t CallWithReports(RawPeer& peer, uint16_t code, const TPacker& pack, TFrameReader& reply,
                                  std::vector<std::string>& reports) {
    // Returns the code of the final reply and leaves `reply` on it, so the caller can go on to
    // read its body; 0xFFFF means that sending or reading failed. New entries are appended to
    // `reports`, so a caller who uses the vector again clears it first.
    TFrameBuilder body;
    body.Begin(code);
    pack(body);
    if (!peer.SendFrame(body))
      return 0xFFFF;
    // One request can bring many frames. Callback frames are noted and not answered, and the first
    // frame with another code is the reply.
    for (;;) {
      if (!peer.ReadReply(reply))
        return 0xFFFF;
      if (reply.Header().Code != QORVAN_REMOTECALLBACK)
        return reply.Header().Code;
      const uint16_t type = reply.Word();
      // A step carries a text and a number, so "Verifying headers" with 0 becomes "step Verifying
      // headers 0". The body has to be read in that order, text first.
      if (type == 4) {
        const std::string step = reply.String();
        reports.push_back("step " + step + " " + std::to_string(reply.Word()));
      } else if (type == 5) {
        reports.push_back("log " + reply.String());
      } else {
        // Other types are kept by number instead of being dropped, so an unexpected callback shows
        // up in the test's comparison.
        reports.push_back("type " + std::to_string(type));
      }
    }
  }

  // `sendLog` sets both report flags, so a test gets log lines and steps together or neither. The
  // cursor need not have a table open, since the request names the table itself.
  uint16_t Verify(TClient& client, bool sendLog, TFrameReader& reply, std::vector<std::string>& reports) {
    return CallWithReports(
        *client.Peer, 490,
        [&](TFrameBuilder& body) {
          body.PackInt32(client.Cursor);
          body.PackString("itens");
          body.PackBool(true);  // VerifyOnly
          body.PackBool(false); // FixBlobSignatures
          body.PackBool(sendLog);
          body.PackBool(sendLog);
          body.PackBool(false); // ForceIndexRebuild
        },
        reply, reports);
  }

  // 590 in mode 0 from the start of the cursor: the stream, or empty with the error code in `code`.
  std::string Save(TClient& client, uint16_t& code) {
    TFrameReader reply;
    code = Call(
        *client.Peer, 590,
        [&](TFrameBuilder& body) {
          body.PackInt32(client.Cursor);
          PackPosition(body, client.State);
          // A peer below 41700 leaves the mode byte out, and the body goes straight from the
          // position to the last flag.
          if (client.Version >= 41700)
            body.PackByte(0);
          body.PackBool(false);
        },
        reply);
    if (code != 0)
      return {};
    // The reply holds the size, the stream and the new state in this order. The stream is copied
    // into a string before the reader moves on, and the announced size must match the bytes that
    // came.
    const int32_t size = reply.Int32();
    std::string stream(reply.Next());
    EXPECT_EQ(static_cast<size_t>(size), stream.size());
    client.State = ReadState(reply);
    return stream;
  }

  // 580 with `stream` announced as `announced` bytes (negative: its own size).
  uint16_t Load(TClient& client, const std::string& stream, uint8_t mode, int32_t announced = -1) {
    // The reply's body is not read, so client.State stays as it was before the load. RecordCount
    // afterwards brings the state up to date.
    TFrameReader reply;
    return Call(
        *client.Peer, 580,
        [&](TFrameBuilder& body) {
          body.PackInt32(client.Cursor);
          PackPosition(body, client.State);
          // Any negative `announced` turns into the stream's own size here, so a negative size
          // cannot be sent through this helper; the hostile stream test packs its own request for
          // that.
          body.PackInt32(announced >= 0 ? announced : static_cast<int32_t>(stream.size()));
          PackBytes(body, stream);
          if (client.Version >= 41700)
            body.PackByte(mode);
          body.PackBool(false);
          // The second part that only peers from 41700 on send. Both version checks have to agree
          // with the peer's login version, or the server would read the values in the wrong
          // places.
          if (client.Version >= 41700)
            body.PackBool(true);
        },
        reply);
  }

  // The number of records the cursor sees after a refresh.
  int32_t RecordCount(TClient& client) {
    TFrameReader reply;
    EXPECT_EQ(Call(
                  *client.Peer, 330,
                  [&](TFrameBuilder& body) {
                    body.PackInt32(client.Cursor);
                    PackPosition(body, client.State);
                  },
                  reply),
              0);
    // Besides giving the count, this stores the refreshed state, so the next request starts from a
    // current position.
    client.State = ReadState(reply);
    return client.State.RecordCount;
  }

  std::string FFolder;
};

TEST_F(ServerProgramTableFiles, RightsDecidePerRequestAndAReaderMayExportAndSave) {
  TClient rita = Connect("rita", true);
  TFrameReader reply;
  std::vector<std::string> reports;
  // Verifying is refused to a user who may only read, although the request asks for verification
  // without repair.
  EXPECT_EQ(Verify(rita, false, reply, reports), QORVAN_REMOTENOTAUTH);
  uint16_t code = 0;
  const std::string stream = Save(rita, code);
  EXPECT_EQ(code, 0) << "a reader saves a stream";
  EXPECT_FALSE(stream.empty());
  // The stream is one the server itself has just made from this table, so the refusal comes from
  // the missing right and not from its content.
  EXPECT_EQ(Load(rita, stream, 0), QORVAN_REMOTENOTAUTH);

  // The request describes each field in the engine's full binary form. Here it is the single field
  // Code, which is why a count of 1 goes ahead of it and the exported file has one number per
  // line.
  uint8_t definition[field_definition::kSize] = {};
  TFieldDefinition code1;
  code1.FieldName = "Code";
  EncodeFieldDefinition(code1, definition, TDefinitionForm::Full);
  // Export (570) and import (560) take the same body, so one lambda serves both. It uses rita's
  // state as Save left it.
  const auto transfer = [&](uint16_t request, const std::string& file) {
    return Call(
        *rita.Peer, request,
        [&](TFrameBuilder& body) {
          body.PackInt32(rita.Cursor);
          PackPosition(body, rita.State);
          body.PackString(file);
          body.PackByte(',');
          body.PackWord(1);
          body.Pack(definition, sizeof definition);
          body.PackString("yyyy-mm-dd");
          body.PackString("hh:mm:ss");
          body.PackByte('.');
          body.PackBool(false);
          body.PackBool(false);
        },
        reply);
  };
  EXPECT_EQ(transfer(570, "codes.txt"), 0) << "a reader exports";
  // The bare file name lands in the database's folder, and lines end in CR LF, the last one
  // included.
  EXPECT_EQ(ReadTextFile(FFolder + "/codes.txt"), "1\r\n2\r\n3\r\n");
  // The file exists by now and fits the table, so only the right to import is in question.
  EXPECT_EQ(transfer(560, "codes.txt"), QORVAN_REMOTENOTAUTH);
  EXPECT_EQ(RecordCount(rita), 3);
}

TEST_F(ServerProgramTableFiles, VerifyRepliesOneByteAfterItsLogLinesAndSteps) {
  // The cursor stays closed: verification works on the table by name.
  TClient anna = Connect("anna", false);
  TFrameReader reply;
  std::vector<std::string> reports;
  ASSERT_EQ(Verify(anna, false, reply, reports), 0);
  EXPECT_TRUE(reports.empty());
  const std::string_view result = reply.Next();
  ASSERT_EQ(result.size(), 1u) << "the result is one byte";
  EXPECT_EQ(result[0], 1);
  EXPECT_EQ(reply.Remaining(), 0);

  ASSERT_EQ(Verify(anna, true, reply, reports), 0);
  ASSERT_GE(reports.size(), 4u);
  // 37 characters reach just to "start" here and to "compl" below, so whatever follows in the log
  // lines may vary.
  EXPECT_EQ(reports.front().substr(0, 37), "log Verification of table itens start");
  EXPECT_EQ(reports[1], "step Verifying headers 0");
  EXPECT_EQ(reports[2], "step Verifying headers 100");
  EXPECT_EQ(reports.back().substr(0, 37), "log Verification of table itens compl");
  EXPECT_EQ(reply.Next().size(), 1u);

  // A table name with a path is refused before anything is opened.
  EXPECT_EQ(Call(*anna.Peer, 490,
                 [&](TFrameBuilder& body) {
                   body.PackInt32(anna.Cursor);
                   body.PackString("../stock/itens");
                   // Stands for the five flags that Verify packs one by one; the body is complete,
                   // so the path in the name is what gets it refused.
                   for (int i = 0; i < 5; ++i)
                     body.PackBool(true);
                 }),
            QORVAN_REMOTEINVREQUEST);
  // The same connection then verifies the table by its plain name, which shows that the refusal
  // did not end it.
  reports.clear();
  EXPECT_EQ(Verify(anna, false, reply, reports), 0);
}

TEST_F(ServerProgramTableFiles, HostileStreamsGetErrorRepliesAndTheConnectionServesOn) {
  TClient anna = Connect("anna", true);
  uint16_t code = 0;
  const std::string good = Save(anna, code);
  ASSERT_EQ(code, 0);
  // The stream: signature 16, version 8, count 2, then Code (1, 2, 1, 4, "Code") and Name.
  const size_t fieldsAt = 26;
  // Each field description takes 9 bytes, as Code and Name both have four letters: 26 + 2 * 9 =
  // 44, where the first record begins.
  const size_t recordsAt = fieldsAt + 2 * (1 + 2 + 1 + 1 + 4);
  ASSERT_GT(good.size(), fieldsAt + 20);
  // Overwrites bytes in a copy without changing the length, so the offsets behind the change still
  // hold.
  auto with = [&](size_t at, std::string bytes) {
    std::string stream = good;
    stream.replace(at, bytes.size(), bytes);
    return stream;
  };
  // A description is type (1), length (2), one more byte, name length (1) and name. Offset 26 + 4
  // = 30 is therefore the name length of Code, and 31 its first letter.
  std::string nameTooLong = good;
  nameTooLong[fieldsAt + 4] = static_cast<char>(200);
  std::string unknownField = good;
  unknownField[fieldsAt + 5] = 'X';
  struct Case {
    const char* name;
    std::string stream;
    // -1 announces the stream's real size, and INT32_MIN marks the case that sends a negative one.
    int32_t announced;
    uint8_t mode;
    uint16_t expected;
  };
  // Counts are little-endian: 01 10 is 4097, above the limit, while FF 03 is 1023, within it, but
  // cut at 44 - 9 = 35 the stream describes one field only. "No version" keeps 20 bytes, the
  // signature and half of the version. "Record cut short" keeps 47, the first not-null byte and
  // two of the four bytes of the code.
  const std::vector<Case> cases = {
      {"negative size", good, INT32_MIN, 0, QORVAN_REMOTEINVREQUEST},
      {"size beyond the bytes sent", good, static_cast<int32_t>(good.size()) + 10, 0, QORVAN_UNCOMPRESS},
      {"size below the bytes sent", good, static_cast<int32_t>(good.size()) - 1, 0, QORVAN_UNCOMPRESS},
      {"unknown mode", good, -1, 3, QORVAN_REMOTEINVREQUEST},
      {"short signature", good.substr(0, 10), -1, 0, QORVAN_LOADSTREAMERROR},
      {"wrong signature", with(0, "XXXX"), -1, 0, QORVAN_LOADSTREAMERROR},
      {"no version", good.substr(0, 20), -1, 0, QORVAN_LOADSTREAMERROR},
      {"field count above 1,024", with(24, std::string("\x01\x10", 2)), -1, 0, QORVAN_LOADSTREAMERROR},
      {"field count past the bytes", with(24, std::string("\xFF\x03", 2)).substr(0, recordsAt - 9), -1, 0,
       QORVAN_LOADSTREAMERROR},
      {"name longer than the stream", nameTooLong.substr(0, fieldsAt + 10), -1, 0, QORVAN_LOADSTREAMERROR},
      {"unknown field", unknownField, -1, 0, QORVAN_OUTOFRANGE},
      {"record cut short", good.substr(0, recordsAt + 3), -1, 0, QORVAN_LOADSTREAMERROR},
      {"prefix that does not fit", good.substr(0, recordsAt + 10), -1, 1, QORVAN_LOADSTREAMERROR},
      {"BLOB value for a number", with(fieldsAt, std::string(1, static_cast<char>(dtBlob))), -1, 0,
       QORVAN_LOADSTREAMERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TFrameReader reply;
    const uint16_t got = Call(
        *anna.Peer, 580,
        [&](TFrameBuilder& body) {
          body.PackInt32(anna.Cursor);
          PackPosition(body, anna.State);
          // Turns the marks into what goes on the wire: INT32_MIN is sent as -5, -1 as the real
          // size, and anything from 0 up as it stands.
          body.PackInt32(c.announced == INT32_MIN ? -5
                         : c.announced >= 0       ? c.announced
                                                  : static_cast<int32_t>(c.stream.size()));
          PackBytes(body, c.stream);
          body.PackByte(c.mode);
          body.PackBool(false);
          body.PackBool(true);
        },
        reply);
    EXPECT_EQ(got, c.expected);
    // Runs after every case on the same connection, so it also renews the state that the next case
    // packs.
    EXPECT_EQ(RecordCount(anna), 3) << "nothing was added and the connection serves on";
  }
  // The good stream loads: its three keys are taken, the first one refuses (9729) with nothing added.
  EXPECT_EQ(Load(anna, good, 0), QORVAN_KEYVIOL);
  EXPECT_EQ(RecordCount(anna), 3);
}

TEST_F(ServerProgramTableFiles, A416PeerLoadsInPlainModeWithoutModeOrErrorValues) {
  TClient anna = Connect("anna", true);
  uint16_t code = 0;
  std::string stream = Save(anna, code);
  ASSERT_EQ(code, 0);
  // Codes 11, 12, 13 in place of 1, 2, 3: the values sit after each record's not-null byte.
  const std::string key(1, '\x01');
  // Again 44, the start of the first record behind the two 9-byte field descriptions.
  size_t at = 26 + (1 + 2 + 1 + 1 + 4) + (1 + 2 + 1 + 1 + 4);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(stream[at], '\x01');
    // The code is stored low byte first, so adding 10 to its first byte turns 1 into 11 without
    // touching the other three.
    stream[at + 1] = static_cast<char>(stream[at + 1] + 10);
    // A record takes 27 bytes: a not-null byte and 4 for Code, a not-null byte and 21 for the
    // VARCHAR(20). The loop visits 44, 71 and 98 and ends at 125.
    at += 1 + 4 + 1 + 21;
  }
  // Ending exactly at the stream's end proves the record length used above; a wrong one would have
  // changed bytes other than the codes.
  ASSERT_EQ(at, stream.size());
  TClient old = Connect("anna", true, kVersion416);
  // The mode argument has no effect for this peer, as Load leaves it out below 41700. The new keys
  // do not collide with 1, 2 and 3, so the count grows from 3 to 6.
  EXPECT_EQ(Load(old, stream, 0), 0);
  EXPECT_EQ(RecordCount(old), 6);
}

} // namespace server_program_table_files_test
} // namespace qorvan::test
