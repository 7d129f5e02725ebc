/*
 * Clicks through a grid bound to a small in-memory table and checks that its Boolean column
 * appears as a check box whose toggling reaches the record. Both tests build their own CheckGrid,
 * show it, click in the viewport and compare the check states read from the grid's model; the
 * first also reads the stored records. The form must be shown before a click, because the click
 * points come from the laid-out cell rectangles.
 */
#include "platform/ui/db_grid.h"
#include "tests/platform/ui/grid_test_support.h"
#include "tests/platform/ui/test_tables.h"
#include "tests/platform/ui/ui_test_support.h"

#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace platform::testing {
namespace grid_check_box_test {

// A list of names with a Boolean column shown as a check box that a click toggles.
struct CheckGrid {
  std::unique_ptr<TMemTable> users = UserTable({{"ANA", true}, {"BRUNO", false}, {"CARLA", true}});
  TDataSource source;
  QWidget form;
  TDBGrid* grid = new TDBGrid(&form, "DBGrid1");
  CheckGrid() {
    source.SetDataSet(users.get());
    // The grid's order differs from the table's: the flag is column 0 and the name column 1, while
    // UserTable defines the name first.
    grid->SetColumns({{"T01_DESATIVADO", "Check", {}, true}, {"T01_NOME", "Nome", {}}});
    grid->SetDataSource(&source);
    grid->SetClickToggles("T01_DESATIVADO");
    (new QVBoxLayout(&form))->addWidget(grid);
    form.resize(400, 200);
  }
  void Click(int row, int column) {
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualRect(grid->Model()->index(row, column)).center());
  }
  std::vector<int> States() {
    std::vector<int> states;
    for (int row = 0; row < grid->Model()->rowCount(); ++row)
      states.push_back(grid->Model()->index(row, 0).data(Qt::CheckStateRole).toInt());
    return states;
  }
  bool Stored(int recNo) {
    // Record numbers start at 1, so grid row 0 is record 1. This moves the table's current record.
    users->SetRecNo(recNo);
    return users->FieldByName("T01_DESATIVADO").AsBoolean();
  }
};

TEST(DBGridCheckBox, ShowsTheBooleanAsACheckBoxAndAClickAnywhereInTheRowTogglesTheRecord) {
  CheckGrid g;
  ASSERT_TRUE(ShowActive(g.form));
  EXPECT_EQ(g.States(), (std::vector<int>{Qt::Checked, Qt::Unchecked, Qt::Checked}));
  EXPECT_FALSE(g.grid->Model()->index(0, 0).data(Qt::DisplayRole).isValid()); // no "True" beside the box
  EXPECT_EQ(Cell(*g.grid, 1, 1), "BRUNO");

  g.Click(1, 1); // on the name: the row's box still toggles
  EXPECT_EQ(g.States(), (std::vector<int>{Qt::Checked, Qt::Checked, Qt::Checked}));
  g.Click(0, 0);
  // Row 2 is clicked twice, on the box and on the name, so it ends as it began: checked.
  g.Click(2, 0);
  g.Click(2, 1);
  EXPECT_EQ(g.States(), (std::vector<int>{Qt::Unchecked, Qt::Checked, Qt::Checked}));
  // Browse state means that no toggle has left an edit pending.
  EXPECT_EQ(g.users->State(), TDataSetState::dsBrowse);
  EXPECT_EQ((std::vector<bool>{g.Stored(1), g.Stored(2), g.Stored(3)}),
            (std::vector<bool>{false, true, true}));
}

TEST(DBGridCheckBox, AClickBelowTheLastRowTogglesNothing) {
  CheckGrid g;
  ASSERT_TRUE(ShowActive(g.form));
  const QRect last = g.grid->visualRect(g.grid->Model()->index(2, 1));
  QTest::mouseClick(g.grid->viewport(), Qt::LeftButton, {}, QPoint(last.center().x(), last.bottom() + 30));
  EXPECT_EQ(g.States(), (std::vector<int>{Qt::Checked, Qt::Unchecked, Qt::Checked}));
}

} // namespace grid_check_box_test
} // namespace platform::testing
