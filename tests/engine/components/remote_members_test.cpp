// Table, query and session components on a remote session, seen from the server: the engine component
// of this process serves its folder on loopback to a remote session component of this process. Read
// sizes are counted where the requests arrive; the user and address of a change are read where the
// server runs it.

#include "engine/components/database.h"
#include "engine/components/query.h"
#include "engine/components/table.h"
#include "tests/engine/components/server_engine_fixture.h"

#include <memory>

namespace qorvan::test {
namespace remote_members_test {

constexpr int kRows = 1000;

class RemoteMembers : public ServerEngineTest {
protected:
  void SetUp() override {
    ServerEngineTest::SetUp();
    Engine().SetActive(true);
    Engine().AddServerUser("anna", "anna-pw", "", false, 5);
    Engine().AddServerDatabase("stock", "", FFolder.Path().string());
    Engine().AddServerDatabaseUser("stock", "anna", 0x7FF);
    // Made once the engine exists, which a first case of the program starts in SetUp.
    FLocal = std::make_unique<TQORVANDatabase>();
    FRemote = std::make_unique<TQORVANDatabase>();
    FLocal->SetDatabaseName("local");
    FLocal->SetDirectory(FFolder.Path().string());
    FLocal->Open();
    TQORVANQuery create;
    create.SetDatabaseName("local");
    create.SQL().SetText("CREATE TABLE estoque (ID AUTOINC, Codigo VARCHAR(10), Qtde INTEGER, "
                         "PRIMARY KEY (ID))");
    create.ExecSQL();
    TQORVANTable table;
    table.SetDatabaseName("local");
    table.SetTableName("estoque");
    table.Open();
    FLocal->StartTransaction();
    for (int i = 0; i < kRows; ++i)
      table.AppendRecord({platform::TVariant(), platform::TVariant("C" + std::to_string((i * 7) % kRows)),
                          platform::TVariant(i % 13)});
    FLocal->Commit(true);

    TQORVANSession& client = Client("anna", "anna-pw");
    FRemote->SetSessionName(client.SessionName());
    FRemote->SetDatabaseName("remote");
    FRemote->SetRemoteDatabase("stock");
    FRemote->Open();
  }
  void TearDown() override {
    FRemote.reset();
    FLocal.reset();
    ServerEngineTest::TearDown();
  }

  // Every row, first to last, and the requests the server served for the walk.
  std::pair<std::vector<std::string>, int64_t> Walk(TQORVANCursorDataSet& data) {
    std::vector<std::string> rows;
    const int64_t before = Server().MainRequestsServed();
    for (data.First(); !data.Eof(); data.Next())
      rows.push_back(data.FieldByName("ID").AsString() + " " + data.FieldByName("Codigo").AsString() + " " +
                     data.FieldByName("Qtde").AsString());
    return {rows, Server().MainRequestsServed() - before};
  }

  TempDir FFolder;
  std::unique_ptr<TQORVANDatabase> FLocal;
  std::unique_ptr<TQORVANDatabase> FRemote;
};

TEST_F(RemoteMembers, ARemoteTableAndQueryReadABlockOfRecordsPerRequest) {
  TQORVANTable local;
  local.SetDatabaseName("local");
  local.SetTableName("estoque");
  local.Open();
  const std::vector<std::string> expected = Walk(local).first;
  ASSERT_EQ(expected.size(), size_t{kRows});

  auto makeTable = [&] {
    auto table = std::make_unique<TQORVANTable>();
    table->SetSessionName(FRemote->SessionName());
    table->SetDatabaseName("remote");
    table->SetTableName("estoque");
    return table;
  };
  auto makeQuery = [&] {
    auto query = std::make_unique<TQORVANQuery>();
    query->SetSessionName(FRemote->SessionName());
    query->SetDatabaseName("remote");
    query->SQL().SetText("SELECT ID, Codigo, Qtde FROM estoque ORDER BY ID");
    return query;
  };
  for (int32_t readSize : {1, 50}) {
    std::vector<std::unique_ptr<TQORVANCursorDataSet>> dataSets;
    dataSets.push_back(makeTable());
    dataSets.push_back(makeQuery());
    for (auto& data : dataSets) {
      data->SetRemoteReadSize(readSize);
      data->Open();
      const auto [rows, requests] = Walk(*data);
      EXPECT_EQ(rows, expected) << readSize;
      // One request per block of records, and a few to start the walk and to find its end.
      const int64_t blocks = kRows / readSize;
      EXPECT_GE(requests, blocks) << readSize;
      EXPECT_LE(requests, blocks + 5) << readSize;
      RecordProperty((dynamic_cast<TQORVANTable*>(data.get()) ? "table_requests_" : "query_requests_") +
                         std::to_string(readSize),
                     std::to_string(requests));
      data->Close();
    }
  }
}

TEST_F(RemoteMembers, ATriggerOfARemoteChangeNamesTheServersUserAndAddress) {
  std::vector<std::string> users;
  Engine().GetServerUserNames(users);
  EXPECT_EQ(users, (std::vector<std::string>{"anna"}));
  std::vector<std::string> seen;
  Engine().Instance().BeforeInsertTrigger = [&](TQORVANEngine&, TQORVANSession* session, TQORVANDatabase*,
                                                const std::string&, TQORVANRecord&) {
    seen.push_back(session ? session->CurrentServerUser() + "@" + session->CurrentServerUserAddress()
                           : "none");
  };
  TQORVANTable remote;
  remote.SetSessionName(FRemote->SessionName());
  remote.SetDatabaseName("remote");
  remote.SetTableName("estoque");
  remote.Open();
  remote.AppendRecord({platform::TVariant(), platform::TVariant(std::string("R1")), platform::TVariant(1)});
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], "anna@127.0.0.1");
  // A session that is not active names nobody.
  TQORVANSession idle;
  idle.SetSessionName("Parada");
  EXPECT_EQ(idle.CurrentServerUser(), "");
  EXPECT_EQ(idle.CurrentServerUserAddress(), "");
}

} // namespace remote_members_test
} // namespace qorvan::test
