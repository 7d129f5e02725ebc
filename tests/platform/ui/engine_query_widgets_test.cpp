// The kit's grid, look-up combo and edits over real engine queries: rows copied into a client dataset
// through the provider, as the application's lists show them, and values read back from query fields.

#include "platform/data/client_dataset.h"
#include "platform/data/provider.h"
#include "platform/ui/button_edit.h"
#include "platform/ui/calc_edit.h"
#include "platform/ui/date_convert.h"
#include "platform/ui/date_edit.h"
#include "platform/ui/db_grid.h"
#include "platform/ui/db_lookup_combo.h"
#include "tests/engine/components/components_fixture.h"
#include "tests/platform/ui/grid_test_support.h"
#include "tests/platform/ui/ui_test_support.h"

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

namespace platform::testing {
namespace engine_query_widgets_test {

using qorvan::TQORVANQuery;

// One row to insert. An invalid date alone does not mean null: nullDate separates a true null from
// the zero date, which the controls and the grid treat differently.
struct Material {
  int number;
  const char* name;
  double cost;
  QDate date;
  bool nullDate;
};

// Builds and fills both tables before each test, so the row numbers and totals below can be relied
// on even though tests delete and update rows.
class EngineQueryWidgets : public qorvan::test::ComponentsTest {
protected:
  void SetUp() override {
    // The base class goes first, because the statements after it already run queries.
    ComponentsTest::SetUp();
    Exec("CREATE TABLE T04_MATE (T04_NumMaterial INTEGER, T04_NomeMaterial VARCHAR(40), T04_Custo FLOAT, "
         "T04_Data DATE)");
    const Material rows[] = {
        {1, "PARAFUSO", 1234.5, QDate(2024, 2, 29), false},
        {2, "ARRUELA", 0.25, QDate(2001, 1, 1), false},
        {3, "PORCA", 10, QDate(), true}, // a null date
        {4, "BUCHA", 0, QDate(), false}, // an empty date edit written as it is: the zero date
    };
    for (const Material& row : rows) {
      auto insert = MakeQuery("INSERT INTO T04_MATE (T04_NumMaterial, T04_NomeMaterial, T04_Custo, T04_Data) "
                              "VALUES (:p0, :p1, :p2, :p3)");
      insert->ParamByName("p0").SetAsInteger(row.number);
      insert->ParamByName("p1").SetAsString(row.name);
      insert->ParamByName("p2").SetAsFloat(row.cost);
      // An invalid QDate is converted to the zero date, which reads back as 30/12/1899; that is
      // what BUCHA stores.
      insert->ParamByName("p3").SetAsDate(ToDateTime(row.date));
      // Clearing has to follow SetAsDate, or the zero date would replace the null.
      if (row.nullDate)
        insert->ParamByName("p3").Clear();
      insert->ExecSQL();
    }
    Exec("CREATE TABLE T08_FORN (T08_NumFornec INTEGER, T08_Fornecedor VARCHAR(40), T08_Desativado BOOLEAN)");
    Exec("INSERT INTO T08_FORN VALUES (1, 'ACME LTDA', False)");
    Exec("INSERT INTO T08_FORN VALUES (2, 'BETA S.A.', False)");
    // The only deactivated supplier. The combo test relies on it being left out at first and then
    // brought in by an update.
    Exec("INSERT INTO T08_FORN VALUES (3, 'GAMA ME', True)");
  }

  // The query is a temporary that lives for this one statement, so it suits commands that return
  // no rows.
  static void Exec(const std::string& sql) { MakeQuery(sql)->ExecSQL(); }
};

// Rows travel from the query through the provider into the client dataset, and from there through
// the data source to the grid. Sorting and totals work on that copy, not on the query.
TEST_F(EngineQueryWidgets, GridShowsAQueryCopiedIntoAClientDatasetAndSortsItByTitle) {
  auto query = MakeQuery("SELECT T04_NumMaterial, T04_NomeMaterial, T04_Custo, T04_Data FROM T04_MATE "
                         "ORDER BY T04_NumMaterial");
  TDataSetProvider provider;
  // Asks for the rows to keep the query's ORDER BY order, which the row checks below depend on.
  provider.Options.insert(TProviderOption::poRetainServerOrder);
  provider.SetDataSet(query.get());
  TClientDataSet client;
  client.SetProvider(&provider);
  client.Open();
  // The format belongs to the client's field, not to the grid: 1234.5 is shown as "1.234,50",
  // while sorting still uses the number.
  client.FieldByName("T04_Custo").SetDisplayFormat(",0.00");
  TDataSource source;
  source.SetDataSet(&client);

  QWidget form;
  auto* grid = new TDBGrid(&form, "DBGrid1");
  grid->SetDataSource(&source);
  grid->SetTotalColumn("T04_Custo");
  grid->EnableTitleSort();
  (new QVBoxLayout(&form))->addWidget(grid);
  form.resize(700, 300);
  ASSERT_TRUE(ShowActive(form));

  ASSERT_EQ(grid->Model()->rowCount(), 4);
  EXPECT_EQ(grid->Model()->headerData(1, Qt::Horizontal).toString(), "T04_NomeMaterial");
  EXPECT_EQ(Row(*grid, 0), QStringList({"1", "PARAFUSO", "1.234,50", "29/02/2024"}));
  EXPECT_EQ(Row(*grid, 1), QStringList({"2", "ARRUELA", "0,25", "01/01/2001"}));
  EXPECT_EQ(Row(*grid, 2), QStringList({"3", "PORCA", "10,00", ""}));
  // The zero date is shown as a day here, while the null date of row 2 is blank.
  EXPECT_EQ(Row(*grid, 3), QStringList({"4", "BUCHA", "0,00", "30/12/1899"}));
  EXPECT_EQ(grid->Model()->index(0, 2).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight,
            Qt::AlignRight);
  // 1234.5 + 0.25 + 10 + 0 = 1244.75.
  EXPECT_EQ(grid->TotalText("T04_Custo"), "1.244,75");

  // Makes a known record current before sorting, so the later checks can tell whether it is
  // followed to its new row.
  client.Locate("T04_NomeMaterial", TVariant("PORCA"), {});
  ClickTitle(*grid, 1);
  EXPECT_EQ(Column(*grid, 1), QStringList({"ARRUELA", "BUCHA", "PARAFUSO", "PORCA"}));
  // A second click on the same title reverses the order; a click on another title starts ascending
  // again.
  ClickTitle(*grid, 1);
  EXPECT_EQ(Column(*grid, 1), QStringList({"PORCA", "PARAFUSO", "BUCHA", "ARRUELA"}));
  ClickTitle(*grid, 2); // numbers sort by value, not by their text
  EXPECT_EQ(Column(*grid, 2), QStringList({"0,00", "0,25", "10,00", "1.234,50"}));
  ClickTitle(*grid, 3);
  // Ascending order puts the null date first, ahead of the zero date, so the two stay distinct in
  // sorting too.
  EXPECT_EQ(Column(*grid, 3), QStringList({"", "30/12/1899", "01/01/2001", "29/02/2024"}));
  EXPECT_EQ(client.FieldByName("T04_NomeMaterial").AsString(), "PORCA"); // still the current record
  // PORCA has the null date and is therefore now in the top row; the selection moved with the
  // record instead of staying at its old position.
  EXPECT_EQ(SelectedRow(*grid), 0);
  EXPECT_EQ(grid->TotalText("T04_Custo"), "1.244,75");

  // a reopened copy shows what the table holds now
  Exec("DELETE FROM T04_MATE WHERE T04_NumMaterial = 1");
  // The client holds a copy, so the deleted row goes away only when closing and opening fetches
  // the rows again. The total is then 0.25 + 10 + 0 = 10.25.
  client.Close();
  client.Open();
  EXPECT_EQ(grid->Model()->rowCount(), 3);
  EXPECT_EQ(grid->TotalText("T04_Custo"), "10,25");
}

TEST_F(EngineQueryWidgets, LookUpComboListsAnOpenQueryWithoutMovingIt) {
  auto suppliers =
      MakeQuery("SELECT T08_NumFornec, T08_Fornecedor FROM T08_FORN WHERE T08_Desativado = False "
                "ORDER BY T08_Fornecedor");
  suppliers->Open();
  TDataSource source;
  source.SetDataSet(suppliers.get());
  QWidget form;
  auto* combo = new TDBLookupComboBox(&form, "frNumFornec");
  combo->SetKeyField("T08_NumFornec");
  combo->SetListField("T08_Fornecedor");
  combo->SetListSource(&source);
  (new QVBoxLayout(&form))->addWidget(combo);
  ASSERT_TRUE(ShowActive(form));

  ASSERT_EQ(combo->count(), 2); // the deactivated supplier is not listed
  EXPECT_EQ(combo->itemText(0), "ACME LTDA");
  // -1 is the key for no choice, and it goes with an empty text.
  EXPECT_EQ(combo->KeyValue(), -1);
  EXPECT_EQ(combo->Text(), "");
  // Puts the query on its second record, so that the RecNo check below would notice if looking up
  // key 1 moved it.
  suppliers->Next();
  combo->SetKeyValue(2);
  EXPECT_EQ(combo->Text(), "BETA S.A.");
  combo->SetKeyValue(1);
  EXPECT_EQ(combo->Text(), "ACME LTDA");
  EXPECT_EQ(suppliers->RecNo(), 2); // reading the list left the query where it was

  std::vector<int> reported;
  // Connected only now, so the keys set above are not in the list and the Delete key must account
  // for the single -1.
  QObject::connect(combo, &TDBLookupComboBox::KeyValueChanged, [&](int key) { reported.push_back(key); });
  combo->setFocus();
  QTest::keyClick(combo, Qt::Key_Delete);
  EXPECT_EQ(combo->KeyValue(), -1);
  EXPECT_EQ(combo->Text(), "");
  EXPECT_EQ(reported, std::vector<int>{-1});

  combo->SetKeyValue(3); // not listed: nothing shown until the query brings it
  EXPECT_EQ(combo->Text(), "");
  Exec("UPDATE T08_FORN SET T08_Desativado = False WHERE T08_NumFornec = 3");
  suppliers->Close();
  // Closing the query empties the list but not the combo's key: 3 is kept, and its name appears
  // once the reopened query has that row.
  EXPECT_EQ(combo->count(), 0);
  suppliers->Open();
  EXPECT_EQ(combo->count(), 3);
  EXPECT_EQ(combo->Text(), "GAMA ME");
}

TEST_F(EngineQueryWidgets, EditsShowQueryFieldsAndTheDateEditWritesBackThroughAParameter) {
  QWidget form;
  auto* number = new TButtonEdit(&form, "frNumMaterial");
  // The mask concerns the text only; AsInteger must still give back the plain number, such as 1.
  number->SetDigitsMask(6);
  auto* date = new TDateEdit(&form, "frData");
  auto* cost = new TCalcEdit(&form, "frValor");
  auto* layout = new QVBoxLayout(&form);
  for (QWidget* w : std::initializer_list<QWidget*>{number, date, cost})
    layout->addWidget(w);

  struct Case {
    int number;
    const char* date;
    const char* cost;
  } cases[] = {
      {1, "29/02/2024", "1.234,50"},
      {3, "  /  /    ", "10,00"}, // a null date
      {4, "  /  /    ", "0,00"},  // the zero date
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    auto query = MakeQuery("SELECT * FROM T04_MATE WHERE T04_NumMaterial = :p0");
    query->ParamByName("p0").SetAsInteger(c.number);
    query->Open();
    // Stops the test when no row was found, since the field reads below need a current record.
    ASSERT_FALSE(query->Eof());
    number->setText(QString::fromStdString(query->FieldByName("T04_NumMaterial").AsString()));
    // ToQDate turns both the null and the zero date into an invalid QDate, so the edit is blank
    // for materials 3 and 4 alike.
    date->SetDate(ToQDate(query->FieldByName("T04_Data").AsDateTime()));
    cost->SetValue(query->FieldByName("T04_Custo").AsFloat());
    EXPECT_EQ(number->AsInteger(), c.number);
    EXPECT_EQ(date->DisplayText(), c.date);
    EXPECT_EQ(cost->text(), c.cost);
  }

  // a date typed by the user reaches the table as the same day, and the empty edit as the zero date
  for (const char* typed : {"15032023", ""}) {
    SCOPED_TRACE(typed);
    // Removes the previous date. In the second pass nothing is typed after it, so the edit stays
    // empty.
    date->Clear();
    QTest::keyClicks(date->Edit(), typed);
    auto update = MakeQuery("UPDATE T04_MATE SET T04_Data = :p0 WHERE T04_NumMaterial = :p1");
    update->ParamByName("p0").SetAsDate(ToDateTime(date->Date()));
    // Material 2 starts with a real day, 01/01/2001, so both passes have to change the stored
    // value to succeed.
    update->ParamByName("p1").SetAsInteger(2);
    update->ExecSQL();
    auto check = MakeQuery("SELECT T04_Data FROM T04_MATE WHERE T04_NumMaterial = 2");
    check->Open();
    EXPECT_EQ(check->FieldByName("T04_Data").AsString(), *typed != 0 ? "15/03/2023" : "30/12/1899");
    // Checks the whole round trip. For the empty edit both sides are invalid dates, which compare
    // equal.
    EXPECT_EQ(ToQDate(check->FieldByName("T04_Data").AsDateTime()), date->Date());
  }
}

} // namespace engine_query_widgets_test
} // namespace platform::testing
