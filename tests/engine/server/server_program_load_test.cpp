// Many clients of the real qorvan-server at once, each posting two-table documents in transactions on
// loopback: a document row (auto-increment key) and the balance of its item change together or not at
// all. Afterwards every acknowledged document is there and no other, each balance is the sum of its
// item's movements, and the server holds the sessions and threads it held before the clients came.
// A second case posts the application's stock issue the way its issue controller saves one: statements
// prepared once on the server and run with parameters (header insert, LastAutoInc, item inserts,
// balance updates) in one transaction.
// QORVAN_LOAD_CLIENTS sets the number of clients (200; the thread sanitizer's run takes 20).

#include "document_balances.h"
#include "server_program.h"

#include "engine/core/data_directory.h"
#include "engine/core/remote_administration.h"
#include "engine/core/remote_parameter_block.h"
#include "engine/index/shared_index_file.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/data_types.h"
#include "engine/runtime/engine_error.h"
#include "engine/server/server_config_store.h"
#include "engine/server/server_configuration.h"
#include "engine/sql/query_statement.h"
#include "engine/tables/data_cursor.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>

namespace qorvan::test {
namespace server_program_load_test {

constexpr const char* kConfigPassword = "load-config-pw";
constexpr const char* kClerkPassword = "clerk-pw";
constexpr const char* kBoss = "Boss";
constexpr const char* kBossPassword = "boss-pw";
// The clients' transactions take turns (a transaction locks the database): two each keep the run short,
// one each for the issue saves, whose transactions of six statements take about three times as long.
constexpr int kDocumentsPerClient = 2;
constexpr int kIssuesPerClient = 1;
constexpr int kItems = 7;
// A user may hold this many connections; the clients are spread over as many users as they need.
constexpr int kClientsPerUser = 50;

// Fields of "docs" (ID, Cliente, Seq, Item, Qtde) and of "saldos" (Item, Saldo), by position.
constexpr int kDocID = 1, kDocClient = 2, kDocSeq = 3, kDocItem = 4, kDocQty = 5;
constexpr int kBalanceItem = 1, kBalanceValue = 2;

int ClientCount() {
  const char* count = std::getenv("QORVAN_LOAD_CLIENTS");
  return count ? std::max(1, std::atoi(count)) : 200;
}

using document_balances::IntField;
using document_balances::PutIntField;

// Every record of a table in physical order.
std::vector<std::vector<uint8_t>> ReadAll(TDataCursor& cursor) {
  std::vector<std::vector<uint8_t>> records;
  std::vector<uint8_t> record(cursor.RecordSize());
  cursor.SetToBegin();
  while (cursor.GetNextRecord(record.data()) == 0)
    records.push_back(record);
  return records;
}

// A document a client was told was posted.
struct TAck {
  int32_t Client = 0, Seq = 0, Item = 0, Qty = 0, ID = 0;
};

// What one client did.
struct TClientRun {
  std::vector<TAck> Acks;
  int32_t Retries = 0;
  std::string Failure;
};

bool IsLockConflict(uint16_t code) {
  switch (code) {
  case QORVAN_TRANSLOCK:
  case QORVAN_LOCKED:
  case QORVAN_RECLOCKFAILED:
  case QORVAN_READLOCK:
  case QORVAN_WRITELOCK:
  case QORVAN_LOCKREADLOCK:
  case QORVAN_LOCKWRITELOCK:
    return true;
  default:
    return false;
  }
}

// The application's tables of a stock issue, with the columns its save writes.
constexpr const char* kIssueTables[] = {
    "CREATE TABLE T04_MATE (T04_NumMaterial INTEGER, T04_NomeMaterial VARCHAR(40), T04_EstqAtual FLOAT, "
    "PRIMARY KEY (T04_NumMaterial))",
    "CREATE TABLE T19_SAI1 (T19_NumSaida AUTOINC, T19_NumCC INTEGER, T19_NumFunc INTEGER, T19_Data DATE, "
    "T19_DataRequis DATE, T19_NF VARCHAR(40), T19_Obs1 VARCHAR(40), T19_Obs2 VARCHAR(40), T19_Saida BOOLEAN, "
    "T19_Exclusao DATE, PRIMARY KEY (T19_NumSaida))",
    "CREATE TABLE T20_SAI2 (T20_SEQUENCIAL AUTOINC, T20_NumSaida INTEGER, T20_NumMaterial INTEGER, "
    "T20_Qtd FLOAT, T20_Valor FLOAT, T20_Total FLOAT, T20_NumKit INTEGER, T20_QtdKit INTEGER, "
    "PRIMARY KEY (T20_SEQUENCIAL))"};
constexpr int kMaterials = 7;
constexpr int kStartBalance = 1000;
constexpr int kItemsPerIssue = 2;
// Fields by position: T19_NumSaida, T19_NumCC (the client), T19_NumFunc (its sequence); T20_NumSaida,
// T20_NumMaterial, T20_Qtd; T04_NumMaterial, T04_EstqAtual.
constexpr int kIssueNumber = 1, kIssueClient = 2, kIssueSeq = 3;
constexpr int kItemIssue = 2, kItemMaterial = 3, kItemQty = 4;
constexpr int kMaterialNumber = 1, kMaterialBalance = 3;

// The issue controller's statement texts as its query component hands them to the engine, each
// parameter name replaced by a marker.
constexpr const char* kHeaderInsert =
    "Insert into T19_SAI1 ( T19_NumCC       , T19_Data  , T19_Obs1,    T19_NumFunc     , T19_NF    , "
    "T19_Obs2,    T19_DataRequis  , T19_Saida )            Values ( ?, ?, ?, ?, ?, ?, ?, ? "
    ") ";
constexpr const char* kLastNumber = "Select LastAutoInc( 'T19_SAI1' ) as qUltimoNumero from T19_SAI1  Top 1";
constexpr const char* kItemInsert =
    "Insert into T20_SAI2 ( T20_NumSaida , T20_NumMaterial , T20_Qtd      ,   T20_Valor    , T20_Total       "
    ", T20_NumKit   ,   T20_QtdKit ) Values ( ? , ? , ? , ? , ? , ? , ?) ";
constexpr const char* kBalanceUpdate =
    "Update T04_MATE Set   T04_EstqAtual   = T04_EstqAtual - ? Where T04_NumMaterial = ?  ";

double FloatField(TDataCursor& cursor, const uint8_t* record, int field) {
  uint8_t bytes[8] = {};
  bool blank = false;
  cursor.GetField(field, record, bytes, blank);
  return blank ? -1 : GetDouble(bytes);
}

// Parameters of one execution, as the query component lays them out.
class TParams {
public:
  TParams& Integer(int32_t value) { return Add(dtInteger, 4, &value, true); }
  TParams& Float(double value) { return Add(dtFloat, 8, &value, true); }
  TParams& Boolean(bool value) {
    const int16_t flag = value ? 1 : 0;
    return Add(dtBoolean, 2, &flag, true);
  }
  TParams& Text(const std::string& value) { return Add(dtString, 41, value.c_str(), true, value.size() + 1); }
  TParams& Null(uint8_t type, uint16_t size) { return Add(type, size, "", false, 0); }
  TStatementParameters Get() const {
    TStatementParameters parameters;
    for (const TFieldDefinition& definition : FBlock.Definitions)
      parameters.Definitions.push_back(&definition);
    parameters.RecordBuffer = FBlock.RecordBuffer;
    return parameters;
  }

private:
  TParams& Add(uint8_t type, uint16_t size, const void* bytes, bool present, size_t count = 0) {
    TFieldDefinition definition;
    definition.DataType = type;
    definition.DataSize = size;
    FBlock.Add(definition, present, bytes, count == 0 && present ? size : count);
    return *this;
  }
  TParameterBlock FBlock;
};

// The four statements of an issue's save, prepared once on the server.
struct TIssueStatements {
  explicit TIssueStatements(TDataDirectory& directory)
      : Header(directory), Last(directory), Item(directory), Balance(directory) {
    Header.PrepareStatement(kHeaderInsert);
    Last.PrepareStatement(kLastNumber);
    Item.PrepareStatement(kItemInsert);
    Balance.PrepareStatement(kBalanceUpdate);
  }
  TQueryStatement Header, Last, Item, Balance;
};

// Runs a prepared statement; its result cursor, if it has one.
TDataCursor* Execute(TQueryStatement& statement, const TParams& params) {
  TDataCursor* result = nullptr;
  std::string plan;
  statement.ExecuteStatement(result, params.Get(), false, plan);
  return result;
}

// Materials of item `line` of a client's document and its quantity: different materials per document.
int32_t ItemMaterial(const TAck& issue, int line) {
  return 1 + (issue.Client + issue.Seq + line * 3) % kMaterials;
}
int32_t ItemQty(const TAck& issue, int line) {
  return 1 + (issue.Client * 7 + issue.Seq + line * 5) % 9;
}

class ServerProgramLoad : public ServerProgram {
protected:
  void SetUp() override {
    InstallSharedIndexFile();
    DataEngine().IsServer = false;
    FFolder = FDir.File("stock");
    std::filesystem::create_directories(FFolder);
    std::vector<std::string> texts = {
        "CREATE TABLE docs (ID AUTOINC, Cliente INTEGER, Seq INTEGER, Item INTEGER, Qtde INTEGER, "
        "PRIMARY KEY (ID))",
        "CREATE TABLE saldos (Item INTEGER, Saldo INTEGER, PRIMARY KEY (Item))"};
    for (int item = 0; item < kItems; ++item)
      texts.push_back("INSERT INTO saldos (Item, Saldo) VALUES (" + std::to_string(item) + ", 0)");
    texts.insert(texts.end(), std::begin(kIssueTables), std::end(kIssueTables));
    for (int material = 1; material <= kMaterials; ++material)
      texts.push_back("INSERT INTO T04_MATE (T04_NumMaterial, T04_NomeMaterial, T04_EstqAtual) VALUES (" +
                      std::to_string(material) + ", 'MATERIAL', " + std::to_string(kStartBalance) + ")");
    RunStatementsLocally(FFolder, texts);

    // The configuration is written here with quick password hashes: hundreds of logins at the
    // program's own hash strength would take minutes.
    FClients = ClientCount();
    TConfiguration::SetFastPasswordHashes(true);
    TConfigurationContents contents;
    contents.Server.AuthorizedAddresses = {"*"};
    contents.Server.MaxConnections = static_cast<uint16_t>(FClients + 10);
    contents.Users.push_back({kBoss, "", HashServerPassword(TSecretText(kBossPassword)), "", true, 10});
    TConfigGrantRecord database{"stock", "", FFolder, {}};
    for (int user = 0; user * kClientsPerUser < FClients; ++user) {
      contents.Users.push_back(
          {UserName(user), "", HashServerPassword(TSecretText(kClerkPassword)), "", false, kClientsPerUser});
      database.AuthorizedUsers.push_back({UserName(user), kAdminRights});
    }
    contents.Databases.push_back(database);
    const std::string config = FDir.File("dbsrvr");
    TConfigurationStore(ConfigurationFileName(config), TSecretText(kConfigPassword), nullptr).Save(contents);
    WritePasswordFile(0600, std::string("config_password=") + kConfigPassword + "\n");
    FAdminListener = true;
    Start({"--config", config, "--limit", "max-pending-logins=" + std::to_string(FClients + 10), "--limit",
           "waiting-password-checks=" + std::to_string(FClients + 10)});
    ASSERT_TRUE(Listening()) << ConsoleErr() << LogText();
  }

  void TearDown() override {
    CloseClients();
    if (FPid > 0) {
      ::kill(FPid, SIGTERM);
      EXPECT_EQ(WaitExit(), 0) << ConsoleErr();
    }
  }

  static std::string UserName(int user) { return "caixa" + std::to_string(user); }

  TDataSession& Admin() {
    TDataSession& admin = Client(kBoss, kBossPassword);
    admin.Port = FAdminPort;
    admin.SetIsEncrypted(true);
    admin.Remote().Connect();
    admin.Remote().Login();
    return admin;
  }

  // One client: logs in, opens the database, does its work, logs out.
  void RunClient(int client, TClientRun& run, const std::function<void(TDataDirectory&)>& work) {
    TDataSession& session = DataEngine().StartDataSession();
    try {
      session.SetIsRemote(true);
      session.Port = FPort;
      session.TimeOut = 60;
      session.UserName = UserName(client / kClientsPerUser);
      session.Password = TSecretText(kClerkPassword);
      session.SetLockRetries(5);
      session.SetLockWait(5);
      session.Remote().Connect();
      session.Remote().Login();
      TDataDirectory* directory = session.OpenDataDirectory("stock", "");
      work(*directory);
      session.CloseDataDirectory(directory);
      session.Remote().Logout();
    } catch (const std::exception& error) {
      run.Failure = "client " + std::to_string(client) + ": " + error.what();
    }
    DataEngine().CloseDataSession(&session);
  }

  // Every client at once, each on its own thread and session.
  std::vector<TClientRun> RunClients(const std::function<void(int, TDataDirectory&, TClientRun&)>& work) {
    std::vector<TClientRun> runs(static_cast<size_t>(FClients));
    std::vector<std::thread> threads;
    for (int client = 0; client < FClients; ++client)
      threads.emplace_back([this, client, &runs, &work] {
        TClientRun& run = runs[static_cast<size_t>(client)];
        RunClient(client, run, [&](TDataDirectory& directory) { work(client, directory, run); });
      });
    for (std::thread& thread : threads)
      thread.join();
    return runs;
  }

  // A client's documents, each posted by `post` in its own transaction and retried while it meets a
  // lock; the acknowledged ones with the IDs `post` returned.
  static void PostDocuments(int client, int documents, TDataDirectory& directory, TClientRun& run,
                            const std::function<int32_t(const TAck&)>& post) {
    for (int seq = 0; seq < documents; ++seq) {
      TAck ack{client, seq, (client + seq) % kItems, 1 + (client * 7 + seq) % 9, 0};
      for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);;) {
        try {
          ack.ID = post(ack);
          break;
        } catch (const EQORVANEngineError& error) {
          if (directory.InTransaction())
            directory.RollbackTransaction();
          if (!IsLockConflict(error.ErrorCode()) || std::chrono::steady_clock::now() > deadline)
            throw;
          ++run.Retries;
          std::this_thread::sleep_for(std::chrono::milliseconds(1 + client % 5));
        }
      }
      run.Acks.push_back(ack);
    }
  }

  // Each client's acknowledged documents by (client, sequence); every client ended without a failure.
  std::map<std::pair<int32_t, int32_t>, TAck> Acknowledged(const std::vector<TClientRun>& runs,
                                                           int documents) {
    std::map<std::pair<int32_t, int32_t>, TAck> acked;
    int32_t retries = 0;
    for (const TClientRun& run : runs) {
      EXPECT_EQ(run.Failure, "");
      retries += run.Retries;
      for (const TAck& ack : run.Acks)
        acked[{ack.Client, ack.Seq}] = ack;
    }
    EXPECT_EQ(acked.size(), static_cast<size_t>(FClients * documents)) << retries << " retries";
    return acked;
  }

  // Every client logged out: no session stays, and the connection threads have ended.
  void ExpectBaseline(TDataSession& admin, int32_t sessionsBefore, const TProcessUsage& before) {
    EXPECT_EQ(GetRemoteSessionCount(admin), sessionsBefore);
    TProcessUsage now;
    for (int i = 0; i < 500; ++i) {
      now = ProcessUsage(FPid);
      if (now.Threads <= before.Threads)
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(now.Threads, before.Threads);
  }

  // One stock issue saved as the issue controller saves it, in one transaction: its number.
  static int32_t PostIssue(TDataDirectory& directory, TIssueStatements& statements, const TAck& issue) {
    directory.StartTransaction();
    Execute(statements.Header, TParams()
                                   .Integer(issue.Client)
                                   .Null(dtDate, 4)
                                   .Text("LOAD")
                                   .Integer(issue.Seq)
                                   .Null(dtString, 41)
                                   .Null(dtString, 41)
                                   .Null(dtDate, 4)
                                   .Boolean(true));
    if (statements.Header.RowsAffected() != 1)
      throw std::runtime_error("the header was not inserted");
    TDataCursor* last = Execute(statements.Last, TParams());
    std::vector<uint8_t> record(last != nullptr ? last->RecordSize() : 0);
    if (last == nullptr || (last->SetToBegin(), last->GetNextRecord(record.data())) != 0)
      throw std::runtime_error("LastAutoInc gave no row");
    const int32_t number = IntField(*last, record.data(), 1);
    for (int line = 0; line < kItemsPerIssue; ++line) {
      const int32_t material = ItemMaterial(issue, line), qty = ItemQty(issue, line);
      Execute(statements.Item, TParams()
                                   .Integer(number)
                                   .Integer(material)
                                   .Float(qty)
                                   .Float(2.5)
                                   .Float(qty * 2.5)
                                   .Integer(0)
                                   .Integer(0));
      Execute(statements.Balance, TParams().Float(qty).Integer(material));
      if (statements.Balance.RowsAffected() != 1)
        throw std::runtime_error("the balance of material " + std::to_string(material) + " was not changed");
    }
    directory.CommitTransaction(false, true);
    return number;
  }

  // One document in one transaction: its row, then its item's balance; the new row's ID.
  static int32_t Post(TDataDirectory& directory, TDataCursor& docs, TDataCursor& balances, const TAck& ack) {
    directory.StartTransaction();
    std::vector<uint8_t> doc(docs.RecordSize());
    docs.InitRecord(doc.data());
    PutIntField(docs, doc.data(), kDocClient, ack.Client);
    PutIntField(docs, doc.data(), kDocSeq, ack.Seq);
    PutIntField(docs, doc.data(), kDocItem, ack.Item);
    PutIntField(docs, doc.data(), kDocQty, ack.Qty);
    docs.AppendRecord(doc.data());
    // The cursor stands on the new row; its reply carries no record, so the ID is read back.
    if (docs.GetCurrentRecord(doc.data(), false) != 0)
      throw std::runtime_error("the new document is not current");
    const int32_t id = IntField(docs, doc.data(), kDocID);
    document_balances::AddToItemBalance(balances, ack.Item, ack.Qty);
    // Without a forced flush: what is checked is who sees what, not what a power loss keeps.
    directory.CommitTransaction(false, true);
    return id;
  }

  std::string FFolder;
  int FClients = 0;
};

TEST_F(ServerProgramLoad, ConcurrentClientsPostWholeDocumentsAndTheServerReturnsToItsBaseline) {
  TDataSession& admin = Admin();
  const int32_t sessionsBefore = GetRemoteSessionCount(admin);
  const TProcessUsage before = ProcessUsage(FPid);

  const auto acked =
      Acknowledged(RunClients([](int client, TDataDirectory& directory, TClientRun& run) {
                     TDataCursor docs(directory), balances(directory);
                     docs.SetTableName("docs");
                     docs.OpenCursor();
                     balances.SetTableName("saldos");
                     balances.OpenCursor();
                     balances.SetIndexPos(0);
                     PostDocuments(client, kDocumentsPerClient, directory, run,
                                   [&](const TAck& ack) { return Post(directory, docs, balances, ack); });
                     docs.CloseCursor(false);
                     balances.CloseCursor(false);
                   }),
                   kDocumentsPerClient);

  // What the folder holds, read by a local session beside the server.
  TDataSession& local = DataEngine().StartDataSession();
  TDataDirectory* directory = local.OpenDataDirectory("Check", FFolder);
  std::map<std::pair<int32_t, int32_t>, TAck> stored;
  std::vector<int64_t> movements(kItems, 0);
  {
    TDataCursor docs(*directory);
    docs.SetTableName("docs");
    docs.OpenCursor();
    for (const auto& record : ReadAll(docs)) {
      TAck doc{IntField(docs, record.data(), kDocClient), IntField(docs, record.data(), kDocSeq),
               IntField(docs, record.data(), kDocItem), IntField(docs, record.data(), kDocQty),
               IntField(docs, record.data(), kDocID)};
      EXPECT_TRUE(stored.emplace(std::make_pair(doc.Client, doc.Seq), doc).second)
          << "document " << doc.Client << "/" << doc.Seq << " stored twice";
      ASSERT_TRUE(doc.Item >= 0 && doc.Item < kItems);
      movements[static_cast<size_t>(doc.Item)] += doc.Qty;
    }
    docs.CloseCursor(false);
    TDataCursor balances(*directory);
    balances.SetTableName("saldos");
    balances.OpenCursor();
    const auto records = ReadAll(balances);
    ASSERT_EQ(records.size(), static_cast<size_t>(kItems));
    for (const auto& record : records) {
      const int32_t item = IntField(balances, record.data(), kBalanceItem);
      ASSERT_TRUE(item >= 0 && item < kItems);
      EXPECT_EQ(IntField(balances, record.data(), kBalanceValue), movements[static_cast<size_t>(item)])
          << "item " << item;
    }
    balances.CloseCursor(false);
  }
  local.CloseDataDirectory(directory);
  DataEngine().CloseDataSession(&local);

  EXPECT_EQ(stored.size(), acked.size()) << "documents stored that no client was told of, or lost";
  std::set<int32_t> ids;
  for (const auto& [key, ack] : acked) {
    auto found = stored.find(key);
    ASSERT_NE(found, stored.end()) << "acknowledged document " << key.first << "/" << key.second
                                   << " missing";
    EXPECT_EQ(found->second.Item, ack.Item);
    EXPECT_EQ(found->second.Qty, ack.Qty);
    EXPECT_EQ(found->second.ID, ack.ID) << "the ID the client was given";
    EXPECT_TRUE(ids.insert(ack.ID).second) << "ID " << ack.ID << " given twice";
  }

  ExpectBaseline(admin, sessionsBefore, before);
}

TEST_F(ServerProgramLoad, ConcurrentClientsSaveStockIssuesThroughPreparedStatementsAndLoseNone) {
  TDataSession& admin = Admin();
  const int32_t sessionsBefore = GetRemoteSessionCount(admin);
  const TProcessUsage before = ProcessUsage(FPid);

  const auto acked =
      Acknowledged(RunClients([](int client, TDataDirectory& directory, TClientRun& run) {
                     TIssueStatements statements(directory);
                     PostDocuments(client, kIssuesPerClient, directory, run, [&](const TAck& issue) {
                       return PostIssue(directory, statements, issue);
                     });
                   }),
                   kIssuesPerClient);

  // What the folder holds, read by a local session beside the server.
  TDataSession& local = DataEngine().StartDataSession();
  TDataDirectory* directory = local.OpenDataDirectory("Check", FFolder);
  {
    std::map<int32_t, std::pair<int32_t, int32_t>> issues; // number -> (client, sequence)
    TDataCursor headers(*directory), items(*directory), materials(*directory);
    headers.SetTableName("T19_SAI1");
    headers.OpenCursor();
    for (const auto& record : ReadAll(headers)) {
      const int32_t number = IntField(headers, record.data(), kIssueNumber);
      EXPECT_TRUE(issues
                      .emplace(number, std::make_pair(IntField(headers, record.data(), kIssueClient),
                                                      IntField(headers, record.data(), kIssueSeq)))
                      .second)
          << "issue number " << number << " stored twice";
    }
    EXPECT_EQ(issues.size(), acked.size()) << "issues stored that no client was told of, or lost";
    for (const auto& [key, ack] : acked) {
      const auto found = issues.find(ack.ID);
      ASSERT_NE(found, issues.end()) << "acknowledged issue " << ack.ID << " missing";
      EXPECT_EQ(found->second, key) << "issue " << ack.ID << " is another client's";
    }

    // Each issue's items are the ones its client posted, and each balance fell by its material's items.
    std::map<int32_t, std::multiset<std::pair<int32_t, double>>> itemsOf;
    std::vector<double> issued(kMaterials + 1, 0);
    items.SetTableName("T20_SAI2");
    items.OpenCursor();
    for (const auto& record : ReadAll(items)) {
      const int32_t material = IntField(items, record.data(), kItemMaterial);
      const double qty = FloatField(items, record.data(), kItemQty);
      ASSERT_TRUE(material >= 1 && material <= kMaterials);
      itemsOf[IntField(items, record.data(), kItemIssue)].insert({material, qty});
      issued[static_cast<size_t>(material)] += qty;
    }
    EXPECT_EQ(itemsOf.size(), acked.size());
    for (const auto& [key, ack] : acked) {
      std::multiset<std::pair<int32_t, double>> posted;
      for (int line = 0; line < kItemsPerIssue; ++line)
        posted.insert({ItemMaterial(ack, line), ItemQty(ack, line)});
      EXPECT_EQ(itemsOf[ack.ID], posted) << "items of issue " << ack.ID;
    }
    materials.SetTableName("T04_MATE");
    materials.OpenCursor();
    const auto balances = ReadAll(materials);
    ASSERT_EQ(balances.size(), static_cast<size_t>(kMaterials));
    for (const auto& record : balances) {
      const int32_t material = IntField(materials, record.data(), kMaterialNumber);
      ASSERT_TRUE(material >= 1 && material <= kMaterials);
      EXPECT_EQ(FloatField(materials, record.data(), kMaterialBalance),
                kStartBalance - issued[static_cast<size_t>(material)])
          << "material " << material;
    }
    headers.CloseCursor(false);
    items.CloseCursor(false);
    materials.CloseCursor(false);
  }
  local.CloseDataDirectory(directory);
  DataEngine().CloseDataSession(&local);

  ExpectBaseline(admin, sessionsBefore, before);
}

} // namespace server_program_load_test
} // namespace qorvan::test
