// The components on a remote session: a real qorvan-server on loopback serves a folder that a local
// session opens too, and each scenario runs on both and must give the same rows, positions, counts,
// codes and texts.

#include "engine/components/database.h"
#include "engine/components/engine_instance.h"
#include "engine/components/session.h"
#include "engine/components/table.h"
#include "engine/core/data_directory.h"
#include "engine/runtime/char_set.h"
#include "engine/runtime/engine_error.h"
#include "engine/tables/data_cursor.h"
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

  void CreateEstoque() {
    TQORVANTable table;
    table.SetDatabaseName("db");
    table.SetTableName("estoque");
    for (const char* name : {"estoque.dat", "estoque.idx", "estoque.blb", "copia.bkp"})
      std::filesystem::remove(FFolder + "/" + name);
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
