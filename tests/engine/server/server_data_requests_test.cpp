// The data requests of a logged-in peer, sent as raw frames to a server on loopback: databases and
// transactions, cursors and their replies, records, record blocks and BLOBs, the user's rights on
// each, and hostile requests that get error replies while the connection stays.

#include "data_request_peer.h"

#include "../../support/temp_dir.h"

#include "engine/index/shared_index_file.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/engine_error.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/query_types.h"
#include "engine/tables/data_cursor.h"

#include <filesystem>

namespace qorvan::test {
namespace server_data_requests_test {

// Eleven rights, one bit each from 0 to 10: 2048 - 1 = 2047.
constexpr int32_t kAllRights = (1 << 11) - 1;

// How many values a reply holds from where it is read.
size_t ValueCount(TFrameReader reply) {
  // The reader was passed by value, so counting leaves the caller's position alone. RunRightsCase
  // depends on that: it counts a reply first and then decodes it.
  size_t count = 0;
  for (; reply.Remaining() > 0; ++count)
    reply.Next();
  return count;
}

// Each test starts with a server whose database Estoque lies in a temporary folder, a table
// "itens" with the codes 10, 20 and 30, and a raw connection already logged in. Requests go out by
// number through Call, which returns the reply's code and can hand back its body; the helpers here
// cover the steps that tests share and return the handles that later requests need.
class DataRequests : public ServerFixture {
protected:
  // The base class comes first because it makes FServer. The database is registered before its
  // table is made, and the login comes last, when folder, rights and records are all in place.
  void SetUp() override {
    ServerFixture::SetUp();
    InstallSharedIndexFile();
    FFolder = FDir.Path().string();
    bool directoryError = false;
    ASSERT_TRUE(FServer->Configuration().AddDatabase("Estoque", "", FFolder, directoryError));
    GrantRights(kAllRights);
    Exec("CREATE TABLE itens (Code INTEGER, Name VARCHAR(20), Ok BOOLEAN, Photo BLOB, PRIMARY KEY (Code))");
    Exec("INSERT INTO itens (Code, Name, Ok) VALUES (10, 'dez', TRUE)");
    Exec("INSERT INTO itens (Code, Name, Ok) VALUES (20, 'vinte', FALSE)");
    Exec("INSERT INTO itens (Code, Name, Ok) VALUES (30, 'trinta', TRUE)");
    FRaw = RawLogin();
  }

  // The peer goes before the base class takes down the server it is connected to.
  void TearDown() override {
    FRaw.Peer.reset();
    ServerFixture::TearDown();
  }

  // Replaces the rights rather than adding to them. A second entry for the same pattern would be
  // refused, so the old one is deleted first; that result is ignored because the first call finds
  // nothing to delete.
  void GrantRights(int32_t rights) {
    FServer->Configuration().DeleteDatabaseUser("Estoque", "an*");
    ASSERT_TRUE(FServer->Configuration().AddDatabaseUser("Estoque", "an*", rights));
  }

  // A statement run by a local session on the database's folder.
  void Exec(const std::string& text) {
    // The table files are made as a desktop program would, outside the server.
    RunStatementsLocally(FFolder + "/", {text});
    // The server runs in this same process and shares this setting with the local session, so it
    // is set again before the next request is served.
    DataEngine().IsServer = true;
  }

  RawPeer& Peer() { return *FRaw.Peer; }

  // Returns the handle that later requests name the database by. A failed open is noted with
  // EXPECT, since ASSERT works only in functions that return void.
  int32_t OpenDatabase(const std::string& name = "Estoque") {
    TFrameReader reply;
    EXPECT_EQ(Call(
                  Peer(), 60,
                  [&](TFrameBuilder& body) {
                    body.PackString(name);
                    body.PackBool(false);
                  },
                  reply),
              0);
    return reply.Int32();
  }

  // Makes and opens a cursor on "itens": its handle, table and state.
  struct TOpened {
    int32_t Cursor = 0;
    TRemoteTable Table;
    TRemoteState State;
  };
  // Takes two requests: 140 makes a cursor in the database and returns its handle, and 150 opens
  // the table on it. The tests call it once per session, because a later cursor on the same table
  // gets a reply without the definition that is read here.
  TOpened OpenItens(int32_t database) {
    TOpened opened;
    TFrameReader reply;
    EXPECT_EQ(Call(
                  Peer(), 140, [&](TFrameBuilder& body) { body.PackInt32(database); }, reply),
              0);
    opened.Cursor = reply.Int32();
    EXPECT_EQ(Call(
                  Peer(), 150,
                  [&](TFrameBuilder& body) {
                    body.PackInt32(opened.Cursor);
                    body.PackString("itens");
                    body.PackBool(false);
                    body.PackBool(false);
                  },
                  reply),
              0);
    // The reply must be read in the order it was written: definition, state, index position.
    opened.Table = ReadTableDefinition(reply);
    opened.State = ReadState(reply);
    reply.Byte(); // index position
    return opened;
  }

  // Codes of every entry of a reply to 250 or 260, and their records.
  std::vector<std::pair<uint16_t, std::string>> ReadEntries(TFrameReader& reply, TRemoteState& state) {
    // An entry is a code, a state and a record, repeated until the reply is used up. The caller's
    // state ends as that of the last entry, which is where the server's cursor stands.
    std::vector<std::pair<uint16_t, std::string>> entries;
    while (reply.Remaining() > 0) {
      uint16_t code = reply.Word();
      state = ReadState(reply);
      entries.emplace_back(code, reply.String());
    }
    return entries;
  }

  TempDir FDir;
  // One request of the rights table, with what it needs sent before it.
  void RunRightsCase(uint16_t code, uint16_t expected, uint8_t blobMode, int32_t& nextCode);

  // Kept from one rights case to the next, because not every case receives a definition of its
  // own.
  TRemoteTable FTable;
  std::string FFolder;
  // Holds the connection together with the session's handle, which the reconnect test needs once
  // the connection is gone.
  TRawSession FRaw;
};

TEST_F(DataRequests, DatabasesOpenByPlainNameAndTransactionsAreLogged) {
  const int32_t database = OpenDatabase();
  ASSERT_GT(database, 0);
  // A name is looked up among the configured databases and is not taken as a path, so even
  // "../Estoque" and "C:Estoque" are simply unknown.
  for (const char* name : {"Nada", "../Estoque", "/tmp", "C:Estoque"}) {
    TFrameReader reply;
    EXPECT_EQ(Call(
                  Peer(), 60,
                  [&](TFrameBuilder& body) {
                    body.PackString(name);
                    body.PackBool(false);
                  },
                  reply),
              QORVAN_REMOTENODB)
        << name;
  }
  TFrameReader reply;
  ASSERT_EQ(Call(
                Peer(), 50, [&](TFrameBuilder& body) { body.PackInt32(database); }, reply),
            0);
  // The reply to 50 is a count followed by that many table names.
  ASSERT_EQ(reply.Int32(), 1);
  EXPECT_EQ(reply.String(), "itens");
  const auto exists = [&](const std::string& table) {
    TFrameReader answer;
    EXPECT_EQ(Call(
                  Peer(), 450,
                  [&](TFrameBuilder& body) {
                    body.PackInt32(database);
                    body.PackString(table);
                  },
                  answer),
              0);
    return answer.Bool();
  };
  EXPECT_TRUE(exists("itens"));
  // A path in place of a table name is answered with false, not with an error, and tells nothing
  // about files outside the folder.
  EXPECT_FALSE(exists("../itens"));

  // Request 110 carries a count and then the table names. A count of 0 takes in the whole
  // database; with names the transaction is restricted to those tables.
  const auto start = [&](std::vector<std::string> tables) {
    return Call(Peer(), 110, [&](TFrameBuilder& body) {
      body.PackInt32(database);
      body.PackInt32(static_cast<int32_t>(tables.size()));
      for (const auto& table : tables)
        body.PackString(table);
    });
  };
  EXPECT_EQ(start({}), 0);
  EXPECT_TRUE(Logged("Transaction started"));
  EXPECT_EQ(start({}), 0); // a second start does nothing
  // One rollback is enough although start was sent twice: the second start opened no nested
  // transaction.
  EXPECT_EQ(Call(Peer(), 130, [&](TFrameBuilder& body) { body.PackInt32(database); }), 0);
  EXPECT_TRUE(Logged("Transaction rolled back"));
  EXPECT_EQ(start({"itens"}), 0);
  EXPECT_TRUE(Logged("Restricted transaction started"));
  EXPECT_EQ(Call(Peer(), 120,
                 [&](TFrameBuilder& body) {
                   body.PackInt32(database);
                   body.PackBool(false);
                   body.PackBool(true);
                 }),
            0);
  EXPECT_TRUE(Logged("Transaction committed"));
  EXPECT_EQ(start({"../itens"}), QORVAN_REMOTEINVREQUEST);

  // This cursor is left open on purpose, so that closing the database has one to drop.
  const TOpened opened = OpenItens(database);
  EXPECT_EQ(Call(Peer(), 70, [&](TFrameBuilder& body) { body.PackInt32(database); }), 0);
  // Closing the database dropped its cursor and its handle.
  EXPECT_EQ(Call(Peer(), 190, [&](TFrameBuilder& body) { body.PackInt32(opened.Cursor); }),
            QORVAN_REMOTEINVREQUEST);
  EXPECT_EQ(Call(Peer(), 70, [&](TFrameBuilder& body) { body.PackInt32(database); }),
            QORVAN_REMOTEINVREQUEST);
}

TEST_F(DataRequests, CursorsNavigateSearchAndReportTheirState) {
  TOpened opened = OpenItens(OpenDatabase());
  // The fields are Code, Name, Ok and Photo. Requests that name a field count from 1, so Name is 2
  // and Photo is 4.
  EXPECT_EQ(opened.Table.Header.FieldCount, 4);
  EXPECT_EQ(opened.Table.IndexDefinitions, 1); // the primary index
  EXPECT_EQ(opened.State.RecordCount, 3);
  const int32_t cursor = opened.Cursor;
  TFrameReader reply;
  ASSERT_EQ(Call(
                Peer(), 190, [&](TFrameBuilder& body) { body.PackInt32(cursor); }, reply),
            0);
  TRemoteState state = ReadState(reply);
  EXPECT_TRUE(state.IsBOF);

  // Request 250 or 260 from the client's position `from`: the entries of the reply.
  const auto readRecords = [&](uint16_t code, const TRemoteState& from, int32_t count) {
    // The position sent is the one the client believes it holds, which need not be where the
    // server's cursor was left. Besides returning the entries, the lambda moves the test's own
    // state to the last of them.
    EXPECT_EQ(Call(
                  Peer(), code,
                  [&](TFrameBuilder& body) {
                    body.PackInt32(cursor);
                    PackPosition(body, from);
                    body.PackInt32(count);
                  },
                  reply),
              0);
    return ReadEntries(reply, state);
  };
  // Five asked, three there: four entries, the last one the end of the table.
  auto entries = readRecords(250, state, 5);
  // Three entries carry records and the fourth carries QORVAN_EOF, so a read past the end is
  // reported inside the reply while the request itself returns 0.
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(opened.Table.Integer(entries[0].second, "Code"), 10);
  EXPECT_EQ(opened.Table.Text(entries[2].second, "Name"), "trinta");
  EXPECT_EQ(entries[3].first, QORVAN_EOF);
  EXPECT_TRUE(state.IsEOF);

  // The server's cursor stands past the client's after a read of many: the position block of the
  // next request puts it back where the client believes it is.
  TRemoteState onSecond;
  ASSERT_EQ(Call(
                Peer(), 210,
                [&](TFrameBuilder& body) {
                  body.PackInt32(cursor);
                  body.PackInt32(2);
                },
                reply),
            0);
  onSecond = ReadState(reply);
  // Request 210 goes to a record by number; the second one is Code 20. Its state is kept and used
  // as a fixed starting point for the next four requests.
  EXPECT_EQ(onSecond.RecordNumber, 2);
  entries = readRecords(250, onSecond, 2);
  // From record 2 the next two steps are record 3, which is Code 30, and the end of the table.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(opened.Table.Integer(entries[0].second, "Code"), 30);
  // The read before left the server's cursor at the end. Going back one step from there would not
  // give Code 10, but from record 2 it does, so the position sent was honoured.
  entries = readRecords(260, onSecond, 1);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(opened.Table.Integer(entries[0].second, "Code"), 10);

  // Find by key: an index bookmark is the record's key.
  ASSERT_EQ(Call(
                Peer(), 350,
                [&](TFrameBuilder& body) {
                  body.PackInt32(cursor);
                  // The position sent belongs to another record than the key that is sought, so
                  // the match cannot come from already standing there.
                  PackPosition(body, state);
                  PackBytes(body, onSecond.Bookmark);
                  body.PackInt32(1);
                  body.PackBool(false);
                  body.PackWord(0);
                  body.PackBool(true);
                },
                reply),
            0);
  EXPECT_TRUE(reply.Bool());
  state = ReadState(reply);
  EXPECT_EQ(opened.Table.Integer(reply.String(), "Code"), 20);
  // The record is the last value of the reply; anything left over would mean the layout has
  // changed.
  EXPECT_EQ(reply.Remaining(), 0);

  // A bookmark from the state goes back to its record.
  ASSERT_EQ(Call(
                Peer(), 340,
                [&](TFrameBuilder& body) {
                  body.PackInt32(cursor);
                  PackBytes(body, onSecond.Bookmark);
                  body.PackBool(false);
                  body.PackBool(false);
                },
                reply),
            0);
  EXPECT_TRUE(reply.Bool());
  // The bookmark was taken before several moves and still leads to record 2.
  EXPECT_EQ(ReadState(reply).RecordNumber, 2);

  // Locate by field values: Name = 'trinta'.
  std::vector<uint8_t> values = opened.Table.EmptyRecord();
  // The value to find is placed in an otherwise empty record, at the position its field has there.
  opened.Table.PutRawText(values, "Name", "trinta");
  ASSERT_EQ(Call(
                Peer(), 360,
                [&](TFrameBuilder& body) {
                  body.PackInt32(cursor);
                  PackPosition(body, state);
                  // One field takes part. The list has a fixed size of 256 bytes, of which the
                  // first holds field number 2, Name, and the rest stay 0.
                  body.PackWord(1);
                  std::vector<uint8_t> fields(256, 0);
                  fields[0] = 2;
                  PackBytes(body, fields);
                  PackBytes(body, values);
                  body.PackBool(false);
                  body.PackWord(0);
                  body.PackBool(true);
                },
                reply),
            0);
  EXPECT_TRUE(reply.Bool());
  state = ReadState(reply);
  EXPECT_EQ(opened.Table.Integer(reply.String(), "Code"), 30);
  EXPECT_EQ(state.RecordNumber, 3);
}

// A record the peer sends is taken field by field: text ended, Booleans 0 or 1, and the header the
// server's own; a BLOB handle the cursor never opened is refused.
TEST_F(DataRequests, RecordsFromThePeerAreTakenFieldByField) {
  TOpened opened = OpenItens(OpenDatabase());
  const TRemoteTable& table = opened.Table;
  std::vector<uint8_t> record = table.EmptyRecord();
  std::fill(record.begin(), record.begin() + 25, 0xEE); // status, number, ID and hash: garbage
  table.PutInteger(record, "Code", 40);
  // This is 64 characters with no ending zero, more than the field can hold, so the copy has to be
  // cut at the field's own size and not at a terminator.
  table.PutRawText(record, "Name", std::string(64, 'x'));
  table.PutByte(record, "Ok", 7);
  // The position, the trailing flag and the number are the same in both calls, so the record's
  // content alone decides the outcome.
  const auto append = [&](const std::vector<uint8_t>& bytes) {
    return Call(Peer(), 270, [&](TFrameBuilder& body) {
      body.PackInt32(opened.Cursor);
      PackPosition(body, opened.State);
      PackBytes(body, bytes);
      body.PackBool(true);
      body.PackInt32(0);
    });
  };
  ASSERT_EQ(append(record), 0);
  std::vector<uint8_t> foreignBlob = record;
  // A new code rules out a duplicate key, which leaves the BLOB handle as the reason for the
  // refusal.
  table.PutInteger(foreignBlob, "Code", 41);
  table.PutInteger(foreignBlob, "Photo", -3);
  EXPECT_NE(append(foreignBlob), 0);

  TFrameReader reply;
  ASSERT_EQ(Call(
                Peer(), 1300,
                [&](TFrameBuilder& body) {
                  body.PackInt32(opened.Cursor);
                  // Request 1300 reads from the end of the table. Asking for one record gives the
                  // highest code, so finding 40 also proves that 41 was not stored.
                  body.PackInt32(1);
                },
                reply),
            0);
  EXPECT_EQ(reply.Word(), 0);
  ReadState(reply);
  ASSERT_EQ(reply.Int32(), 1);
  const std::string stored = reply.String();
  EXPECT_EQ(table.Integer(stored, "Code"), 40);
  // DataSize counts the ending zero, so DataSize - 1 of the 64 characters are kept.
  EXPECT_EQ(table.Text(stored, "Name"), std::string(table.Field("Name").DataSize - 1, 'x'));
  // The peer sent 7; what is stored is 1, so later comparisons with TRUE work.
  EXPECT_EQ(table.Byte(stored, "Ok"), 1);
  // The record went out with 0xEE in these bytes. Finding 0 and the ID 4, after the three records
  // of SetUp, shows that the server filled in the header itself.
  EXPECT_EQ(static_cast<uint8_t>(stored[0]), 0);                               // an active record
  EXPECT_EQ(GetInt32(reinterpret_cast<const uint8_t*>(stored.data()) + 5), 4); // the fourth record ID
}

// Block reads at both ends, block writes from field values with BLOBs of 0 bytes and 1 MB, and
// deletes by bookmark that report a record gone meanwhile in its own slot.
TEST_F(DataRequests, RecordBlocksReadAndWriteManyRecordsPerRequest) {
  TOpened opened = OpenItens(OpenDatabase());
  const TRemoteTable& table = opened.Table;
  // Both sizes are needed to cut the blocks apart: slot n starts at n * recordSize in the records
  // and at n * bookmarkSize in the bookmarks.
  const size_t recordSize = table.Header.RecordLength, bookmarkSize = opened.State.Bookmark.size();
  // Records and bookmarks arrive as two strings of equal slots with no separators, and slot n of
  // one belongs to slot n of the other.
  struct TBlock {
    uint16_t Result = 0;
    int32_t Count = 0;
    std::string Records, Bookmarks;
  };
  // The request returns 0 even when the table ends before the count is reached. That shows in the
  // word at the start of the body, so the two codes are checked apart.
  const auto read = [&](uint16_t code, int32_t count) {
    TFrameReader reply;
    TBlock block;
    EXPECT_EQ(Call(
                  Peer(), code,
                  [&](TFrameBuilder& body) {
                    body.PackInt32(opened.Cursor);
                    body.PackInt32(count);
                  },
                  reply),
              0);
    block.Result = reply.Word();
    ReadState(reply);
    block.Count = reply.Int32();
    block.Records = reply.String();
    block.Bookmarks = reply.String();
    return block;
  };
  // Cuts out one record per slot and reads its Code, which is enough to identify records in these
  // tests.
  const auto codes = [&](const TBlock& block) {
    std::vector<int32_t> found;
    for (int32_t slot = 0; slot < block.Count; ++slot)
      found.push_back(table.Integer(block.Records.substr(slot * recordSize, recordSize), "Code"));
    return found;
  };
  TBlock first = read(1290, 10);
  // Ten were asked and three are there, so the result says the end was reached while the three
  // records still arrive.
  EXPECT_EQ(first.Result, QORVAN_EOF);
  EXPECT_EQ(codes(first), (std::vector<int32_t>{10, 20, 30}));
  EXPECT_EQ(first.Bookmarks.size(), 3 * bookmarkSize);
  TBlock last = read(1300, 10);
  // Read from the end, the block stops at the beginning of the table, hence BOF. Its slots are
  // still in table order, not reversed.
  EXPECT_EQ(last.Result, QORVAN_BOF);
  EXPECT_EQ(codes(last), (std::vector<int32_t>{10, 20, 30}));
  // A count of 0 is a valid request that returns empty blocks.
  TBlock none = read(1290, 0);
  EXPECT_EQ(none.Count, 0);
  EXPECT_TRUE(none.Records.empty() && none.Bookmarks.empty());

  // Add two records from field values: a BLOB of 1 MB and one of 0 bytes.
  const std::string big(1 << 20, 'b');
  for (const auto& added : std::vector<std::pair<int32_t, std::string>>{{50, big}, {60, ""}}) {
    const int32_t code = added.first;
    const std::string& photo = added.second;
    TFrameReader reply;
    ASSERT_EQ(Call(
                  Peer(), 1340,
                  [&](TFrameBuilder& body) {
                    body.PackInt32(opened.Cursor);
                    PackBytes(body, table.EmptyRecord());
                    // The record to be added has no bookmark yet, so zeros of the right size fill
                    // its place.
                    PackBytes(body, std::string(bookmarkSize, '\0'));
                    // The server expects one value for every field in table order, and two for a
                    // BLOB: a slot of 9 bytes and then the content.
                    for (const TFieldDefinition& field : table.Fields) {
                      if (field.DataType == dtBlob) {
                        std::vector<uint8_t> slot(9, 0);
                        // The first byte tells whether there is content and the next four hold its
                        // length: 1 and 1048576 for the large photo, 0 and 0 for the empty one.
                        slot[0] = photo.empty() ? 0 : 1;
                        PutInt32(slot.data() + 1, static_cast<int32_t>(photo.size()));
                        PackBytes(body, slot);
                        PackBytes(body, photo);
                        continue;
                      }
                      // A plain value is one leading byte followed by the field's full size. With
                      // the buffer zeroed beforehand, the text "novo" is ended and Ok is sent as
                      // 0.
                      std::vector<uint8_t> value(field.DataSize + 1, 0);
                      value[0] = 1;
                      if (field.FieldName == "Code")
                        PutInt32(value.data() + 1, code);
                      else if (field.FieldName == "Name")
                        std::memcpy(value.data() + 1, "novo", 4);
                      PackBytes(body, value);
                    }
                  },
                  reply),
              0);
    ReadState(reply);
    // One record was added, and the reply returns it as stored.
    EXPECT_EQ(reply.Int32(), 1);
    EXPECT_EQ(table.Integer(reply.String(), "Code"), code);
  }
  // The 1 MB BLOB reads back whole through request 640.
  TBlock all = read(1290, 10);
  ASSERT_EQ(codes(all), (std::vector<int32_t>{10, 20, 30, 50, 60}));
  // The new records took the last two places in key order, so slot 3 is Code 50 with the large
  // photo and slot 4 is Code 60 with the empty one.
  for (const auto& blob : std::vector<std::pair<int32_t, std::string>>{{3, big}, {4, ""}}) {
    const int32_t slot = blob.first;
    const std::string& expected = blob.second;
    TFrameReader reply;
    ASSERT_EQ(Call(
                  Peer(), 640,
                  [&](TFrameBuilder& body) {
                    body.PackInt32(opened.Cursor);
                    body.PackWord(4);
                    // The BLOB is found through the record itself, so the record is sent back
                    // exactly as the block delivered it.
                    PackBytes(body, all.Records.substr(slot * recordSize, recordSize));
                    body.PackByte(0);
                    body.PackBool(false);
                  },
                  reply),
              0)
        << slot;
    reply.Next();
    EXPECT_EQ(reply.Int32(), static_cast<int32_t>(expected.size()));
    // Compared inside EXPECT_TRUE so that a mismatch does not print a megabyte of text.
    EXPECT_TRUE(reply.String() == expected);
  }

  // Another record's chain is never opened for writing: the BLOB opened so is empty and the stored
  // one stays whole.
  for (const uint8_t mode : {uint8_t{2}, uint8_t{0}}) {
    // The order of the modes matters: 2 opens for writing and must show a length of 0, then 0
    // opens the same photo again and must find all 1048576 bytes, which proves the first open did
    // no damage.
    TFrameReader reply;
    ASSERT_EQ(Call(
                  Peer(), 640,
                  [&](TFrameBuilder& body) {
                    body.PackInt32(opened.Cursor);
                    body.PackWord(4);
                    PackBytes(body, all.Records.substr(3 * recordSize, recordSize));
                    body.PackByte(mode);
                    body.PackBool(false);
                  },
                  reply),
              0);
    reply.Next();
    EXPECT_EQ(reply.Int32(), mode == 0 ? static_cast<int32_t>(big.size()) : 0) << int{mode};
  }

  // Delete 20 and 30 by bookmark, once more: the second time both slots say "gone" with 8708.
  const auto remove = [&](std::string records, std::string bookmarks) {
    TFrameReader reply;
    EXPECT_EQ(Call(
                  Peer(), 1360,
                  [&](TFrameBuilder& body) {
                    body.PackInt32(opened.Cursor);
                    body.PackInt32(2);
                    PackBytes(body, records);
                    PackBytes(body, bookmarks);
                  },
                  reply),
              0);
    ReadState(reply);
    const int32_t deleted = reply.Int32();
    return std::make_pair(deleted, reply.String());
  };
  // Skipping one slot and taking two gives the records 20 and 30 of the first block, which was
  // read before the additions.
  const std::string records = first.Records.substr(recordSize, 2 * recordSize);
  const std::string bookmarks = first.Bookmarks.substr(bookmarkSize, 2 * bookmarkSize);
  EXPECT_EQ(remove(records, bookmarks).first, 2);
  const auto [deleted, slots] = remove(records, bookmarks);
  EXPECT_EQ(deleted, 0);
  for (int slot = 0; slot < 2; ++slot) {
    // A failed slot begins with 1, followed by the error code in the next four bytes. Slots stay a
    // full record length apart, so the second one starts at recordSize.
    EXPECT_EQ(static_cast<uint8_t>(slots[slot * recordSize]), 1);
    EXPECT_EQ(GetInt32(reinterpret_cast<const uint8_t*>(slots.data()) + slot * recordSize + 1),
              QORVAN_KEYORRECDELETED);
  }
  // Neither round touched another record: 10 and the two added ones remain.
  EXPECT_EQ(codes(read(1290, 10)), (std::vector<int32_t>{10, 50, 60}));
}

// Each request that needs a right, sent by a user holding exactly the rights of the case.
TEST_F(DataRequests, TheUsersRightsDecideWhichRequestsAreServed) {
  // The dr constants are bit numbers, so they are shifted into masks before they can be combined.
  constexpr int32_t kRead = 1 << drRead, kInsert = 1 << drInsert, kUpdate = 1 << drUpdate,
                    kDelete = 1 << drDelete, kBackup = 1 << drBackup, kRestore = 1 << drRestore;
  struct Case {
    int32_t Rights;
    uint16_t Code;
    uint16_t Expected;
    uint8_t BlobMode = 2; // how 640, 680 and 690 open the BLOB first
  };
  // Apart from 60 and 150, each request appears with a right missing and again with the right it
  // needs. Read is in every set but the first, since without it the database cannot even be
  // opened. The order counts in two places: 150 comes first among the cases that open the table,
  // and 131 makes the backup that 132 and 133 go on to read.
  const std::vector<Case> cases = {
      {0, 60, QORVAN_REMOTENODB},
      {kRead, 150, 0},
      {kRead, 270, QORVAN_REMOTENOTAUTH},
      {kRead | kInsert, 270, 0},
      {kRead | kDelete, 280, QORVAN_REMOTENOTAUTH},
      {kRead | kUpdate, 280, 0},
      {kRead | kUpdate, 290, QORVAN_REMOTENOTAUTH},
      {kRead | kDelete, 290, 0},
      {kRead, 390, QORVAN_REMOTENOTAUTH},
      {kRead | kDelete, 390, 0},
      {kRead, 640, QORVAN_REMOTENOTAUTH}, // opened for writing
      {kRead, 640, 0, 1},                 // opened for reading
      {kRead, 640, 0, 3},                 // a private copy
      {kRead, 680, QORVAN_REMOTENOTAUTH, 1},
      {kRead, 690, QORVAN_REMOTENOTAUTH, 1},
      {kRead | kInsert, 680, 0},
      {kRead | kDelete, 690, QORVAN_REMOTENOTAUTH},
      {kRead | kUpdate, 690, 0},
      {kRead | kUpdate, 1340, QORVAN_REMOTENOTAUTH},
      {kRead | kInsert, 1340, 0},
      {kRead | kInsert, 1350, QORVAN_REMOTENOTAUTH},
      {kRead | kUpdate, 1350, 0},
      {kRead | kUpdate, 1360, QORVAN_REMOTENOTAUTH},
      {kRead | kDelete, 1360, 0},
      {kRead | kRestore, 131, QORVAN_REMOTENOTAUTH},
      {kRead | kBackup, 131, 0},
      {kRead | kBackup, 132, QORVAN_REMOTENOTAUTH},
      {kRead | kRestore, 132, 0},
      {kRead | kBackup, 133, QORVAN_REMOTENOTAUTH},
      {kRead | kRestore, 133, 0},
  };
  // Raised before use, so the first code is 101. It is shared by all cases, which keeps an added
  // record from failing on a key that an earlier case has stored.
  int32_t nextCode = 100;
  for (const Case& test : cases) {
    SCOPED_TRACE("rights " + std::to_string(test.Rights) + ", request " + std::to_string(test.Code) +
                 ", BLOB mode " + std::to_string(test.BlobMode));
    // The rights are set before RunRightsCase opens the database, so the case runs from its first
    // request under its own rights.
    GrantRights(test.Rights);
    // A reply that cannot be decoded ends this case with a failure, and the remaining cases still
    // run.
    try {
      RunRightsCase(test.Code, test.Expected, test.BlobMode, nextCode);
    } catch (const std::exception& error) {
      ADD_FAILURE() << error.what();
    }
  }
}

// Walks through the steps a client takes before it can change something: open the database, make a
// cursor, open the table, stand on the first record and read it. Then it sends the request under
// test and compares the code. The cases 60 and 150 stop early because one of those steps is itself
// the request under test. Every path that opened the cursor frees it again when nothing fails on
// the way.
void DataRequests::RunRightsCase(uint16_t testCode, uint16_t expected, uint8_t blobMode, int32_t& nextCode) {
  struct {
    uint16_t Code;
    uint16_t Expected;
  } test{testCode, expected};
  {
    TFrameReader reply;
    const uint16_t opened = Call(
        Peer(), 60,
        [&](TFrameBuilder& body) {
          body.PackString("Estoque");
          body.PackBool(false);
        },
        reply);
    // Without read the open is refused just as for an unknown name, so the user does not learn
    // that the database exists.
    if (test.Code == 60) {
      EXPECT_EQ(opened, test.Expected);
      return;
    }
    ASSERT_EQ(opened, 0);
    const int32_t database = reply.Int32();
    ASSERT_EQ(Call(
                  Peer(), 140, [&](TFrameBuilder& body) { body.PackInt32(database); }, reply),
              0);
    const int32_t cursor = reply.Int32();
    const auto openCursor = [&] {
      return Call(
          Peer(), 150,
          [&](TFrameBuilder& body) {
            body.PackInt32(cursor);
            body.PackString("itens");
            body.PackBool(false);
            body.PackBool(false);
          },
          reply);
    };
    if (test.Code == 150) {
      EXPECT_EQ(openCursor(), test.Expected);
      // Later cases use this definition when their own reply brings none.
      FTable = ReadTableDefinition(reply);
      EXPECT_TRUE(FTable.ReadOnly); // a user who may change nothing
      // The session goes on to the next case, so the cursor must not stay behind.
      EXPECT_EQ(Call(Peer(), 170, [&](TFrameBuilder& body) { body.PackInt32(cursor); }), 0);
      return;
    }
    ASSERT_EQ(openCursor(), 0);
    // Only the first client cursor of the table gets its definition.
    if (ValueCount(reply) > 11)
      FTable = ReadTableDefinition(reply);
    // Refers to the definition this case received or, failing that, to the one an earlier case
    // left.
    const TRemoteTable& table = FTable;
    // Stand on the first record and read it for a change.
    ASSERT_EQ(Call(
                  Peer(), 210,
                  [&](TFrameBuilder& body) {
                    body.PackInt32(cursor);
                    body.PackInt32(1);
                  },
                  reply),
              0);
    // Gives both the position and the bookmark that the requests below send along.
    const TRemoteState state = ReadState(reply);
    ASSERT_EQ(Call(
                  Peer(), 230,
                  [&](TFrameBuilder& body) {
                    body.PackInt32(cursor);
                    PackPosition(body, state);
                    PackBytes(body, table.EmptyRecord());
                    body.PackBool(false);
                  },
                  reply),
              0);
    reply.Word();
    ReadState(reply);
    // The stored record as the server sent it. The change, delete and BLOB requests return it
    // unaltered, so a refusal cannot be blamed on its content.
    const std::string current = reply.String();
    std::vector<uint8_t> record = table.EmptyRecord();
    table.PutInteger(record, "Code", ++nextCode);
    // Writes one value per field, as 1340 and 1350 expect. Here only Code has its leading byte set
    // to 1; the other fields keep 0 there and carry no value.
    const auto fieldValues = [&](TFrameBuilder& body) {
      for (const TFieldDefinition& field : table.Fields) {
        if (field.DataType == dtBlob) {
          PackBytes(body, std::vector<uint8_t>(9, 0));
          PackBytes(body, std::string());
          continue;
        }
        std::vector<uint8_t> value(field.DataSize + 1, 0);
        if (field.FieldName == "Code") {
          value[0] = 1;
          PutInt32(value.data() + 1, nextCode);
        }
        PackBytes(body, value);
      }
    };
    // The three BLOB requests begin alike with cursor, field 4 and record, and the caller adds
    // what follows. The answer lands in the shared reply, replacing what was there.
    const auto blobRequest = [&](uint16_t code, const std::string& withRecord, const TPacker& rest) {
      return Call(
          Peer(), code,
          [&](TFrameBuilder& body) {
            body.PackInt32(cursor);
            body.PackWord(4);
            PackBytes(body, withRecord);
            rest(body);
          },
          reply);
    };
    // No case expects this value, so a code that is missing from the switch fails the comparison
    // at the end.
    uint16_t result = 0xFFFF;
    switch (test.Code) {
    case 270:
      result = Call(Peer(), 270, [&](TFrameBuilder& body) {
        body.PackInt32(cursor);
        PackPosition(body, state);
        PackBytes(body, record);
        body.PackBool(true);
        body.PackInt32(0);
      });
      break;
    // The two share cursor, position, record and one flag. Request 280 has another flag before
    // that one and a number after it; sending these with 290 would give it a body of the wrong
    // shape.
    case 280:
    case 290:
      result = Call(Peer(), test.Code, [&](TFrameBuilder& body) {
        body.PackInt32(cursor);
        PackPosition(body, state);
        PackBytes(body, current);
        if (test.Code == 280)
          body.PackBool(true);
        body.PackBool(true);
        if (test.Code == 280)
          body.PackInt32(0);
      });
      break;
    case 390:
      result = Call(Peer(), 390, [&](TFrameBuilder& body) { body.PackInt32(cursor); });
      break;
    case 640:
    case 680:
    case 690: {
      // Open in the case's mode (writing needs the right too), then write or truncate through the
      // handle.
      const uint16_t openedBlob = blobRequest(640, current, [&](TFrameBuilder& body) {
        body.PackByte(blobMode);
        body.PackBool(false);
      });
      // For 640 the open is the verdict. For 680 and 690 a refused open already is the refusal the
      // case looks for: with read and delete, 690 stops here because mode 2 needs a right to
      // write.
      if (test.Code == 640 || openedBlob != 0) {
        result = openedBlob;
        break;
      }
      // This has to be taken out now, because the next request overwrites the reply. The returned
      // record carries the handle of the opened BLOB, and the write must go through that record
      // and not through the one read before.
      const std::string withHandle = reply.String();
      result = blobRequest(test.Code, withHandle, [&](TFrameBuilder& body) {
        // A write sends its start, its length and the bytes, here 0, 3 and "abc"; a truncation
        // sends one number.
        if (test.Code == 680) {
          body.PackInt32(0);
          body.PackInt32(3);
          PackBytes(body, std::string("abc"));
        } else {
          body.PackInt32(0);
        }
        body.PackBool(false);
      });
      break;
    }
    case 1340:
    case 1350:
      result = Call(Peer(), test.Code, [&](TFrameBuilder& body) {
        body.PackInt32(cursor);
        // Adding sends the new record, changing sends the stored one. Both use the same field
        // values, so 1350 also gives the first record a new key.
        PackBytes(body, test.Code == 1340 ? std::string(record.begin(), record.end()) : current);
        PackBytes(body, state.Bookmark);
        fieldValues(body);
      });
      break;
    case 1360:
      result = Call(Peer(), 1360, [&](TFrameBuilder& body) {
        body.PackInt32(cursor);
        // A block of one: the count and both blocks must agree in size.
        body.PackInt32(1);
        PackBytes(body, current);
        PackBytes(body, state.Bookmark);
      });
      break;
    case 131:
      result = Call(Peer(), 131, [&](TFrameBuilder& body) {
        body.PackInt32(database);
        body.PackString("copia.bkp");
        body.PackString("semanal");
        body.PackByte(0);
        // A count and then that many table names; 133 below sends a count of 0 and no names.
        body.PackInt32(1);
        body.PackString("itens");
        body.PackBool(false);
        body.PackBool(false);
      });
      break;
    case 132:
    case 133:
      result = Call(Peer(), test.Code, [&](TFrameBuilder& body) {
        body.PackInt32(database);
        body.PackString("copia.bkp");
        if (test.Code == 133) {
          body.PackInt32(0);
          body.PackBool(false);
          body.PackBool(false);
        }
      });
      break;
    }
    EXPECT_EQ(result, test.Expected);
    // Runs after a refusal as well, and so also shows that the connection survived it.
    EXPECT_EQ(Call(Peer(), 170, [&](TFrameBuilder& body) { body.PackInt32(cursor); }), 0);
  }
}

// Hostile data requests: each gets an error reply, nothing is changed and the connection serves the
// next request.
TEST_F(DataRequests, HostileRequestsGetErrorRepliesAndTheConnectionStays) {
  const int32_t database = OpenDatabase();
  TOpened opened = OpenItens(database);
  const int32_t cursor = opened.Cursor;
  const size_t recordSize = opened.Table.Header.RecordLength;
  const std::string bookmark = opened.State.Bookmark;
  struct Case {
    const char* What;
    uint16_t Code;
    TPacker Body;
    uint16_t Expected; // 0: any error
  };
  // Two kinds of error are expected. A number, handle or file name that is out of bounds is an
  // invalid request; a body whose data is shorter than its count or record size demands gives
  // QORVAN_UNCOMPRESS.
  const std::vector<Case> cases = {
      {"negative count", 250,
       [&](TFrameBuilder& body) {
         body.PackInt32(cursor);
         PackPosition(body, opened.State);
         body.PackInt32(-1);
       },
       QORVAN_REMOTEINVREQUEST},
      {"huge block", 1290,
       [&](TFrameBuilder& body) {
         body.PackInt32(cursor);
         // This is 2147483647. Multiplied by a record length it no longer fits in 32 bits, so the
         // count has to be refused before a block is sized from it.
         body.PackInt32(0x7FFFFFFF);
       },
       QORVAN_REMOTEINVREQUEST},
      {"short record", 270,
       [&](TFrameBuilder& body) {
         body.PackInt32(cursor);
         PackPosition(body, opened.State);
         PackBytes(body, std::string(recordSize - 1, '\0'));
         body.PackBool(true);
         body.PackInt32(0);
       },
       QORVAN_UNCOMPRESS},
      {"short bookmark", 340,
       [&](TFrameBuilder& body) {
         body.PackInt32(cursor);
         // One byte short, so only the length is wrong.
         PackBytes(body, bookmark.substr(1));
         body.PackBool(false);
         body.PackBool(false);
       },
       QORVAN_UNCOMPRESS},
      {"blocks shorter than their count", 1360,
       [&](TFrameBuilder& body) {
         body.PackInt32(cursor);
         // Two are announced, but one record and one bookmark follow.
         body.PackInt32(2);
         PackBytes(body, std::string(recordSize, '\0'));
         PackBytes(body, bookmark);
       },
       QORVAN_UNCOMPRESS},
      {"field values missing", 1340,
       [&](TFrameBuilder& body) {
         body.PackInt32(cursor);
         PackBytes(body, std::string(recordSize, '\0'));
         // The body ends where the value of the first field should begin.
         PackBytes(body, bookmark);
       },
       QORVAN_UNCOMPRESS},
      {"too many locate fields", 360,
       [&](TFrameBuilder& body) {
         body.PackInt32(cursor);
         PackPosition(body, opened.State);
         // The list that follows has room for 200 entries, so it is the count that is refused and
         // not the size of the list.
         body.PackWord(200);
         PackBytes(body, std::string(256, '\0'));
         PackBytes(body, std::string(recordSize, '\0'));
         body.PackBool(false);
         body.PackWord(0);
         body.PackBool(false);
       },
       QORVAN_REMOTEINVREQUEST},
      {"negative table count", 110,
       [&](TFrameBuilder& body) {
         body.PackInt32(database);
         body.PackInt32(-3);
       },
       QORVAN_REMOTEINVREQUEST},
      {"negative BLOB write", 680,
       [&](TFrameBuilder& body) {
         body.PackInt32(cursor);
         body.PackWord(4);
         PackBytes(body, std::string(recordSize, '\0'));
         body.PackInt32(0);
         body.PackInt32(-1);
       },
       QORVAN_REMOTEINVREQUEST},
      {"unknown cursor", 190, [&](TFrameBuilder& body) { body.PackInt32(4000); }, QORVAN_REMOTEINVREQUEST},
      {"unknown database", 140, [&](TFrameBuilder& body) { body.PackInt32(77); }, QORVAN_REMOTEINVREQUEST},
      {"backup outside the folder", 131,
       [&](TFrameBuilder& body) {
         body.PackInt32(database);
         body.PackString("../fora.bkp");
         body.PackString("");
         body.PackByte(0);
         body.PackInt32(0);
         body.PackBool(false);
         body.PackBool(false);
       },
       QORVAN_REMOTEINVREQUEST},
  };
  for (const Case& test : cases) {
    TFrameReader reply;
    const uint16_t code = Call(Peer(), test.Code, test.Body, reply);
    if (test.Expected != 0)
      EXPECT_EQ(code, test.Expected) << test.What;
    // This catches a request that was served after all, whatever code the case expects.
    EXPECT_NE(code, 0) << test.What;
    EXPECT_NE(code, 0xFFFF) << test.What;
    // The connection serves the next request.
    ASSERT_EQ(Call(
                  Peer(), 190, [&](TFrameBuilder& body) { body.PackInt32(cursor); }, reply),
              0)
        << test.What;
  }
  // A bookmark of the right size that names no record moves nowhere harmful.
  std::string foreign(bookmark.size(), '\x7F');
  TFrameReader reply;
  ASSERT_EQ(Call(
                Peer(), 340,
                [&](TFrameBuilder& body) {
                  body.PackInt32(cursor);
                  PackBytes(body, foreign);
                  body.PackBool(false);
                  body.PackBool(false);
                },
                reply),
            0);
  // The size passes the check, so this is a normal answer of "not found" with code 0, unlike the
  // short bookmark above.
  EXPECT_FALSE(reply.Bool());
  // A freed cursor's handle is stale.
  ASSERT_EQ(Call(Peer(), 170, [&](TFrameBuilder& body) { body.PackInt32(cursor); }), 0);
  EXPECT_EQ(Call(Peer(), 190, [&](TFrameBuilder& body) { body.PackInt32(cursor); }), QORVAN_REMOTEINVREQUEST);
  // The table's file survived the whole list, and no backup was written next to the database
  // folder.
  EXPECT_TRUE(std::filesystem::exists(FFolder + "/itens.dat"));
  EXPECT_FALSE(std::filesystem::exists(FFolder + "/../fora.bkp"));
}

// What a session may learn about itself and the server, and its private in-memory database.
TEST_F(DataRequests, InformationAndTheInMemoryDatabaseBelongToTheSession) {
  TFrameReader reply;
  ASSERT_EQ(Call(
                Peer(), 990,
                [](TFrameBuilder& body) {
                  body.PackString("Estoque");
                  body.PackString("ANNA");
                },
                reply),
            0);
  // The rights come from the pattern "an*", which covers ANNA whatever the case of the name.
  EXPECT_EQ(reply.Int32(), kAllRights);
  // Asking about another user is answered as if that user had no entry, so a session learns only
  // its own rights.
  EXPECT_EQ(Call(Peer(), 990,
                 [](TFrameBuilder& body) {
                   body.PackString("Estoque");
                   body.PackString(kAdminUser);
                 }),
            QORVAN_REMOTENODBUSER);
  EXPECT_EQ(Call(Peer(), 990,
                 [](TFrameBuilder& body) {
                   body.PackString("Nada");
                   body.PackString(kUser);
                 }),
            QORVAN_REMOTENODB);
  ASSERT_EQ(Call(Peer(), 900, nullptr, reply), 0);
  ASSERT_EQ(reply.Int32(), 1);
  EXPECT_EQ(reply.String(), "Estoque");
  ASSERT_EQ(Call(Peer(), 1090, nullptr, reply), 0);
  EXPECT_EQ(reply.String(), "TestServer");

  // "memory" in any case is the process's own in-memory database; request 41 removes only the
  // session's own processes' tables.
  EXPECT_GT(OpenDatabase("mEmOrY"), 0);
  // Request 41 accepts the session's own process text, in any case and with a number behind it. An
  // empty text, a mask, another process or a path is refused, since the text selects the tables to
  // remove.
  for (const auto& entry :
       std::vector<std::pair<std::string, uint16_t>>{{"rawpeer", 0},
                                                     {"RAWPEER1", 0},
                                                     {"", QORVAN_REMOTEINVREQUEST},
                                                     {"raw*", QORVAN_REMOTEINVREQUEST},
                                                     {"outro", QORVAN_REMOTEINVREQUEST},
                                                     {"rawpeer1/../x", QORVAN_REMOTEINVREQUEST}})
    EXPECT_EQ(Call(Peer(), 41, [&](TFrameBuilder& body) { body.PackString(entry.first); }), entry.second)
        << entry.first;

  // A process text that could pass for a folder or a mask has no in-memory database.
  RawPeer masked(FServer->MainPort());
  TFrameBuilder connect;
  connect.Begin(request::kConnect);
  connect.PackInt64(kEngineVersion);
  connect.PackBool(false);
  connect.PackString("raw*/peer");
  connect.PackInt32(1);
  ASSERT_TRUE(masked.SendFrame(connect));
  ASSERT_TRUE(masked.ReadReply(reply));
  ASSERT_TRUE(masked.SendLogin(kUser, kUserPassword));
  ASSERT_TRUE(masked.ReadReply(reply));
  ASSERT_EQ(reply.Header().Code, 0);
  EXPECT_EQ(Call(masked, 60,
                 [](TFrameBuilder& body) {
                   body.PackString("Memory");
                   body.PackBool(false);
                 }),
            QORVAN_REMOTENODB);
  // The login and ordinary databases still work for this peer; only the in-memory one is withheld.
  EXPECT_EQ(Call(masked, 60,
                 [](TFrameBuilder& body) {
                   body.PackString("Estoque");
                   body.PackBool(false);
                 }),
            0);
}

// A backup into the database's folder reports its steps and log lines to the client before its reply;
// its description and tables read back, and a restore puts a deleted record back.
TEST_F(DataRequests, BackupAndRestoreRunInTheDatabaseFolderWithTheirReports) {
  const int32_t database = OpenDatabase();
  // Sends a request and reads the callback messages before its final reply.
  const auto run = [&](uint16_t code, const TPacker& pack, TFrameReader& reply,
                       std::vector<uint16_t>& reports) {
    TFrameBuilder body;
    body.Begin(code);
    pack(body);
    EXPECT_TRUE(Peer().SendFrame(body));
    while (Peer().ReadReply(reply)) {
      if (reply.Header().Code != QORVAN_REMOTECALLBACK)
        return reply.Header().Code;
      reports.push_back(reply.Word());
    }
    return uint16_t{0xFFFF};
  };
  TFrameReader reply;
  std::vector<uint16_t> reports;
  ASSERT_EQ(run(
                131,
                [&](TFrameBuilder& body) {
                  body.PackInt32(database);
                  body.PackString("semana.bkp");
                  body.PackString("copia da semana");
                  body.PackByte(6);
                  body.PackInt32(1);
                  body.PackString("itens");
                  body.PackBool(true);
                  body.PackBool(true);
                },
                reply, reports),
            0);
  EXPECT_TRUE(reply.Bool());
  // The log may hold further reports in any number, so the test asks only that the kinds 4 and 5
  // both occurred.
  EXPECT_TRUE(std::find(reports.begin(), reports.end(), 4) != reports.end());
  EXPECT_TRUE(std::find(reports.begin(), reports.end(), 5) != reports.end());
  EXPECT_TRUE(std::filesystem::exists(FFolder + "/semana.bkp"));

  reports.clear();
  ASSERT_EQ(run(
                132,
                [&](TFrameBuilder& body) {
                  body.PackInt32(database);
                  body.PackString("semana.bkp");
                },
                reply, reports),
            0);
  EXPECT_TRUE(reply.Bool());
  EXPECT_EQ(reply.String(), "copia da semana");
  // Read just to step over it, as the table count comes after it.
  reply.Double();
  ASSERT_EQ(reply.Int32(), 1);
  EXPECT_EQ(reply.String(), "itens");

  // Goes straight to the folder through a local session, which leaves two records for the restore
  // to bring back to three.
  Exec("DELETE FROM itens WHERE Code = 20");
  ASSERT_EQ(run(
                133,
                [&](TFrameBuilder& body) {
                  body.PackInt32(database);
                  body.PackString("semana.bkp");
                  body.PackInt32(1);
                  body.PackString("itens");
                  body.PackBool(false);
                  body.PackBool(false);
                },
                reply, reports),
            0);
  EXPECT_TRUE(reply.Bool());
  // The cursor is opened after the restore, so its record count describes the restored table.
  TOpened opened = OpenItens(database);
  EXPECT_EQ(opened.State.RecordCount, 3);
}

// A dropped connection leaves the session's databases, cursors and transaction to the reconnect.
TEST_F(DataRequests, DatabasesCursorsAndTransactionsGoOnAfterAReconnect) {
  const int32_t database = OpenDatabase();
  TOpened opened = OpenItens(database);
  // A count of 0 starts a transaction on the whole database, and it is still open when the
  // connection drops.
  ASSERT_EQ(Call(Peer(), 110,
                 [&](TFrameBuilder& body) {
                   body.PackInt32(database);
                   body.PackInt32(0);
                 }),
            0);
  Peer().Reset();
  // The server must have noticed the loss first; until then the session still counts as connected.
  ASSERT_TRUE(Eventually([&] { return IsDead(FRaw.Handle); }));
  ASSERT_EQ(RawReconnect(FRaw), 0);
  TFrameReader reply;
  ASSERT_EQ(Call(
                Peer(), 210,
                [&](TFrameBuilder& body) {
                  // The handle from before the drop is used as it is, with neither the database
                  // nor the table opened again.
                  body.PackInt32(opened.Cursor);
                  body.PackInt32(3);
                },
                reply),
            0);
  EXPECT_EQ(ReadState(reply).RecordNumber, 3);
  EXPECT_EQ(Call(Peer(), 120,
                 [&](TFrameBuilder& body) {
                   body.PackInt32(database);
                   body.PackBool(true);
                   body.PackBool(false);
                 }),
            0);
  // The commit is logged, so the transaction begun on the old connection was still open on the new
  // one.
  EXPECT_TRUE(Logged("Transaction committed"));
}

} // namespace server_data_requests_test
} // namespace qorvan::test
