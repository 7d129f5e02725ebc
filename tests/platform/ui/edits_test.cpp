/*
 * Drives the edit controls through key strokes, clicks and focus changes, then checks both the
 * text shown and the value read back. Tests that depend on focus lay their controls out in a
 * QWidget and require ShowActive to succeed before any key is sent. A modal window blocks the call
 * that opens it, so the reaction is handed to WhenModalOpens before the button or action is
 * triggered. The calculator is tested alone with strings of keys, then through the edit that opens
 * it. The path edits get a chooser function in place of a real file window.
 */
#include "platform/data/number_format.h"
#include "platform/ui/calc_edit.h"
#include "platform/ui/calculator.h"
#include "platform/ui/date_edit.h"
#include "platform/ui/enter_as_tab.h"
#include "platform/ui/path_edit.h"
#include "platform/ui/spin_edit.h"
#include "platform/ui/text_edit.h"
#include "tests/platform/ui/ui_test_support.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace platform {
namespace edits_test {

using testing::ShowActive;
using testing::WhenModalOpens;

TEST(TextEdit, UpperCaseAndLengthLimitApplyToTypingAndToTextSet) {
  QWidget form;
  // The third argument is the length limit and the fourth turns on upper case. A limit of 0 means
  // none: the ten letters of "minúsculas" stay whole below.
  auto* name = new TTextEdit(&form, "frNome", 6, true);
  auto* free = new TTextEdit(&form, "frObs", 0, false);
  (new QVBoxLayout(&form))->addWidget(name);
  form.layout()->addWidget(free);
  ASSERT_TRUE(ShowActive(form));
  name->setFocus();
  // Seven characters go in against a limit of six. The space counts, so the é is the one dropped,
  // and ç and ã are raised like plain letters.
  testing::TypeText(name, "ação pé");
  EXPECT_EQ(name->text(), "AÇÃO P");
  name->setText("maçã");
  EXPECT_EQ(name->text(), "MAÇÃ");
  free->setText("minúsculas");
  EXPECT_EQ(free->text(), "minúsculas");
}

TEST(DateEdit, MayBeEmptyAndReadsOnlyRealDays) {
  QWidget form;
  auto* date = new TDateEdit(&form, "frData");
  (new QVBoxLayout(&form))->addWidget(date);
  ASSERT_TRUE(ShowActive(form));
  EXPECT_TRUE(date->IsEmpty());
  EXPECT_EQ(date->DisplayText(), "  /  /    ");
  EXPECT_FALSE(date->Date().isValid());

  date->setFocus();
  // Only the digits are typed, day first; the slashes belong to the mask and are stepped over.
  QTest::keyClicks(date->Edit(), "25012023");
  EXPECT_EQ(date->Date(), QDate(2023, 1, 25));
  EXPECT_EQ(date->DisplayText(), "25/01/2023");

  date->Clear();
  QTest::keyClicks(date->Edit(), "31022023");
  // IsEmpty looks at what was typed and Date at whether it is a real day. A caller needs both to
  // tell a blank edit from a wrong one.
  EXPECT_FALSE(date->IsEmpty());
  EXPECT_FALSE(date->Date().isValid()); // no 31 February

  date->Clear();
  QTest::keyClicks(date->Edit(), "0503");
  EXPECT_FALSE(date->Date().isValid()); // incomplete

  date->SetDate(QDate(2024, 2, 29));
  EXPECT_EQ(date->DisplayText(), "29/02/2024");
  // An invalid QDate is how a caller empties the edit; the bare mask comes back.
  date->SetDate(QDate());
  EXPECT_TRUE(date->IsEmpty());
  EXPECT_EQ(date->DisplayText(), "  /  /    ");
}

TEST(DateEdit, CalendarInPortugueseSetsTheChosenDay) {
  QWidget form;
  auto* date = new TDateEdit(&form, "frData");
  (new QVBoxLayout(&form))->addWidget(date);
  ASSERT_TRUE(ShowActive(form));
  date->SetDate(QDate(2023, 3, 10));
  QString title, dayName;
  QDate shown;
  // The captured locals are filled while click() is still running, because the click returns only
  // after the calendar has closed.
  WhenModalOpens([&](QWidget* modal) {
    title = modal->windowTitle();
    auto* calendar = modal->findChild<QCalendarWidget*>();
    shown = calendar->selectedDate();
    // Qt counts week days from Monday as 1, hence "segunda-feira" below.
    dayName = calendar->locale().dayName(1);
    calendar->setSelectedDate(QDate(2023, 3, 17));
    // Selecting a date in code does not emit activated, which Qt sends on Enter or a double click,
    // so the test emits it to make the choice.
    emit calendar->activated(calendar->selectedDate());
  });
  date->CalendarButton()->click();
  EXPECT_EQ(title, "Selecione a Data");
  EXPECT_EQ(shown, QDate(2023, 3, 10));
  EXPECT_EQ(dayName, "segunda-feira");
  EXPECT_EQ(date->Date(), QDate(2023, 3, 17));

  WhenModalOpens([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
  date->CalendarButton()->click();
  EXPECT_EQ(date->Date(), QDate(2023, 3, 17)); // cancelled: unchanged
}

// The edit has two texts for one value: a plain one while it has the focus and the formatted one
// otherwise. Value() must be the same in both states.
TEST(CalcEdit, TypesPlainNumbersAndShowsTheDisplayFormat) {
  QWidget form;
  auto* quantity = new TCalcEdit(&form, "frQtd");
  auto* other = new QLineEdit(&form);
  (new QVBoxLayout(&form))->addWidget(quantity);
  form.layout()->addWidget(other);
  ASSERT_TRUE(ShowActive(form));
  // The focus is parked elsewhere so that SetValue shows the formatted text, not the plain one.
  other->setFocus();
  quantity->SetDisplayFormat(QString::fromStdString(DecimalsFormat(3)));
  quantity->SetDecimalPlaces(3);
  quantity->SetValue(1);
  EXPECT_EQ(quantity->text(), "1,000");

  quantity->setFocus();
  // Entering the edit drops the padding zeros; the thousands point likewise appears only after
  // leaving, as "1234,567" becomes "1.234,567".
  EXPECT_EQ(quantity->text(), "1");
  quantity->selectAll();
  QTest::keyClicks(quantity, "1234,56789x");
  EXPECT_EQ(quantity->text(), "1234,567"); // a fourth decimal and letters are refused
  EXPECT_DOUBLE_EQ(quantity->Value(), 1234.567);
  other->setFocus();
  EXPECT_EQ(quantity->text(), "1.234,567");
  EXPECT_DOUBLE_EQ(quantity->Value(), 1234.567);

  quantity->setFocus();
  quantity->selectAll();
  QTest::keyClick(quantity, Qt::Key_Delete);
  other->setFocus();
  EXPECT_DOUBLE_EQ(quantity->Value(), 0); // empty is 0
  EXPECT_EQ(quantity->text(), "0,000");

  quantity->SetDecimalPlaces(0);
  quantity->setFocus();
  quantity->selectAll();
  QTest::keyClicks(quantity, "-12,5");
  // With no decimal places the comma itself is refused, but the digit after it is still taken:
  // "-12,5" gives -125, not -12.
  EXPECT_EQ(quantity->text(), "-125");

  EXPECT_THROW(quantity->SetDisplayFormat("R$ 0,00"), ENumberFormatError);
}

TEST(Calculator, KeysWorkLeftToRightLikeAPocketCalculator) {
  // Each character of keys is one key press: "<" is back space, "~" changes the sign and "C"
  // clears. For example "2+3*4=" makes 5 first and then 20, and "123<<4=" goes from 123 to 1 to
  // 14.
  struct Case {
    double start;
    const char* keys;
    const char* display;
  } cases[] = {
      {0, "12+3=", "15"},   {0, "2+3*4=", "20"},    // no precedence
      {7, "+1=", "8"},                              // starts from the edit's value
      {7, "5=", "5"},                               // typing replaces it
      {0, "10/4=", "2,5"},  {0, "1,5,5*2=", "3,1"}, // a second comma is ignored
      {0, "9-12=", "-3"},   {0, "123<<4=", "14"},   // back space
      {0, "5~+1=", "-4"},                           // change of sign
      {0, "1/3*3=", "1"},                           // shown to 15 significant digits
      {0, "5/0=", "Erro"},  {0, "5/0=7+1", "Erro"}, // until C
      {0, "5/0C7+1=", "8"}, {0, "2++3=", "5"},      // a repeated operator counts once
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    // A new calculator for each case keeps a pending operator or an error from leaking into the
    // next one.
    TCalculator calculator(c.start);
    for (const char* k = c.keys; *k != 0; ++k)
      calculator.Press(*k);
    EXPECT_EQ(calculator.Display(), c.display);
  }
}

TEST(CalcEdit, TheCalculatorsResultBecomesTheValueRoundedToItsDecimals) {
  QWidget form;
  auto* value = new TCalcEdit(&form, "frValor");
  (new QVBoxLayout(&form))->addWidget(value);
  value->SetValue(10);
  WhenModalOpens([](QWidget* modal) {
    EXPECT_EQ(modal->windowTitle(), "Calculadora");
    // No 10 is typed: the edit's value is already the left operand, so the keys give 10 / 3 =
    // 3.333..., cut to 3.33 by the edit's two decimals.
    for (const char* key : {"Tecla_/", "Tecla_3", "Tecla_="})
      modal->findChild<QPushButton*>(key)->click();
    modal->findChild<QPushButton*>("BotaoOK")->click();
  });
  value->CalculatorAction()->trigger();
  EXPECT_DOUBLE_EQ(value->Value(), 3.33);
  EXPECT_EQ(value->text(), "3,33");

  WhenModalOpens([](QWidget* modal) {
    // The division is still pending when OK is clicked, so OK itself has to meet the error.
    QTest::keyClicks(modal, "1/0");
    modal->findChild<QPushButton*>("BotaoOK")->click(); // a failed sum is not taken
    static_cast<QDialog*>(modal)->reject();
  });
  EXPECT_FALSE(value->OpenCalculator());
  EXPECT_DOUBLE_EQ(value->Value(), 3.33);

  WhenModalOpens([](QWidget* modal) {
    // The double nearest to 2.005 lies slightly below it, so plain binary rounding to two places
    // could give 2.00; the expected 2.01 follows the decimal digits typed.
    QTest::keyClicks(modal, "2,005");
    QTest::keyClick(modal, Qt::Key_Return);
  });
  EXPECT_TRUE(value->OpenCalculator());
  EXPECT_DOUBLE_EQ(value->Value(), 2.01); // halves away from zero

  value->setReadOnly(true); // a read-only total opens nothing
  EXPECT_FALSE(value->OpenCalculator());
}

TEST(SpinEdit, KeepsItsRange) {
  TSpinEdit margin(nullptr, "frMargem", 10, 90, 10);
  EXPECT_EQ(margin.objectName(), "frMargem");
  // 95 is pulled back to the upper limit of 90 rather than refused, and one step down from there
  // is 89.
  margin.setValue(95);
  EXPECT_EQ(margin.value(), 90);
  margin.stepDown();
  EXPECT_EQ(margin.value(), 89);
}

TEST(PathEdit, BrowseTakesTheChoiceAndStartsInTheTypedFolder) {
  TFileEdit file(nullptr, "frOrigem", "Backup (*.bkp)");
  file.SetInitialDir("/tmp");
  QStringList starts, filters;
  QString answer = "/tmp/b9QN-2023-01-25.bkp";
  // The chooser holds answer by reference, so changing that string later changes what the next
  // browse returns.
  file.SetChooser([&](QWidget*, const QString& start, const QString& filter) {
    starts << start;
    filters << filter;
    return answer;
  });
  file.BrowseButton()->click();
  EXPECT_EQ(file.Text(), "/tmp/b9QN-2023-01-25.bkp");
  // An empty answer stands for a cancelled choice and must leave the typed path alone.
  answer.clear(); // cancelled
  file.SetText("/usr/share/nada.bkp");
  file.BrowseButton()->click();
  EXPECT_EQ(file.Text(), "/usr/share/nada.bkp");
  // The first browse had no text and used the initial folder; the second took the folder of the
  // typed file, which wins over the initial one.
  EXPECT_EQ(starts, QStringList({"/tmp", "/usr/share"}));
  EXPECT_EQ(filters.value(0), "Backup (*.bkp)");

  TFolderEdit folder(nullptr, "frDestino1");
  // The answer is built from the start folder, so the final text also proves that the initial
  // folder was passed on.
  folder.SetChooser([](QWidget*, const QString& start, const QString&) { return start + "/Backup"; });
  folder.SetInitialDir("/var");
  folder.BrowseButton()->click();
  EXPECT_EQ(folder.Text(), "/var/Backup");
}

// A form in tab order: two edits, a date, a button, a grid, a calc edit.
struct TabForm {
  // Must stay the first member: members are initialised in declaration order, and the controls
  // below take its address as their parent. The form also owns them, so the struct deletes
  // nothing.
  QWidget form;
  // Qt's default tab order follows creation, so the declaration order of these members is what the
  // Enter tests walk through.
  TTextEdit* first = new TTextEdit(&form, "frNF", 40, true);
  TTextEdit* second = new TTextEdit(&form, "frObs", 40, true);
  TDateEdit* date = new TDateEdit(&form, "frData");
  QPushButton* button = new QPushButton("OK", &form);
  QTableWidget* grid = new QTableWidget(2, 2, &form);
  TCalcEdit* last = new TCalcEdit(&form, "frValor");
  TabForm() {
    auto* layout = new QVBoxLayout(&form);
    for (QWidget* w : std::initializer_list<QWidget*>{first, second, date, button, grid, last})
      layout->addWidget(w);
  }
};

TEST(EnterAsTab, EnterMovesToTheNextControlOfTheFormOnly) {
  TabForm f;
  auto* enterAsTab = new TEnterAsTab(&f.form);
  ASSERT_TRUE(ShowActive(f.form));
  f.first->setFocus();
  QTest::keyClicks(f.first, "nota");
  QTest::keyClick(f.first, Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), f.second);
  // The keypad's Enter is a separate key code from Return and has to be handled as well.
  QTest::keyClick(f.second, Qt::Key_Enter, Qt::KeypadModifier);
  // The date edit passes the focus to its inner text edit, so that is the widget to compare with
  // and to send keys to.
  EXPECT_EQ(QApplication::focusWidget(), f.date->Edit());
  QTest::keyClicks(f.date->Edit(), "01022023");
  QTest::keyClick(f.date->Edit(), Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), f.button);
  EXPECT_EQ(f.first->text(), "NOTA");
  EXPECT_EQ(f.date->Date(), QDate(2023, 2, 1));

  f.grid->setFocus(); // the grid keeps Enter
  QTest::keyClick(f.grid, Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), f.grid);

  // Switched off, Enter leaves the focus where it is. It is switched on again before the Down key,
  // so that check does not pass merely because the helper is idle.
  enterAsTab->SetEnabled(false);
  f.first->setFocus();
  QTest::keyClick(f.first, Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), f.first);
  enterAsTab->SetEnabled(true);
  QTest::keyClick(f.first, Qt::Key_Down); // arrows only where asked for
  EXPECT_EQ(QApplication::focusWidget(), f.first);
}

TEST(EnterAsTab, MainWindowRulesAlsoMoveWithDownAndBackWithUp) {
  TabForm f;
  // The second argument adds the arrow keys; without it, as in the test above, Down does not move
  // the focus.
  new TEnterAsTab(&f.form, true);
  ASSERT_TRUE(ShowActive(f.form));
  f.first->setFocus();
  QTest::keyClick(f.first, Qt::Key_Down);
  EXPECT_EQ(QApplication::focusWidget(), f.second);
  QTest::keyClick(f.second, Qt::Key_Up);
  EXPECT_EQ(QApplication::focusWidget(), f.first);
}

} // namespace edits_test
} // namespace platform
