// The query component over a live result (the table's own filtered cursor) next to a canned one:
// the same browsing, edits that reach the table, and a result saved as a new table.

#include "engine/components/query.h"
#include "platform/data/db_error.h"
#include "tests/engine/components/components_fixture.h"

#include <algorithm>

namespace qorvan::test {
namespace {

using Rows = std::vector<std::pair<std::string, int>>;

class QueryLive : public ComponentsTest {
public:
  void SetUp() override {
    ComponentsTest::SetUp();
    CreateEstoque();
    auto table = MakeTable();
    table->Open();
    for (const auto& [code, qty] : Rows{{"C", 30}, {"A", 10}, {"E", 50}, {"B", 20}, {"D", 40}})
      Insert(*table, code, qty);
  }

  std::unique_ptr<TQORVANQuery> MakeQuery(const std::string& sql, bool live) {
    auto query = std::make_unique<TQORVANQuery>();
    query->SetDatabaseName("db");
    query->SetRequestLive(live);
    query->SQL().SetText(sql);
    return query;
  }

  static Rows Walk(platform::TDataSet& data) {
    Rows rows;
    for (data.First(); !data.Eof(); data.Next())
      rows.emplace_back(data.FieldByName("Codigo").AsString(), data.FieldByName("Qtde").AsInteger());
    return rows;
  }

  Rows TableRows() {
    auto table = MakeTable();
    table->SetIndexName("PorCodigo");
    table->Open();
    return Walk(*table);
  }
};

TEST_F(QueryLive, LiveAndCannedResultsBrowseAlikeAndOnlyLiveEditsReachTheTable) {
  for (const bool live : {false, true}) {
    SCOPED_TRACE(live ? "live" : "canned");
    auto query = MakeQuery("SELECT * FROM estoque WHERE Qtde > :Q", live);
    query->ParamByName("Q").SetAsInteger(15);
    query->Open();
    EXPECT_EQ(query->ResultIsLive(), live);
    EXPECT_EQ(query->RecordCount(), 4);
    ASSERT_TRUE(query->Locate("Codigo", platform::TVariant("D"), {}));
    const platform::TBookmark mark = query->GetBookmark();
    query->First();
    query->GotoBookmark(mark);
    EXPECT_EQ(query->FieldByName("Qtde").AsInteger(), 40);
    ASSERT_TRUE(query->CanModify());
    query->Edit();
    query->FieldByName("Qtde").SetAsInteger(live ? 44 : 99);
    query->Post();
    EXPECT_EQ(query->FieldByName("Qtde").AsInteger(), live ? 44 : 99);
    query->Close();
    // A canned result is the statement's own copy: the table keeps its value.
    EXPECT_EQ(TableRows()[3], (std::pair<std::string, int>{"D", live ? 44 : 40}));
  }
}

TEST_F(QueryLive, ALiveWalkContinuesWhileAnotherQueryUpdatesItsRowsInTheSameTransaction) {
  database->StartTransaction();
  auto walker = MakeQuery("SELECT Codigo, Qtde FROM estoque WHERE Qtde < 45", true);
  walker->Open();
  ASSERT_TRUE(walker->ResultIsLive());
  auto updater = MakeQuery("UPDATE estoque SET Qtde = Qtde + 100 WHERE Codigo = :Codigo", false);
  updater->Prepare();
  Rows seen;
  for (walker->First(); !walker->Eof(); walker->Next()) {
    seen.emplace_back(walker->FieldByName("Codigo").AsString(), walker->FieldByName("Qtde").AsInteger());
    updater->ParamByName("Codigo").SetAsString(walker->FieldByName("Codigo").AsString());
    updater->ExecSQL();
    ASSERT_EQ(updater->RowsAffected(), 1);
    ASSERT_LE(seen.size(), 4u) << "a row came back after leaving the condition";
  }
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (Rows{{"A", 10}, {"B", 20}, {"C", 30}, {"D", 40}}));
  // The live result follows the table: no row is below 45 any more.
  walker->Close();
  walker->Open();
  EXPECT_EQ(walker->RecordCount(), 0);
  walker->Close();
  database->Commit();
  EXPECT_EQ(TableRows(), (Rows{{"A", 110}, {"B", 120}, {"C", 130}, {"D", 140}, {"E", 50}}));
}

TEST_F(QueryLive, SaveToTableCopiesTheOpenResultIntoANewTable) {
  for (const bool live : {false, true}) {
    SCOPED_TRACE(live ? "live" : "canned");
    const std::string name = live ? "copia_viva" : "copia";
    auto query = MakeQuery("SELECT Codigo, Qtde FROM estoque WHERE Qtde >= 30", live);
    // Nothing happens on a closed query.
    query->SaveToTable("db", name);
    query->Open();
    query->SaveToTable("db", name);
    query->Close();
    auto copy = MakeTable(name);
    copy->Open();
    Rows rows = Walk(*copy);
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (Rows{{"C", 30}, {"D", 40}, {"E", 50}}));
  }
}

} // namespace
} // namespace qorvan::test
