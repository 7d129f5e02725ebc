// Remote sessions posting documents with a balance while the server cannot open files: each client
// starts a transaction, appends a document, adds its quantity to its item's balance and commits with a
// forced flush; a failure is rolled back and the document given up, as the application does. Opens fail
// in bursts (as when the process runs out of descriptors) and at each step of a transaction in turn.
// Afterwards every acknowledged document is stored once, no refused one is, and every balance is the
// sum of its documents, also for the next opener of the folder.

#include "document_balances.h"
#include "server_fixture.h"

#include "../../support/temp_dir.h"
#include "engine/index/shared_index_file.h"
#include "engine/os/error_codes.h"
#include "engine/os/os_fault_injector.h"
#include "engine/runtime/engine_error.h"
#include "engine/tables/data_cursor.h"

#include <cerrno>
#include <map>
#include <set>

namespace qorvan::test {
namespace server_open_failures_test {

using namespace document_balances;

class ServerOpenFailures : public ServerFixture {
protected:
  void SetUp() override {
    ServerFixture::SetUp();
    InstallSharedIndexFile();
    FFolder = FDir.Path().string() + "/";
    RunStatementsLocally(FFolder, DocumentTables());
    DataEngine().IsServer = true;
    bool directoryError = false;
    ASSERT_TRUE(FServer->Configuration().AddDatabase("Estoque", "", FFolder, directoryError));
    ASSERT_TRUE(FServer->Configuration().AddDatabaseUser("Estoque", "an*", kAllRights));
  }

  void TearDown() override {
    OSFaultInjector::Clear();
    ServerFixture::TearDown();
  }

  // A client's remote session on the database, with its cursors; refusals are rolled back and given up.
  struct TClient {
    TDataSession* Session = nullptr;
    TDataDirectory* Directory = nullptr;
    std::unique_ptr<TDataCursor> Docs, Balances;
  };

  TClient Connect() {
    TClient client;
    TDataSession& session = DataEngine().StartDataSession();
    {
      std::lock_guard guard(FClientsLock);
      FClients.push_back(&session);
    }
    client.Session = &session;
    session.SetIsRemote(true);
    session.Port = FServer->MainPort();
    session.TimeOut = 60;
    session.UserName = kUser;
    session.Password = TSecretText(kUserPassword);
    session.SetLockRetries(50);
    session.SetLockWait(20);
    session.Remote().Connect();
    session.Remote().Login();
    client.Directory = session.OpenDataDirectory("Estoque", "");
    return client;
  }

  static void OpenCursors(TClient& client) {
    client.Docs = std::make_unique<TDataCursor>(*client.Directory);
    client.Docs->SetTableName("docs");
    client.Docs->OpenCursor();
    client.Balances = std::make_unique<TDataCursor>(*client.Directory);
    client.Balances->SetTableName("saldos");
    client.Balances->OpenCursor();
    client.Balances->SetIndexPos(0);
  }

  static void CloseCursors(TClient& client) {
    for (auto* cursor : {&client.Docs, &client.Balances})
      if (*cursor) {
        (*cursor)->CloseCursor(false);
        cursor->reset();
      }
  }

  // Posts `doc` and notes what the client was told. `tables` asks for a transaction of those tables
  // only; `cursorsInside` opens the cursors inside the transaction (and closes them after it);
  // `rollBack` ends it with a rollback instead of the commit.
  static void PostAndNote(TClient& client, const TDoc& doc, TOutcome& outcome, std::mutex& lock,
                          const std::vector<std::string>& tables = {}, bool cursorsInside = false,
                          bool rollBack = false) {
    try {
      client.Directory->StartTransaction(tables);
      if (cursorsInside)
        OpenCursors(client);
      PostDocument(*client.Docs, *client.Balances, doc);
      if (rollBack)
        client.Directory->RollbackTransaction();
      else
        client.Directory->CommitTransaction(true, true);
      std::lock_guard guard(lock);
      (rollBack ? outcome.Refused : outcome.Acked)[doc.Key()] = doc;
    } catch (const EQORVANEngineError& error) {
      try {
        client.Directory->RollbackTransaction();
      } catch (const EQORVANEngineError&) {
      }
      std::lock_guard guard(lock);
      outcome.Refused[doc.Key()] = doc;
      ++outcome.RefusalCodes[error.ErrorCode()];
    }
    if (cursorsInside) {
      try {
        CloseCursors(client);
      } catch (const EQORVANEngineError&) {
      }
    }
  }

  // Every client connected with its cursors open, then each posting its documents on a thread of its
  // own, while `meanwhile` runs.
  TOutcome RunClients(int clients, int documents, const std::function<void(std::atomic<bool>&)>& meanwhile) {
    TOutcome outcome;
    std::mutex lock;
    std::vector<TClient> connected;
    for (int number = 0; number < clients; ++number) {
      connected.push_back(Connect());
      OpenCursors(connected.back());
    }
    std::atomic<bool> done{false};
    std::thread beside([&] { meanwhile(done); });
    std::vector<std::thread> threads;
    for (int number = 0; number < clients; ++number)
      threads.emplace_back([&, number] {
        for (int seq = 0; seq < documents; ++seq)
          PostAndNote(connected[static_cast<size_t>(number)],
                      {number, seq, (number + seq) % kItems, 1 + (number * 7 + seq) % 9}, outcome, lock);
      });
    for (std::thread& thread : threads)
      thread.join();
    done = true;
    beside.join();
    for (TClient& client : connected)
      CloseCursors(client);
    return outcome;
  }

  TempDir FDir;
  std::string FFolder;
  std::mutex FClientsLock;
};

// Opens fail in bursts while the clients post, as when the server's descriptors run out now and then.
TEST_F(ServerOpenFailures, BurstsOfFailingOpensLoseNoAcknowledgedWrite) {
  const TOutcome outcome = RunClients(12, 25, [](std::atomic<bool>& done) {
    while (!done) {
      OSFaultInjector::Arm({.operation = OSFaultOperation::kOpen, .repeat = true, .error = EMFILE});
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
      OSFaultInjector::Clear();
      std::this_thread::sleep_for(std::chrono::milliseconds(7));
    }
  });
  EXPECT_FALSE(outcome.Acked.empty());
  ExpectConsistent(FFolder, outcome, "beside the running server");
  CloseClients();
  FServer.reset();
  ExpectConsistent(FFolder, outcome, "after the server stopped");
}

// The nth open of the server fails, for every n that a round of transactions reaches: the opens of a
// start (a hot journal looked at and done again), of the writes (tables opened inside the transaction),
// of a commit and of what follows a rollback.
TEST_F(ServerOpenFailures, AFailingOpenAtAnyStepOfATransactionLosesNoAcknowledgedWrite) {
  TClient first = Connect(), second = Connect();
  OpenCursors(first);
  TOutcome outcome;
  std::mutex lock;
  int32_t seq = 0;
  int fired = 0;
  auto doc = [&](int client) { return TDoc{client, seq++, seq % kItems, 1 + seq % 9}; };
  for (int nth = 1;; ++nth) {
    ASSERT_LT(nth, 200) << "the round never runs out of opens";
    OSFaultInjector::Arm({.operation = OSFaultOperation::kOpen, .nth = nth, .error = EMFILE});
    // Each transaction finds the other session's last commit in the journal: it is looked at, and done
    // again when its owner has not flushed it yet.
    PostAndNote(first, doc(1), outcome, lock);
    PostAndNote(second, doc(2), outcome, lock, {"docs", "saldos"}, true);
    PostAndNote(first, doc(1), outcome, lock, {}, false, true);
    PostAndNote(second, doc(2), outcome, lock, {}, true);
    PostAndNote(first, doc(1), outcome, lock);
    const int hits = OSFaultInjector::Fired();
    OSFaultInjector::Clear();
    if (hits == 0)
      break;
    fired += hits;
  }
  EXPECT_GT(fired, 5);
  EXPECT_GT(outcome.RefusalCodes[QORVAN_OSEMFILE], 0) << "no transaction met the failing open";
  ExpectConsistent(FFolder, outcome, "beside the running server");
  CloseCursors(first);
  CloseClients();
  FServer.reset();
  ExpectConsistent(FFolder, outcome, "after the server stopped");
}

} // namespace server_open_failures_test
} // namespace qorvan::test
