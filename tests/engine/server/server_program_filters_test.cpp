// The real qorvan-server program keeps the filters of a raw peer's cursor: a packed filter tree from a
// 4.05 peer in the old numbering of token kinds passes the records the same tree passes for a current
// peer (with the replies of each version), and hostile trees get error replies on a connection that
// goes on serving.

#include "data_request_peer.h"
#include "server_program.h"

#include "engine/expr/packed_exp_tokens.h"
#include "engine/index/shared_index_file.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/data_types.h"
#include "engine/sql/query_statement.h"
#include "engine/tables/data_cursor.h"

namespace qorvan::test {
namespace server_program_filters_test {

// Sends packed filter trees to the server over raw connections and checks which records the cursor
// passes afterwards. Small builders make the tokens of a tree, the fixture starts the server on a
// table of five rows, and its helpers open a cursor, add a tree and read the first block. A filter
// takes two requests: 720 stores the tree and returns a handle, and 750 activates that handle from
// a position taken out of an earlier read. One test compares the rows two peer versions get, the
// other sends damaged or unsuitable trees and checks that the row count stays at five.
constexpr const char* kAnnaPassword = "anna-pw";
constexpr int64_t kVersion405 = 40500;
// The tree size a request announces when it is the packed size.
constexpr int32_t kAsPacked = INT32_MIN;

using Ptr = std::unique_ptr<TExpToken>;

// Sizes the token's value when a size is given; the constant builders rely on this, since they
// write into the value straight afterwards.
Ptr Token(TExpTokenType type, TExpOperator op, const std::string& literal, uint8_t dataType, int32_t size) {
  auto token = std::make_unique<TExpToken>();
  token->TokenType = type;
  token->TokenOperator = op;
  token->TokenLiteral = literal;
  token->DataType = dataType;
  if (size > 0)
    token->SetDataSize(size);
  return token;
}
// The column is named both by name and by number, so a test can keep a valid name and send a wrong
// number. It starts as an integer of 4 bytes; for a text column the caller changes type and size.
Ptr Column(const std::string& name, uint16_t number) {
  Ptr token = Token(etFIELD, eoFIELD, name, dtInteger, 4);
  token->FieldName = name;
  token->FieldNumber = number;
  return token;
}
Ptr Int(int32_t value, int32_t size = 4) {
  Ptr token = Token(etCONST, eoCONST, std::to_string(value), dtInteger, size);
  PutInt32(token->Value(), value);
  return token;
}
// The size must be at least the length of the bytes, and one more leaves room for the end of the
// text: "tres" with 5 has it, "abc" with 3 has not, which is one of the hostile cases.
Ptr Text(const std::string& bytes, int32_t size) {
  Ptr token = Token(etCONST, eoCONST, "'" + bytes + "'", dtString, size);
  std::memcpy(token->Value(), bytes.data(), bytes.size());
  return token;
}
// A null right side is left off, so a two-sided operator can be sent with only its left operand.
Ptr Binary(TExpOperator op, Ptr left, Ptr right, TExpTokenType type = etBINARY) {
  Ptr token = Token(type, op, "op", dtBoolean, 2);
  token->SetLeftExpToken(std::move(left));
  if (right)
    token->SetRightExpToken(std::move(right));
  return token;
}

class ServerProgramFilters : public ServerProgram {
protected:
  void SetUp() override {
    InstallSharedIndexFile();
    DataEngine().IsServer = false;
    const std::string folder = FDir.File("stock");
    std::filesystem::create_directories(folder);
    RunStatementsLocally(folder, {"CREATE TABLE itens (Code INTEGER, Name VARCHAR(20), PRIMARY KEY (Code))",
                                  "INSERT INTO itens (Code, Name) VALUES (1, 'um')",
                                  "INSERT INTO itens (Code, Name) VALUES (2, 'dois')",
                                  "INSERT INTO itens (Code, Name) VALUES (3, 'tres')",
                                  "INSERT INTO itens (Code, Name) VALUES (4, 'quatro')",
                                  "INSERT INTO itens (Code, Name) VALUES (5, 'cinco')"});
    // The read right is enough for everything here: filters change what a cursor shows, not the
    // table.
    StartWithDatabase("stock", folder, "anna", kAnnaPassword, "read");
  }

  // A peer of `version`, logged in, with a cursor on "itens".
  struct TClient {
    std::unique_ptr<RawPeer> Peer;
    int64_t Version = 0;
    int32_t Cursor = 0;
    TRemoteTable Table;
  };
  TClient Connect(int64_t version) {
    TClient client;
    client.Version = version;
    TPeerCursor opened = ConnectWithCursor(FPort, version, "anna", kAnnaPassword, "stock");
    client.Peer = std::move(opened.Peer);
    client.Cursor = opened.Cursor;
    RawPeer& peer = *client.Peer;
    TFrameReader reply;
    EXPECT_EQ(Call(
                  peer, 150,
                  [&](TFrameBuilder& body) {
                    body.PackInt32(client.Cursor);
                    body.PackString("itens");
                    body.PackBool(false);
                    body.PackBool(false);
                  },
                  reply),
              0);
    // The table definition is read only for the current version. A client of another version keeps
    // an empty Table, and its records have to be taken apart with the current peer's definition.
    if (version == kEngineVersion)
      client.Table = ReadTableDefinition(reply);
    return client;
  }

  // Request 720 with `packed` as the tree; the reply's code, handle and level.
  uint16_t AddTree(TClient& client, const std::vector<uint8_t>& packed, int32_t& handle, uint8_t& level,
                   int32_t announcedSize = kAsPacked) {
    TFrameReader reply;
    const uint16_t code = Call(
        *client.Peer, 720,
        [&](TFrameBuilder& body) {
          body.PackInt32(client.Cursor);
          // The announced size can differ from the bytes that follow. The default stands for the
          // true size, which leaves other negative numbers such as -2 free to be sent as they are.
          body.PackInt32(announcedSize != kAsPacked ? announcedSize : static_cast<int32_t>(packed.size()));
          body.Pack(packed.data(), packed.size());
          body.PackBool(true);
          body.PackBool(false);
          // Peers below 4.11 send one more byte at this place; 40500 is below 41100, so the 4.05
          // peer does.
          if (client.Version < 41100)
            body.PackByte(0);
          body.PackBool(true);
        },
        reply);
    // On an error the handle and level keep the caller's values.
    if (code == 0) {
      handle = reply.Int32();
      level = reply.Byte();
    }
    return code;
  }

  // The first block of up to 10 records: the state and the records' bytes.
  uint16_t ReadFirst(TClient& client, TRemoteState& state, std::string& records) {
    TFrameReader reply;
    const uint16_t code = Call(
        *client.Peer, 1290,
        [&](TFrameBuilder& body) {
          body.PackInt32(client.Cursor);
          body.PackInt32(10);
        },
        reply);
    if (code == 0) {
      // The leading word and the record count are read only to reach the fields behind them. On an
      // error the state and records stay as they were.
      reply.Word();
      state = ReadState(reply);
      reply.Int32();
      records = reply.String();
    }
    return code;
  }
};

// Code > 2 AND Name <> 'tres' (partial compare form of a prepared filter tree).
Ptr SampleTree() {
  Ptr name = Column("Name", 2);
  name->DataType = dtString;
  // VARCHAR(20) takes 21 bytes, one more than its longest text.
  name->SetDataSize(21);
  return Binary(eoAND, Binary(eoGT, Column("Code", 1), Int(2)),
                Binary(eoNE, std::move(name), Text("tres", 5), etCOMPARE));
}

TEST_F(ServerProgramFilters, A405PeerSendsTheOldNumberingAndGetsTheSameRecords) {
  // The current peer connects first because its table definition is needed to read the 4.05 peer's
  // records; the definition is copied before the client is moved into the loop's second pass.
  TClient current = Connect(kEngineVersion);
  const TRemoteTable table = current.Table;
  std::vector<std::string> names[2];
  for (int64_t version : {kVersion405, kEngineVersion}) {
    SCOPED_TRACE(version);
    TClient client = version == kEngineVersion ? std::move(current) : Connect(version);
    Ptr tree = SampleTree();
    int32_t handle = 0;
    uint8_t level = 9;
    ASSERT_EQ(AddTree(client, PackExpTokens(tree.get(), UsesOldTokenNumbering(version)), handle, level), 0);
    EXPECT_GT(handle, 0);
    EXPECT_LE(level, olFull);
    TRemoteState state;
    std::string records;
    ASSERT_EQ(ReadFirst(client, state, records), 0);
    // Storing the filter has not changed the cursor yet: all five rows still count until request
    // 750 activates it.
    EXPECT_EQ(state.RecordCount, 5);
    // Activation: from 4.06 the time it took comes first.
    TFrameReader reply;
    ASSERT_EQ(Call(
                  *client.Peer, 750,
                  [&](TFrameBuilder& body) {
                    body.PackInt32(client.Cursor);
                    PackPosition(body, state);
                    body.PackInt32(handle);
                  },
                  reply),
              0);
    if (version == kEngineVersion)
      EXPECT_GE(reply.Double(), 0.0);
    // Code > 2 leaves rows 3, 4 and 5, and the name test drops 'tres', so 4 and 5 remain.
    EXPECT_EQ(ReadState(reply).RecordCount, 2);
    EXPECT_EQ(reply.Remaining(), 0);
    ASSERT_EQ(ReadFirst(client, state, records), 0);
    const size_t length = table.Header.RecordLength;
    ASSERT_EQ(records.size(), 2 * length);
    // The comparison is the index: 0 collects the 4.05 peer's names, 1 the current peer's.
    for (size_t at = 0; at < records.size(); at += length)
      names[version == kEngineVersion].push_back(table.Text(records.substr(at, length), "Name"));
  }
  EXPECT_EQ(names[1], (std::vector<std::string>{"quatro", "cinco"}));
  EXPECT_EQ(names[0], names[1]);
}

TEST_F(ServerProgramFilters, HostileTreesGetErrorRepliesAndTheConnectionServesOn) {
  TClient client = Connect(kEngineVersion);
  // 400 minus signs around a constant, under a comparison: 402 levels from root to leaf.
  auto deep = [] {
    Ptr tree = Int(1);
    for (int i = 0; i < 400; ++i) {
      Ptr up = Token(etUNARY, eoMINUS, "-", dtInteger, 4);
      up->SetLeftExpToken(std::move(tree));
      tree = std::move(up);
    }
    return Binary(eoEQ, std::move(tree), Int(1));
  };
  // Changes the kind of the root only; the tokens below it stay valid.
  auto kind = [](Ptr tree, uint8_t kind) {
    tree->TokenType = static_cast<TExpTokenType>(kind);
    return tree;
  };
  // The name stays "Code" in each use, so only the number can be the reason for a refusal.
  auto withNumber = [](uint16_t number) {
    Ptr column = Column("Code", number);
    return Binary(eoEQ, std::move(column), Int(1));
  };
  auto sum = [] {
    Ptr function = Token(etFUNC, eoSUM, "SUM", dtInteger, 4);
    function->AddArgumentExpToken(Column("Code", 1));
    return Binary(eoGT, std::move(function), Int(1));
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> packed;
    int32_t announced;
    uint16_t expected;
  };
  const std::vector<uint8_t> good = PackExpTokens(SampleTree().get());
  // This tree is sent with its own shorter size, so the request is consistent and only the tree
  // inside ends too early. The case that announces 3 bytes too many fails differently, with the
  // uncompress code.
  std::vector<uint8_t> cut(good.begin(), good.end() - 7);
  std::vector<uint8_t> stretched = good;
  PutInt32(stretched.data(), 1 << 30); // the root's literal runs past the end
  const std::vector<Case> cases = {
      {"negative tree size", good, -2, QORVAN_REMOTEINVREQUEST},
      {"tree shorter than announced", good, static_cast<int32_t>(good.size()) + 3, QORVAN_UNCOMPRESS},
      {"tree cut short", cut, kAsPacked, QORVAN_REMOTEINVREQUEST},
      {"item past the end", stretched, kAsPacked, QORVAN_REMOTEINVREQUEST},
      {"too deep", PackExpTokens(deep().get()), kAsPacked, QORVAN_REMOTEINVREQUEST},
      {"no such column", PackExpTokens(withNumber(7).get()), kAsPacked, QORVAN_INVALIDFILTER},
      {"column number 0", PackExpTokens(withNumber(0).get()), kAsPacked, QORVAN_INVALIDFILTER},
      {"column above 1,024", PackExpTokens(withNumber(2000).get()), kAsPacked, QORVAN_REMOTEINVREQUEST},
      {"unknown kind", PackExpTokens(kind(SampleTree(), 9).get()), kAsPacked, QORVAN_INVALIDFILTER},
      {"tuple", PackExpTokens(kind(SampleTree(), etTUPLE).get()), kAsPacked, QORVAN_INVALIDFILTER},
      {"not boolean", PackExpTokens(Column("Code", 1).get()), kAsPacked, QORVAN_INVALIDFILTER},
      {"text without its end", PackExpTokens(Binary(eoEQ, Column("Name", 2), Text("abc", 3)).get()),
       kAsPacked, QORVAN_INVALIDFILTER},
      {"integer of two bytes", PackExpTokens(Binary(eoEQ, Column("Code", 1), Int(1, 2)).get()), kAsPacked,
       QORVAN_INVALIDFILTER},
      {"binary without its right", PackExpTokens(Binary(eoEQ, Column("Code", 1), nullptr).get()), kAsPacked,
       QORVAN_INVALIDFILTER},
      {"aggregate", PackExpTokens(sum().get()), kAsPacked, QORVAN_INVALIDFILTER},
      {"text against a number", PackExpTokens(Binary(eoEQ, Column("Code", 1), Text("x", 2)).get()), kAsPacked,
       QORVAN_INVALIDFILTER},
  };
  // All cases share one cursor, so a filter left by one would show in the next read as a count
  // other than five.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t handle = 0;
    uint8_t level = 0;
    EXPECT_EQ(AddTree(client, c.packed, handle, level, c.announced), c.expected);
    TRemoteState state;
    std::string records;
    ASSERT_EQ(ReadFirst(client, state, records), 0);
    EXPECT_EQ(state.RecordCount, 5) << "no filter was left behind";
  }
  // A handle that names no filter.
  TRemoteState state;
  std::string records;
  // Activation needs a position, so a fresh state is read first.
  ASSERT_EQ(ReadFirst(client, state, records), 0);
  EXPECT_EQ(Call(*client.Peer, 750,
                 [&](TFrameBuilder& body) {
                   body.PackInt32(client.Cursor);
                   PackPosition(body, state);
                   body.PackInt32(77);
                 }),
            QORVAN_NOSUCHFILTER);
  // The connection still answers after the last refusal.
  ASSERT_EQ(ReadFirst(client, state, records), 0);
}

} // namespace server_program_filters_test
} // namespace qorvan::test
