// Many clients of the real qorvan-server at once, each posting two-table documents in transactions on
// loopback: a document row (auto-increment key) and the balance of its item change together or not at
// all. Afterwards every acknowledged document is there and no other, each balance is the sum of its
// item's movements, and the server holds the sessions and threads it held before the clients came.
// QORVAN_LOAD_CLIENTS sets the number of clients (200; the thread sanitizer's run takes 20).

#include "server_program.h"

#include "engine/core/data_directory.h"
#include "engine/core/remote_administration.h"
#include "engine/index/shared_index_file.h"
#include "engine/os/error_codes.h"
#include "engine/runtime/engine_error.h"
#include "engine/server/server_config_store.h"
#include "engine/server/server_configuration.h"
#include "engine/sql/query_statement.h"
#include "engine/tables/data_cursor.h"

#include <cstdlib>
#include <map>

namespace qorvan::test {
namespace server_program_load_test {

constexpr const char* kConfigPassword = "load-config-pw";
constexpr const char* kClerkPassword = "clerk-pw";
constexpr const char* kBoss = "Boss";
constexpr const char* kBossPassword = "boss-pw";
// The clients' transactions take turns (a transaction locks the database): two each keep the run short.
constexpr int kDocumentsPerClient = 2;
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

int32_t IntField(TDataCursor& cursor, const uint8_t* record, int field) {
  uint8_t bytes[4] = {};
  bool blank = false;
  cursor.GetField(field, record, bytes, blank);
  return blank ? -1 : GetInt32(bytes);
}

void PutIntField(TDataCursor& cursor, uint8_t* record, int field, int32_t value) {
  uint8_t bytes[4];
  PutInt32(bytes, value);
  cursor.PutField(field, record, bytes);
}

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

class ServerProgramLoad : public ServerProgram {
protected:
  void SetUp() override {
    InstallSharedIndexFile();
    DataEngine().IsServer = false;
    FFolder = FDir.File("stock");
    std::filesystem::create_directories(FFolder);
    TDataSession& local = DataEngine().StartDataSession();
    TDataDirectory* directory = local.OpenDataDirectory("Local", FFolder);
    std::vector<std::string> texts = {
        "CREATE TABLE docs (ID AUTOINC, Cliente INTEGER, Seq INTEGER, Item INTEGER, Qtde INTEGER, "
        "PRIMARY KEY (ID))",
        "CREATE TABLE saldos (Item INTEGER, Saldo INTEGER, PRIMARY KEY (Item))"};
    for (int item = 0; item < kItems; ++item)
      texts.push_back("INSERT INTO saldos (Item, Saldo) VALUES (" + std::to_string(item) + ", 0)");
    for (const std::string& text : texts) {
      TQueryStatement statement(*directory);
      statement.PrepareStatement(text);
      TDataCursor* result = nullptr;
      std::string plan;
      statement.ExecuteStatement(result, {}, false, plan);
    }
    DataEngine().CloseDataSession(&local);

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

  // One client: logs in, posts its documents (each retried while it meets a lock), logs out.
  void RunClient(int client, TClientRun& run) {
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
      {
        TDataCursor docs(*directory), balances(*directory);
        docs.SetTableName("docs");
        docs.OpenCursor();
        balances.SetTableName("saldos");
        balances.OpenCursor();
        balances.SetIndexPos(0);
        for (int seq = 0; seq < kDocumentsPerClient; ++seq) {
          TAck ack{client, seq, (client + seq) % kItems, 1 + (client * 7 + seq) % 9, 0};
          for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);;) {
            try {
              ack.ID = Post(*directory, docs, balances, ack);
              break;
            } catch (const EQORVANEngineError& error) {
              if (directory->InTransaction())
                directory->RollbackTransaction();
              if (!IsLockConflict(error.ErrorCode()) || std::chrono::steady_clock::now() > deadline)
                throw;
              ++run.Retries;
              std::this_thread::sleep_for(std::chrono::milliseconds(1 + client % 5));
            }
          }
          run.Acks.push_back(ack);
        }
        docs.CloseCursor(false);
        balances.CloseCursor(false);
      }
      session.CloseDataDirectory(directory);
      session.Remote().Logout();
    } catch (const std::exception& error) {
      run.Failure = "client " + std::to_string(client) + ": " + error.what();
    }
    DataEngine().CloseDataSession(&session);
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
    std::vector<uint8_t> search(balances.RecordSize()), balance(balances.RecordSize());
    balances.InitRecord(search.data());
    PutIntField(balances, search.data(), kBalanceItem, ack.Item);
    if (!balances.Find(false, search.data(), 0, false, 0, balance.data()))
      throw std::runtime_error("no balance for item " + std::to_string(ack.Item));
    if (balances.GetCurrentRecord(balance.data(), true) != 0)
      throw std::runtime_error("the balance of item " + std::to_string(ack.Item) + " went away");
    PutIntField(balances, balance.data(), kBalanceValue,
                IntField(balances, balance.data(), kBalanceValue) + ack.Qty);
    balances.ModifyRecord(balance.data());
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

  std::vector<TClientRun> runs(static_cast<size_t>(FClients));
  {
    std::vector<std::thread> threads;
    for (int client = 0; client < FClients; ++client)
      threads.emplace_back([this, client, &runs] { RunClient(client, runs[static_cast<size_t>(client)]); });
    for (std::thread& thread : threads)
      thread.join();
  }
  std::map<std::pair<int32_t, int32_t>, TAck> acked;
  int32_t retries = 0;
  for (const TClientRun& run : runs) {
    EXPECT_EQ(run.Failure, "");
    retries += run.Retries;
    for (const TAck& ack : run.Acks)
      acked[{ack.Client, ack.Seq}] = ack;
  }
  EXPECT_EQ(acked.size(), static_cast<size_t>(FClients * kDocumentsPerClient)) << retries << " retries";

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

  // Every client logged out: no session stays, and the connection threads have ended.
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

} // namespace server_program_load_test
} // namespace qorvan::test
