/*
 * Works the demo window from the outside, with shortcuts, typing and clicks, and compares what the
 * widgets show with what the tables hold. Three tests run on any platform: the entry form up to
 * its item total, the sortable supplier list, and disabled actions with the message box. The last
 * one needs a real X display, fills the form by program and saves a picture. Each test builds its
 * own window, so none depends on another's data.
 */
#include "tests/platform/ui/demo_window.h"

#include "platform/data/number_format.h"
#include "platform/ui/message_box.h"
#include "tests/platform/ui/grid_test_support.h"
#include "tests/platform/ui/ui_test_support.h"
#include "tests/support/test_scale.h"

#include <QAbstractButton>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace platform::testing {
namespace demo_window_test {

// Adds up the line totals straight from the table, as a check on the grid's own figure. The walk
// ends past the last record, so the bookmark brings the current one back; on an empty table there
// is no bookmark to return to.
double SumOfTotals(TMemTable& items) {
  double sum = 0;
  const TBookmark mark = items.GetBookmark();
  for (items.First(); !items.Eof(); items.Next())
    sum += items.FieldByName("MEM_TOTAL").AsFloat();
  if (!mark.empty())
    items.GotoBookmark(mark);
  return sum;
}

// The entry form driven as a user would, from the ribbon to the item list and its total.
TEST(DemoWindowOffscreen, EntryFormFromTheRibbonToTheItemTotal) {
  TDemoWindow window;
  ASSERT_TRUE(ShowActive(window));
  QTest::keyClick(&window, Qt::Key_N, Qt::ControlModifier); // the action's shortcut opens the tab
  // Tabs are found by the action's caption. The cast relies on that caption belonging to the entry
  // form, and a null result means the shortcut opened nothing.
  auto* form = static_cast<TDemoForm*>(window.tabs->FindByCaption("Inclusão de Entradas - Por Número"));
  ASSERT_NE(form, nullptr);

  // an empty date and a look-up with no key show nothing
  EXPECT_EQ(form->frData->DisplayText(), "  /  /    ");
  EXPECT_FALSE(form->frData->Date().isValid());
  EXPECT_EQ(form->frNumFornec->KeyValue(), -1);
  EXPECT_EQ(form->frNumFornec->Text(), "");
  EXPECT_EQ(form->frNumFornec->count(), 3);

  // typing into each edit, Enter moving on in tab order
  form->frNF->setFocus();
  // One stop on the way through the form: the widget that must have the focus and the keys typed
  // there. The look-up has no keys, so it is simply passed with Enter and stays without a choice.
  struct Step {
    QWidget* focus;
    const char* keys;
  } steps[] = {
      {form->frNF, "nf 123"},  {form->frData->Edit(), "15012023"},
      {form->frNumFornec, ""}, {form->frObs, "urgente"},
      {form->frMargem, "25"},  {form->frDestino1->Edit(), "/tmp/backup"},
      {form->frQtd, "2,5"},    {form->frValor, "1234,5"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.focus->objectName().toStdString());
    // Checked before typing, so a break in the tab order stops the test at the widget where it
    // happens.
    ASSERT_EQ(QApplication::focusWidget(), step.focus);
    // Typing must replace what is there: the quantity starts at 1, and "2,5" would otherwise be
    // added to it. A spin box is not a QLineEdit, so it needs its own branch.
    if (auto* edit = qobject_cast<QLineEdit*>(step.focus))
      edit->selectAll();
    if (auto* spin = qobject_cast<QSpinBox*>(step.focus))
      spin->selectAll();
    QTest::keyClicks(step.focus, step.keys);
    QTest::keyClick(step.focus, Qt::Key_Return);
  }
  EXPECT_EQ(QApplication::focusWidget(), form->BotaoAdicionaMaterial);
  EXPECT_EQ(form->frNF->text(), "NF 123");
  EXPECT_EQ(form->frData->Date(), QDate(2023, 1, 15));
  EXPECT_EQ(form->frObs->text(), "URGENTE");
  EXPECT_EQ(form->frMargem->value(), 25);
  EXPECT_EQ(form->frDestino1->Text(), "/tmp/backup");
  EXPECT_EQ(form->frQtd->text(), "2,500");
  EXPECT_EQ(form->frValor->text(), "1.234,50");

  // the look-up: a key shows its name, Del clears it
  form->frNumFornec->SetKeyValue(2);
  EXPECT_EQ(form->frNumFornec->Text(), "BETA S.A.");
  form->frNumFornec->setFocus();
  QTest::keyClick(form->frNumFornec, Qt::Key_Delete);
  EXPECT_EQ(form->frNumFornec->KeyValue(), -1);
  EXPECT_EQ(form->frNumFornec->Text(), "");

  // items appended by the button; the header total is the sum of the line totals
  QTest::mouseClick(form->BotaoAdicionaMaterial, Qt::LeftButton);
  form->frQtd->SetValue(3);
  form->frValor->SetValue(0.335);
  QTest::mouseClick(form->BotaoAdicionaMaterial, Qt::LeftButton);
  form->frQtd->SetValue(10);
  form->frValor->SetValue(99.99);
  QTest::mouseClick(form->BotaoAdicionaMaterial, Qt::LeftButton);
  TMemTable& items = form->MemTable1;
  ASSERT_EQ(items.RecordCount(), 3);
  EXPECT_EQ(form->DBGrid2->Model()->rowCount(), 3);
  EXPECT_EQ(Column(*form->DBGrid2, 4), QStringList({"3.086,25", "1,01", "999,90"}));
  // The unrounded totals add up to 4087.155, which is shown as 4.087,16.
  EXPECT_EQ(form->DBGrid2->TotalText("MEM_TOTAL"), "4.087,16");
  EXPECT_EQ(form->DBGrid2->TotalText("MEM_TOTAL"),
            QString::fromStdString(FormatFloat(",0.00", SumOfTotals(items))));
  EXPECT_EQ(form->DBText1->text(), "NF 123");

  items.First();
  items.Edit();
  items.FieldByName("MEM_TOTAL").SetAsFloat(0.5);
  items.Post();
  // With 3086.25 replaced by 0.5 the sum is 0.5 + 1.005 + 999.90 = 1001.405; deleting the second
  // line then takes off 1.005.
  EXPECT_EQ(form->DBGrid2->TotalText("MEM_TOTAL"), "1.001,41");
  items.Next();
  items.Delete();
  EXPECT_EQ(form->DBGrid2->TotalText("MEM_TOTAL"), "1.000,40");
  EXPECT_EQ(form->DBGrid2->TotalText("MEM_TOTAL"),
            QString::fromStdString(FormatFloat(",0.00", SumOfTotals(items))));
  EXPECT_EQ(form->DBGrid2->Model()->rowCount(), 2);
}

// Sorts by city while a supplier is selected, and checks that the selection stays with the record
// and not with the row.
TEST(DemoWindowOffscreen, ListGridSortsBothWaysKeepingTheSelection) {
  TDemoWindow window;
  ASSERT_TRUE(ShowActive(window));
  window.list->trigger();
  auto* list = static_cast<TDemoList*>(window.tabs->FindByCaption("Alteração de Fornecedores"));
  ASSERT_NE(list, nullptr);
  TDBGrid& grid = *list->DBGrid1;
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(grid.Model()->index(1, 1)).center());
  ASSERT_EQ(list->ClientDS1.FieldByName("T08_FORNECEDOR").AsString(), "BETA S.A.");
  QHeaderView* header = grid.horizontalHeader();
  // Clicks the title of column 2, the city, a few pixels inside its left edge.
  auto clickCity = [&] {
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(2) + 5, header->height() / 2));
  };
  clickCity();
  EXPECT_EQ(Column(grid, 2), QStringList({"ARARAQUARA", "CAMPINAS", "SANTOS"}));
  // BETA S.A. is in CAMPINAS, the middle city of three, so its row is 1 in both directions.
  EXPECT_EQ(SelectedRow(grid), 1);
  clickCity();
  EXPECT_EQ(Column(grid, 2), QStringList({"SANTOS", "CAMPINAS", "ARARAQUARA"}));
  EXPECT_EQ(SelectedRow(grid), 1);
  QTest::keyClick(&grid, Qt::Key_Down); // the selection still drives the dataset after a sort
  EXPECT_EQ(list->ClientDS1.FieldByName("T08_FORNECEDOR").AsString(), "GAMA ME");
  clickCity();
  EXPECT_EQ(Column(grid, 2), QStringList({"ARARAQUARA", "CAMPINAS", "SANTOS"}));
  // GAMA ME, in ARARAQUARA, was last in the descending order and is first in the ascending one, so
  // this time the selected row has to move with it.
  EXPECT_EQ(SelectedRow(grid), 0);
  EXPECT_EQ(list->ClientDS1.FieldByName("T08_FORNECEDOR").AsString(), "GAMA ME");
}

// A disabled action must stay silent by every way in: shortcut, ribbon button and menu entry. The
// second half reads the texts of the confirmation box while it is open.
TEST(DemoWindowOffscreen, DisabledActionsAndThePortugueseMessageBox) {
  TDemoWindow window;
  ASSERT_TRUE(ShowActive(window));
  int removals = 0, backups = 0;
  QObject::connect(window.remove, &QAction::triggered, [&] { ++removals; });
  QObject::connect(window.backup, &QAction::triggered, [&] { ++backups; });
  // The result is the number of actions disabled, here the single one with that caption.
  EXPECT_EQ(window.actions->DisableByCaption("Exclusão de Entradas"), 1);
  EXPECT_EQ(window.actions->DisableByCaption("Realiza Cópia de Segurança (Backup)"), 1);
  QTest::keyClick(&window, Qt::Key_E, Qt::ControlModifier);
  QTest::keyClick(&window, Qt::Key_B, Qt::ControlModifier);
  auto* backupButton = window.findChild<QToolButton*>("BotaoBackup");
  ASSERT_NE(backupButton, nullptr);
  QTest::mouseClick(backupButton, Qt::LeftButton);
  QMenu* menu = window.findChild<QToolButton*>("BotaoEntradas")->menu();
  menu->popup(QPoint(10, 10));
  // The click needs the menu's real geometry, so the test waits until the menu is on the screen.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(menu, qorvan::test::HangGuardMs()));
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(window.remove).center());
  menu->hide();
  EXPECT_EQ(removals, 0);
  EXPECT_EQ(backups, 0);
  EXPECT_FALSE(backupButton->isEnabled());

  QStringList buttons;
  QString title;
  // Must be set up before MessageDialog, which does not return until the box is closed. The
  // callback reads the box and then closes it with Escape, which counts as No.
  WhenModalOpens([&](QWidget* modal) {
    auto* box = static_cast<QMessageBox*>(modal);
    title = box->windowTitle();
    for (QAbstractButton* b : box->buttons())
      buttons << b->text();
    QTest::keyClick(box, Qt::Key_Escape);
  });
  EXPECT_EQ(MessageDialog(&window, "Deseja excluir o item ?", "YesNo", TDialogType::Confirmation), kResultNo);
  // Sorted, because the order of the buttons is not what is being tested.
  buttons.sort();
  EXPECT_EQ(buttons, QStringList({"&Não", "&Sim"}));
  EXPECT_EQ(title, "Atenção");
}

// Runs under xvfb-run (ctest platform_ui_demo_screenshot): the demo window with its entry form open and
// three items in the grid, saved as a PNG for a person to look at.
TEST(DemoWindow, ScreenshotUnderVirtualX) {
  if (QGuiApplication::platformName() != "xcb")
    GTEST_SKIP() << "needs an X server (run through xvfb-run)";
  const QString folder =
      qEnvironmentVariable("QUENDOR_SCREENSHOT_DIR", QDir::currentPath() + "/platform_ui_output");
  ASSERT_TRUE(QDir().mkpath(folder));
  TDemoWindow window;
  window.move(0, 0);
  ASSERT_TRUE(ShowActive(window));
  // The list is opened first so that the entry form, opened after it, is the tab in front in the
  // picture.
  window.OpenList();
  TDemoForm* form = window.OpenForm();
  form->frNF->setText("PARAFUSO SEXTAVADO 1/4");
  form->frData->SetDate(QDate(2023, 1, 25));
  form->frNumFornec->SetKeyValue(1);
  form->frObs->setText("ENTREGA PARCIAL");
  form->frQtd->SetValue(12);
  form->frValor->SetValue(0.35);
  form->BotaoAdicionaMaterial->click();
  form->frNF->setText("PORCA 1/4");
  form->frQtd->SetValue(12);
  form->frValor->SetValue(0.12);
  form->BotaoAdicionaMaterial->click();
  form->frNF->setText("ARRUELA LISA");
  // The three lines come to 12 x 0.35 = 4.20, 12 x 0.12 = 1.44 and 1500 x 0.045 = 67.50, so the
  // header in the picture should read 73,14.
  form->frQtd->SetValue(1500);
  form->frValor->SetValue(0.045);
  form->BotaoAdicionaMaterial->click();
  form->frNF->clear();
  window.remove->setEnabled(false);
  // Keeps the event loop running for a moment so that the window is painted before the screen is
  // read.
  QTest::qWait(300);
  const QPixmap shot = window.screen()->grabWindow(window.winId());
  ASSERT_FALSE(shot.isNull());
  EXPECT_GE(shot.width(), 1000);
  const QString file = folder + "/demo_window.png";
  // An old picture is removed first, so the size check below can only pass on the file written by
  // this run.
  QFile::remove(file);
  ASSERT_TRUE(shot.save(file, "PNG"));
  EXPECT_GT(QFileInfo(file).size(), 10000);
  // the picture is not blank: it holds more than a handful of colours
  const QImage image = shot.toImage();
  // Every seventh pixel in both directions is enough to tell a drawn window from an empty one.
  QSet<QRgb> colours;
  for (int y = 0; y < image.height(); y += 7)
    for (int x = 0; x < image.width(); x += 7)
      colours.insert(image.pixel(x, y));
  EXPECT_GT(colours.size(), 8);
}

} // namespace demo_window_test
} // namespace platform::testing
