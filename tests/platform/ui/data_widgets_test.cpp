/*
 * Drives the data-aware widgets (grid, look-up combo, bound label and check box) over small
 * tables. A TDataSource carries changes both ways: a test moves, edits or closes the dataset and
 * reads what the widget shows, or clicks and types in the widget and reads the dataset. Tables and
 * sources are declared before the widgets, so the widgets are destroyed first, while the objects
 * they are linked to still exist. Tests that send mouse or key events show their form first,
 * because focus and geometry matter to them.
 */
#include "platform/ui/db_controls.h"
#include "platform/ui/db_grid.h"
#include "platform/ui/db_lookup_combo.h"
#include "platform/ui/enter_as_tab.h"
#include "tests/platform/ui/grid_test_support.h"
#include "tests/platform/ui/test_tables.h"
#include "tests/platform/ui/ui_test_support.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace platform::testing {
namespace data_widgets_test {

// The items of an entry form: number, name, quantity and line total.
struct ItemGrid {
  // The expected line totals are quantity times price: 2 x 3.5 = 7, 1 x 0.25 = 0.25 and 4 x 1 = 4,
  // which makes 11.25 for the whole column.
  std::unique_ptr<TDataSet> items =
      ItemTable({{10, "PARAFUSO", 2, 3.5}, {20, "PORCA", 1, 0.25}, {30, "ARRUELA", 4, 1}});
  TDataSource source;
  QWidget form;
  TDBGrid* grid = new TDBGrid(&form, "DBGrid2");
  ItemGrid() {
    source.SetDataSet(items.get());
    // The cells take their text from the field's own display format, so a total of 7 reads "7,00".
    items->FieldByName("MEM_TOTAL").SetDisplayFormat(",0.00");
    grid->SetColumns({{"MEM_NUMMATERIAL", "No.Item", {}},
                      {"MEM_MATERIAL", "Itens que compõem esta entrada", {}},
                      {"MEM_QTD", "Qtd.", {}},
                      {"MEM_TOTAL", "Total", {}}});
    grid->SetDataSource(&source);
    grid->SetTotalColumn("MEM_TOTAL", ",0.00");
    (new QVBoxLayout(&form))->addWidget(grid);
    form.resize(600, 300);
  }
};

// Follows the link between current record and selected row in both directions, then checks which
// keys the grid passes on and which it acts on itself.
TEST(DBGrid, ShowsTheDatasetAndKeepsTheSelectedRowOnTheCurrentRecord) {
  ItemGrid g;
  ASSERT_TRUE(ShowActive(g.form));
  EXPECT_EQ(g.grid->Model()->headerData(1, Qt::Horizontal).toString(), "Itens que compõem esta entrada");
  EXPECT_EQ(Column(*g.grid, 1), QStringList({"PARAFUSO", "PORCA", "ARRUELA"}));
  EXPECT_EQ(Column(*g.grid, 3), QStringList({"7,00", "0,25", "4,00"}));
  // The role returns combined alignment flags, so the horizontal part is masked out before
  // comparing.
  EXPECT_EQ(g.grid->Model()->index(0, 3).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight,
            Qt::AlignRight);
  EXPECT_EQ(g.grid->selectionBehavior(), QAbstractItemView::SelectRows);
  EXPECT_EQ(g.grid->editTriggers(), QAbstractItemView::NoEditTriggers);
  EXPECT_EQ(SelectedRow(*g.grid), 0);

  // the view follows the dataset ...
  g.items->Next();
  // Two steps from the first of three records reach row 2, counted from 0.
  g.items->Next();
  EXPECT_EQ(SelectedRow(*g.grid), 2);
  // ... and the dataset follows the view (a click, then the keyboard)
  QTest::mouseClick(g.grid->viewport(), Qt::LeftButton, {},
                    g.grid->visualRect(g.grid->Model()->index(1, 1)).center());
  EXPECT_EQ(g.items->FieldByName("MEM_MATERIAL").AsString(), "PORCA");
  QTest::keyClick(g.grid, Qt::Key_Down);
  EXPECT_EQ(g.items->FieldByName("MEM_MATERIAL").AsString(), "ARRUELA");
  EXPECT_EQ(SelectedRow(*g.grid), 2);

  // keys reach the form's handler; Ctrl+Del never deletes, Enter stays in the grid
  std::vector<std::pair<int, int>> keys;
  // QTest sends a press of the Control key itself before Ctrl+Del, so that press is left out of
  // the recorded list.
  QObject::connect(g.grid, &TDBGrid::KeyDown, [&](int key, Qt::KeyboardModifiers modifiers) {
    if (key != Qt::Key_Control)
      keys.emplace_back(key, modifiers.toInt());
  });
  // Slots run in the order they were connected, so the key is recorded above before this handler
  // deletes the record. The grid therefore loses a row while it is still handling the key press,
  // and must cope with that.
  QObject::connect(g.grid, &TDBGrid::KeyDown, [&](int key, Qt::KeyboardModifiers) {
    if (key == Qt::Key_Return)
      g.items->Delete(); // a form's handler acting on the current record
  });
  QTest::keyClick(g.grid, Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(g.items->RecordCount(), 3);
  QTest::keyClick(g.grid, Qt::Key_Return);
  EXPECT_EQ(keys,
            (std::vector<std::pair<int, int>>{{Qt::Key_Delete, Qt::ControlModifier}, {Qt::Key_Return, 0}}));
  // ARRUELA was current when Enter was pressed, so it is the record that goes.
  EXPECT_EQ(g.items->RecordCount(), 2);
  EXPECT_EQ(Column(*g.grid, 1), QStringList({"PARAFUSO", "PORCA"}));
}

// The grid has to read all the records to paint and to total them, yet the program must notice
// none of it: the current record stays at 250 and no data change is reported.
TEST(DBGrid, PaintingAndTotallingNeitherMoveTheRecordNorFireEvents) {
  std::vector<TItemRow> rows;
  // The totals are 0.5, 1.0, 1.5 and so on up to 250, so the column sums to 0.5 x (500 x 501 / 2)
  // = 62625.
  for (int i = 1; i <= 500; ++i)
    rows.push_back({i, "ITEM " + std::to_string(i), 1, i * 0.5});
  ItemGrid g;
  g.items = ItemTable(rows);
  g.source.SetDataSet(g.items.get());
  g.items->FieldByName("MEM_TOTAL").SetDisplayFormat(",0.00");
  g.items->SetRecNo(250);
  int changes = 0;
  // Set only after the table is linked and moved to record 250, so that the count starts at 0 and
  // covers just showing, scrolling, painting and totalling.
  g.source.OnDataChange = [&](TDataSource&, TField*) { ++changes; };
  ASSERT_TRUE(ShowActive(g.form));
  g.grid->scrollToBottom();
  g.grid->grab();
  g.grid->scrollToTop();
  g.grid->grab();
  EXPECT_EQ(Cell(*g.grid, 499, 1), "ITEM 500");
  EXPECT_EQ(g.grid->TotalText("MEM_TOTAL"), "62.625,00");
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(g.items->RecNo(), 250);
}

// Takes one table through append, edit, clear, delete and close, comparing the header total after
// each change. The sum itself is not rounded, only its text is.
TEST(DBGrid, HeaderTotalFollowsAppendsEditsAndDeletes) {
  ItemGrid g;
  ASSERT_TRUE(ShowActive(g.form));
  EXPECT_EQ(g.grid->TotalText("MEM_TOTAL"), "11,25");
  // Only the column named in SetTotalColumn has a total; for another one the text is empty.
  EXPECT_EQ(g.grid->TotalText("MEM_QTD"), "");

  g.items->Append();
  g.items->FieldByName("MEM_NUMMATERIAL").SetAsInteger(40);
  g.items->FieldByName("MEM_MATERIAL").SetAsString("BUCHA");
  g.items->FieldByName("MEM_TOTAL").SetAsFloat(1000.005);
  EXPECT_EQ(g.grid->TotalText("MEM_TOTAL"), "11,25"); // not posted yet
  g.items->Post();
  // 11.25 + 1000.005 = 1011.255, shown rounded to two decimals.
  EXPECT_EQ(g.grid->TotalText("MEM_TOTAL"), "1.011,26");
  EXPECT_EQ(g.grid->Model()->rowCount(), 4);
  EXPECT_EQ(Cell(*g.grid, 3, 1), "BUCHA");

  g.items->First();
  g.items->Edit();
  // The first line goes from 7 to -7, so the sum drops by 14, from 1011.255 to 997.255.
  g.items->FieldByName("MEM_TOTAL").SetAsFloat(-7);
  g.items->Post();
  EXPECT_EQ(g.grid->TotalText("MEM_TOTAL"), "997,26");
  EXPECT_EQ(Cell(*g.grid, 0, 3), "-7,00");

  g.items->Edit();
  g.items->FieldByName("MEM_TOTAL").Clear(); // an empty value counts as 0
  g.items->Post();
  // With -7 replaced by nothing the sum rises by 7 to 1004.255.
  EXPECT_EQ(g.grid->TotalText("MEM_TOTAL"), "1.004,26");

  g.items->Last();
  g.items->Delete();
  // Deleting BUCHA takes 1000.005 away and leaves 0 + 0.25 + 4.
  EXPECT_EQ(g.grid->TotalText("MEM_TOTAL"), "4,25");
  EXPECT_EQ(g.grid->Model()->rowCount(), 3);
  while (!g.items->IsEmpty())
    g.items->Delete();
  // An open but empty table still shows a formatted zero, and no row is selected.
  EXPECT_EQ(g.grid->TotalText("MEM_TOTAL"), "0,00");
  EXPECT_EQ(g.grid->Model()->rowCount(), 0);
  EXPECT_EQ(SelectedRow(*g.grid), -1);

  // the box is painted under the title of its column only: light box, dark figures
  QHeaderView* header = g.grid->horizontalHeader();
  const QImage image = header->grab().toImage();
  // Collects the colours in the bottom third of one column's header, where the total is drawn.
  // Margins of 4 pixels at the sides and 3 at the bottom keep the section borders out of the
  // sample.
  auto lowerBand = [&](int section) {
    QSet<QRgb> colours;
    const int x0 = header->sectionViewportPosition(section);
    for (int y = image.height() * 2 / 3; y < image.height() - 3; ++y)
      for (int x = x0 + 4; x < x0 + header->sectionSize(section) - 4; ++x)
        colours.insert(image.pixel(x, y));
    return colours;
  };
  EXPECT_TRUE(lowerBand(3).contains(header->palette().base().color().rgb()));
  // A box with nothing written in it would give very few colours; the figures add more.
  EXPECT_GT(lowerBand(3).size(), 2);
  EXPECT_FALSE(lowerBand(1).contains(header->palette().base().color().rgb()));

  g.items->Close();
  EXPECT_EQ(g.grid->Model()->rowCount(), 0);
  EXPECT_EQ(g.grid->TotalText("MEM_TOTAL"), "0,00");
}

TEST(DBGrid, TitleClicksReportTheColumnsField) {
  ItemGrid g;
  ASSERT_TRUE(ShowActive(g.form));
  std::vector<std::string> clicked;
  QObject::connect(g.grid, &TDBGrid::TitleClick, [&](const std::string& field) { clicked.push_back(field); });
  QHeaderView* header = g.grid->horizontalHeader();
  // The columns are clicked out of order, 2 before 0, so the reported names must come from the
  // section that was hit. The click lands in the upper quarter of the header, above the total's
  // box.
  for (int section : {2, 0})
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(section) + 5, header->height() / 4));
  EXPECT_EQ(clicked, (std::vector<std::string>{"MEM_QTD", "MEM_NUMMATERIAL"}));
}

// A client dataset remembers a direction for each column and keeps its current record through the
// sort. The in-memory table in the next test behaves differently on both points.
TEST(DBGrid, TitleClicksOnAClientDatasetSortBothWaysAndKeepTheSelectedRecord) {
  std::unique_ptr<TClientDataSet> groups =
      GroupList({{1, "CABOS"}, {2, "ARAMES"}, {3, "BROCAS"}, {4, "DISCOS"}});
  TDataSource source;
  source.SetDataSet(groups.get());
  QWidget form;
  auto* grid = new TDBGrid(&form, "DBGrid1");
  // No columns are set here, so the grid takes them from the dataset's fields: the number is
  // column 0 and the name column 1.
  grid->SetDataSource(&source);
  grid->EnableTitleSort();
  (new QVBoxLayout(&form))->addWidget(grid);
  ASSERT_TRUE(ShowActive(form));
  groups->Locate("T06_NUMGRUPO", TVariant(1), {});
  ASSERT_EQ(SelectedRow(*grid), 0);

  // One title click with the state expected after it. The entries build on each other, since each
  // click starts from the order left by the one before.
  struct Click {
    int column;
    std::vector<const char*> names;
    int selectedRow; // where "CABOS" is now
  } clicks[] = {
      {1, {"ARAMES", "BROCAS", "CABOS", "DISCOS"}, 2}, // first click: ascending
      {1, {"DISCOS", "CABOS", "BROCAS", "ARAMES"}, 1}, // again: descending
      {1, {"ARAMES", "BROCAS", "CABOS", "DISCOS"}, 2}, // and back
      {1, {"DISCOS", "CABOS", "BROCAS", "ARAMES"}, 1},
      {0, {"CABOS", "ARAMES", "BROCAS", "DISCOS"}, 0}, // another column: ascending on its field
      {1, {"DISCOS", "CABOS", "BROCAS", "ARAMES"}, 1}, // back to the name: its last direction
  };
  for (size_t i = 0; i < std::size(clicks); ++i) {
    SCOPED_TRACE("click " + std::to_string(i + 1));
    ClickTitle(*grid, clicks[i].column);
    QStringList expected;
    for (const char* name : clicks[i].names)
      expected << name;
    EXPECT_EQ(Column(*grid, 1), expected);
    EXPECT_EQ(SelectedRow(*grid), clicks[i].selectedRow);
    // The row number alone could match by chance, so the record itself is checked too.
    EXPECT_EQ(groups->FieldByName("T06_NOMEGRUPO").AsString(), "CABOS");
  }
  // The last click left the names descending, yet the index name is the plain field name: it does
  // not show the direction.
  EXPECT_EQ(groups->IndexName(), "T06_NOMEGRUPO");
}

// Here a single direction is shared by all the columns and flips on every click, so the first
// click on a new column can sort it descending.
TEST(DBGrid, TitleClicksOnAnInMemoryTableAlternateWhateverTheColumn) {
  std::unique_ptr<TMemTable> items =
      ItemTable({{10, "porca", 2, 1}, {20, "PARAFUSO", 1, 5}, {30, "ARRUELA", 3, 2}});
  TDataSource source;
  source.SetDataSet(items.get());
  QWidget form;
  auto* grid = new TDBGrid(&form, "DBGrid1");
  grid->SetColumns({{"MEM_NUMMATERIAL", "", {}}, {"MEM_MATERIAL", "", {}}});
  grid->SetDataSource(&source);
  grid->EnableTitleSort();
  (new QVBoxLayout(&form))->addWidget(grid);
  ASSERT_TRUE(ShowActive(form));
  items->Last();

  ClickTitle(*grid, 1); // ascending, by the collation
  EXPECT_EQ(Column(*grid, 1), QStringList({"ARRUELA", "PARAFUSO", "porca"}));
  EXPECT_EQ(SelectedRow(*grid), 0); // the first row becomes current
  EXPECT_EQ(items->RecNo(), 1);
  ClickTitle(*grid, 0); // descending, though another column
  EXPECT_EQ(Column(*grid, 0), QStringList({"30", "20", "10"}));
  EXPECT_EQ(SelectedRow(*grid), 0);
  ClickTitle(*grid, 0); // ascending again
  EXPECT_EQ(Column(*grid, 0), QStringList({"10", "20", "30"}));
}

// The supplier look-up of a document form.
struct SupplierLookup {
  // Keys 1 and 2 exist at the start; key 3 is free for the test that appends a supplier later.
  std::unique_ptr<TMemTable> suppliers = SupplierTable({{1, "ACME LTDA"}, {2, "BETA S.A."}});
  TDataSource source;
  QWidget form;
  TDBLookupComboBox* combo = new TDBLookupComboBox(&form, "frNumFornec");
  QLineEdit* next = new QLineEdit(&form);
  SupplierLookup() {
    source.SetDataSet(suppliers.get());
    combo->SetKeyField("T08_NUMFORNEC");
    combo->SetListField("T08_FORNECEDOR");
    combo->SetListSource(&source);
    auto* layout = new QVBoxLayout(&form);
    layout->addWidget(combo);
    layout->addWidget(next);
  }
};

TEST(DBLookupComboBox, KeyMinusOneShowsNothingAndTheListFollowsItsDataset) {
  SupplierLookup l;
  new TEnterAsTab(&l.form, true);
  ASSERT_TRUE(ShowActive(l.form));
  // -1 stands for no choice. The list has only the two suppliers, with no blank entry for it.
  EXPECT_EQ(l.combo->KeyValue(), -1);
  EXPECT_EQ(l.combo->Text(), "");
  EXPECT_EQ(l.combo->currentIndex(), -1);
  EXPECT_EQ(l.combo->count(), 2);

  l.combo->SetKeyValue(2);
  EXPECT_EQ(l.combo->Text(), "BETA S.A.");
  l.combo->SetKeyValue(-1);
  EXPECT_EQ(l.combo->Text(), "");
  l.combo->SetKeyValue(3); // not (yet) in the list: nothing shown, the key kept
  EXPECT_EQ(l.combo->Text(), "");
  EXPECT_EQ(l.combo->KeyValue(), 3);
  // The combo refreshes when its dataset changes, so the key kept from before now finds its name
  // without being set again.
  l.suppliers->AppendRecord({TVariant(3), TVariant("GAMA ME")});
  EXPECT_EQ(l.combo->count(), 3);
  EXPECT_EQ(l.combo->Text(), "GAMA ME");

  // Del clears the choice; Enter with the list closed moves on
  l.combo->setFocus();
  QTest::keyClick(l.combo, Qt::Key_Delete);
  EXPECT_EQ(l.combo->KeyValue(), -1);
  EXPECT_EQ(l.combo->Text(), "");
  QTest::keyClick(l.combo, Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), l.next);

  // a choice from the keyboard reports its key
  int reported = 0;
  // Starts from 0, which is no supplier's key; if the signal did not fire, the comparison with the
  // combo's key below would fail.
  QObject::connect(l.combo, &TDBLookupComboBox::KeyValueChanged, [&](int key) { reported = key; });
  l.combo->setFocus();
  l.combo->showPopup();
  // While the list is open the keys go to its view, not to the combo.
  QTest::keyClick(l.combo->view(), Qt::Key_Down);
  QTest::keyClick(l.combo->view(), Qt::Key_Return);
  EXPECT_EQ(reported, l.combo->KeyValue());
  EXPECT_NE(l.combo->KeyValue(), -1);
  EXPECT_EQ(QApplication::focusWidget(), l.combo); // Enter in the open list picks, it does not move

  l.suppliers->Close();
  EXPECT_EQ(l.combo->count(), 0);
  EXPECT_EQ(l.combo->Text(), "");
}

// The two controls are never shown: the binding works without a window, and click() needs neither
// focus nor geometry.
TEST(DBControls, LabelAndCheckBoxFollowTheCurrentRecord) {
  std::unique_ptr<TMemTable> users = UserTable({{"ANA", true}, {"BRUNO", false}});
  TDataSource source;
  source.SetDataSet(users.get());
  TDBText name(nullptr, "DBText1");
  name.SetDataSource(&source);
  name.SetDataField("T01_NOME");
  TDBCheckBox active(nullptr, "DBCheckBox1", "Desativado");
  active.SetDataSource(&source);
  active.SetDataField("T01_DESATIVADO");
  EXPECT_EQ(name.text(), "ANA");
  EXPECT_TRUE(active.isChecked());
  users->Next();
  EXPECT_EQ(name.text(), "BRUNO");
  EXPECT_FALSE(active.isChecked());

  active.click(); // writes the field, the dataset goes into edit state
  EXPECT_TRUE(active.isChecked());
  EXPECT_EQ(users->State(), TDataSetState::dsEdit);
  users->Post();
  EXPECT_TRUE(users->FieldByName("T01_DESATIVADO").AsBoolean());

  // Nothing is being edited at this point, since Post has ended the edit. Box and field are both
  // checked, because a click could change the tick without reaching the field.
  users->FieldByName("T01_DESATIVADO").SetReadOnly(true);
  active.click(); // a read-only field keeps its value
  EXPECT_TRUE(active.isChecked());
  EXPECT_TRUE(users->FieldByName("T01_DESATIVADO").AsBoolean());

  users->Close();
  EXPECT_EQ(name.text(), "");
  EXPECT_FALSE(active.isEnabled());
}

} // namespace data_widgets_test
} // namespace platform::testing
