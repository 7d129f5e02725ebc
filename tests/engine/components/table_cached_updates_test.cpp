// Cached updates on the table component over real table files: changes kept in the private copy
// until applied, an apply that fails midway leaving the table as it was and the copy still there,
// each answer of the error event, and the filters and range coming back after a cancel.

#include "engine/components/record_object.h"
#include "engine/runtime/engine_error.h"
#include "platform/data/db_error.h"
#include "tests/engine/components/session_kinds_fixture.h"

#include <map>

namespace qorvan::test {
namespace table_cached_updates_test {

using platform::TUpdateAction;
using platform::TVariant;

class CachedUpdates : public SessionKindsTest {
protected:
  void SetUp() override {
    SessionKindsTest::SetUp();
    CreateEstoque();
    table = MakeTable();
    table->Open();
    Insert(*table, "A1", 5);
    Insert(*table, "B2", 2);
    Insert(*table, "C3", 9);
    other = MakeTable();
    other->Open();
  }

  // code -> quantity as a second component over the table sees them.
  std::map<std::string, int> Stored() {
    other->Close();
    other->Open();
    return Rows(*other);
  }

  static std::map<std::string, int> Rows(TQORVANTable& t) {
    std::map<std::string, int> rows;
    for (t.First(); !t.Eof(); t.Next())
      rows[t.FieldByName("Codigo").AsString()] = t.FieldByName("Qtde").AsInteger();
    return rows;
  }

  // In the cache: B2 gets 20, C3 goes, and D4 and then `code` (99) come in.
  void CacheChanges(const std::string& code) {
    table->BeginCachedUpdates();
    ASSERT_TRUE(table->Locate("Codigo", TVariant("B2"), {}));
    table->Edit();
    table->FieldByName("Qtde").SetAsInteger(20);
    table->Post();
    ASSERT_TRUE(table->Locate("Codigo", TVariant("C3"), {}));
    table->Delete();
    Insert(*table, "D4", 4);
    Insert(*table, code, 99);
  }

  // Another user renames A1 to E5 while the copy is out.
  void TakeE5Elsewhere() {
    ASSERT_TRUE(other->Locate("Codigo", TVariant("A1"), {}));
    other->Edit();
    other->FieldByName("Codigo").SetAsString("E5");
    other->Post();
  }

  const std::map<std::string, int> original{{"A1", 5}, {"B2", 2}, {"C3", 9}};
  std::unique_ptr<TQORVANTable> table, other;
};
QORVAN_ON_BOTH_SESSION_KINDS(CachedUpdates);

// Applying a cache to a remote table: the server asks the error event about a refused record with a
// one-byte answer, so a record the event changed cannot travel back for a retry.
constexpr const char* kRemoteRetryEdits = "a remote retry cannot carry the record the event changed";

TEST_P(CachedUpdates, ChangesStayInTheCopyUntilApplied) {
  CacheChanges("E5");
  EXPECT_TRUE(table->CachingUpdates());
  table->BeginCachedUpdates(); // a second begin changes nothing
  EXPECT_EQ(Rows(*table), (std::map<std::string, int>{{"A1", 5}, {"B2", 20}, {"D4", 4}, {"E5", 99}}));
  EXPECT_EQ(Stored(), original);
  table->ApplyCachedUpdates();
  EXPECT_FALSE(table->CachingUpdates());
  const std::map<std::string, int> applied{{"A1", 5}, {"B2", 20}, {"D4", 4}, {"E5", 99}};
  EXPECT_EQ(Stored(), applied);
  EXPECT_EQ(Rows(*table), applied);
  EXPECT_EQ(table->RecordCount(), 4);

  // A refresh while caching takes the copy from the table again.
  table->BeginCachedUpdates();
  Insert(*other, "G7", 7);
  EXPECT_EQ(Rows(*table).count("G7"), 0u);
  table->Refresh();
  EXPECT_EQ(Rows(*table).at("G7"), 7);
  EXPECT_TRUE(table->CachingUpdates());
  table->CancelCachedUpdates();
}

TEST_P(CachedUpdates, ApplyFailingMidwayRollsBackAndKeepsTheCopy) {
  // Another user takes E5 after the copy was made: the last insert breaks the unique code index after
  // the other changes went in.
  CacheChanges("E5");
  TakeE5Elsewhere();
  try {
    table->ApplyCachedUpdates();
    ADD_FAILURE() << "a duplicate code applied";
  } catch (const EQORVANEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), 9729);
  }
  const std::map<std::string, int> before{{"E5", 5}, {"B2", 2}, {"C3", 9}};
  EXPECT_EQ(Stored(), before) << "nothing of the apply stays";
  EXPECT_TRUE(table->CachingUpdates());
  // The copy still holds every change; mended, it applies.
  ASSERT_TRUE(table->Locate("Qtde", TVariant(99), {}));
  table->Edit();
  table->FieldByName("Codigo").SetAsString("F6");
  table->Post();
  table->ApplyCachedUpdates();
  EXPECT_EQ(Stored(), (std::map<std::string, int>{{"E5", 5}, {"B2", 20}, {"D4", 4}, {"F6", 99}}));
}

TEST_P(CachedUpdates, ErrorEventAnswers) {
  struct Case {
    TUpdateAction action;
    std::map<std::string, int> stored;
    bool caching;
  };
  // E5 is taken by another user while the copy holds a new E5 of its own.
  const std::map<std::string, int> withoutBad{{"E5", 5}, {"B2", 20}, {"D4", 4}};
  const std::map<std::string, int> untouched{{"E5", 5}, {"B2", 2}, {"C3", 9}};
  const std::vector<Case> cases{
      {TUpdateAction::uaSkip, withoutBad, false},
      {TUpdateAction::uaApplied, withoutBad, false},
      // Remotely the changed record cannot reach the server: the error is passed on instead of a retry
      // of the server's own copy that would never end.
      Remote() ? Case{TUpdateAction::uaRetry, untouched, true}
               : Case{TUpdateAction::uaRetry, {{"E5", 5}, {"B2", 20}, {"D4", 4}, {"R9", 99}}, false},
      {TUpdateAction::uaAbort, untouched, true},
      {TUpdateAction::uaFail, untouched, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.action));
    int calls = 0;
    table->OnCachedUpdateError = [&](TQORVANDataSet& sender, TQORVANRecord& record,
                                     const std::exception& error, TUpdateType type, TUpdateAction& action) {
      EXPECT_EQ(&sender, table.get());
      EXPECT_EQ(type, TUpdateType::utInsert);
      EXPECT_NE(std::string(error.what()).find("Duplicate key"), std::string::npos) << error.what();
      EXPECT_EQ(action, TUpdateAction::uaFail);
      ++calls;
      if (c.action == TUpdateAction::uaRetry && calls == 1)
        record.SetFieldValue("Codigo", TVariant("R9"));
      action = c.action;
    };
    CacheChanges("E5");
    TakeE5Elsewhere();
    if (c.action == TUpdateAction::uaAbort)
      EXPECT_THROW(table->ApplyCachedUpdates(), platform::EAbort);
    else if (c.action == TUpdateAction::uaFail || (Remote() && c.action == TUpdateAction::uaRetry))
      EXPECT_THROW(table->ApplyCachedUpdates(), EQORVANEngineError);
    else
      table->ApplyCachedUpdates();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(Stored(), c.stored);
    EXPECT_EQ(table->CachingUpdates(), c.caching);
    // Back to the three records for the next case.
    table->CancelCachedUpdates();
    table->Close();
    table->SetExclusive(true);
    other->Close();
    table->EmptyTable();
    table->SetExclusive(false);
    table->Open();
    other->Open();
    Insert(*table, "A1", 5);
    Insert(*table, "B2", 2);
    Insert(*table, "C3", 9);
  }
}

TEST_P(CachedUpdates, TheErrorEventReadsTheMemosOfTheFailingRecordAndARetryWritesThem) {
  if (Remote())
    GTEST_SKIP() << kRemoteRetryEdits;
  // B2 and C3 have memos. In the copy B2 gets another memo and the code E5, which another user takes
  // meanwhile; C3 is deleted while another user changes it; a new F6 with a memo of its own meets
  // another user's new record.
  for (const auto& [code, memo] :
       {std::pair{"B2", "guardado na prateleira 7"}, std::pair{"C3", "vence em maio"}}) {
    ASSERT_TRUE(table->Locate("Codigo", TVariant(code), {}));
    table->Edit();
    table->FieldByName("Obs").SetAsString(memo);
    table->Post();
  }
  table->BeginCachedUpdates();
  ASSERT_TRUE(table->Locate("Codigo", TVariant("B2"), {}));
  table->Edit();
  table->FieldByName("Codigo").SetAsString("E5");
  table->FieldByName("Obs").SetAsString("na prateleira 9");
  table->Post();
  ASSERT_TRUE(table->Locate("Codigo", TVariant("C3"), {}));
  table->Delete();
  table->Append();
  table->FieldByName("Codigo").SetAsString("F6");
  table->FieldByName("Obs").SetAsString("nova caixa");
  table->Post();
  TakeE5Elsewhere();
  ASSERT_TRUE(other->Locate("Codigo", TVariant("C3"), {}));
  other->Edit();
  other->FieldByName("Qtde").SetAsInteger(1);
  other->Post();
  Insert(*other, "F6", 6);

  struct Seen {
    TUpdateType type;
    std::string memo, oldMemo;
    bool operator==(const Seen&) const = default;
  };
  std::vector<Seen> seen;
  table->OnCachedUpdateError = [&](TQORVANDataSet&, TQORVANRecord& record, const std::exception&,
                                   TUpdateType type, TUpdateAction& action) {
    platform::TField& memo = record.FieldByName("Obs");
    const TVariant old = memo.OldValue();
    seen.push_back({type, memo.AsString(), old.IsNull() ? "" : old.AsString()});
    action = TUpdateAction::uaSkip;
    if (type == TUpdateType::utUpdate && seen.size() == 1) {
      // Mended in the event, the change goes in on the retry with the memo written there.
      record.SetFieldValue("Codigo", TVariant("R9"));
      memo.SetAsString("corrigido");
      action = TUpdateAction::uaRetry;
    }
  };
  table->ApplyCachedUpdates();
  EXPECT_EQ(seen, (std::vector<Seen>{{TUpdateType::utUpdate, "na prateleira 9", "guardado na prateleira 7"},
                                     {TUpdateType::utDelete, "", "vence em maio"},
                                     {TUpdateType::utInsert, "nova caixa", ""}}));
  EXPECT_EQ(Stored(), (std::map<std::string, int>{{"E5", 5}, {"R9", 2}, {"C3", 1}, {"F6", 6}}));
  ASSERT_TRUE(other->Locate("Codigo", TVariant("R9"), {}));
  EXPECT_EQ(other->FieldByName("Obs").AsString(), "corrigido");
}

TEST_P(CachedUpdates, CancelDropsTheChangesAndBringsBackFiltersAndRange) {
  table->SetFilter("Qtde > 2");
  table->SetFilterOptions({platform::TFilterOption::foCaseInsensitive});
  table->SetFiltered(true);
  table->SetIndexName("PorCodigo");
  table->SetRange({TVariant("A1")}, {TVariant("B9")});
  EXPECT_EQ(Rows(*table), (std::map<std::string, int>{{"A1", 5}}));

  table->BeginCachedUpdates();
  // The copy holds what the table showed, without filter or range of its own.
  EXPECT_FALSE(table->Filtered());
  EXPECT_EQ(table->Filter(), "");
  EXPECT_FALSE(table->Ranged());
  EXPECT_EQ(Rows(*table), (std::map<std::string, int>{{"A1", 5}}));
  Insert(*table, "Z9", 1);
  EXPECT_EQ(table->RecordCount(), 2);

  table->CancelCachedUpdates();
  EXPECT_FALSE(table->CachingUpdates());
  EXPECT_TRUE(table->Filtered());
  EXPECT_EQ(table->Filter(), "Qtde > 2");
  EXPECT_EQ(table->FilterOptions(), platform::TFilterOptions{platform::TFilterOption::foCaseInsensitive});
  EXPECT_TRUE(table->Ranged());
  EXPECT_EQ(Rows(*table), (std::map<std::string, int>{{"A1", 5}}));
  table->CancelRange();
  EXPECT_EQ(Rows(*table), (std::map<std::string, int>{{"A1", 5}, {"C3", 9}}));
  EXPECT_EQ(Stored(), original);

  // Closing while caching drops the copy unapplied.
  table->BeginCachedUpdates();
  Insert(*table, "Z9", 1);
  table->Close();
  EXPECT_FALSE(table->CachingUpdates());
  EXPECT_EQ(Stored(), original);
  table->Open();
  EXPECT_EQ(Rows(*table), (std::map<std::string, int>{{"A1", 5}, {"C3", 9}}));
}

TEST_P(CachedUpdates, ADetailKeepsItsMasterRecordWhileCaching) {
  Insert(*table, "D4", 5);
  auto master = MakeTable();
  master->SetIndexName("PorQtde");
  master->Open();
  platform::TDataSource source;
  auto detail = OpenQtdeDetail(source, *master);
  ASSERT_TRUE(master->FindKey({TVariant(int32_t{5})}));
  detail->BeginCachedUpdates();
  ASSERT_TRUE(master->FindKey({TVariant(int32_t{2})}));
  EXPECT_EQ(Rows(*detail), (std::map<std::string, int>{{"A1", 5}, {"D4", 5}}));
  detail->Append();
  EXPECT_TRUE(detail->FieldByName("Qtde").IsNull()) << "the master's move is not followed";
  detail->FieldByName("Codigo").SetAsString("E5");
  detail->FieldByName("Qtde").SetAsInteger(5);
  detail->Post();
  detail->ApplyCachedUpdates();
  EXPECT_EQ(Stored().at("E5"), 5);
  EXPECT_EQ(detail->MasterSource(), &source);
  EXPECT_EQ(Rows(*detail), (std::map<std::string, int>{{"B2", 2}}))
      << "after the apply it follows the master";
  detail->Close();
}

} // namespace table_cached_updates_test
} // namespace qorvan::test
