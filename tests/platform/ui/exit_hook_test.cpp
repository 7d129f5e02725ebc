#include "platform/ui/button_edit.h"
#include "platform/ui/calc_edit.h"
#include "platform/ui/date_edit.h"
#include "platform/ui/enter_as_tab.h"
#include "platform/ui/exit_hook.h"
#include "platform/ui/message_box.h"
#include "platform/ui/text_edit.h"
#include "tests/platform/ui/ui_test_support.h"
#include "tests/support/test_scale.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <stdexcept>

namespace platform {
namespace exit_hook_test {

using testing::ShowActive;
using testing::WhenModalOpens;

// The widget that holds the keyboard focus for a control (a date edit's text).
QWidget* FocusOf(QWidget* control) {
  return control->focusProxy() != nullptr ? control->focusProxy() : control;
}

// Focus comes back from a closed message box through the window's activation. The offscreen platform
// has no window manager to give the activation back to the form; the test does it as one would.
bool FocusIsOn(QWidget* control) {
  if (QApplication::activeWindow() == nullptr)
    control->window()->activateWindow();
  return QTest::qWaitFor([control] { return QApplication::focusWidget() == FocusOf(control); },
                         qorvan::test::HangGuardMs());
}

struct BoxSeen {
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  int count = 0;
};

// Answers the next message box with OK and notes what it showed.
void AnswerOk(BoxSeen& seen) {
  WhenModalOpens([&seen](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (box == nullptr) {
      ADD_FAILURE() << "a modal window that is no message box opened";
      modal->close();
      return;
    }
    seen.title = box->windowTitle();
    seen.text = box->text();
    seen.icon = box->icon();
    ++seen.count;
    box->button(QMessageBox::Ok)->click();
  });
}

// An entry form's fields in tab order, with Enter as Tab, and its OK button.
struct EntryForm {
  QWidget form;
  TTextEdit* text = new TTextEdit(&form, "frNF", 40, true);
  TButtonEdit* number = new TButtonEdit(&form, "frNumMaterial");
  TDateEdit* date = new TDateEdit(&form, "frData");
  TCalcEdit* quantity = new TCalcEdit(&form, "frQtd");
  QPushButton* ok = new QPushButton("OK", &form);
  int okClicks = 0;
  EntryForm() {
    auto* layout = new QVBoxLayout(&form);
    for (QWidget* w : std::initializer_list<QWidget*>{text, number, date, quantity, ok})
      layout->addWidget(w);
    new TEnterAsTab(&form);
    QObject::connect(ok, &QPushButton::clicked, [this] { ++okClicks; });
  }
  std::vector<QWidget*> Edits() const { return {text, number, date, quantity}; }
  void ClickOk() const { QTest::mouseClick(ok, Qt::LeftButton); }
};

TEST(ExitHook, ARefusalKeepsTheFocusWhateverMovedItAndTheButtonClickedIsNotPressed) {
  EntryForm f;
  bool allow = false;
  std::map<QWidget*, int> calls;
  for (QWidget* edit : f.Edits())
    AddExitHandler(edit, [&calls, &allow, edit] {
      ++calls[edit];
      return allow;
    });
  ASSERT_TRUE(ShowActive(f.form));
  const std::vector<QWidget*> order = {f.text, f.number, f.date, f.quantity, f.ok};
  for (size_t i = 0; i + 1 < order.size(); ++i) {
    QWidget* edit = order[i];
    SCOPED_TRACE(edit->objectName().toStdString());
    edit->setFocus();
    allow = false;
    QTest::keyClick(FocusOf(edit), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), FocusOf(edit));
    QTest::keyClick(FocusOf(edit), Qt::Key_Return); // Enter as Tab
    EXPECT_EQ(QApplication::focusWidget(), FocusOf(edit));
    f.ClickOk();
    EXPECT_EQ(QApplication::focusWidget(), FocusOf(edit));
    EXPECT_EQ(f.okClicks, 0);
    EXPECT_EQ(calls[edit], 3);

    allow = true;
    QTest::keyClick(FocusOf(edit), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), FocusOf(order[i + 1]));
    EXPECT_EQ(calls[edit], 4);
  }
  // accepted, a click on the button presses it
  f.text->setFocus();
  f.ClickOk();
  EXPECT_EQ(f.okClicks, 1);
  EXPECT_EQ(calls[f.text], 5);
  // moving inside a control is no exit, nor is a click on its own button
  f.date->setFocus();
  QTest::mouseClick(f.date->Edit(), Qt::LeftButton);
  f.number->setFocus();
  QTest::mouseClick(f.number->Button(), Qt::LeftButton);
  EXPECT_EQ(calls[f.date], 5);
  EXPECT_EQ(calls[f.number], 4);
}

TEST(ExitHook, AHandlerShowingAMessageBoxRunsOnceAndOneMovingTheFocusStartsNoOther) {
  EntryForm f;
  int quantityCalls = 0;
  bool quantityWrong = true;
  AddExitHandler(f.quantity, [&] {
    ++quantityCalls;
    if (quantityWrong)
      MessageDialog(f.quantity, "A quantidade informada não é válida.", "OK", TDialogType::Error);
    return !quantityWrong;
  });
  int dateCalls = 0;
  AddExitHandler(f.date, [&] {
    ++dateCalls;
    return true;
  });
  // the material number found: the handler sends the focus on to the quantity, past the date
  AddExitHandler(f.number, [&] {
    f.quantity->setFocus();
    return true;
  });
  ASSERT_TRUE(ShowActive(f.form));

  f.number->setFocus();
  QTest::keyClick(f.number, Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), f.quantity);
  EXPECT_EQ(dateCalls, 0);
  EXPECT_EQ(quantityCalls, 0);

  BoxSeen seen;
  AnswerOk(seen);
  QTest::keyClick(f.quantity, Qt::Key_Return);
  EXPECT_TRUE(FocusIsOn(f.quantity));
  EXPECT_EQ(seen.count, 1);
  EXPECT_EQ(seen.text, "A quantidade informada não é válida.");
  EXPECT_EQ(quantityCalls, 1);

  AnswerOk(seen);
  f.ClickOk(); // the box takes the mouse and the focus; the button stays unpressed
  EXPECT_TRUE(FocusIsOn(f.quantity));
  EXPECT_TRUE(QTest::qWaitFor([&] { return seen.count >= 2; }, qorvan::test::HangGuardMs()));
  EXPECT_EQ(seen.count, 2);
  EXPECT_EQ(quantityCalls, 2);
  EXPECT_EQ(f.okClicks, 0);
  EXPECT_EQ(dateCalls, 0);

  quantityWrong = false; // mended: the next click is no longer eaten
  f.ClickOk();
  EXPECT_EQ(f.okClicks, 1);
  EXPECT_EQ(quantityCalls, 3);
}

TEST(ExitHook, AHandlerThatRaisesRefusesAndTheErrorIsShown) {
  EntryForm f;
  AddExitHandler(f.text, []() -> bool { throw std::runtime_error("Table T04_MATE not found"); });
  ASSERT_TRUE(ShowActive(f.form));
  f.text->setFocus();
  BoxSeen seen;
  AnswerOk(seen);
  QTest::keyClick(f.text, Qt::Key_Tab);
  EXPECT_TRUE(FocusIsOn(f.text));
  EXPECT_EQ(seen.text, "Table T04_MATE not found");
  EXPECT_EQ(seen.icon, QMessageBox::Critical);
}

TEST(ExitHook, PopupsOtherWindowsAndAFormGoingAwayAreNoExit) {
  auto f = std::make_unique<EntryForm>();
  int calls = 0;
  for (QWidget* edit : f->Edits())
    AddExitHandler(edit, [&calls] {
      ++calls;
      return true;
    });
  ASSERT_TRUE(ShowActive(f->form));
  // Each case starts from a control focused by the program (itself an exit of the control before).

  // the date's calendar
  f->date->setFocus();
  calls = 0;
  WhenModalOpens([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
  f->date->CalendarButton()->click();
  EXPECT_TRUE(FocusIsOn(f->date));
  EXPECT_EQ(calls, 0);

  // the list of a completer
  auto* completer = new QCompleter(QStringList{"NOTA 1", "NOTA 2"}, f->text);
  f->text->setCompleter(completer);
  f->text->setFocus();
  calls = 0;
  QTest::keyClicks(f->text, "n");
  ASSERT_TRUE(QTest::qWaitFor([&] { return completer->popup()->isVisible(); }, qorvan::test::HangGuardMs()));
  QTest::keyClick(completer->popup(), Qt::Key_Down);
  QTest::keyClick(completer->popup(), Qt::Key_Escape);
  EXPECT_TRUE(FocusIsOn(f->text));
  EXPECT_EQ(calls, 0);

  // another window comes to the front and goes again
  QWidget other;
  (new QVBoxLayout(&other))->addWidget(new QLineEdit(&other));
  ASSERT_TRUE(ShowActive(other));
  other.close();
  f->form.activateWindow();
  EXPECT_TRUE(FocusIsOn(f->text));
  EXPECT_EQ(calls, 0);

  // the focused control disabled
  f->text->setEnabled(false);
  EXPECT_EQ(QApplication::focusWidget(), f->number);
  EXPECT_EQ(calls, 0);

  // the form hidden with the focus in a control
  f->quantity->setFocus();
  calls = 0;
  f->form.hide();
  EXPECT_EQ(calls, 0);

  // a form destroyed with the focus in a control made of two widgets
  auto g = std::make_unique<EntryForm>();
  AddExitHandler(g->date, [&calls] {
    ++calls;
    return true;
  });
  ASSERT_TRUE(ShowActive(g->form));
  g->date->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), g->date->Edit());
  g.reset();
  EXPECT_EQ(calls, 0);
}

TEST(DateEdit, AnImpossibleDateIsRefusedWhenLeft) {
  struct Case {
    const char* typed;
    bool refused;
  } cases[] = {
      {"31022024", true}, {"00132020", true},  {"29022023", true}, // no such day
      {"0503", true},                                              // typed in part
      {"", false},        {"29022024", false}, {"01012001", false},
  };
  EntryForm f;
  int formCalls = 0;
  AddExitHandler(f.date, [&] {
    ++formCalls; // the form's own handler (future dates) sees only real days
    return true;
  });
  ASSERT_TRUE(ShowActive(f.form));
  BoxSeen seen;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    formCalls = 0;
    seen.count = 0;
    f.date->Clear();
    f.date->setFocus();
    QTest::keyClicks(f.date->Edit(), c.typed);
    if (c.refused)
      AnswerOk(seen);
    QTest::keyClick(f.date->Edit(), Qt::Key_Return);
    if (c.refused) {
      EXPECT_TRUE(FocusIsOn(f.date));
      EXPECT_EQ(seen.count, 1);
      EXPECT_EQ(seen.text, "Data inválida.");
      EXPECT_EQ(seen.title, "Atenção");
      EXPECT_EQ(seen.icon, QMessageBox::Critical);
      EXPECT_EQ(formCalls, 0);
      // the date typed stays to be mended
      EXPECT_EQ(f.date->Edit()->text().remove('/').trimmed(), QString(c.typed));
    } else {
      EXPECT_EQ(QApplication::focusWidget(), f.quantity);
      EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
      EXPECT_EQ(formCalls, 1);
    }
  }
}

} // namespace exit_hook_test
} // namespace platform
