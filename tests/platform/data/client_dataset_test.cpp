// The client dataset filled by a provider: the copy and its order, client indexes (the column-title
// sort of the list screens, two-field indexes), the filter text, insert at the front, locate, rows by
// number and the command-text guard.

#include "platform/data/client_dataset.h"
#include "platform/data/provider.h"
#include "tests/platform/data/vector_dataset.h"
#include "tests/support/error_capture.h"

#include <gtest/gtest.h>

using qorvan::test::ErrorMessageOf;
using qorvan::test::Ids;

namespace platform::testing {
namespace client_dataset_test {

// A source that answers the provider like a query with "Order By Nome".
class TOrderedSource : public TVectorDataSet {
public:
  TOrderedSource()
      : TVectorDataSet({Def("Id", ftInteger), Def("Grupo", ftInteger), Def("Nome", ftString, 20),
                        Def("Data", ftDate), Def("Valor", ftBCD, 4)}) {}
  // The rows themselves come in the order they were added; this answer is what gets the client's
  // copy sorted by Nome, unless the provider has poRetainServerOrder.
  std::unique_ptr<TIndexDef> PSGetDefaultOrder() override {
    auto order = std::make_unique<TIndexDef>();
    order->Fields = "Nome";
    return order;
  }
  // Only notes the text, so a test can tell whether a command got past the provider.
  void PSSetCommandText(const std::string& text) override { CommandTexts.push_back(text); }
  std::vector<std::string> CommandTexts;
};

// Rows 2 and 4 share their Valor and differ in Nome only by the case of the first letter, which
// gives the sort, filter and locate tests ties and case differences to tell apart.
std::unique_ptr<TOrderedSource> Source() {
  auto source = std::make_unique<TOrderedSource>();
  struct Row {
    int id, grupo;
    const char* nome;
    int day;
    // Scaled by 10000: 2500 is 0.25 and 15000 is 1.5, the scale to keep in mind when reading the
    // filter cases.
    qorvan::TCurrency valor;
  };
  for (const Row& r :
       {Row{1, 2, "Bucha", 1, 15000}, Row{2, 1, "arruela", 2, 2500}, Row{3, 1, "Parafuso", 3, 7500},
        Row{4, 2, "Arruela", 4, 2500}, Row{5, 1, "porca", 5, 1000}}) {
    // Day 45000 is 15/03/2023, so row 2 with day 2 falls on 17/03/2023.
    source->AddRow({TVariant(r.id), TVariant(r.grupo), TVariant(r.nome), TVariant::Date(45000 + r.day),
                    TVariant::Currency(r.valor)});
  }
  return source;
}

struct Fixture {
  std::unique_ptr<TOrderedSource> source = Source();
  TDataSetProvider provider;
  TClientDataSet client;
  // Leaves the client closed, so that a test can still set its command text or the provider's
  // options before the first Open. With retainOrder the rows stand as 1 to 5, otherwise by Nome.
  Fixture(bool retainOrder) {
    provider.SetDataSet(source.get());
    if (retainOrder) {
      provider.Options.insert(TProviderOption::poRetainServerOrder);
    }
    client.SetProvider(&provider);
  }
};

TEST(ClientDataSet, ProviderCopiesStructureAndRowsInTheDefaultOrder) {
  TClientDataSet never;
  EXPECT_TRUE(never.Eof()); // a client dataset that was never opened is at its end
  Fixture f(false);
  f.client.Open();
  // The source was closed before the copy, so it is closed again afterwards; one that was already
  // open is left open, as the end of this test checks.
  EXPECT_FALSE(f.source->Active());
  EXPECT_EQ(f.client.RecordCount(), 5);
  EXPECT_EQ(f.client.Fields().Count(), 5);
  EXPECT_EQ(f.client.FieldByName("Valor").DataType(), ftBCD);
  EXPECT_EQ(f.client.FieldByName("Id").AsInteger(), 2);
  EXPECT_EQ(f.client.FieldByName("Valor").AsCurrency(), 2500);
  EXPECT_EQ(f.client.FieldByName("Valor").AsString(), "0,25");
  EXPECT_EQ(f.client.FieldByName("Data").AsString(), "17/03/2023");
  EXPECT_EQ(Ids(f.client), (std::vector<int>{2, 4, 1, 3, 5})); // by Nome, pt-BR collation
  // Any column can be edited in the copy; the source is untouched.
  f.client.First();
  f.client.Edit();
  f.client.FieldByName("Id").SetAsInteger(20);
  f.client.Post();
  EXPECT_EQ(f.client.FieldByName("Id").AsInteger(), 20);
  f.source->Open();
  EXPECT_EQ(f.source->FieldByName("Id").AsInteger(), 1);
  EXPECT_TRUE(f.source->Locate("Id", TVariant(2), {}));
  f.source->Close();
  // Reopening copies again.
  f.client.Close();
  // The new row gives only three of the five values; anel sorts before both spellings of arruela,
  // so it comes first.
  f.source->AddRow({TVariant(6), TVariant(3), TVariant("anel")});
  f.client.Open();
  EXPECT_EQ(Ids(f.client), (std::vector<int>{6, 2, 4, 1, 3, 5}));
  // An open source stays open.
  f.source->Open();
  f.client.Close();
  f.client.Open();
  EXPECT_TRUE(f.source->Active());
}

TEST(ClientDataSet, KeepingTheServerOrderAndInsertingAtTheFront) {
  Fixture f(true);
  f.client.Open();
  EXPECT_EQ(Ids(f.client), (std::vector<int>{1, 2, 3, 4, 5}));
  f.client.First();
  // Insert puts the new row at the current position, so First is needed to get it ahead of row 1.
  f.client.Insert();
  f.client.FieldByName("Id").SetAsInteger(0);
  f.client.FieldByName("Nome").SetAsString("Saldo Anterior");
  f.client.Post();
  EXPECT_EQ(f.client.RecNo(), 1);
  EXPECT_EQ(Ids(f.client), (std::vector<int>{0, 1, 2, 3, 4, 5}));
  f.client.SetRecNo(3);
  EXPECT_EQ(f.client.FieldByName("Id").AsInteger(), 2);
  // Rows are counted from 1: with six rows, 6 is the last and 7 raises the error.
  EXPECT_EQ(f.client.ValueAt(6, f.client.FieldByName("Nome")), TVariant("porca"));
  EXPECT_EQ(f.client.RecNo(), 3); // reading a row by number does not move
  EXPECT_EQ(ErrorMessageOf([&] { f.client.ValueAt(7, f.client.FieldByName("Nome")); }), "Record not found");
}

// The column-title click of the list screens, as the screens run it.
void TitleClick(TClientDataSet& ds, const std::string& field) {
  std::string chosen = kDefaultOrderIndex;
  // Has to be read before the index is deleted and selected anew below.
  bool inUse = SameName(field, ds.IndexName());
  ds.IndexDefs().Update();
  int found = ds.IndexDefs().IndexOf(field);
  bool descending = false;
  if (found >= 0) {
    chosen = field;
    // Empty DescFields means the index is ascending, so its replacement must be descending, and
    // the other way round.
    descending = ds.IndexDefs()[found].DescFields.empty();
  }
  if (found < 0 || inUse) {
    if (inUse) {
      // The old index has to go first, since AddIndex refuses a name that already exists.
      try {
        ds.DeleteIndex(field);
      } catch (const std::exception&) {
      }
    }
    try {
      ds.AddIndex(field, field, {}, descending ? field : "");
      chosen = field;
    } catch (const std::exception&) {
      // For a column in use, chosen already holds the field name, whose index may just have been
      // deleted, so it goes back to the default order. For a new column it never left the default.
      if (inUse) {
        chosen = kDefaultOrderIndex;
      }
    }
  }
  try {
    ds.SetIndexName(chosen);
  } catch (const std::exception&) {
  }
}

TEST(ClientDataSet, TitleClicksToggleTheOrderOfAColumn) {
  Fixture f(true);
  f.client.Open();
  TitleClick(f.client, "Nome");
  EXPECT_EQ(Ids(f.client), (std::vector<int>{2, 4, 1, 3, 5}));
  TitleClick(f.client, "Nome");
  EXPECT_EQ(Ids(f.client), (std::vector<int>{5, 3, 1, 4, 2}));
  TitleClick(f.client, "Nome");
  EXPECT_EQ(Ids(f.client), (std::vector<int>{2, 4, 1, 3, 5}));
  // The fourth click leaves Nome descending, the direction that the return from Valor must find
  // again.
  TitleClick(f.client, "Nome");
  TitleClick(f.client, "Valor"); // a first click on another column sorts it ascending
  EXPECT_EQ(Ids(f.client), (std::vector<int>{5, 2, 4, 3, 1}));
  TitleClick(f.client, "Nome"); // back to that column's last direction
  EXPECT_EQ(Ids(f.client), (std::vector<int>{5, 3, 1, 4, 2}));
  // The provider keeps the server order, so without an index the rows stand as the source
  // delivered them.
  f.client.IndexDefs().Clear();
  f.client.SetIndexName("");
  EXPECT_EQ(Ids(f.client), (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST(ClientDataSet, IndexesOnTwoFieldsWithADescendingOne) {
  Fixture f(true);
  f.client.Open();
  // Only Nome is descending; Grupo stays ascending. Group 1 gives porca, Parafuso, arruela (5, 3,
  // 2), then group 2 gives Bucha, Arruela (1, 4).
  f.client.AddIndex("GrupoNome", "Grupo;Nome", {}, "Nome");
  f.client.Locate("Id", TVariant(3), {});
  f.client.SetIndexName("GrupoNome");
  EXPECT_EQ(f.client.FieldByName("Id").AsInteger(), 3); // the current row stays current
  EXPECT_EQ(Ids(f.client), (std::vector<int>{5, 3, 2, 1, 4}));
  f.client.AddIndex("GrupoNomeCI", "Grupo;Nome", {TIndexOption::ixCaseInsensitive});
  f.client.SetIndexName("GrupoNomeCI");
  EXPECT_EQ(Ids(f.client), (std::vector<int>{2, 3, 5, 4, 1}));
  // Sorting by field names uses no named index, so IndexName becomes empty. Id settles the tie of
  // rows 2 and 4 on Valor.
  f.client.SetIndexFieldNames("Valor;Id");
  EXPECT_EQ(f.client.IndexName(), "");
  EXPECT_EQ(Ids(f.client), (std::vector<int>{5, 2, 4, 3, 1}));
  EXPECT_EQ(ErrorMessageOf([&] { f.client.SetIndexName("Nada"); }), "Index 'Nada' not found");
  EXPECT_EQ(ErrorMessageOf([&] { f.client.AddIndex("GrupoNome", "Id"); }),
            "Duplicate index name 'GrupoNome'");
  EXPECT_EQ(ErrorMessageOf([&] { f.client.AddIndex("X", "Nada"); }), "Field 'Nada' not found");
  // A two-field index is found by its first field alone, whatever the case of the name asked for.
  EXPECT_EQ(f.client.IndexDefs().GetIndexForFields("grupo", false)->Name, "GrupoNome");
}

struct FilterCase {
  const char* filter;
  TFilterOptions options;
  std::vector<int> ids;
};

TEST(ClientDataSet, FilterTextSelectsRows) {
  // Text comparison heeds case unless foCaseInsensitive is set, and a trailing asterisk matches a
  // prefix unless foNoPartialCompare makes it an ordinary character. Every row has a date, so Data
  // = NULL selects none; comparing Id with text that is no number also selects none instead of
  // failing.
  const std::vector<FilterCase> cases = {
      {"Grupo = 1", {}, {2, 3, 5}},
      {"Grupo = 1 AND Valor > 0.5", {}, {3}},
      {"Grupo = 2 OR Nome = 'porca'", {}, {1, 4, 5}},
      {"NOT (Grupo = 1)", {}, {1, 4}},
      {"Nome = 'arruela'", {}, {2}},
      {"Nome = 'ARRUELA'", {TFilterOption::foCaseInsensitive}, {2, 4}},
      {"Nome = 'P*'", {}, {3}},
      {"Nome = 'p*'", {TFilterOption::foCaseInsensitive}, {3, 5}},
      {"Nome = 'P*'", {TFilterOption::foNoPartialCompare}, {}},
      {"Nome <> 'porca' and Id >= 3", {}, {3, 4}},
      {"Data < '18/03/2023'", {}, {1, 2}},
      {"Data = NULL", {}, {}},
      {"[Nome] <> NULL AND Valor <= 0.75", {}, {2, 3, 4, 5}},
      {"Id = 'x'", {}, {}},
  };
  for (const FilterCase& c : cases) {
    SCOPED_TRACE(c.filter);
    Fixture f(true);
    f.client.Open();
    f.client.SetFilter(c.filter);
    f.client.SetFilterOptions(c.options);
    f.client.SetFiltered(true);
    EXPECT_EQ(Ids(f.client), c.ids);
    // The count covers only the rows that pass the filter, and switching the filter off brings all
    // five back.
    EXPECT_EQ(f.client.RecordCount(), static_cast<int>(c.ids.size()));
    f.client.SetFiltered(false);
    EXPECT_EQ(f.client.RecordCount(), 5);
  }
  Fixture f(true);
  f.client.Open();
  // Filtering is already on, so SetFilter itself reports a malformed expression or an unknown
  // field.
  f.client.SetFiltered(true);
  EXPECT_EQ(ErrorMessageOf([&] { f.client.SetFilter("Grupo = "); }),
            "Invalid filter expression: unexpected end");
  EXPECT_EQ(ErrorMessageOf([&] { f.client.SetFilter("Nada = 1"); }), "Field 'Nada' not found");
  EXPECT_EQ(ErrorMessageOf([&] { f.client.SetFilter("Nome = 'x"); }),
            "Invalid filter expression: unterminated text");
}

TEST(ClientDataSet, FilteredRowsFollowEditsAndAppends) {
  Fixture f(true);
  f.client.Open();
  f.client.SetFilter("Grupo = 1");
  f.client.SetFiltered(true);
  // The current row is 2, the first that passes the filter. Posting Grupo 2 takes it out of view,
  // while the row appended with Grupo 1 shows up at the end.
  f.client.Edit();
  f.client.FieldByName("Grupo").SetAsInteger(2);
  f.client.Post();
  EXPECT_EQ(Ids(f.client), (std::vector<int>{3, 5}));
  f.client.AppendRecord({TVariant(7), TVariant(1), TVariant("novo")});
  EXPECT_EQ(Ids(f.client), (std::vector<int>{3, 5, 7}));
}

TEST(ClientDataSet, LocateByPrefixAndWithoutCase) {
  Fixture f(true);
  f.client.Open();
  struct Case {
    const char* key;
    TLocateOptions options;
    int id; // 0: not found
  };
  // The key must be the beginning of the value, not the reverse, so Parafusos does not find
  // Parafuso. Ignoring case, rows 2 and 4 both match ARR and the earlier one is taken.
  for (const Case& c :
       {Case{"Arr", {TLocateOption::loPartialKey}, 4}, Case{"arr", {TLocateOption::loPartialKey}, 2},
        Case{"ARR", {TLocateOption::loPartialKey, TLocateOption::loCaseInsensitive}, 2}, Case{"Arr", {}, 0},
        Case{"PARAFUSO", {TLocateOption::loCaseInsensitive}, 3},
        Case{"Parafusos", {TLocateOption::loPartialKey}, 0}}) {
    SCOPED_TRACE(c.key);
    f.client.First();
    bool found = f.client.Locate("Nome", TVariant(c.key), c.options);
    EXPECT_EQ(found, c.id != 0);
    // A failed Locate leaves the cursor where First put it, on row 1.
    EXPECT_EQ(f.client.FieldByName("Id").AsInteger(), found ? c.id : 1);
  }
  // Several key fields take a list with one value for each, in the same order.
  EXPECT_TRUE(
      f.client.Locate("Grupo;Nome", TVariant(std::vector<TVariant>{TVariant(1), TVariant("porca")}), {}));
  EXPECT_EQ(f.client.RecNo(), 5);
  // Lookup reads a value from another row without moving the cursor, which stays on row 5.
  EXPECT_EQ(f.client.Lookup("Id", TVariant(3), "Nome"), TVariant("Parafuso"));
  EXPECT_EQ(f.client.RecNo(), 5);
}

TEST(ClientDataSet, CommandTextNeedsTheProvidersPermission) {
  Fixture f(true);
  f.client.CommandText = "Select * From T04_MATE";
  EXPECT_EQ(ErrorMessageOf([&] { f.client.Open(); }),
            "Dynamic SQL statements are not allowed by the provider");
  // The refusal comes before the source is touched: the client stays closed and no text reaches
  // the source.
  EXPECT_FALSE(f.client.Active());
  EXPECT_TRUE(f.source->CommandTexts.empty());
  EXPECT_EQ(ErrorMessageOf([&] { f.client.Execute(); }),
            "Dynamic SQL statements are not allowed by the provider");
  f.provider.Options.insert(TProviderOption::poAllowCommandText);
  f.client.Open();
  EXPECT_EQ(f.source->CommandTexts, (std::vector<std::string>{"Select * From T04_MATE"}));
  // A client without a provider and a provider without a dataset fail with different messages.
  TClientDataSet orphan;
  EXPECT_EQ(ErrorMessageOf([&] { orphan.Execute(); }), "Missing data provider or data packet");
  TDataSetProvider empty;
  orphan.SetProvider(&empty);
  EXPECT_EQ(ErrorMessageOf([&] { orphan.Open(); }), "Missing DataSet property");
}

} // namespace client_dataset_test
} // namespace platform::testing
