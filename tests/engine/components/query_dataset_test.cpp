// The query component as a dataset over real table files: a SELECT's rows browsed, searched and
// filtered; the statement's life across Open, Close, Prepare and UnPrepare; failures that leave the
// database free; one query walking its rows while another updates in the same transaction; a master
// dataset feeding parameters; row limits, plans and progress.

#include "engine/components/query.h"
#include "engine/runtime/engine_error.h"
#include "platform/data/client_dataset.h"
#include "platform/data/db_error.h"
#include "platform/data/provider.h"
#include "platform/data/sql_text.h"
#include "platform/data/streams.h"
#include "tests/engine/components/session_kinds_fixture.h"

#include <fstream>
#include <iterator>

namespace qorvan::test {
namespace query_dataset_test {

using platform::EDatabaseError;
using platform::TVariant;
using Rows = std::vector<std::pair<std::string, int>>;

class QueryDataset : public SessionKindsTest {
public:
  void SetUp() override {
    SessionKindsTest::SetUp();
    CreateEstoque();
    auto table = MakeTable();
    table->Open();
    for (const auto& [code, qty] : Rows{{"C", 30}, {"A", 10}, {"E", 50}, {"B", 20}, {"D", 40}})
      Insert(*table, code, qty, "nome " + code);
  }

  // Codigo and Qtde of every row as another session reads them.
  Rows OtherSessionRows() {
    TQORVANSession other;
    other.SetSessionName("Outra");
    TQORVANDatabase otherDb(&other);
    otherDb.SetDatabaseName("db2");
    otherDb.SetDirectory(dir.Path().string());
    otherDb.Open();
    TQORVANTable table;
    table.SetSessionName("Outra");
    table.SetDatabaseName("db2");
    table.SetTableName("estoque");
    table.SetIndexName("PorCodigo");
    table.Open();
    return Walk(table);
  }
};

QORVAN_ON_BOTH_SESSION_KINDS(QueryDataset);

TEST_P(QueryDataset, SelectOpensAsADatasetWithNavigationBookmarksCountsAndSearches) {
  auto query = MakeQuery("SELECT Codigo, Qtde, Nome FROM estoque WHERE Qtde >= :Minimo ORDER BY Codigo");
  query->ParamByName("Minimo").SetAsInteger(20);
  query->Open();
  ASSERT_TRUE(query->Active());
  EXPECT_EQ(query->RecordCount(), 4);
  EXPECT_EQ(query->Fields().Count(), 3);
  EXPECT_EQ(Walk(*query), (Rows{{"B", 20}, {"C", 30}, {"D", 40}, {"E", 50}}));

  // Backwards, and back to a remembered row.
  query->Last();
  EXPECT_EQ(query->FieldByName("Codigo").AsString(), "E");
  query->Prior();
  EXPECT_EQ(query->FieldByName("Nome").AsString(), "nome D");
  const platform::TBookmark mark = query->GetBookmark();
  query->First();
  EXPECT_TRUE(query->BookmarkValid(mark));
  query->GotoBookmark(mark);
  EXPECT_EQ(query->FieldByName("Codigo").AsString(), "D");
  EXPECT_EQ(query->CompareBookmarks(mark, query->GetBookmark()), 0);

  // Locate and Lookup search the rows; Lookup stays where it was.
  EXPECT_TRUE(query->Locate("Codigo", TVariant("C"), {}));
  EXPECT_EQ(query->FieldByName("Qtde").AsInteger(), 30);
  EXPECT_FALSE(query->Locate("Codigo", TVariant("A"), {}));
  EXPECT_EQ(query->Lookup("Codigo", TVariant("E"), "Qtde").AsInteger(), 50);
  EXPECT_EQ(query->FieldByName("Codigo").AsString(), "C");

  // A filter on the result selects rows and counts them.
  query->SetFilter("Qtde > 30");
  query->SetFiltered(true);
  EXPECT_EQ(Walk(*query), (Rows{{"D", 40}, {"E", 50}}));
  EXPECT_EQ(query->FilterRecordCount(), 2);
  EXPECT_FALSE(query->IsSequenced());
  {
    // Without filtered counts the count is the unfiltered one.
    struct TCountsOff {
      TCountsOff() { EngineInstance().FilterRecordCounts = false; }
      ~TCountsOff() { EngineInstance().FilterRecordCounts = true; }
    } countsOff;
    EXPECT_EQ(query->RecordCount(), 4);
    EXPECT_EQ(query->FilterRecordCount(), 2);
    EXPECT_TRUE(query->IsSequenced());
  }
  EXPECT_EQ(query->RecordCount(), 2);
  query->SetFiltered(false);
  EXPECT_EQ(query->RecordCount(), 4);

  // Refresh reads the rows the cursor holds again.
  query->Refresh();
  EXPECT_EQ(Walk(*query).size(), 4u);
  EXPECT_EQ(query->SQLStatementType(), TSQLStatementType::stSelect);
  // ReadOnly changes only while closed, and a read-only query refuses edits.
  EXPECT_TRUE(query->CanModify());
  EXPECT_THROW(query->SetReadOnly(true), EDatabaseError);
  query->Close();
  EXPECT_FALSE(query->Active());
  query->SetReadOnly(true);
  query->Open();
  EXPECT_FALSE(query->CanModify());
  EXPECT_THROW(query->Edit(), EDatabaseError);
}

TEST_P(QueryDataset, StatementLivesUntilCloseUnlessPreparedExplicitly) {
  auto query = MakeQuery("SELECT Codigo, Qtde FROM estoque WHERE Qtde > :Q ORDER BY Codigo");
  query->ParamByName("Q").SetAsInteger(35);
  query->Open();
  EXPECT_TRUE(query->Prepared());
  EXPECT_NE(query->Database(), nullptr);
  query->Close();
  // Opened without Prepare: the statement and the database are given back on close.
  EXPECT_FALSE(query->Prepared());
  EXPECT_EQ(query->Database(), nullptr);
  EXPECT_EQ(query->DBFlags(), 0);

  query->Prepare();
  ASSERT_TRUE(query->Prepared());
  TQueryStatement* statement = query->StmtHandle();
  for (int minimum : {35, 15}) {
    query->ParamByName("Q").SetAsInteger(minimum);
    query->Open();
    EXPECT_EQ(Walk(*query).size(), minimum == 35 ? 2u : 4u);
    query->Close();
    // The same statement runs again with the new value.
    EXPECT_EQ(query->StmtHandle(), statement);
  }
  // Changing the text closes and unprepares.
  query->Open();
  query->SQL().SetText("SELECT Codigo FROM estoque");
  EXPECT_FALSE(query->Active());
  EXPECT_FALSE(query->Prepared());
  EXPECT_EQ(query->DBFlags(), 0);

  query->Prepare();
  query->UnPrepare();
  EXPECT_FALSE(query->Prepared());
  EXPECT_EQ(query->Database(), nullptr);

  // Closing the database closes and unprepares an open, prepared query; it runs again afterwards.
  query->Prepare();
  query->Open();
  database->Close();
  EXPECT_FALSE(query->Active());
  EXPECT_FALSE(query->Prepared());
  EXPECT_EQ(query->DBFlags(), 0);
  query->Open();
  EXPECT_EQ(query->RecordCount(), 5);
}

TEST_P(QueryDataset, FailuresLeaveTheQueryClosedAndTheDatabaseFree) {
  struct Case {
    const char* Name;
    const char* SQL;
    const char* Message; // part of the error text
    bool PrepareFails;
  };
  const Case cases[] = {
      {"no rows", "UPDATE estoque SET Qtde = Qtde + 1", "Error creating table handle", false},
      {"parse error", "SELECT Codigo FROM estoque WHERE", "11949 SQL parsing error", true},
      {"unknown table", "SELECT * FROM faltando", "faltando", true},
      {"empty", "  -- nada  ", "No SQL statement available", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    auto query = MakeQuery(c.SQL);
    try {
      query->Open();
      ADD_FAILURE() << "opened";
    } catch (const std::exception& error) {
      EXPECT_NE(std::string(error.what()).find(c.Message), std::string::npos) << error.what();
    }
    EXPECT_FALSE(query->Active());
    EXPECT_FALSE(query->Prepared());
    EXPECT_EQ(query->DBFlags(), 0);
    EXPECT_EQ(query->Database(), nullptr);
    if (c.PrepareFails) {
      // Prepare and ExecSQL fail alike and hold nothing.
      EXPECT_THROW(query->Prepare(), std::exception);
      EXPECT_EQ(query->DBFlags(), 0);
      EXPECT_THROW(query->ExecSQL(), std::exception);
      EXPECT_EQ(query->DBFlags(), 0);
      EXPECT_FALSE(query->Prepared());
    }
  }
  // The UPDATE that could not be opened did run.
  auto check = MakeQuery("SELECT Codigo, Qtde FROM estoque WHERE Codigo = 'A'");
  check->Open();
  EXPECT_EQ(check->FieldByName("Qtde").AsInteger(), 11);
}

TEST_P(QueryDataset, ExecSqlOfAScriptEndingInSelectLeavesTheQueryOpenOnItsRows) {
  auto query = MakeQuery("UPDATE estoque SET Qtde = Qtde * 2 WHERE Codigo = :C;\n"
                         "SELECT Codigo, Qtde FROM estoque WHERE Qtde > 40 ORDER BY Codigo");
  query->ParamByName("C").SetAsString("A");
  query->ExecSQL();
  ASSERT_TRUE(query->Active());
  // The UPDATE's row and the SELECT's one row.
  EXPECT_EQ(query->RowsAffected(), 2);
  EXPECT_EQ(Walk(*query), (Rows{{"E", 50}}));
  query->Close();
  EXPECT_EQ(query->DBFlags(), 0);
  // A script ending in a change leaves the query closed and the database free.
  query->SQL().SetText("UPDATE estoque SET Qtde = 0 WHERE Codigo = 'B'");
  query->ExecSQL();
  EXPECT_FALSE(query->Active());
  EXPECT_EQ(query->DBFlags(), 0);
  // ExecSQL on an open query is refused.
  query->SQL().SetText("SELECT * FROM estoque");
  query->Open();
  EXPECT_THROW(query->ExecSQL(), EDatabaseError);
}

TEST_P(QueryDataset, OneQueryWalksItsRowsWhileAnotherUpdatesInTheSameTransaction) {
  database->StartTransaction();
  auto walker = MakeQuery("SELECT Codigo, Qtde FROM estoque WHERE Qtde < 45 ORDER BY Codigo");
  auto updater = MakeQuery("UPDATE estoque SET Qtde = Qtde + 100 WHERE Codigo = :Codigo");
  updater->Prepare();
  walker->Open();
  Rows seen;
  for (walker->First(); !walker->Eof(); walker->Next()) {
    seen.emplace_back(walker->FieldByName("Codigo").AsString(), walker->FieldByName("Qtde").AsInteger());
    updater->ParamByName("Codigo").SetAsString(walker->FieldByName("Codigo").AsString());
    updater->ExecSQL();
    EXPECT_EQ(updater->RowsAffected(), 1);
  }
  // The walk saw every selected row once, with the values it selected.
  EXPECT_EQ(seen, (Rows{{"A", 10}, {"B", 20}, {"C", 30}, {"D", 40}}));
  walker->Close();
  // Nothing is seen outside before the commit; everything after it.
  EXPECT_EQ(OtherSessionRows(), (Rows{{"A", 10}, {"B", 20}, {"C", 30}, {"D", 40}, {"E", 50}}));
  database->Commit();
  EXPECT_EQ(OtherSessionRows(), (Rows{{"A", 110}, {"B", 120}, {"C", 130}, {"D", 140}, {"E", 50}}));
}

TEST_P(QueryDataset, MasterDatasetFeedsParametersAndMovesTheQuery) {
  auto master = MakeTable();
  master->SetIndexName("PorCodigo");
  master->Open();
  platform::TDataSource source;
  source.SetDataSet(master.get());
  auto detail = MakeQuery("SELECT Codigo, Qtde FROM estoque WHERE Qtde > :Qtde ORDER BY Codigo");
  detail->SetDataSource(&source);
  detail->Open();
  // Master on A (10): every row above 10.
  EXPECT_EQ(Walk(*detail).size(), 4u);
  std::vector<platform::TField*> masterFields, detailFields;
  detail->GetDetailLinkFields(masterFields, detailFields);
  ASSERT_EQ(masterFields.size(), 1u);
  EXPECT_EQ(masterFields[0], &master->FieldByName("Qtde"));
  ASSERT_EQ(detailFields.size(), 1u);
  EXPECT_EQ(detailFields[0], &detail->FieldByName("Qtde"));
  // Moving the master runs the query again with the new value.
  master->Last(); // E (50)
  EXPECT_TRUE(detail->Active());
  EXPECT_EQ(Walk(*detail), Rows{});
  master->First();
  master->Next(); // B (20)
  EXPECT_EQ(Walk(*detail), (Rows{{"C", 30}, {"D", 40}, {"E", 50}}));
  // A value the caller set wins over the master's.
  detail->Close();
  detail->ParamByName("Qtde").SetAsInteger(45);
  detail->Open();
  EXPECT_EQ(Walk(*detail), (Rows{{"E", 50}}));

  platform::TDataSource own;
  own.SetDataSet(detail.get());
  try {
    detail->SetDataSource(&own);
    ADD_FAILURE() << "circular link accepted";
  } catch (const EDatabaseError& error) {
    EXPECT_STREQ(error.what(), "Circular data links are not allowed");
  }
  // A parameter the master has no field for is the master's field-not-found error.
  detail->Close();
  detail->SQL().SetText("SELECT Codigo FROM estoque WHERE Codigo = :Faltando");
  EXPECT_THROW(detail->Open(), EDatabaseError);
  EXPECT_EQ(detail->DBFlags(), 0);

  // Before each run the master's field definitions are described afresh: a closed master reads them
  // from its table, which has gained a field meanwhile.
  master->Close();
  {
    auto alter = MakeTable();
    alter->Open();
    alter->Close();
    alter->GetIndexNames();
    TQORVANFieldDefs altered;
    for (int i = 0; i < alter->TableFieldDefs().Count(); ++i)
      altered.AddDef(alter->TableFieldDefs()[i]);
    altered.Add("Lote", platform::ftInteger);
    alter->TableFieldDefs() = altered;
    alter->AlterTable({});
  }
  detail->SQL().SetText("SELECT Codigo FROM estoque WHERE Qtde > :Qtde");
  EXPECT_THROW(detail->Open(), EDatabaseError) << "a closed master has no field values";
  EXPECT_GE(master->FieldDefs().IndexOf("Lote"), 0);
}

TEST_P(QueryDataset, ADetailQueryCachingUpdatesKeepsItsCopyWhenTheMasterMoves) {
  auto master = MakeTable();
  master->SetIndexName("PorCodigo");
  master->Open();
  master->Next(); // B (20)
  platform::TDataSource source;
  source.SetDataSet(master.get());
  auto detail = MakeQuery("SELECT * FROM estoque WHERE Qtde > :Qtde ORDER BY Codigo");
  detail->SetRequestLive(true);
  detail->SetDataSource(&source);
  detail->Open();
  detail->BeginCachedUpdates();
  detail->First();
  detail->Edit();
  detail->FieldByName("Qtde").SetAsInteger(33);
  detail->Post();
  master->Last(); // E (50): running again would close the query and lose the change
  EXPECT_TRUE(detail->CachingUpdates());
  EXPECT_EQ(Walk(*detail), (Rows{{"C", 33}, {"D", 40}, {"E", 50}}));
  detail->ApplyCachedUpdates();
  EXPECT_EQ(OtherSessionRows(), (Rows{{"A", 10}, {"B", 20}, {"C", 33}, {"D", 40}, {"E", 50}}));
  master->First(); // A (10): the query follows its master again
  EXPECT_EQ(Walk(*detail), (Rows{{"B", 20}, {"C", 33}, {"D", 40}, {"E", 50}}));
}

TEST_P(QueryDataset, RowLimitPlanAndProgress) {
  auto query = MakeQuery("SELECT Codigo FROM estoque ORDER BY Codigo");
  query->SetMaxRowCount(2);
  query->Open();
  EXPECT_EQ(query->RecordCount(), 2);
  query->Close();
  // A changed limit reaches a statement already prepared; -1 is no limit.
  query->Prepare();
  query->SetMaxRowCount(-1);
  query->Open();
  EXPECT_EQ(query->RecordCount(), 5);
  query->Close();
  query->SetMaxRowCount(3);
  query->Open();
  EXPECT_EQ(query->RecordCount(), 3);
  query->Close();
  query->UnPrepare();

  // The plan of the statement run, only when asked.
  query->SetMaxRowCount(-1);
  query->Open();
  EXPECT_EQ(query->Plan().Count(), 0);
  query->Close();
  query->SetGeneratePlan(true);
  query->Open();
  ASSERT_GT(query->Plan().Count(), 0);
  EXPECT_NE(query->Plan().Text().find("estoque"), std::string::npos) << query->Plan().Text();
  query->Close();

  // Progress of a change: aborting at the first report stops the UPDATE and its own transaction
  // rolls back, so no row changes.
  auto update = MakeQuery("UPDATE estoque SET Qtde = Qtde + 1");
  std::vector<int> reports;
  update->OnQueryProgress = [&](TQORVANQuery&, uint16_t percent, bool& abort) {
    reports.push_back(percent);
    abort = true;
  };
  update->ExecSQL();
  EXPECT_EQ(reports.size(), 1u);
  auto check = MakeQuery("SELECT Codigo, Qtde FROM estoque ORDER BY Codigo");
  check->Open();
  EXPECT_EQ(Walk(*check), (Rows{{"A", 10}, {"B", 20}, {"C", 30}, {"D", 40}, {"E", 50}}));
  check->Close();
  // Without abort every step is reported up to 100 and every row changes.
  reports.clear();
  update->OnQueryProgress = [&](TQORVANQuery&, uint16_t percent, bool&) { reports.push_back(percent); };
  update->ExecSQL();
  EXPECT_EQ(update->RowsAffected(), 5);
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back(), 100);
}

TEST_P(QueryDataset, MaintenanceStatementsReportThroughTheQueryEvents) {
  auto query = MakeQuery("SELECT 1 FROM estoque");
  std::vector<std::string> heard;
  const auto progress = [&](const char* name) {
    return [&heard, name](TQORVANDataSet& sender, uint16_t percent) {
      EXPECT_EQ(sender.Name(), "q");
      heard.push_back(std::string(name) + " " + std::to_string(percent));
    };
  };
  query->SetName("q");
  query->OnIndexProgress = progress("index");
  query->OnAlterProgress = progress("alter");
  query->OnOptimizeProgress = progress("optimize");
  query->OnVerifyProgress = [&](TQORVANDataSet&, const std::string& step, uint16_t percent) {
    heard.push_back("verify " + step + " " + std::to_string(percent));
  };
  std::vector<std::string> log;
  query->OnVerifyLog = [&](TQORVANDataSet&, const std::string& line) { log.push_back(line); };
  struct Case {
    const char* SQL;
    const char* Event; // the start of the reports it gives
  };
  const Case cases[] = {
      {"CREATE INDEX PorNome ON estoque (Nome)", "index "},
      {"ALTER TABLE estoque ADD Extra INTEGER", "alter "},
      {"OPTIMIZE TABLE estoque", "optimize "},
      {"VERIFY TABLE estoque", "verify "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.SQL);
    heard.clear();
    query->SQL().SetText(c.SQL);
    query->ExecSQL();
    ASSERT_FALSE(heard.empty());
    for (const std::string& report : heard)
      EXPECT_EQ(report.rfind(c.Event, 0), 0u) << report;
    EXPECT_EQ(query->DBFlags(), 0);
  }
  EXPECT_FALSE(log.empty());

  // A unique index over a repeated quantity asks before dropping a record; stopping keeps them all.
  database->Execute("UPDATE estoque SET Qtde = 10 WHERE Codigo = 'B'");
  std::vector<std::pair<TDataLossCause, std::string>> losses;
  query->OnDataLost = [&](TQORVANDataSet&, TDataLossCause cause, const std::string& context,
                          bool& continueWork, bool&) {
    losses.emplace_back(cause, context);
    continueWork = false;
  };
  query->SQL().SetText("CREATE UNIQUE INDEX PorQtdeUnica ON estoque (Qtde)");
  query->ExecSQL();
  EXPECT_EQ(losses, (std::vector<std::pair<TDataLossCause, std::string>>{
                        {TDataLossCause::dlKeyViolation, "PorQtdeUnica"}}));
  EXPECT_EQ(query->DBFlags(), 0);
  auto count = MakeQuery("SELECT COUNT(*) AS N FROM estoque");
  count->Open();
  EXPECT_EQ(count->FieldByName("N").AsInteger(), 5);
  std::vector<std::string> names = MakeTable()->GetIndexNames();
  EXPECT_EQ(std::count(names.begin(), names.end(), "PorQtdeUnica"), 0);
}

TEST_P(QueryDataset, ResultExportsToTextAndStreamsAndTakesRowsIn) {
  auto query = MakeQuery("SELECT Codigo, Qtde FROM estoque WHERE Qtde > 25 ORDER BY Codigo");
  // A remote session names files of the database folder by plain names.
  const std::string file = Remote() ? "saida.txt" : dir.File("saida.txt");
  EXPECT_THROW(query->ExportTable(file), EDatabaseError) << "a closed query has no result";
  query->Open();
  query->Last();
  // Through a server the counts of export and import do not travel: they are 0.
  EXPECT_EQ(query->ExportTable(file, ';', false, {"Codigo"}), Remote() ? 0 : 3);
  std::ifstream in(dir.File("saida.txt"), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "\"C\"\r\n\"D\"\r\n\"E\"\r\n");
  // The query stays on its record.
  EXPECT_EQ(query->FieldByName("Codigo").AsString(), "E");

  platform::TMemoryStream stream;
  query->SaveToStream(stream);
  EXPECT_GT(stream.Size(), 0);
  // The rows of the stream added to another query's result.
  auto other = MakeQuery("SELECT Codigo, Qtde FROM estoque WHERE Qtde < 25");
  other->Open();
  stream.SetPosition(0);
  other->LoadFromStream(stream);
  Rows rows = Walk(*other);
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, (Rows{{"A", 10}, {"B", 20}, {"C", 30}, {"D", 40}, {"E", 50}}));
  {
    std::ofstream out(dir.File("mais.txt"), std::ios::binary);
    out << "'F',60\r\n";
  }
  EXPECT_EQ(other->ImportTable(Remote() ? "mais.txt" : dir.File("mais.txt"), ',', false, {"Codigo", "Qtde"}),
            Remote() ? 0 : 1);
  EXPECT_EQ(other->RecordCount(), 6);
  // A result's copy of the rows, not the table, took them.
  auto table = MakeQuery("SELECT COUNT(*) AS N FROM estoque");
  table->Open();
  EXPECT_EQ(table->FieldByName("N").AsInteger(), 5);
}

TEST_P(QueryDataset, ProviderCopiesASelectIntoAClientDatasetSortedAndLocated) {
  auto query = MakeQuery("SELECT Codigo, Qtde, Nome FROM estoque WHERE Qtde > :Q ORDER BY Qtde DESC");
  query->ParamByName("Q").SetAsInteger(15);
  EXPECT_EQ(query->PSGetTableName(), "estoque");
  platform::TDataSetProvider provider;
  provider.SetDataSet(query.get());
  platform::TClientDataSet client;
  client.SetProvider(&provider);
  client.Open();
  // The copy takes the order of the ORDER BY (the query's default order).
  EXPECT_EQ(Walk(client), (Rows{{"E", 50}, {"D", 40}, {"C", 30}, {"B", 20}}));
  std::unique_ptr<platform::TIndexDef> order = query->PSGetDefaultOrder();
  ASSERT_NE(order, nullptr);
  EXPECT_EQ(order->Fields, "Qtde");
  EXPECT_EQ(order->DescFields, "Qtde");
  // Sorted again and searched in the client.
  client.SetIndexFieldNames("Codigo");
  EXPECT_EQ(Walk(client), (Rows{{"B", 20}, {"C", 30}, {"D", 40}, {"E", 50}}));
  EXPECT_TRUE(client.Locate("Nome", TVariant("nome D"), {}));
  EXPECT_EQ(client.FieldByName("Codigo").AsString(), "D");
  EXPECT_FALSE(client.Locate("Codigo", TVariant("A"), {}));

  // A change of the copy goes back to the query's table.
  ASSERT_TRUE(client.Locate("Codigo", TVariant("C"), {}));
  client.Edit();
  client.FieldByName("Qtde").SetAsInteger(33);
  client.Post();
  EXPECT_EQ(client.ApplyUpdates(0), 0);
  EXPECT_EQ(OtherSessionRows(), (Rows{{"A", 10}, {"B", 20}, {"C", 33}, {"D", 40}, {"E", 50}}));

  // The provider's parameters reach the query, which closes for its next copy.
  platform::TParams* params = query->PSGetParams();
  ASSERT_NE(params, nullptr);
  ASSERT_EQ(params->Count(), 1);
  EXPECT_EQ((*params)[0].Name, "Q");
  platform::TParams newer;
  newer.CreateParam(platform::ftInteger, "Q").SetValue(TVariant(35));
  query->PSSetParams(newer);
  EXPECT_FALSE(query->Active());
  EXPECT_EQ(query->ParamByName("Q").Value().AsInteger(), 35);
  client.Close();
  client.Open();
  EXPECT_EQ(client.RecordCount(), 2);
}

// A client copy holds what the query shows, field by field: values of every kind, NULLs, texts that
// fill their field, texts shorter than the one before them, memos; its rows keep the query's order and
// count, and a query with scroll handlers hears them once per row walked.
TEST_P(QueryDataset, AClientCopyHoldsTheQuerysValuesOfEveryKind) {
  auto kinds = MakeCreatingTable("tipos");
  for (auto [name, type, size] :
       {std::tuple{"N", platform::ftAutoInc, 0}, std::tuple{"I", platform::ftInteger, 0},
        std::tuple{"P", platform::ftSmallint, 0}, std::tuple{"W", platform::ftWord, 0},
        std::tuple{"L", platform::ftLargeint, 0}, std::tuple{"F", platform::ftFloat, 0},
        std::tuple{"M", platform::ftCurrency, 0}, std::tuple{"B", platform::ftBCD, 4},
        std::tuple{"D", platform::ftDate, 0}, std::tuple{"H", platform::ftTime, 0},
        std::tuple{"T", platform::ftDateTime, 0}, std::tuple{"S", platform::ftBoolean, 0},
        std::tuple{"C", platform::ftFixedChar, 3}, std::tuple{"V", platform::ftString, 8},
        std::tuple{"O", platform::ftMemo, 0}})
    kinds->FieldDefs().Add(name, type, size);
  kinds->CreateTable();
  OnCaseSession(kinds);
  kinds->Open();
  kinds->Append();
  kinds->FieldByName("I").SetAsInteger(-7);
  kinds->FieldByName("P").SetAsInteger(-3);
  kinds->FieldByName("W").SetAsInteger(65535);
  kinds->FieldByName("L").SetValue(TVariant(int64_t{9000000000}));
  kinds->FieldByName("F").SetAsFloat(1.5);
  kinds->FieldByName("M").SetAsFloat(12.34);
  kinds->FieldByName("B").SetAsString("5,6789");
  kinds->FieldByName("D").SetAsDateTime(45351);
  kinds->FieldByName("H").SetAsDateTime(0.5);
  kinds->FieldByName("T").SetAsDateTime(45351.75);
  kinds->FieldByName("S").SetAsBoolean(true);
  kinds->FieldByName("C").SetAsString("ab");
  kinds->FieldByName("V").SetAsString("12345678");
  kinds->FieldByName("O").SetAsString("uma nota");
  kinds->Post();
  kinds->Append();
  kinds->FieldByName("I").SetAsInteger(0);
  kinds->FieldByName("V").SetAsString("x");
  kinds->Post();
  kinds->Append();
  kinds->FieldByName("S").SetAsBoolean(false);
  kinds->FieldByName("V").SetAsString("ação");
  kinds->Post();
  kinds->Close();

  auto query = MakeQuery("SELECT * FROM tipos ORDER BY N");
  platform::TDataSetProvider provider;
  provider.Options.insert(platform::TProviderOption::poRetainServerOrder);
  provider.SetDataSet(query.get());
  platform::TClientDataSet client;
  client.SetProvider(&provider);
  client.Open();
  query->Open();
  ASSERT_EQ(client.RecordCount(), 3);
  ASSERT_EQ(client.Fields().Count(), query->Fields().Count());
  client.First();
  for (query->First(); !query->Eof(); query->Next(), client.Next()) {
    for (platform::TField* field : query->Fields().Items()) {
      platform::TField& copy = client.FieldByName(field->FieldName());
      SCOPED_TRACE(field->FieldName() + " of row " + std::to_string(client.RecNo()));
      EXPECT_EQ(copy.DataType(), field->DataType());
      EXPECT_EQ(copy.IsNull(), field->IsNull());
      EXPECT_EQ(copy.Value(), field->Value());
    }
  }
  EXPECT_TRUE(client.Eof());
  client.First();
  EXPECT_EQ(client.FieldByName("V").AsString(), "12345678");
  EXPECT_EQ(client.FieldByName("B").AsString(), "5,6789");
  EXPECT_EQ(client.FieldByName("O").AsString(), "uma nota");
  client.Next();
  EXPECT_TRUE(client.FieldByName("F").IsNull());
  EXPECT_EQ(client.FieldByName("V").AsString(), "x");
  client.Next();
  EXPECT_EQ(client.FieldByName("V").AsString(), "ação");
  EXPECT_FALSE(client.FieldByName("S").AsBoolean());
  EXPECT_TRUE(client.FieldByName("S").Value() == TVariant(false));

  // An open query with scroll handlers: each row walked is heard, and the query ends where Next
  // would leave it.
  int before = 0, after = 0;
  query->BeforeScroll = [&](platform::TDataSet&) { ++before; };
  query->AfterScroll = [&](platform::TDataSet&) { ++after; };
  client.Close();
  client.Open();
  EXPECT_EQ(client.RecordCount(), 3);
  EXPECT_EQ(before, 4); // First and three steps
  EXPECT_EQ(after, 4);
  EXPECT_TRUE(query->Active());
  EXPECT_TRUE(query->Eof());
  EXPECT_EQ(query->FieldByName("V").AsString(), "ação");
}

TEST_P(QueryDataset, ProviderStatementsThatReturnRowsComeBackAsAnOpenQuery) {
  auto query = MakeQuery("SELECT Codigo FROM estoque");
  platform::TParams params;
  params.CreateParam(platform::ftInteger, "Q").SetValue(TVariant(25));
  std::unique_ptr<platform::TDataSet> rows;
  EXPECT_EQ(query->PSExecuteStatement("SELECT Codigo, Qtde FROM estoque WHERE Qtde > :Q ORDER BY Codigo",
                                      &params, &rows),
            3);
  ASSERT_NE(rows, nullptr);
  ASSERT_TRUE(rows->Active());
  EXPECT_EQ(Walk(*rows), (Rows{{"C", 30}, {"D", 40}, {"E", 50}}));
  rows.reset();
  // Nothing holds the database once the rows are gone.
  EXPECT_EQ(query->DBFlags(), 0);
}

TEST(QuerySQLText, TableNameAndOrderReadFromTheText) {
  struct Case {
    const char* SQL;
    const char* Table;
    const char* Fields; // null: no order
    const char* DescFields;
  };
  const Case cases[] = {
      {"SELECT * FROM estoque", "estoque", nullptr, ""},
      {"select a, b from \"minha tabela\" t order by t.b desc, 1", "minha tabela", "b;a", "b"},
      {"SELECT * FROM [itens] ORDER BY \"Nome X\" ASC", "itens", "Nome X", ""},
      {"SELECT * FROM a, b ORDER BY a.x", "", "x", ""},
      {"SELECT * FROM a INNER JOIN b ON a.id = b.id", "", nullptr, ""},
      {"SELECT 'FROM x' AS t /* FROM y */ FROM z -- FROM w", "z", nullptr, ""},
      {"SELECT * FROM p WHERE id IN (SELECT id FROM q ORDER BY id)", "p", nullptr, ""},
      {"SELECT * FROM p ORDER BY UPPER(Nome)", "p", nullptr, ""},
      {"SELECT * FROM p ORDER BY 3", "p", nullptr, ""},
      {"UPDATE p SET x = 1", "", nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.SQL);
    EXPECT_EQ(platform::GetTableNameFromSQL(c.SQL), c.Table);
    std::unique_ptr<platform::TIndexDef> order = platform::GetIndexForOrderBy(c.SQL, {"a", "b"});
    if (c.Fields == nullptr) {
      EXPECT_EQ(order, nullptr);
      continue;
    }
    ASSERT_NE(order, nullptr);
    EXPECT_EQ(order->Fields, c.Fields);
    EXPECT_EQ(order->DescFields, c.DescFields);
  }
}

} // namespace query_dataset_test
} // namespace qorvan::test
