// The components on a remote session: a real qorvan-server on loopback serves a folder that a local
// session opens too, and each scenario runs on both and must give the same rows, positions, counts,
// codes and texts.

#include "engine/components/database.h"
#include "engine/components/engine_instance.h"
#include "engine/components/session.h"
#include "engine/components/table.h"
#include "engine/core/data_directory.h"
#include "engine/runtime/char_set.h"
#include "engine/runtime/coding.h"
#include "engine/runtime/engine_error.h"
#include "engine/tables/data_cursor.h"
#include "engine/tables/record_buffer.h"
#include "engine/tables/remote_cursor.h"
#include "platform/data/db_error.h"

#include "../server/server_program.h"

#include <gtest/gtest.h>

namespace qorvan::test {
namespace remote_session_test {

constexpr const char* kAdminPassword = "admin-of-the-test";
constexpr const char* kConfigPassword = "config-of-the-test";
constexpr const char* kAnnaPassword = "anna-pw";
constexpr int kRows = 40;

std::string Code(int i) {
  char text[16];
  std::snprintf(text, sizeof text, "C%04d", i);
  return text;
}

// The real server program of the suite, started once: it serves the folder "stock" as database
// "stock" to user anna with every right and to user leitor with the read right only (both with anna's
// password).
class SuiteServer : public ServerProgram {
public:
  void TestBody() override {}
  void Launch() {
    Folder = FDir.File("stock");
    const std::string config = FDir.File("dbsrvr");
    WritePasswordFile(0600, std::string("admin_password=") + kAdminPassword + "\nconfig_password=" +
                                kConfigPassword + "\nuser_password=" + kAnnaPassword + "\n");
    Start({"--config", config, "--add-database", std::string("stock=") + Folder, "--add-user", "anna",
           "--grant", "stock=anna:all", "--add-user", "leitor", "--grant", "stock=leitor:read"});
    ASSERT_EQ(WaitExit(), 0) << ConsoleErr();
    Start({"--config", config});
    ASSERT_TRUE(Listening()) << ConsoleErr() << LogText();
  }
  int32_t Port() const { return FPort; }
  std::string File(const std::string& name) const { return FDir.File(name); }
  std::string Folder;
};

// A local database "db" on the server's folder with a new table "estoque" for each test, and remote
// sessions of anna with their database "rdb<name>".
class RemoteSession : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    FServer = new SuiteServer;
    FServer->Launch();
  }
  static void TearDownTestSuite() {
    delete FServer;
    FServer = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(FServer && FServer->Port() > 0);
    Initialize();
    TQORVANEngineInstance& engine = EngineInstance();
    engine.SetActive(false);
    DefaultSession().SetLockRetryCount(2);
    DefaultSession().SetLockWaitTime(1);
    FFolder = FServer->Folder;
    FPort = FServer->Port();
    FLocal = std::make_unique<TQORVANDatabase>();
    FLocal->SetDatabaseName("db");
    FLocal->SetDirectory(FFolder);
    FLocal->Open();
    CreateEstoque();
  }
  void TearDown() override {
    FTables.clear();
    FRemoteDatabases.clear();
    FSessions.clear();
    FLocal.reset();
    EngineInstance().SetActive(false);
  }

  void CreateEstoque(const std::string& tableName = "estoque") {
    TQORVANTable table;
    table.SetDatabaseName("db");
    table.SetTableName(tableName);
    for (const std::string& name : {tableName + ".dat", tableName + ".idx", tableName + ".blb"})
      std::filesystem::remove(FFolder + "/" + name);
    std::filesystem::remove(FFolder + "/copia.bkp");
    table.FieldDefs().Add("ID", platform::ftAutoInc);
    table.FieldDefs().Add("Codigo", platform::ftString, 10, true);
    table.FieldDefs().Add("Qtde", platform::ftInteger);
    table.FieldDefs().Add("Nome", platform::ftString, 30);
    table.FieldDefs().Add("Foto", platform::ftBlob);
    table.IndexDefs().Add("", "ID", {platform::TIndexOption::ixPrimary});
    table.IndexDefs().Add("PorCodigo", "Codigo", {platform::TIndexOption::ixUnique});
    table.IndexDefs().Add("PorQtde", "Qtde");
    table.CreateTable();
    table.Open();
    for (int i = 0; i < kRows; ++i) {
      table.Append();
      table.FieldByName("Codigo").SetAsString(Code((i * 7) % kRows));
      table.FieldByName("Qtde").SetAsInteger(i % 5);
      table.FieldByName("Nome").SetAsString("item " + std::to_string(i));
      table.Post();
    }
  }

  // A remote session of `user` named `name` with its database "rdb<name>" on "stock".
  TQORVANDatabase& RemoteDatabase(const std::string& name, const std::string& user = "anna") {
    auto session = std::make_unique<TQORVANSession>();
    session->SetSessionName(name);
    session->SetSessionType(TSessionType::stRemote);
    session->SetRemotePort(FPort);
    session->SetRemoteUser(user);
    session->SetRemotePassword(kAnnaPassword);
    session->SetLockRetryCount(2);
    session->SetLockWaitTime(1);
    session->Open();
    auto database = std::make_unique<TQORVANDatabase>();
    database->SetSessionName(name);
    database->SetDatabaseName("rdb" + name);
    database->SetRemoteDatabase("stock");
    database->Open();
    FSessions.push_back(std::move(session));
    FRemoteDatabases.push_back(std::move(database));
    return *FRemoteDatabases.back();
  }

  TQORVANTable& Table(TQORVANDatabase& database, const std::string& index = "") {
    auto table = std::make_unique<TQORVANTable>();
    table->SetSessionName(database.SessionName());
    table->SetDatabaseName(database.DatabaseName());
    table->SetTableName("estoque");
    if (!index.empty())
      table->SetIndexName(index);
    table->Open();
    FTables.push_back(std::move(table));
    return *FTables.back();
  }

  static inline SuiteServer* FServer = nullptr;
  std::string FFolder;
  int32_t FPort = 0;
  std::unique_ptr<TQORVANDatabase> FLocal;
  std::vector<std::unique_ptr<TQORVANSession>> FSessions;
  std::vector<std::unique_ptr<TQORVANDatabase>> FRemoteDatabases;
  std::vector<std::unique_ptr<TQORVANTable>> FTables;
};

// What a scenario saw, one line per observation.
using TSeen = std::vector<std::string>;

std::string Row(TQORVANTable& table) {
  return table.FieldByName("Codigo").AsString() + "/" +
         std::to_string(table.FieldByName("Qtde").AsInteger()) + " #" + std::to_string(table.RecNo()) +
         (table.Bof() ? " bof" : "") + (table.Eof() ? " eof" : "");
}

// Navigation, record numbers, counts, BOF/EOF, bookmarks, keys, Locate and ranges.
TSeen ReadScenario(TQORVANTable& table) {
  TSeen seen;
  seen.push_back("count " + std::to_string(table.RecordCount()));
  for (table.First(); !table.Eof(); table.Next())
    seen.push_back(Row(table));
  seen.push_back("after " + Row(table));
  for (table.Last(); !table.Bof(); table.Prior())
    seen.push_back(Row(table));
  table.SetRecNo(17);
  seen.push_back("recno " + Row(table));
  platform::TBookmark mark = table.GetBookmark();
  table.First();
  table.GotoBookmark(mark);
  seen.push_back("bookmark " + Row(table));
  table.SetIndexName("PorCodigo");
  seen.push_back("found " + std::to_string(table.FindKey({platform::TVariant(Code(23))})) + " " + Row(table));
  seen.push_back("missing " + std::to_string(table.FindKey({platform::TVariant(std::string("X"))})));
  table.FindNearest({platform::TVariant(std::string("C0030A"))});
  seen.push_back("nearest " + Row(table));
  seen.push_back("locate " +
                 std::to_string(table.Locate("Nome", platform::TVariant(std::string("item 9")), {})) + " " +
                 Row(table));
  table.SetIndexName("PorQtde");
  table.SetRange({platform::TVariant(2)}, {platform::TVariant(3)});
  seen.push_back("range count " + std::to_string(table.RecordCount()));
  for (table.First(); !table.Eof(); table.Next())
    seen.push_back("range " + Row(table));
  table.CancelRange();
  seen.push_back("unranged " + std::to_string(table.RecordCount()));
  return seen;
}

TEST_F(RemoteSession, NavigationSearchAndRangesGiveTheLocalResults) {
  TQORVANTable& local = Table(*FLocal);
  TSeen expected = ReadScenario(local);
  ASSERT_GT(expected.size(), size_t{kRows * 2});
  TQORVANTable& remote = Table(RemoteDatabase("S1"));
  EXPECT_EQ(ReadScenario(remote), expected);
}

TEST_F(RemoteSession, ReadsOfManyRecordsTakeOneRequestPerBlock) {
  TQORVANDatabase& database = RemoteDatabase("S1");
  TDataCursor cursor(database.Handle());
  cursor.SetTableName("estoque");
  cursor.SetRecordsToRead(10);
  cursor.OpenCursor();
  ASSERT_NE(cursor.Remote(), nullptr);
  std::vector<uint8_t> record(cursor.RecordSize());
  cursor.SetToBegin();
  const int64_t before = cursor.Remote()->RequestsSent();
  for (int i = 0; i < 10; ++i)
    ASSERT_EQ(cursor.GetNextRecord(record.data()), 0);
  EXPECT_EQ(cursor.Remote()->RequestsSent() - before, 1);
  EXPECT_EQ(cursor.RecordNumber(), 10);
  // A prior after nexts asks again, and the server stands where the client believes it stands.
  ASSERT_EQ(cursor.GetPriorRecord(record.data()), 0);
  EXPECT_EQ(cursor.Remote()->RequestsSent() - before, 2);
  EXPECT_EQ(cursor.RecordNumber(), 9);
  cursor.SetRecordsToRead(1);
  ASSERT_EQ(cursor.GetNextRecord(record.data()), 0);
  EXPECT_EQ(cursor.RecordNumber(), 10);
  cursor.CloseCursor(false);
}

TEST_F(RemoteSession, EditsAndTransactionsAreSeenByTheOtherSide) {
  TQORVANDatabase& database = RemoteDatabase("S1");
  TQORVANTable& remote = Table(database, "PorCodigo");
  TQORVANTable& local = Table(*FLocal, "PorCodigo");

  remote.Append();
  remote.FieldByName("Codigo").SetAsString("NOVO");
  remote.FieldByName("Qtde").SetAsInteger(77);
  remote.Post();
  EXPECT_EQ(remote.FieldByName("Codigo").AsString(), "NOVO");
  local.Refresh();
  ASSERT_TRUE(local.FindKey({platform::TVariant(std::string("NOVO"))}));
  EXPECT_EQ(local.FieldByName("Qtde").AsInteger(), 77);
  EXPECT_EQ(local.FieldByName("ID").AsInteger(), kRows + 1);

  ASSERT_TRUE(remote.FindKey({platform::TVariant(Code(5))}));
  remote.Edit();
  remote.FieldByName("Nome").SetAsString("mudado");
  remote.Post();
  local.Refresh();
  ASSERT_TRUE(local.FindKey({platform::TVariant(Code(5))}));
  EXPECT_EQ(local.FieldByName("Nome").AsString(), "mudado");

  // A duplicate key is refused with the local road's code.
  remote.Append();
  remote.FieldByName("Codigo").SetAsString(Code(6));
  try {
    remote.Post();
    ADD_FAILURE() << "duplicate accepted";
  } catch (const EQORVANEngineError& error) {
    EXPECT_EQ(error.ErrorCode(), 9729);
  }
  remote.Cancel();

  // Inside a transaction the other side sees nothing until the commit; a rollback leaves nothing.
  database.StartTransaction();
  ASSERT_TRUE(remote.FindKey({platform::TVariant(Code(7))}));
  remote.Delete();
  local.Refresh();
  EXPECT_TRUE(local.FindKey({platform::TVariant(Code(7))}));
  database.Rollback();
  remote.Refresh();
  EXPECT_TRUE(remote.FindKey({platform::TVariant(Code(7))}));
  database.StartTransaction();
  ASSERT_TRUE(remote.FindKey({platform::TVariant(Code(7))}));
  remote.Delete();
  database.Commit(true);
  local.Refresh();
  EXPECT_FALSE(local.FindKey({platform::TVariant(Code(7))}));
  EXPECT_EQ(local.RecordCount(), kRows);
  EXPECT_EQ(remote.RecordCount(), kRows);
}

TEST_F(RemoteSession, ATableLockOfOneClientStopsAnother) {
  TQORVANTable& first = Table(RemoteDatabase("S1"));
  TQORVANTable& second = Table(RemoteDatabase("S2"));
  first.LockTable();
  EXPECT_TRUE(first.TableIsLocked());
  EXPECT_FALSE(second.TableIsLocked());
  second.First();
  // Pessimistic locking: the record lock of the edit meets the other client's table lock.
  try {
    second.Edit();
    ADD_FAILURE() << "an edit passed a table lock";
  } catch (const EQORVANEngineError& error) {
    EXPECT_EQ(error.ErrorCode(), 10258);
    EXPECT_EQ(error.ErrorTableName(), "estoque");
  }
  EXPECT_EQ(second.State(), platform::TDataSetState::dsBrowse);
  first.UnlockTable();
  second.Edit();
  second.FieldByName("Nome").SetAsString("livre");
  second.Post();
  first.Refresh();
  first.First();
  EXPECT_EQ(first.FieldByName("Nome").AsString(), "livre");
}

TEST_F(RemoteSession, SessionsLogOutAndDatabasesCloseOnTheServer) {
  TQORVANDatabase& database = RemoteDatabase("S1");
  EXPECT_TRUE(database.Handle().IsRemote());
  std::vector<std::string> names = FSessions.back()->GetTableNames("rdbS1");
  EXPECT_EQ(names, std::vector<std::string>{"estoque"});
  // Each open session shows the server's own identifier of it.
  RemoteDatabase("S2");
  const int32_t first = FSessions[0]->CurrentRemoteID(), second = FSessions[1]->CurrentRemoteID();
  EXPECT_GT(first, 0);
  EXPECT_GT(second, 0);
  EXPECT_NE(first, second);
  EXPECT_EQ(first, database.Handle().DataSession().Remote().RemoteID);
  FSessions[0]->Close();
  EXPECT_FALSE(database.Connected());
  EXPECT_EQ(FSessions[0]->CurrentRemoteID(), 0);
  // A database the server does not serve is its error, with the database named.
  auto session = std::make_unique<TQORVANSession>();
  session->SetSessionName("S9");
  session->SetSessionType(TSessionType::stRemote);
  session->SetRemotePort(FPort);
  session->SetRemoteUser("anna");
  session->SetRemotePassword(kAnnaPassword);
  TQORVANDatabase other;
  other.SetSessionName("S9");
  other.SetDatabaseName("x");
  other.SetRemoteDatabase("nothing");
  try {
    other.Open();
    ADD_FAILURE() << "an unknown database opened";
  } catch (const EQORVANEngineError& error) {
    EXPECT_EQ(error.ErrorCode(), 11294);
  }
}

TEST_F(RemoteSession, ADatabaseOpenedTwiceIsLetGoOnTheServerByItsOneClose) {
  TQORVANDatabase& database = RemoteDatabase("S1");
  database.Close();
  TDataSession& session = FSessions.back()->Handle();
  TOpenDirectoryOptions options;
  options.KeepSharedTablesOpen = true;
  TDataDirectory* first = session.OpenDataDirectory("stock", "", options);
  TDataDirectory* second = session.OpenDataDirectory("stock", "", options);
  ASSERT_EQ(first, second);
  {
    TDataCursor remote(*first);
    remote.SetTableName("estoque");
    remote.OpenCursor();
    remote.CloseCursor(false);
  }
  session.CloseDataDirectory(second);
  session.CloseDataDirectory(first);
  // The server let the database go, and with it the table it kept open: it opens exclusively here
  // while the remote session lives on.
  TDataCursor local(FLocal->Handle());
  local.SetTableName("estoque");
  local.SetExclusive(true);
  EXPECT_NO_THROW(local.OpenCursor());
  local.CloseCursor(false);
  EXPECT_TRUE(FSessions.back()->Active());
}

TEST_F(RemoteSession, BackupAndRestoreRunOnTheServerWithItsStepsAndLogLines) {
  TQORVANDatabase& database = RemoteDatabase("S1");
  std::vector<std::string> steps, lines;
  database.OnBackupProgress = [&](TQORVANDatabase&, const std::string& step, uint16_t percent) {
    steps.push_back(step + " " + std::to_string(percent));
  };
  database.OnBackupLog = [&](TQORVANDatabase&, const std::string& line) { lines.push_back(line); };
  ASSERT_TRUE(database.Backup("copia.bkp", "antes", 6, {"estoque"}));
  EXPECT_TRUE(std::filesystem::exists(FFolder + "/copia.bkp"));
  EXPECT_NE(std::find(steps.begin(), steps.end(), "estoque (data) 100"), steps.end());
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front().rfind("Backup of database stock started at ", 0), 0u) << lines.front();
  std::string description;
  TDateTime when = 0;
  std::vector<std::string> tables;
  ASSERT_TRUE(database.BackupInfo("copia.bkp", description, when, tables));
  EXPECT_EQ(description, "antes");
  EXPECT_EQ(tables, std::vector<std::string>{"estoque"});
  EXPECT_GT(when, 0);

  // A change after the backup goes with the restore, which every reader then sees.
  TQORVANTable& remote = Table(database, "PorCodigo");
  ASSERT_TRUE(remote.FindKey({platform::TVariant(Code(3))}));
  remote.Delete();
  remote.Close();
  lines.clear();
  database.OnRestoreLog = [&](TQORVANDatabase&, const std::string& line) { lines.push_back(line); };
  ASSERT_TRUE(database.Restore("copia.bkp", {"estoque"}));
  EXPECT_FALSE(lines.empty());
  remote.Open();
  EXPECT_EQ(remote.RecordCount(), kRows);
  EXPECT_TRUE(remote.FindKey({platform::TVariant(Code(3))}));
  // A path is not a backup name from a remote session.
  EXPECT_THROW(database.Backup("../fora.bkp", "", 0, {"estoque"}), EQORVANEngineError);
  EXPECT_FALSE(std::filesystem::exists(FServer->File("fora.bkp")));
}

TEST_F(RemoteSession, ALostConnectionIsResumedWithTheCursorsDatabasesAndTransaction) {
  TQORVANDatabase& database = RemoteDatabase("S1");
  TQORVANTable& remote = Table(database, "PorCodigo");
  remote.First();
  remote.Next();
  remote.Next();
  const std::string before = Row(remote);
  database.StartTransaction();
  remote.Edit();
  remote.FieldByName("Nome").SetAsString("durante");
  remote.Post();
  // The connection goes; the next request finds a new one to the same server session.
  database.Handle().DataSession().Remote().Disconnect();
  remote.Next();
  EXPECT_EQ(Row(remote), Code(3) + "/" + std::to_string(remote.FieldByName("Qtde").AsInteger()) + " #4");
  remote.Prior();
  EXPECT_EQ(Row(remote), before);
  EXPECT_EQ(remote.FieldByName("Nome").AsString(), "durante");
  EXPECT_TRUE(database.InTransaction());
  database.Commit(true);
  TQORVANTable& local = Table(*FLocal, "PorCodigo");
  ASSERT_TRUE(local.FindKey({platform::TVariant(Code(2))}));
  EXPECT_EQ(local.FieldByName("Nome").AsString(), "durante");
}

TEST_F(RemoteSession, BlobsOfNoBytesAndOfAMegabyteTravelBothWays) {
  TQORVANDatabase& database = RemoteDatabase("S1");
  TQORVANTable& remote = Table(database, "PorCodigo");
  TQORVANTable& local = Table(*FLocal, "PorCodigo");
  std::string big(1 << 20, '\0');
  for (size_t i = 0; i < big.size(); ++i)
    big[i] = static_cast<char>(i * 31 % 251);
  auto read = [](TQORVANTable& table) {
    return table.CreateBlobStream(table.FieldByName("Foto"), platform::TBlobStreamMode::bmRead)->ReadAll();
  };
  auto write = [](TQORVANTable& table, const std::string& bytes) {
    table.Edit();
    table.CreateBlobStream(table.FieldByName("Foto"), platform::TBlobStreamMode::bmWrite)->WriteAll(bytes);
    table.Post();
  };
  // Written remotely, read locally and remotely.
  ASSERT_TRUE(remote.FindKey({platform::TVariant(Code(1))}));
  write(remote, big);
  ASSERT_TRUE(remote.FindKey({platform::TVariant(Code(2))}));
  write(remote, "");
  local.Refresh();
  ASSERT_TRUE(local.FindKey({platform::TVariant(Code(1))}));
  EXPECT_EQ(read(local), big);
  ASSERT_TRUE(local.FindKey({platform::TVariant(Code(2))}));
  EXPECT_EQ(read(local), "");
  ASSERT_TRUE(remote.FindKey({platform::TVariant(Code(1))}));
  EXPECT_EQ(read(remote), big);
  // Written locally, read remotely; a cancelled change leaves the stored value.
  ASSERT_TRUE(local.FindKey({platform::TVariant(Code(3))}));
  write(local, "local");
  remote.Refresh();
  ASSERT_TRUE(remote.FindKey({platform::TVariant(Code(3))}));
  EXPECT_EQ(read(remote), "local");
  remote.Edit();
  remote.CreateBlobStream(remote.FieldByName("Foto"), platform::TBlobStreamMode::bmWrite)->WriteAll("outro");
  remote.Cancel();
  EXPECT_EQ(read(remote), "local");
  // A user who may only read still reads BLOBs, and cannot write one.
  TQORVANTable& reader = Table(RemoteDatabase("R1", "leitor"), "PorCodigo");
  ASSERT_TRUE(reader.FindKey({platform::TVariant(Code(1))}));
  EXPECT_EQ(read(reader), big);
  ASSERT_TRUE(reader.FindKey({platform::TVariant(Code(3))}));
  EXPECT_EQ(read(reader), "local");
  try {
    write(reader, "nada");
    ADD_FAILURE() << "a reader wrote a BLOB";
  } catch (const platform::EDatabaseError& error) {
    EXPECT_STREQ(error.what(), "Cannot modify a read-only dataset");
  }
  reader.Cancel();
  local.Refresh();
  ASSERT_TRUE(local.FindKey({platform::TVariant(Code(3))}));
  EXPECT_EQ(read(local), "local");
  // Record after record, each record's own BLOB.
  for (int code = 4; code < 8; ++code) {
    ASSERT_TRUE(local.FindKey({platform::TVariant(Code(code))}));
    write(local, "foto " + std::to_string(code));
  }
  const auto walk = [&read](TQORVANTable& table) {
    std::vector<std::string> blobs;
    table.Refresh();
    for (table.First(); !table.Eof(); table.Next())
      blobs.push_back(read(table).substr(0, 16));
    return blobs;
  };
  const std::vector<std::string> expected = walk(local);
  EXPECT_EQ(walk(remote), expected);
}

// What a record block holds: per slot its status, its record-number field (the code of a failure) and,
// for a record, its ID, code, quantity, name and bookmark.
std::string BlockSlot(TDataCursor& cursor, const uint8_t* record, const uint8_t* bookmark) {
  std::string line =
      "status " + std::to_string(GetRecordStatus(record)) + " no " + std::to_string(GetRecordNo(record));
  if (GetRecordStatus(record) != 0)
    return line;
  for (int fieldNum = 1; fieldNum <= 4; ++fieldNum) {
    std::vector<uint8_t> value(cursor.GetFieldDefinition(fieldNum).DataSize + 1u, 0);
    bool isBlank = false;
    cursor.GetField(fieldNum, record, value.data(), isBlank);
    line += " " + (isBlank                          ? std::string("null")
                   : fieldNum == 2 || fieldNum == 4 ? std::string(reinterpret_cast<char*>(value.data()))
                                                    : std::to_string(GetInt32(value.data())));
  }
  line += " mark";
  for (uint16_t i = 0; i < cursor.BookmarkSize(); ++i)
    line += " " + std::to_string(bookmark[i]);
  return line;
}

// The field values of a record as block writes take them, with the name changed.
std::vector<TDataCursor::TBlockFieldValue> BlockValues(TDataCursor& cursor, const uint8_t* record,
                                                       const std::string& name) {
  std::vector<TDataCursor::TBlockFieldValue> values(cursor.FieldCount());
  for (int fieldNum = 1; fieldNum <= cursor.FieldCount(); ++fieldNum) {
    const TFieldDefinition& field = cursor.GetFieldDefinition(fieldNum);
    if (field.DataType == dtBlob)
      continue;
    std::vector<uint8_t> value(field.DataSize + 1u, 0);
    bool isBlank = false;
    cursor.GetField(fieldNum, record, value.data(), isBlank);
    values[fieldNum - 1].HasValue = !isBlank;
    values[fieldNum - 1].Bytes.assign(reinterpret_cast<char*>(value.data()), field.DataSize);
  }
  values[3].HasValue = true;
  values[3].Bytes = name;
  return values;
}

// Block reads at both ends, by bookmark and by number, a refresh, updates, adds and deletes where
// `other` (a local cursor on the same table) changed and deleted records in between.
TSeen BlockScenario(TDataCursor& cursor, TDataCursor& other) {
  TSeen seen;
  const size_t recordSize = cursor.RecordSize(), bookmarkSize = cursor.BookmarkSize();
  std::vector<uint8_t> records(50 * recordSize), marks(50 * bookmarkSize);
  const auto show = [&](const std::string& what, uint16_t result, int32_t count) {
    seen.push_back(what + " result " + std::to_string(result) + " count " + std::to_string(count) + " at " +
                   std::to_string(cursor.RecordNumber()) + (cursor.IsBOF() ? " bof" : "") +
                   (cursor.IsEOF() ? " eof" : ""));
    for (int32_t slot = 0; slot < count; ++slot)
      seen.push_back(BlockSlot(cursor, &records[slot * recordSize], &marks[slot * bookmarkSize]));
  };
  const auto read = [&](const std::string& what, int32_t count,
                        uint16_t (TDataCursor::*op)(int32_t&, uint8_t*, uint8_t*)) {
    const uint16_t result = (cursor.*op)(count, records.data(), marks.data());
    show(what, result, count);
  };
  read("first", 5, &TDataCursor::ReadFirstRecordBlock);
  read("next", 5, &TDataCursor::ReadNextRecordBlock);
  read("prior", 3, &TDataCursor::ReadPriorRecordBlock);
  read("last", 4, &TDataCursor::ReadLastRecordBlock);
  read("all", 50, &TDataCursor::ReadFirstRecordBlock);
  const std::vector<uint8_t> tenth(&marks[9 * bookmarkSize], &marks[10 * bookmarkSize]);
  read("all back", 50, &TDataCursor::ReadLastRecordBlock);
  // Single reads that fetch ahead, then a block from where the cursor stands.
  std::vector<uint8_t> one(recordSize);
  cursor.SetToBegin();
  cursor.GetNextRecord(one.data());
  cursor.GetNextRecord(one.data());
  read("after two", 3, &TDataCursor::ReadNextRecordBlock);
  read("past the reads ahead", 8, &TDataCursor::ReadNextRecordBlock);
  cursor.GetNextRecord(one.data());
  read("back after one", 3, &TDataCursor::ReadPriorRecordBlock);
  int32_t count = 3;
  uint16_t result =
      cursor.ReadBookmarkRecordBlock(2, tenth.data(), true, count, records.data(), marks.data());
  show("bookmark", result, count);
  count = 3;
  show("absolute", cursor.ReadAbsoluteRecordBlock(7, count, records.data(), marks.data()), count);

  // Three records read; meanwhile the second is deleted and the third changed.
  read("three", 3, &TDataCursor::ReadFirstRecordBlock);
  const std::vector<uint8_t> readRecords(records.begin(), records.begin() + 3 * recordSize);
  const std::vector<uint8_t> readMarks(marks.begin(), marks.begin() + 3 * bookmarkSize);
  std::vector<uint8_t> stored(recordSize);
  other.Refresh();
  // The other cursor locks each record with the copy as read (its hash says it is unchanged).
  other.SetToBookmark(&readMarks[bookmarkSize], false, true);
  stored.assign(&readRecords[recordSize], &readRecords[2 * recordSize]);
  other.GetCurrentRecord(stored.data(), true);
  other.DeleteRecord(stored.data(), true);
  other.SetToBookmark(&readMarks[2 * bookmarkSize], false, true);
  stored.assign(&readRecords[2 * recordSize], &readRecords[3 * recordSize]);
  other.GetCurrentRecord(stored.data(), true);
  const int32_t changed = 99;
  other.PutField(3, stored.data(), reinterpret_cast<const uint8_t*>(&changed));
  other.ModifyRecord(stored.data());
  std::copy(readRecords.begin(), readRecords.end(), records.begin());
  std::copy(readMarks.begin(), readMarks.end(), marks.begin());
  cursor.RefreshRecordBlock(3, records.data(), marks.data());
  show("refresh", 0, 3);
  const std::vector<uint8_t> fresh(&records[2 * recordSize], &records[3 * recordSize]);

  // An update from the copy read before the change fails; from the refreshed copy it is done.
  int32_t written = -1;
  std::vector<uint8_t> record(&readRecords[2 * recordSize], &readRecords[3 * recordSize]);
  std::vector<uint8_t> mark(&readMarks[2 * bookmarkSize], &readMarks[3 * bookmarkSize]);
  cursor.UpdateRecordBlock(written, BlockValues(cursor, record.data(), "velho"), record.data(), mark.data());
  seen.push_back("update stale " + std::to_string(written) + " " +
                 BlockSlot(cursor, record.data(), mark.data()));
  record = fresh;
  mark.assign(&readMarks[2 * bookmarkSize], &readMarks[3 * bookmarkSize]);
  cursor.UpdateRecordBlock(written, BlockValues(cursor, record.data(), "novo nome"), record.data(),
                           mark.data());
  seen.push_back("update " + std::to_string(written) + " " + BlockSlot(cursor, record.data(), mark.data()));

  // Adds: a new code with a BLOB, then a code that is there already.
  std::vector<TDataCursor::TBlockFieldValue> values(cursor.FieldCount());
  values[1] = {true, "NOVO"};
  const int32_t quantity = 7;
  values[2] = {true, std::string(reinterpret_cast<const char*>(&quantity), 4)};
  values[3] = {true, "novo"};
  values[4] = {true, "abc"};
  std::fill(record.begin(), record.end(), 0);
  std::fill(mark.begin(), mark.end(), 0);
  cursor.AddRecordBlock(written, values, record.data(), mark.data());
  seen.push_back("add " + std::to_string(written) + " " + BlockSlot(cursor, record.data(), mark.data()));
  std::vector<uint8_t> blob(3);
  int32_t size = 0, actual = 0;
  cursor.OpenBlob(5, record.data(), 1, size);
  cursor.GetBlob(5, record.data(), 0, blob.data(), 3, actual, false);
  seen.push_back("blob " + std::to_string(size) + " " + std::string(blob.begin(), blob.begin() + actual));
  cursor.FreeBlob(5, record.data(), false, false);
  values[1] = {true, Code(5)};
  std::fill(record.begin(), record.end(), 0);
  cursor.AddRecordBlock(written, values, record.data(), mark.data());
  seen.push_back("add twice " + std::to_string(written) + " " +
                 BlockSlot(cursor, record.data(), mark.data()));

  // Deletes: the first record as read, the one deleted meanwhile, the third as refreshed.
  std::copy(readRecords.begin(), readRecords.end(), records.begin());
  std::copy(readMarks.begin(), readMarks.end(), marks.begin());
  cursor.RefreshRecordBlock(1, &records[2 * recordSize], &marks[2 * bookmarkSize]);
  int32_t deleted = -1;
  cursor.DeleteRecordBlock(3, deleted, records.data(), marks.data());
  show("delete " + std::to_string(deleted), 0, 3);
  read("after", 50, &TDataCursor::ReadFirstRecordBlock);
  return seen;
}

TEST_F(RemoteSession, RecordBlocksGiveTheLocalRecordsResultsAndCodes) {
  // Two equal tables in the one folder: the local session works on one, the remote one on the other.
  CreateEstoque("blocos_l");
  CreateEstoque("blocos_r");
  TQORVANDatabase& database = RemoteDatabase("S1");
  TDataCursor local(FLocal->Handle()), remote(database.Handle()), otherLocal(FLocal->Handle()),
      otherRemote(FLocal->Handle());
  for (auto [cursor, table] : {std::pair{&local, "blocos_l"},
                               {&remote, "blocos_r"},
                               {&otherLocal, "blocos_l"},
                               {&otherRemote, "blocos_r"}}) {
    cursor->SetTableName(table);
    cursor->SetRecordsToRead(10);
    cursor->OpenCursor();
  }
  ASSERT_NE(remote.Remote(), nullptr);
  const TSeen expected = BlockScenario(local, otherLocal);
  const int64_t before = remote.Remote()->RequestsSent();
  const TSeen seen = BlockScenario(remote, otherRemote);
  EXPECT_EQ(seen, expected);
  EXPECT_GT(expected.size(), size_t{100});
  // The outcomes the scenario is about, in the local road's words.
  const auto has = [&](const std::string& line) {
    return std::find(expected.begin(), expected.end(), line) != expected.end();
  };
  EXPECT_TRUE(has("all result 8706 count 40 at 40 eof"));
  EXPECT_TRUE(has("all back result 8705 count 40 at 1 bof"));
  EXPECT_TRUE(has("status 1 no 8708"));
  EXPECT_TRUE(has("update stale 0 status 2 no 8708"));
  EXPECT_TRUE(has("add twice 0 status 2 no 9729"));
  EXPECT_TRUE(has("blob 3 abc"));
  // One request per block: 17 blocks read, refreshed, updated, added and deleted; the move to the
  // beginning and one read ahead for the two single reads; none for the next block after them, whose
  // records were read ahead, and one for the next block that goes on past those; for the prior block
  // after one more single read, that read's read ahead, the move back to its record (a prior block
  // carries no position) and the block; the BLOB's open (which brings its bytes) and free.
  EXPECT_EQ(remote.Remote()->RequestsSent() - before, 17 + 2 + 0 + 1 + 3 + 2);
  for (TDataCursor* cursor : {&local, &remote, &otherLocal, &otherRemote})
    cursor->CloseCursor(false);
}

TEST_F(RemoteSession, FullTextParametersAndTableSizeComeFromTheServer) {
  TDataCursor remote(RemoteDatabase("S1").Handle());
  TDataCursor local(FLocal->Handle());
  for (TDataCursor* cursor : {&remote, &local}) {
    cursor->SetTableName("estoque");
    cursor->OpenCursor();
  }
  EXPECT_EQ(remote.TextStopWords(), local.TextStopWords());
  EXPECT_FALSE(remote.TextStopWords().empty());
  EXPECT_EQ(CharSetToStr(remote.TextSpaceChars()), CharSetToStr(local.TextSpaceChars()));
  EXPECT_EQ(CharSetToStr(remote.TextIncludeChars()), CharSetToStr(local.TextIncludeChars()));
  EXPECT_EQ(remote.TableSize(), local.TableSize());
  EXPECT_EQ(remote.TotalRecordCount(), kRows);
  for (TDataCursor* cursor : {&remote, &local})
    cursor->CloseCursor(false);
}

} // namespace remote_session_test
} // namespace qorvan::test
