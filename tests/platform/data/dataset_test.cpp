// The dataset base driven through a vector-backed dataset on the record contract: opening, navigation,
// the editing paths with their events, state errors, bookmarks, resynchronising after deletes,
// calculated fields, data links and a detail following its master.

#include "tests/platform/data/vector_dataset.h"
#include "tests/support/error_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using qorvan::test::ErrorMessageOf;
using qorvan::test::Ids;

namespace platform::testing {
namespace dataset_test {

// Builds a closed dataset of numbered rows and drives it through the public dataset interface.
// Every test starts from such a dataset, so row i is known in advance: Id i, Nome "P" plus i,
// Valor i * 1.5. The tests then open it, move, edit or delete, and check the current record, the
// flags and the remaining ids. Later tests attach data sources, links and a detail dataset to see
// how changes in one dataset reach its listeners.
std::unique_ptr<TVectorDataSet> People(int rows) {
  auto ds = std::make_unique<TVectorDataSet>(
      std::vector<TFieldDef>{Def("Id", ftInteger), Def("Nome", ftString, 20), Def("Valor", ftFloat)});
  for (int i = 1; i <= rows; ++i) {
    ds->AddRow({TVariant(i), TVariant("P" + std::to_string(i)), TVariant(i * 1.5)});
  }
  return ds;
}

TEST(DataSetBase, EmptyOpenIsAtBothEndsAndOpenCloseAreIdempotent) {
  auto ds = People(0);
  ds->Close();
  EXPECT_TRUE(ds->Eof());
  ds->Open();
  ds->Open();
  EXPECT_TRUE(ds->Active());
  EXPECT_TRUE(ds->Eof());
  EXPECT_TRUE(ds->Bof());
  EXPECT_TRUE(ds->IsEmpty());
  EXPECT_EQ(ds->RecordCount(), 0);
  EXPECT_TRUE(ds->FieldByName("Nome").IsNull());
  ds->Close();
  ds->Close();
  EXPECT_FALSE(ds->Active());
  EXPECT_EQ(ds->Fields().Count(), 0); // default fields go with the cursor
}

TEST(DataSetBase, NavigationKeepsBofAndEof) {
  auto ds = People(3);
  ds->Open();
  EXPECT_TRUE(ds->Bof());
  EXPECT_FALSE(ds->Eof());
  EXPECT_EQ(ds->FieldByName("id").AsInteger(), 1); // names ignore case
  // Asks for 5 steps from record 1 of 3 and gets the 2 that were possible. Being cut short leaves
  // the cursor on the last record with Eof set.
  EXPECT_EQ(ds->MoveBy(5), 2);
  EXPECT_TRUE(ds->Eof());
  EXPECT_EQ(ds->FieldByName("Id").AsInteger(), 3);
  ds->Prior();
  EXPECT_FALSE(ds->Eof());
  EXPECT_EQ(ds->FieldByName("Id").AsInteger(), 2);
  EXPECT_EQ(ds->MoveBy(-5), -1);
  EXPECT_TRUE(ds->Bof());
  ds->Last();
  EXPECT_TRUE(ds->Eof());
  EXPECT_EQ(ds->FieldByName("Nome").AsString(), "P3");
  EXPECT_EQ(Ids(*ds), (std::vector<int>{1, 2, 3}));
}

// One editing path: action runs on a freshly opened dataset with ids 1 to 3, events lists what the
// action alone must fire, in order, and ids lists the rows left afterwards.
struct EditingCase {
  const char* name;
  std::function<void(TDataSet&)> action;
  std::vector<std::string> events;
  std::vector<int> ids;
};

TEST(DataSetBase, EditingPathsFireTheirEventsInOrder) {
  const std::vector<EditingCase> cases = {
      {"edit and post",
       [](TDataSet& ds) {
         ds.Next();
         ds.Edit();
         ds.FieldByName("Id").SetAsInteger(20);
         ds.Post();
       },
       {"BeforeScroll", "AfterScroll", "BeforeEdit", "AfterEdit", "BeforePost", "AfterPost"},
       {1, 20, 3}},
      {"edit and cancel",
       [](TDataSet& ds) {
         ds.Edit();
         ds.FieldByName("Id").SetAsInteger(10);
         ds.Cancel();
       },
       {"BeforeEdit", "AfterEdit", "BeforeCancel", "AfterCancel"},
       {1, 2, 3}},
      {"insert and post",
       [](TDataSet& ds) {
         ds.Next();
         // Inserting leaves the current record, so the scroll events fire nested among the insert
         // events, and OnNewRecord comes before AfterInsert. The Next above makes record 2
         // current, so the new row lands between 1 and 2.
         ds.Insert();
         ds.FieldByName("Id").SetAsInteger(9);
         ds.Post();
       },
       {"BeforeScroll", "AfterScroll", "BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert",
        "AfterScroll", "BeforePost", "AfterPost"},
       {1, 9, 2, 3}},
      {"insert and cancel",
       [](TDataSet& ds) {
         ds.Insert();
         ds.Cancel();
       },
       {"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert", "AfterScroll", "BeforeCancel",
        "AfterCancel"},
       {1, 2, 3}},
      {"append and post",
       [](TDataSet& ds) {
         ds.Append();
         ds.FieldByName("Id").SetAsInteger(4);
         ds.Post();
       },
       {"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert", "AfterScroll", "BeforePost",
        "AfterPost"},
       {1, 2, 3, 4}},
      {"delete",
       [](TDataSet& ds) { ds.Delete(); },
       {"BeforeDelete", "BeforeScroll", "AfterDelete", "AfterScroll"},
       {2, 3}},
      {"edit left by moving posts",
       [](TDataSet& ds) {
         ds.Edit();
         ds.FieldByName("Id").SetAsInteger(7);
         // Next posts the pending edit before it scrolls, so both post events come ahead of
         // BeforeScroll.
         ds.Next();
       },
       {"BeforeEdit", "AfterEdit", "BeforePost", "AfterPost", "BeforeScroll", "AfterScroll"},
       {7, 2, 3}},
  };
  for (const EditingCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto ds = People(3);
    std::vector<std::string> log;
    // Builds a handler that logs its event's name. The name is captured as a pointer, so it must
    // outlive the handler, as string literals do.
    auto logger = [&log](const char* name) { return [&log, name](TDataSet&) { log.push_back(name); }; };
    ds->BeforeEdit = logger("BeforeEdit");
    ds->AfterEdit = logger("AfterEdit");
    ds->BeforeInsert = logger("BeforeInsert");
    ds->AfterInsert = logger("AfterInsert");
    ds->BeforePost = logger("BeforePost");
    ds->AfterPost = logger("AfterPost");
    ds->BeforeCancel = logger("BeforeCancel");
    ds->AfterCancel = logger("AfterCancel");
    ds->BeforeDelete = logger("BeforeDelete");
    ds->AfterDelete = logger("AfterDelete");
    ds->BeforeScroll = logger("BeforeScroll");
    ds->AfterScroll = logger("AfterScroll");
    ds->OnNewRecord = logger("OnNewRecord");
    ds->Open();
    // Drops whatever opening logged, since the expected lists cover only the action.
    log.clear();
    c.action(*ds);
    EXPECT_EQ(log, c.events);
    EXPECT_EQ(ds->State(), TDataSetState::dsBrowse);
    ds->BeforeScroll = nullptr;
    ds->AfterScroll = nullptr;
    EXPECT_EQ(Ids(*ds), c.ids);
  }
}

// Nome is made required and then cleared, so Post fails its check and hands the error to
// OnPostError. The first handler repairs the value and asks for a retry, which succeeds, so it
// runs only once. The second asks for an abort, which surfaces as EAbort.
TEST(DataSetBase, PostErrorEventCanRetryOrAbort) {
  auto ds = People(1);
  ds->Open();
  ds->FieldDefs(); // fields exist once open
  ds->Fields()[1].SetRequired(true);
  ds->Edit();
  ds->FieldByName("Nome").Clear();
  int calls = 0;
  ds->OnPostError = [&calls](TDataSet& d, const std::exception& e, TDataAction& action) {
    EXPECT_EQ(std::string(e.what()), "Field 'Nome' must have a value");
    if (++calls == 1) {
      d.FieldByName("Nome").SetAsString("fixed");
      action = TDataAction::daRetry;
    }
  };
  ds->Post();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(ds->FieldByName("Nome").AsString(), "fixed");
  ds->Edit();
  ds->FieldByName("Nome").Clear();
  ds->OnPostError = [](TDataSet&, const std::exception&, TDataAction& action) {
    action = TDataAction::daAbort;
  };
  EXPECT_THROW(ds->Post(), EAbort);
  // An aborted post leaves the edit open, so the record can still be corrected or cancelled.
  EXPECT_EQ(ds->State(), TDataSetState::dsEdit);
}

// Errors raised by the dataset and its fields start with the dataset's name once it has one. The
// dataset starts with no rows so that Delete meets the empty case.
TEST(DataSetBase, StateErrorsCarryTheirTexts) {
  auto ds = People(0);
  ds->SetName("Tabela1");
  EXPECT_EQ(ErrorMessageOf([&] { ds->Edit(); }),
            "Tabela1: Cannot perform this operation on a closed dataset");
  EXPECT_EQ(ErrorMessageOf([&] { ds->Next(); }),
            "Tabela1: Cannot perform this operation on a closed dataset");
  ds->Open();
  EXPECT_EQ(ErrorMessageOf([&] { ds->Delete(); }),
            "Tabela1: Cannot perform this operation on an empty dataset");
  EXPECT_EQ(ErrorMessageOf([&] { ds->FieldByName("Nada"); }), "Tabela1: Field 'Nada' not found");
  EXPECT_EQ(ErrorMessageOf([&] { ds->FieldByName("Id").SetAsInteger(1); }),
            "Tabela1: Dataset is not in edit or insert mode");
  EXPECT_EQ(ErrorMessageOf([&] { ds->Post(); }), "Tabela1: Dataset is not in edit or insert mode");
  ds->Append();
  ds->FieldByName("Id").SetAsInteger(1);
  // Set only after the first assignment, so the value 1 is already in the record and Post still
  // writes it.
  ds->Fields()[0].SetReadOnly(true);
  EXPECT_EQ(ErrorMessageOf([&] { ds->FieldByName("Id").SetAsInteger(2); }),
            "Tabela1: Field 'Id' cannot be modified");
  ds->Post();
  EXPECT_EQ(ds->FieldByName("Id").AsInteger(), 1);
  // The dataset is browsing and Id is read-only, yet the message is about the text: it is parsed
  // before either of those is checked. This message carries no dataset name.
  EXPECT_EQ(ErrorMessageOf([&] { ds->FieldByName("Id").SetAsString("x1"); }),
            "'x1' is not a valid integer value");
  EXPECT_EQ(ErrorMessageOf([&] { ds->CreateField("Calc", ftInteger, 0, TFieldKind::fkCalculated); }),
            "Tabela1: Cannot perform this operation on an open dataset");
}

TEST(DataSetBase, BookmarksReturnAndCompare) {
  auto ds = People(4);
  ds->Open();
  ds->Next();
  TBookmark second = ds->GetBookmark();
  ds->Last();
  TBookmark last = ds->GetBookmark();
  EXPECT_EQ(ds->CompareBookmarks(second, last), -1);
  EXPECT_EQ(ds->CompareBookmarks(last, second), 1);
  // An empty bookmark sorts after a real one, and two empty ones compare as equal.
  EXPECT_EQ(ds->CompareBookmarks(second, {}), -1);
  EXPECT_EQ(ds->CompareBookmarks({}, second), 1);
  EXPECT_EQ(ds->CompareBookmarks({}, {}), 0);
  ds->GotoBookmark(second);
  EXPECT_EQ(ds->FieldByName("Id").AsInteger(), 2);
  EXPECT_FALSE(ds->Eof());
  EXPECT_TRUE(ds->BookmarkValid(last));
  ds->GotoBookmark(last);
  ds->Delete();
  EXPECT_FALSE(ds->BookmarkValid(last));
  EXPECT_EQ(ErrorMessageOf([&] { ds->GotoBookmark(last); }), "Bookmark not found");
  ds->Append();
  EXPECT_TRUE(ds->GetBookmark().empty()); // an inserted record has no bookmark yet
  ds->Cancel();
}

TEST(DataSetBase, ResyncAfterDeletesAtBothEnds) {
  auto ds = People(3);
  ds->Open();
  ds->Last();
  ds->Delete();
  EXPECT_EQ(ds->FieldByName("Id").AsInteger(), 2);
  // Record 2 is now the last one, but Eof is false: the flag tells that a move reached the end,
  // not that the current record is the last.
  EXPECT_FALSE(ds->Eof());
  EXPECT_EQ(ds->RecordCount(), 2);
  ds->First();
  ds->Delete();
  EXPECT_EQ(ds->FieldByName("Id").AsInteger(), 2);
  // One record is left. Both flags being set together marks an empty dataset, as the checks after
  // the next Delete show.
  EXPECT_FALSE(ds->Bof() && ds->Eof());
  ds->Delete();
  EXPECT_TRUE(ds->IsEmpty());
  EXPECT_TRUE(ds->Eof());
  EXPECT_TRUE(ds->Bof());
  EXPECT_TRUE(ds->FieldByName("Id").IsNull());
}

TEST(DataSetBase, InsertGoesBeforeTheCurrentRecordAndIntoAnEmptyDataset) {
  auto ds = People(0);
  ds->Open();
  ds->Insert();
  ds->FieldByName("Id").SetAsInteger(5);
  ds->Post();
  EXPECT_EQ(ds->RecordCount(), 1);
  ds->First();
  ds->Insert();
  ds->FieldByName("Id").SetAsInteger(4);
  ds->Post();
  EXPECT_EQ(ds->FieldByName("Id").AsInteger(), 4);
  EXPECT_EQ(Ids(*ds), (std::vector<int>{4, 5}));
}

TEST(DataSetBase, OldValueAndModifiedDuringAnEdit) {
  auto ds = People(2);
  ds->Open();
  ds->Edit();
  EXPECT_FALSE(ds->Modified());
  ds->FieldByName("Nome").SetAsString("Novo");
  EXPECT_TRUE(ds->Modified());
  EXPECT_EQ(ds->FieldByName("Nome").AsString(), "Novo");
  // OldValue reads the record as it was before the edit, while AsString reads the pending value.
  // Cancel brings the old one back.
  EXPECT_EQ(ds->FieldByName("Nome").OldValue().AsString(), "P1");
  ds->Cancel();
  EXPECT_EQ(ds->FieldByName("Nome").AsString(), "P1");
}

TEST(DataSetBase, CalculatedFieldsFollowTheRecordAndItsEdits) {
  auto ds = People(2);
  ds->CreateField("Id", ftInteger);
  ds->CreateField("Valor", ftFloat);
  TField& dobro = ds->CreateField("Dobro", ftFloat, 0, TFieldKind::fkCalculated);
  int calls = 0;
  // The handler may write the calculated field although the dataset is browsing. The same
  // assignment made outside the calculation fails, as the check near the end shows.
  ds->OnCalcFields = [&calls](TDataSet& d) {
    ++calls;
    d.FieldByName("Dobro").SetAsFloat(d.FieldByName("Valor").AsFloat() * 2);
  };
  ds->Open();
  EXPECT_EQ(ds->Fields().Count(), 3); // persistent fields only: Nome has none
  EXPECT_EQ(ds->FindField("Nome"), nullptr);
  EXPECT_DOUBLE_EQ(dobro.AsFloat(), 3.0);
  ds->Next();
  EXPECT_DOUBLE_EQ(dobro.AsFloat(), 6.0);
  ds->Edit();
  ds->FieldByName("Valor").SetAsFloat(10);
  // Changing Valor recalculates at once, before Post: 10 * 2 is 20. The earlier 3.0 and 6.0 come
  // from the stored 1.5 and 3.0.
  EXPECT_DOUBLE_EQ(dobro.AsFloat(), 20.0);
  ds->Post();
  EXPECT_DOUBLE_EQ(dobro.AsFloat(), 20.0);
  EXPECT_GT(calls, 0);
  EXPECT_EQ(ErrorMessageOf([&] { dobro.SetAsFloat(1); }), "Dataset is not in edit or insert mode");
  ds->Close();
  EXPECT_EQ(ds->Fields().Count(), 3); // persistent fields stay
}

// Records the notifications a link receives as text, in order of arrival, so a test can compare
// the whole sequence. The active and editing entries depend on the link's state at the moment of
// the call.
class LogLink : public TDataLink {
public:
  std::vector<std::string> Log;

protected:
  void ActiveChanged() override { Log.push_back(Active() ? "active" : "inactive"); }
  void DataSetChanged() override { Log.push_back("changed"); }
  void DataSetScrolled(int distance) override { Log.push_back("scrolled " + std::to_string(distance)); }
  // A null field stands for the record as a whole and logs "record " with a trailing space;
  // otherwise the changed field is named.
  void RecordChanged(TField* field) override { Log.push_back("record " + (field ? field->FieldName() : "")); }
  void EditingChanged() override { Log.push_back(Editing() ? "editing" : "browsing"); }
};

TEST(DataSetBase, DataLinksHearStateScrollAndFieldChanges) {
  auto ds = People(5);
  TDataSource source;
  source.SetDataSet(ds.get());
  LogLink link;
  link.SetDataSource(&source);
  ds->Open();
  ds->Next();
  ds->Edit();
  ds->FieldByName("Nome").SetAsString("X");
  ds->Post();
  ds->DisableControls();
  ds->Next();
  ds->Next();
  ds->EnableControls();
  ds->Close();
  // Next gives "scrolled -1"; Edit gives "editing" and a change of the whole record; the
  // assignment names Nome; Post gives "browsing" and "changed". The two moves made with controls
  // disabled are not reported one by one: EnableControls sends a single "changed" for both.
  EXPECT_EQ(link.Log, (std::vector<std::string>{"active", "scrolled -1", "editing", "record ", "record Nome",
                                                "browsing", "changed", "changed", "inactive"}));
}

TEST(DataSetBase, AGridLinkSeesAWindowOfRecords) {
  auto ds = People(6);
  TDataSource source;
  source.SetDataSet(ds.get());
  LogLink grid;
  grid.SetBufferCount(4);
  grid.SetDataSource(&source);
  ds->Open();
  EXPECT_EQ(grid.RecordCount(), 4);
  EXPECT_EQ(grid.ActiveRecord(), 0);
  ds->MoveBy(3);
  EXPECT_EQ(grid.ActiveRecord(), 3);
  ds->Next(); // the window scrolls by one
  // Going from record 4 to 5 shifts the window from 1-4 to 2-5, so the active row stays at 3, the
  // bottom one.
  EXPECT_EQ(grid.ActiveRecord(), 3);
  EXPECT_EQ(grid.Log.back(), "scrolled -1");
  std::vector<int> shown;
  for (int i = 0; i < grid.RecordCount(); ++i) {
    // Field reads follow the active record index, so each row is read by pointing at it and then
    // putting the old index back. Without that, later reads would come from a window row instead
    // of the current record.
    int old = ds->SetActiveRecordIndex(i);
    shown.push_back(ds->FieldByName("Id").AsInteger());
    ds->SetActiveRecordIndex(old);
  }
  EXPECT_EQ(shown, (std::vector<int>{2, 3, 4, 5}));
  EXPECT_EQ(ds->FieldByName("Id").AsInteger(), 5);
  ds->Last();
  EXPECT_EQ(grid.ActiveRecord(), 3);
  ds->First();
  EXPECT_EQ(grid.ActiveRecord(), 0);
}

TEST(DataSetBase, DetailFollowsItsMaster) {
  auto master = People(3);
  auto detail = std::make_unique<TVectorDataSet>(
      std::vector<TFieldDef>{Def("Id", ftInteger), Def("Pessoa", ftInteger), Def("Item", ftString, 10)});
  detail->AddRow({TVariant(1), TVariant(1), TVariant("a")});
  detail->AddRow({TVariant(2), TVariant(2), TVariant("b")});
  detail->AddRow({TVariant(3), TVariant(1), TVariant("c")});
  detail->AddRow({TVariant(4), TVariant(3), TVariant("d")});
  TDataSource masterSource;
  masterSource.SetDataSet(master.get());
  // Pairs the master's Id with the detail's Pessoa. With the master on 1, detail rows 1 and 3
  // match, as both hold Pessoa 1.
  detail->SetMaster(&masterSource, "Id", "Pessoa");
  master->Open();
  detail->Open();
  EXPECT_EQ(Ids(*detail), (std::vector<int>{1, 3}));
  master->Next();
  EXPECT_EQ(Ids(*detail), (std::vector<int>{2}));
  master->Next();
  EXPECT_EQ(Ids(*detail), (std::vector<int>{4}));
  master->Edit();
  master->FieldByName("Id").SetAsInteger(2);
  EXPECT_EQ(Ids(*detail), (std::vector<int>{2})); // a master field change moves the detail at once
  // Cancel brings the master's Id back to 3, and the detail returns to row 4.
  master->Cancel();
  EXPECT_EQ(Ids(*detail), (std::vector<int>{4}));
  TDataSource detailSource;
  detailSource.SetDataSet(detail.get());
  // The detail already depends on masterSource, so feeding that source from the detail would make
  // it its own master.
  EXPECT_EQ(ErrorMessageOf([&] { masterSource.SetDataSet(detail.get()); }),
            "Circular datalinks are not allowed");
}

TEST(DataSetBase, FindUsesTheRecordFilterWithoutFiltering) {
  auto ds = People(5);
  // Accepts even ids. Filtered is still off, so all 5 records stay visible and only the Find calls
  // consult the handler.
  ds->SetOnFilterRecord([](TDataSet& d, bool& accept) { accept = d.FieldByName("Id").AsInteger() % 2 == 0; });
  ds->Open();
  EXPECT_TRUE(ds->FindFirst());
  EXPECT_EQ(ds->FieldByName("Id").AsInteger(), 2);
  EXPECT_TRUE(ds->FindNext());
  EXPECT_EQ(ds->FieldByName("Id").AsInteger(), 4);
  // No even id follows 4, and a failed find leaves the cursor where it was.
  EXPECT_FALSE(ds->FindNext());
  EXPECT_EQ(ds->FieldByName("Id").AsInteger(), 4);
  EXPECT_TRUE(ds->FindLast());
  EXPECT_EQ(ds->FieldByName("Id").AsInteger(), 4);
  EXPECT_EQ(ds->RecordCount(), 5);
  ds->SetFiltered(true);
  EXPECT_EQ(Ids(*ds), (std::vector<int>{2, 4}));
}

TEST(DataSetBase, LocateAndLookup) {
  auto ds = People(4);
  ds->Open();
  ds->Next();
  // Several result fields come back as one array in the order listed: Id 3 and Valor 3 * 1.5,
  // which is 4.5.
  EXPECT_EQ(ds->Lookup("Nome", TVariant("P3"), "Id;Valor"),
            TVariant(std::vector<TVariant>{TVariant(3), TVariant(4.5)}));
  EXPECT_EQ(ds->FieldByName("Id").AsInteger(), 2); // Lookup never moves
  EXPECT_TRUE(ds->Locate("Id;Nome", TVariant(std::vector<TVariant>{TVariant(4), TVariant("P4")}), {}));
  EXPECT_EQ(ds->FieldByName("Id").AsInteger(), 4);
  // Matching is case-sensitive unless the option says otherwise, so "p1" misses "P1". The failed
  // search leaves the cursor on record 4.
  EXPECT_FALSE(ds->Locate("Nome", TVariant("p1"), {}));
  EXPECT_EQ(ds->FieldByName("Id").AsInteger(), 4);
  EXPECT_TRUE(ds->Locate("Nome", TVariant("p1"), {TLocateOption::loCaseInsensitive}));
  EXPECT_EQ(ds->FieldByName("Id").AsInteger(), 1);
  EXPECT_EQ(ErrorMessageOf([&] { ds->Locate("", TVariant(1), {}); }), "No fields specified for locate");
}

} // namespace dataset_test
} // namespace platform::testing
