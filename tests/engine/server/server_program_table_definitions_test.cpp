// The real qorvan-server program takes table definitions from a raw peer: hostile definition arrays
// (counts above the limits, counts the request cannot hold, definitions of the wrong size, path-form
// names) and missing rights get error replies on a connection that goes on serving, and nothing is
// written; a well-formed creation with an index count of 0 reads exactly slot 0 and slot 31.

#include "data_request_peer.h"
#include "server_program.h"

#include "engine/core/data_engine.h"
#include "engine/index/index_file_format.h"
#include "engine/index/shared_index_file.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/data_types.h"
#include "engine/sql/query_statement.h"
#include "engine/storage/data_file_format.h"
#include "engine/tables/data_cursor.h"

#include <array>
#include <filesystem>
#include <set>

namespace qorvan::test {
namespace server_program_table_definitions_test {

// Builds table-definition requests byte by byte and checks three things: the reply code, whether
// the connection still answers, and which table files lie in the database folder. The fixture runs
// the server program twice, first to write its configuration and then to serve. A TCreateBody
// describes one request, and Create and Alter pack it through the shared PackOptions and
// PackDefinitions, so a test can falsify one value and leave the rest well formed. Where records
// matter, a local session in the test process fills the tables before the server opens them and
// counts the copies afterwards.
constexpr const char* kPassword = "peer-pw";

// Encodes one integer field as the fixed-size block a request carries. The block is zeroed first,
// so bytes the encoder does not set have a known value. Its size is 768 bytes, which is why a case
// below gets 767 by dropping one.
std::vector<uint8_t> FieldBlock(uint16_t number, const std::string& name) {
  TFieldDefinition field;
  field.FieldNum = number;
  field.FieldName = name;
  field.DataType = dtInteger;
  std::vector<uint8_t> block(field_definition::kSize, 0);
  EncodeFieldDefinition(field, block.data(), TDefinitionForm::Full);
  return block;
}

// A slot of the right size with all bytes zero, sent where the table defines no index.
std::vector<uint8_t> IndexBlock() {
  return std::vector<uint8_t>(index_definition::kSize, 0);
}

// What one request 470 carries; each member can be made hostile.
struct TCreateBody {
  std::string Name = "nova";
  // PackOptions sends this number without any words to match it, so 1 << 30 announces a list the
  // request does not contain.
  int32_t StopWords = -1;
  int32_t FieldCount = -1; // -1: as many as Fields
  std::vector<std::vector<uint8_t>> Fields = {FieldBlock(1, "Codigo")};
  // Travels as a single byte, so 255 is the largest count a test can announce.
  int32_t IndexCount = 0;
  // Two slots go with a count of 0. The count does not follow the size of this vector, so a test
  // that changes one has to think of the other.
  std::vector<std::vector<uint8_t>> Indexes = {IndexBlock(), IndexBlock()};
};

// Starts a server with three databases and two users whose rights differ, so that a refusal can be
// tied to a missing right. Connections are made by the tests, each under the user and the version
// it needs.
class ServerProgramTableDefinitions : public ServerProgram {
protected:
  void SetUp() override {
    FFolder = FDir.File("stock");
    std::filesystem::create_directories(FFolder);
    const std::string config = FDir.File("dbsrvr");
    // The one user_password line serves both users added below: Connect logs in anna and rita with
    // the same constant.
    WritePasswordFile(0600, "admin_password=admin-pw\nconfig_password=config-pw\nuser_password=" +
                                std::string(kPassword) + "\n");
    // These folders are made before the first start, as its arguments name them as databases.
    for (const char* other : {"outro", "leitura"})
      std::filesystem::create_directories(FDir.File(other));
    // The first run stores databases, users and grants in the configuration and exits. The second
    // run is given the configuration alone and keeps listening.
    Start({"--config",       config,
           "--add-database", "stock=" + FFolder,
           "--add-database", "outro=" + FDir.File("outro"),
           "--add-database", "leitura=" + FDir.File("leitura"),
           "--add-user",     "anna",
           "--grant",        "stock=anna:all",
           "--grant",        "outro=anna:all",
           "--grant",        "leitura=anna:read",
           "--add-user",     "rita",
           "--grant",        "stock=rita:read"});
    // The exit has to be awaited before the second start, which reads what this run wrote.
    ASSERT_EQ(WaitExit(), 0) << ConsoleErr();
    Start({"--config", config});
    ASSERT_TRUE(Listening()) << ConsoleErr() << LogText();
  }

  using TClient = TPeerCursor;
  // The version is what the peer claims to be. Passing 43400 or 42400 makes the server treat it as
  // an older client, whose requests carry fewer values.
  TClient Connect(const std::string& user, int64_t version = kEngineVersion) {
    return ConnectWithCursor(FPort, version, user, kPassword, "stock");
  }

  // The order and the width of these values are the request's layout. Both creation and alteration
  // use it, so a change here shifts everything packed behind it in either request.
  static void PackOptions(TFrameBuilder& body, int32_t stopWords) {
    body.PackInt32(0);    // locale
    body.PackWord(1);     // user major version
    body.PackWord(0);     // user minor version
    body.PackBool(false); // encrypted
    body.PackString("");  // password
    body.PackString("");  // description
    body.PackInt32(4096);
    body.PackInt32(512);
    body.PackInt32(0);
    body.PackInt32(stopWords);
    body.PackString("");
    body.PackString("");
  }
  static void PackDefinitions(TFrameBuilder& body, const TCreateBody& create) {
    // A FieldCount of 0 or more replaces the true count, while the loop below still sends the
    // blocks in Fields. A count of 3 with one block thus makes the server run out of data.
    body.PackWord(static_cast<uint16_t>(create.FieldCount >= 0 ? create.FieldCount : create.Fields.size()));
    for (const auto& block : create.Fields)
      PackBytes(body, block);
    body.PackByte(static_cast<uint8_t>(create.IndexCount));
    for (const auto& block : create.Indexes)
      PackBytes(body, block);
  }

  // Returns the reply's code, 0 for success. The flags around the options belong to request 470
  // alone; Alter packs a different set.
  uint16_t Create(TClient& client, const TCreateBody& create) {
    return Call(*client.Peer, 470, [&](TFrameBuilder& body) {
      body.PackInt32(client.Cursor);
      body.PackString(create.Name);
      body.PackBool(false); // temporary
      PackOptions(body, create.StopWords);
      body.PackBool(false); // overwrite
      PackDefinitions(body, create);
    });
  }
  // The same options and definitions as in Create, but with no temporary or overwrite flag and
  // with three flags of its own between the two parts.
  uint16_t Alter(TClient& client, const TCreateBody& alter) {
    return Call(*client.Peer, 480, [&](TFrameBuilder& body) {
      body.PackInt32(client.Cursor);
      body.PackString(alter.Name);
      PackOptions(body, alter.StopWords);
      body.PackBool(true);  // suppress backups
      body.PackBool(false); // progress
      body.PackBool(false); // data lost
      PackDefinitions(body, alter);
    });
  }

  // Request 450: 0 and whether the table exists, or the error code.
  uint16_t TableExists(TClient& client, const std::string& name) {
    TFrameReader reply;
    const uint16_t code = Call(
        *client.Peer, 450,
        [&](TFrameBuilder& body) {
          body.PackInt32(client.Database);
          body.PackString(name);
        },
        reply);
    // Folds two answers into one number, so a comparison with 0 proves both that the request was
    // served and that the table is absent.
    return code != 0 ? code : reply.Bool() ? 1 : 0;
  }

  // Looks at the folder itself and not below it, and keeps just the two extensions. A set makes
  // the comparison independent of the order in which the directory is listed.
  std::set<std::string> Files() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(FFolder))
      if (entry.path().extension() == ".dat" || entry.path().extension() == ".idx")
        names.insert(entry.path().filename().string());
    return names;
  }

  // Read from disk at each call, so a failure message shows the log as it stands at that moment.
  std::string LogText() { return ReadTextFile(FDir.File("server.log")); }
  std::string ConsoleErr() { return ReadTextFile(FDir.File("console.err")); }
  std::string FFolder;
};

TEST_F(ServerProgramTableDefinitions, HostileDefinitionArraysGetErrorRepliesOnAKeptConnection) {
  TClient client = Connect("anna");
  std::vector<std::vector<uint8_t>> manyFields;
  // Numbers and names are all distinct, from F1 to F1025, so nothing but their count can be the
  // reason for a refusal.
  for (uint16_t number = 1; number <= 1025; ++number)
    manyFields.push_back(FieldBlock(number, "F" + std::to_string(number)));
  std::vector<uint8_t> shortBlock = FieldBlock(1, "Codigo");
  shortBlock.pop_back();
  struct Case {
    const char* Label;
    TCreateBody Body;
    uint16_t Expected;
  };
  // Applies one change to an otherwise valid body, which ties each expected code to a single
  // fault.
  auto with = [](auto change) {
    TCreateBody body;
    change(body);
    return body;
  };
  // The expected code tells where the server stopped. QORVAN_REMOTEINVREQUEST goes with a count
  // above a limit or a name in path form, QORVAN_UNCOMPRESS with a body that does not hold what
  // its counts announce or has a block of the wrong size. An empty field list is well formed as a
  // request and fails later, with QORVAN_FLDLIMIT.
  const std::vector<Case> cases{
      {"1,025 fields sent", with([&](TCreateBody& b) { b.Fields = manyFields; }), QORVAN_REMOTEINVREQUEST},
      {"65,535 fields announced", with([](TCreateBody& b) { b.FieldCount = 65535; }),
       QORVAN_REMOTEINVREQUEST},
      {"more fields announced than sent", with([](TCreateBody& b) { b.FieldCount = 3; }), QORVAN_UNCOMPRESS},
      {"a field of 767 bytes", with([&](TCreateBody& b) { b.Fields = {shortBlock}; }), QORVAN_UNCOMPRESS},
      {"index count 31", with([](TCreateBody& b) { b.IndexCount = 31; }), QORVAN_REMOTEINVREQUEST},
      {"index count 255", with([](TCreateBody& b) { b.IndexCount = 255; }), QORVAN_REMOTEINVREQUEST},
      {"index count 0 without slot 31", with([](TCreateBody& b) { b.Indexes.pop_back(); }),
       QORVAN_UNCOMPRESS},
      {"index count 2 with two slots", with([](TCreateBody& b) { b.IndexCount = 2; }), QORVAN_UNCOMPRESS},
      {"stop-word count below -1", with([](TCreateBody& b) { b.StopWords = -5; }), QORVAN_UNCOMPRESS},
      {"a billion stop words", with([](TCreateBody& b) { b.StopWords = 1 << 30; }), QORVAN_UNCOMPRESS},
      {"no fields", with([](TCreateBody& b) { b.Fields.clear(); }), QORVAN_FLDLIMIT},
      {"name of a parent folder", with([](TCreateBody& b) { b.Name = "../fora"; }), QORVAN_REMOTEINVREQUEST},
      {"name of a sub-folder", with([](TCreateBody& b) { b.Name = "sub\\nova"; }), QORVAN_REMOTEINVREQUEST},
      {"name with a drive", with([](TCreateBody& b) { b.Name = "c:nova"; }), QORVAN_REMOTEINVREQUEST},
      {"absolute name", with([](TCreateBody& b) { b.Name = "/tmp/nova"; }), QORVAN_REMOTEINVREQUEST},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Label);
    // All cases share one client, so a case that upset the connection would also show in the cases
    // after it.
    EXPECT_EQ(Create(client, c.Body), c.Expected);
    EXPECT_EQ(TableExists(client, "nova"), 0) << "the connection serves on";
  }
  EXPECT_TRUE(Files().empty());
  // The name ../fora would land next to the database folder, where Files does not look.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(FFolder).parent_path() / "fora.dat"));

  // The same connection creates the table with exactly slot 0 and slot 31, then alters it.
  ASSERT_EQ(Create(client, TCreateBody{}), 0) << LogText();
  EXPECT_EQ(Files(), (std::set<std::string>{"nova.dat", "nova.idx"}));
  EXPECT_EQ(Alter(client, with([](TCreateBody& b) { b.IndexCount = 40; })), QORVAN_REMOTEINVREQUEST);
  EXPECT_EQ(Alter(client, with([&](TCreateBody& b) { b.Fields = manyFields; })), QORVAN_REMOTEINVREQUEST);
  TCreateBody twoFields;
  twoFields.Fields.push_back(FieldBlock(2, "Qtde"));
  // Keeps Codigo as field 1 and adds Qtde as field 2. The default index slots are unchanged, so
  // the alteration is about the fields.
  ASSERT_EQ(Alter(client, twoFields), 0) << LogText();
  EXPECT_EQ(Files(), (std::set<std::string>{"nova.dat", "nova.idx"})) << "backups suppressed";

  // Renames, deletes and copies name plain tables and databases only.
  const auto rename = [&](const std::string& from, const std::string& to) {
    return Call(*client.Peer, 530, [&](TFrameBuilder& body) {
      body.PackInt32(client.Cursor);
      body.PackString(from);
      body.PackString(to);
    });
  };
  EXPECT_EQ(rename("nova", "../fora"), QORVAN_REMOTEINVREQUEST);
  EXPECT_EQ(rename("../nova", "fora"), QORVAN_REMOTEINVREQUEST);
  // Uses a forward slash, where the creation cases tried a sub-folder with a backslash.
  EXPECT_EQ(Call(*client.Peer, 520,
                 [&](TFrameBuilder& body) {
                   body.PackInt32(client.Cursor);
                   body.PackString("sub/nova");
                 }),
            QORVAN_REMOTEINVREQUEST);
  EXPECT_EQ(Files(), (std::set<std::string>{"nova.dat", "nova.idx"}));
  // The last rename shows that plain names still work on this connection and that the data file
  // and the index file move together.
  ASSERT_EQ(rename("nova", "velha"), 0);
  EXPECT_EQ(Files(), (std::set<std::string>{"velha.dat", "velha.idx"}));
}

TEST_F(ServerProgramTableDefinitions, MissingRightsAreRefusedBeforeTheRestIsRead) {
  {
    // The owner's connection ends with this scope, before the reader logs in. The table it created
    // stays for the rest of the test.
    TClient owner = Connect("anna");
    ASSERT_EQ(Create(owner, TCreateBody{}), 0);
  }
  TClient reader = Connect("rita");
  // Only the cursor's handle is sent: the refusal comes before any other value is needed.
  for (uint16_t code : {470, 480, 510, 520, 530, 550, 600, 610, 620, 630}) {
    SCOPED_TRACE(code);
    // Had the server read on before checking the rights, it would have met a body that is too
    // short and answered with a different code.
    EXPECT_EQ(Call(*reader.Peer, code, [&](TFrameBuilder& body) { body.PackInt32(reader.Cursor); }),
              QORVAN_REMOTENOTAUTH);
  }
  // The data header of a named table needs no right beyond the login.
  TFrameReader reply;
  ASSERT_EQ(Call(
                *reader.Peer, 440,
                [&](TFrameBuilder& body) {
                  body.PackInt32(reader.Cursor);
                  body.PackString("nova");
                },
                reply),
            0);
  // The header arrives as one block of bytes and is decoded with the engine's own function. Its
  // one field is the Codigo of the default body.
  const TDataHeader header = DecodeDataHeader(reinterpret_cast<const uint8_t*>(reply.Next().data()));
  EXPECT_EQ(header.FieldCount, 1);
  // None of the ten refused requests touched the table's files.
  EXPECT_EQ(Files(), (std::set<std::string>{"nova.dat", "nova.idx"}));
}

// Runs statements on the folder through a local session (the server has not opened these tables).
void RunLocally(const std::string& folder, const std::vector<std::string>& statements) {
  // The local session in this process needs its own shared index file, which this fixture's SetUp
  // does not install.
  InstallSharedIndexFile();
  RunStatementsLocally(folder, statements);
}

// Opens the table in the test process and bypasses the server. It expects RunLocally to have been
// called earlier in the test, as that installs the shared index file.
int32_t LocalRecordCount(const std::string& folder, const std::string& table) {
  DataEngine().IsServer = false;
  TDataSession& local = DataEngine().StartDataSession();
  TDataDirectory* directory = local.OpenDataDirectory("Local", folder);
  // The cursor lives in an inner scope so that it is gone before the session that owns its
  // directory is closed.
  int32_t count = 0;
  {
    TDataCursor cursor(*directory);
    cursor.SetTableName(table);
    cursor.OpenCursor();
    count = cursor.TotalRecordCount();
    cursor.CloseCursor(false);
  }
  DataEngine().CloseDataSession(&local);
  return count;
}

TEST_F(ServerProgramTableDefinitions, OlderPeersCopyTheRecordsAndGetNoLeftoverDataLostQuestion) {
  // Two rows share Qtde 5. That is harmless here, but it will clash when a unique index on Qtde is
  // built further down.
  RunLocally(FFolder,
             {"CREATE TABLE itens (Code INTEGER, Qtde INTEGER, PRIMARY KEY (Code))",
              "INSERT INTO itens (Code, Qtde) VALUES (1, 5)", "INSERT INTO itens (Code, Qtde) VALUES (2, 5)",
              "INSERT INTO itens (Code, Qtde) VALUES (3, 7)"});
  // A 4.34 peer sends no CopyData flag: the copy has the records.
  TClient old434 = Connect("anna", 43400);
  TFrameReader reply;
  ASSERT_EQ(Call(
                *old434.Peer, 150,
                [&](TFrameBuilder& body) {
                  body.PackInt32(old434.Cursor);
                  body.PackString("itens");
                  body.PackBool(false);
                  body.PackBool(false);
                },
                reply),
            0);
  // The body ends after two flags, whereas a current client sends a third. The server must not
  // wait for it or reject the request.
  ASSERT_EQ(Call(*old434.Peer, 550,
                 [&](TFrameBuilder& body) {
                   body.PackInt32(old434.Cursor);
                   body.PackString("");
                   body.PackString("copia");
                   body.PackBool(true);
                   body.PackBool(false);
                 }),
            0);
  // Its session outlives the connection: the table is closed first.
  ASSERT_EQ(Call(*old434.Peer, 160, [&](TFrameBuilder& body) { body.PackInt32(old434.Cursor); }), 0);
  old434.Peer.reset();

  // A 4.24 peer asked for data-lost questions in an alteration; its index build, which cannot ask for
  // them, gets none: the reply comes without a question in between.
  TClient old424 = Connect("anna", 42400);
  TIndexDefinition primary;
  // KeyFields holds field numbers, so 1 stands for Code. This repeats the table's own primary key,
  // so the alteration leaves its definition as it was.
  primary.KeyFields[0] = 1;
  primary.KeyUnique = true;
  std::vector<uint8_t> primaryBlock(index_definition::kSize, 0);
  EncodeIndexDefinition(primary, primaryBlock.data());
  TCreateBody same;
  same.Name = "itens";
  same.Fields = {FieldBlock(1, "Code"), FieldBlock(2, "Qtde")};
  // The primary key goes into slot 0, and the zeroed block takes the second place that a count of
  // 0 requires.
  same.Indexes = {primaryBlock, IndexBlock()};
  ASSERT_EQ(Call(*old424.Peer, 480,
                 [&](TFrameBuilder& body) {
                   body.PackInt32(old424.Cursor);
                   body.PackString(same.Name);
                   PackOptions(body, -1);
                   body.PackBool(true);  // suppress backups
                   body.PackBool(false); // progress
                   // Turns the questions on for this one request. The test is about this choice
                   // not lasting into the index build on the same connection.
                   body.PackBool(true);  // data lost
                   PackDefinitions(body, same);
                 }),
            0)
      << LogText();
  ASSERT_EQ(Call(
                *old424.Peer, 150,
                [&](TFrameBuilder& body) {
                  body.PackInt32(old424.Cursor);
                  body.PackString("itens");
                  body.PackBool(true);
                  body.PackBool(false);
                },
                reply),
            0);
  // Its value is not needed, but the definition comes before the state in the reply and must be
  // read to reach it.
  ReadTableDefinition(reply);
  const TRemoteState state = ReadState(reply);
  TIndexDefinition unique;
  unique.IndexName = "PorQtde";
  // Field 2 is Qtde, where rows 1 and 2 both hold 5. A unique index cannot keep both, which is the
  // situation that would raise a data-lost question.
  unique.KeyFields[0] = 2;
  unique.KeyUnique = true;
  std::vector<uint8_t> uniqueBlock(index_definition::kSize, 0);
  EncodeIndexDefinition(unique, uniqueBlock.data());
  const uint16_t code = Call(*old424.Peer, 610, [&](TFrameBuilder& body) {
    body.PackInt32(old424.Cursor);
    // The build request carries the cursor's position, taken from the state that opening the table
    // returned.
    PackPosition(body, state);
    PackBytes(body, uniqueBlock);
    body.PackBool(false); // progress
  });
  // Checked apart from the success below, so that a question sent by mistake is named in the
  // failure message.
  EXPECT_NE(code, QORVAN_REMOTECALLBACK) << "a question the peer never asked for";
  EXPECT_EQ(code, 0) << LogText();
  old424.Peer.reset();
  // Counts the copy made by the first peer: all 3 records must be there although the request said
  // nothing about them.
  EXPECT_EQ(LocalRecordCount(FFolder, "copia"), 3);
}

// A copy into another database names one of the server's databases, where the user must be allowed to
// create tables; a folder or an unknown name is refused.
TEST_F(ServerProgramTableDefinitions, CopiesGoToTheServersDatabasesByName) {
  RunLocally(FFolder, {"CREATE TABLE itens (Code INTEGER, PRIMARY KEY (Code))",
                       "INSERT INTO itens (Code) VALUES (1)"});
  TClient client = Connect("anna");
  ASSERT_EQ(Call(*client.Peer, 150,
                 [&](TFrameBuilder& body) {
                   body.PackInt32(client.Cursor);
                   body.PackString("itens");
                   body.PackBool(false);
                   body.PackBool(false);
                 }),
            0);
  // Request 550 as a current client sends it. The last flag asks for the records to be copied, the
  // value a 4.34 peer leaves out.
  const auto copy = [&](const std::string& database, const std::string& name) {
    return Call(*client.Peer, 550, [&](TFrameBuilder& body) {
      body.PackInt32(client.Cursor);
      body.PackString(database);
      body.PackString(name);
      body.PackBool(true);
      body.PackBool(false);
      body.PackBool(true);
    });
  };
  struct Case {
    const char* Label;
    std::string Database;
    uint16_t Expected;
  };
  // The first two are refused for their form. The third is a plain name that matches no database,
  // and the fourth is a real database where anna may read but not create. The three codes keep
  // these reasons apart.
  const std::vector<Case> refused{{"a folder", FDir.File("outro"), QORVAN_REMOTEINVREQUEST},
                                  {"a parent folder", "..", QORVAN_REMOTEINVREQUEST},
                                  {"an unknown database", "nenhum", QORVAN_REMOTENODB},
                                  {"a database read only to the user", "leitura", QORVAN_REMOTENOTAUTH}};
  for (const Case& c : refused) {
    SCOPED_TRACE(c.Label);
    EXPECT_EQ(copy(c.Database, "copia"), c.Expected);
  }
  // The refusal for missing rights must come before the target file is created.
  EXPECT_FALSE(std::filesystem::exists(FDir.File("leitura") + "/copia.dat"));
  ASSERT_EQ(copy("outro", "copia"), 0) << LogText();
  EXPECT_TRUE(std::filesystem::exists(FDir.File("outro") + "/copia.dat"));
  // The copy must land in the named database and leave nothing in the folder of the source table.
  EXPECT_FALSE(std::filesystem::exists(FFolder + "/copia.dat"));
  EXPECT_EQ(LocalRecordCount(FDir.File("outro"), "copia"), 1);
}

} // namespace server_program_table_definitions_test
} // namespace qorvan::test
