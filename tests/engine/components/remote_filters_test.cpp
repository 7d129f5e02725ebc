// Filters of a table on a remote session: the real qorvan-server on loopback keeps them and evaluates
// them on its own cursor. A filter text passes the rows a local session's filter passes over the same
// folder, in each index order and with counts and levels; an OnFilterRecord handler is asked by the
// server about each record (server callback 1) and answered by the client.

#include "engine/components/database.h"
#include "engine/components/engine_instance.h"
#include "engine/components/session.h"
#include "engine/components/table.h"

#include "../server/server_program.h"

#include <gtest/gtest.h>

#include <set>

namespace qorvan::test {
namespace remote_filters_test {

constexpr const char* kPassword = "anna-pw";
constexpr int kRows = 30;

class FiltersServer : public ServerProgram {
public:
  void TestBody() override {}
  void Launch() {
    Folder = FDir.File("stock");
    std::filesystem::create_directories(Folder);
    StartWithDatabase("stock", Folder, "anna", kPassword, "all");
  }
  int32_t Port() const { return FPort; }
  std::string Folder;
};

class RemoteFilters : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    FServer = new FiltersServer;
    FServer->Launch();
  }
  static void TearDownTestSuite() {
    delete FServer;
    FServer = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(FServer && FServer->Port() > 0);
    Initialize();
    EngineInstance().SetActive(false);
    FLocal = std::make_unique<TQORVANDatabase>();
    FLocal->SetDatabaseName("db");
    FLocal->SetDirectory(FServer->Folder);
    FLocal->Open();
    TQORVANTable table;
    table.SetDatabaseName("db");
    table.SetTableName("estoque");
    for (const char* name : {"estoque.dat", "estoque.idx", "estoque.blb"})
      std::filesystem::remove(FServer->Folder + "/" + name);
    table.FieldDefs().Add("ID", platform::ftAutoInc);
    table.FieldDefs().Add("Codigo", platform::ftString, 10, true);
    table.FieldDefs().Add("Qtde", platform::ftInteger);
    table.FieldDefs().Add("Nome", platform::ftString, 30);
    table.IndexDefs().Add("", "ID", {platform::TIndexOption::ixPrimary});
    table.IndexDefs().Add("PorCodigo", "Codigo", {platform::TIndexOption::ixUnique});
    table.IndexDefs().Add("PorQtde", "Qtde");
    table.CreateTable();
    table.Open();
    for (int i = 0; i < kRows; ++i) {
      table.Append();
      table.FieldByName("Codigo").SetAsString("C" + std::to_string(100 + (i * 7) % kRows));
      table.FieldByName("Qtde").SetAsInteger(i % 6);
      table.FieldByName("Nome").SetAsString(i % 3 == 0 ? "Parafuso " + std::to_string(i)
                                                       : "porca " + std::to_string(i));
      table.Post();
    }
    FSession = std::make_unique<TQORVANSession>();
    FSession->SetSessionName("Remota");
    FSession->SetSessionType(TSessionType::stRemote);
    FSession->SetRemotePort(FServer->Port());
    FSession->SetRemoteUser("anna");
    FSession->SetRemotePassword(kPassword);
    FSession->Open();
    FRemote = std::make_unique<TQORVANDatabase>();
    FRemote->SetSessionName("Remota");
    FRemote->SetDatabaseName("rdb");
    FRemote->SetRemoteDatabase("stock");
    FRemote->Open();
  }
  void TearDown() override {
    FRemote.reset();
    FSession.reset();
    FLocal.reset();
    EngineInstance().SetActive(false);
  }

  std::unique_ptr<TQORVANTable> Table(bool remote, const std::string& index) {
    auto table = std::make_unique<TQORVANTable>();
    if (remote)
      table->SetSessionName("Remota");
    table->SetDatabaseName(remote ? "rdb" : "db");
    table->SetTableName("estoque");
    if (!index.empty())
      table->SetIndexName(index);
    table->Open();
    return table;
  }

  // What a filtered table shows: count, rows both ways, level.
  static std::vector<std::string> Shown(TQORVANTable& table) {
    std::vector<std::string> seen;
    seen.push_back("count " + std::to_string(table.RecordCount()));
    for (table.First(); !table.Eof(); table.Next())
      seen.push_back(table.FieldByName("Codigo").AsString() + "/" +
                     std::to_string(table.FieldByName("Qtde").AsInteger()));
    for (table.Last(); !table.Bof(); table.Prior())
      seen.push_back("back " + table.FieldByName("Codigo").AsString());
    seen.push_back("level " + std::to_string(static_cast<int>(table.FilterOptimizeLevel())));
    return seen;
  }

  static inline FiltersServer* FServer = nullptr;
  std::unique_ptr<TQORVANDatabase> FLocal;
  std::unique_ptr<TQORVANSession> FSession;
  std::unique_ptr<TQORVANDatabase> FRemote;
};

TEST_F(RemoteFilters, FilterTextsPassTheLocalRows) {
  struct Case {
    const char* filter;
    const char* index;
    bool caseInsensitive;
  };
  const Case cases[] = {
      {"Qtde > 3", "", false},
      {"Qtde = 2 OR Codigo = 'C105'", "PorCodigo", false},
      {"Qtde BETWEEN 1 AND 2 AND NOT (Codigo IN ('C101', 'C108', 'C115'))", "PorQtde", false},
      {"Nome LIKE 'Par%'", "PorCodigo", true},
      {"Nome = 'Para*'", "", false},
      {"UPPER(Nome) = 'PORCA 4' OR Qtde * 2 = 10", "PorQtde", false},
      {"SUBSTRING(Codigo FROM 2 FOR 2) = '11' AND Qtde <> 0", "", false},
      {"1 = 0", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    std::vector<std::string> seen[2];
    for (bool remote : {false, true}) {
      auto table = Table(remote, c.index);
      if (c.caseInsensitive)
        table->SetFilterOptions({platform::TFilterOption::foCaseInsensitive});
      table->SetFilter(c.filter);
      table->SetFiltered(true);
      seen[remote] = Shown(*table);
      // A record changed on the other side leaves or joins the server's filter at its next refresh.
      table->SetFiltered(false);
      EXPECT_EQ(table->RecordCount(), kRows);
    }
    EXPECT_EQ(seen[1], seen[0]);
    // Rows were shown, but for the filter that passes none.
    EXPECT_EQ(seen[0].size() > 2u, std::string(c.filter) != "1 = 0");
  }

  // A filter the server cannot parse comes back as the local filter error.
  std::string messages[2];
  for (bool remote : {false, true}) {
    auto table = Table(remote, "");
    table->SetFilter("Qtde > 'x' +");
    try {
      table->SetFiltered(true);
    } catch (const std::exception& error) {
      messages[remote] = error.what();
    }
  }
  EXPECT_FALSE(messages[0].empty());
  EXPECT_EQ(messages[1], messages[0]);
}

TEST_F(RemoteFilters, TheServerAsksTheClientAboutEachRecordOfACallbackFilter) {
  std::vector<std::string> seen[2];
  std::set<std::string> asked[2];
  for (bool remote : {false, true}) {
    auto table = Table(remote, "PorCodigo");
    table->SetOnFilterRecord([&asked, remote](platform::TDataSet& data, bool& accept) {
      const std::string code = data.FieldByName("Codigo").AsString();
      asked[remote].insert(code);
      accept = data.FieldByName("Qtde").AsInteger() == 4 || code == "C100";
    });
    table->SetFiltered(true);
    seen[remote] = Shown(*table);
    // With a filter text too: both filters hold.
    table->SetFilter("Qtde > 0");
    seen[remote].push_back("and text");
    for (table->First(); !table->Eof(); table->Next())
      seen[remote].push_back(table->FieldByName("Codigo").AsString());
  }
  EXPECT_EQ(seen[1], seen[0]);
  EXPECT_EQ(seen[0].front(), "count 6");
  // The server asked about every record of the table.
  EXPECT_EQ(asked[1].size(), static_cast<size_t>(kRows));
}

} // namespace remote_filters_test
} // namespace qorvan::test
