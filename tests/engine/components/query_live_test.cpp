// The query component over a live result (the table's own filtered cursor) next to a canned one:
// the same browsing, edits that reach the table, and a result saved as a new table.

#include "engine/components/query.h"
#include "engine/components/record_object.h"
#include "engine/runtime/engine_error.h"
#include "platform/data/db_error.h"
#include "tests/engine/components/session_kinds_fixture.h"

#include <algorithm>

namespace qorvan::test {
namespace query_live_test {

using Rows = std::vector<std::pair<std::string, int>>;

class QueryLive : public SessionKindsTest {
public:
  void SetUp() override {
    SessionKindsTest::SetUp();
    CreateEstoque();
    auto table = MakeTable();
    table->Open();
    for (const auto& [code, qty] : Rows{{"C", 30}, {"A", 10}, {"E", 50}, {"B", 20}, {"D", 40}})
      Insert(*table, code, qty);
  }

  Rows TableRows() {
    auto table = MakeTable();
    table->SetIndexName("PorCodigo");
    table->Open();
    return Walk(*table);
  }
};

QORVAN_ON_BOTH_SESSION_KINDS(QueryLive);

TEST_P(QueryLive, LiveAndCannedResultsBrowseAlikeAndOnlyLiveEditsReachTheTable) {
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

TEST_P(QueryLive, ALiveWalkContinuesWhileAnotherQueryUpdatesItsRowsInTheSameTransaction) {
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

TEST_P(QueryLive, SaveToTableCopiesTheOpenResultIntoANewTable) {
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

TEST_P(QueryLive, CachedUpdatesOnALiveResultReachTheTableOnlyWhenApplied) {
  auto query = MakeQuery("SELECT * FROM estoque WHERE Qtde > 15", true);
  query->SetFilter("Qtde < 45");
  query->SetFiltered(true);
  query->Open();
  ASSERT_TRUE(query->ResultIsLive());
  const Rows stored = TableRows();

  query->BeginCachedUpdates();
  EXPECT_TRUE(query->CachingUpdates());
  EXPECT_FALSE(query->Filtered());
  // The copy holds the rows the query showed, with no filter of its own.
  Rows cached = Walk(*query);
  std::sort(cached.begin(), cached.end());
  EXPECT_EQ(cached, (Rows{{"B", 20}, {"C", 30}, {"D", 40}}));
  ASSERT_TRUE(query->Locate("Codigo", platform::TVariant("D"), {}));
  query->Edit();
  query->FieldByName("Qtde").SetAsInteger(44);
  query->Post();
  ASSERT_TRUE(query->Locate("Codigo", platform::TVariant("C"), {}));
  query->Delete();
  query->Append();
  query->FieldByName("Codigo").SetAsString("F");
  query->FieldByName("Qtde").SetAsInteger(60);
  query->Post();
  EXPECT_EQ(TableRows(), stored);

  // A row whose code another row of the table already has (outside the result) fails the apply: the
  // table stays as it was and the copy keeps every change.
  query->Append();
  query->FieldByName("Codigo").SetAsString("A");
  query->FieldByName("Qtde").SetAsInteger(70);
  query->Post();
  try {
    query->ApplyCachedUpdates();
    ADD_FAILURE() << "a duplicate code applied";
  } catch (const EQORVANEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), 9729);
  }
  EXPECT_EQ(TableRows(), stored);
  EXPECT_TRUE(query->CachingUpdates());
  EXPECT_EQ(query->RecordCount(), 4);

  // Skipped by the error event, the bad row stays out and the rest goes in.
  int calls = 0;
  query->OnCachedUpdateError = [&](TQORVANDataSet& sender, TQORVANRecord& record, const std::exception&,
                                   TUpdateType type, platform::TUpdateAction& action) {
    EXPECT_EQ(&sender, query.get());
    EXPECT_EQ(type, TUpdateType::utInsert);
    EXPECT_EQ(record.Value("Qtde").AsInteger(), 70);
    ++calls;
    action = platform::TUpdateAction::uaSkip;
  };
  query->ApplyCachedUpdates();
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(query->CachingUpdates());
  EXPECT_EQ(TableRows(), (Rows{{"A", 10}, {"B", 20}, {"D", 44}, {"E", 50}, {"F", 60}}));
  // The filter is back on the live result.
  EXPECT_TRUE(query->Filtered());
  Rows shown = Walk(*query);
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(shown, (Rows{{"B", 20}, {"D", 44}}));

  // A live result of chosen columns is the table's cursor showing some of its fields: its records
  // do not fit a copy of the table.
  auto columns = MakeQuery("SELECT Codigo, Qtde FROM estoque WHERE Qtde > 15", true);
  columns->Open();
  ASSERT_TRUE(columns->ResultIsLive());
  try {
    columns->BeginCachedUpdates();
    ADD_FAILURE() << "cached a result of chosen columns";
  } catch (const platform::EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "The records of this table cannot be cached");
  }
  EXPECT_FALSE(columns->CachingUpdates());
  EXPECT_EQ(columns->RecordCount(), 4);

  // Cancelling and closing drop what the copy holds.
  for (const bool close : {false, true}) {
    query->BeginCachedUpdates();
    ASSERT_TRUE(query->Locate("Codigo", platform::TVariant("B"), {}));
    query->Delete();
    if (close)
      query->Close();
    else
      query->CancelCachedUpdates();
    EXPECT_FALSE(query->CachingUpdates());
    EXPECT_EQ(TableRows().size(), 5u);
  }
}

} // namespace query_live_test
} // namespace qorvan::test
