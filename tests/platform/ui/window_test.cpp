/*
 * Drives the window layer as a user would: ribbon, message boxes, document tabs, modal watcher,
 * wait cursor, exception display and visual styles. Tests that meet a modal window register a
 * handler with WhenModalOpens first, because the call that opens the window returns only once that
 * handler has closed it. Tests that send shortcuts or watch activation first make their window
 * active with ShowActive. Effects that need the event loop, such as the freeing of a closed form,
 * are awaited with a time limit. The override cursor and the style sheet belong to the one
 * application object that the tests share.
 */
#include "platform/ui/action_list.h"
#include "platform/ui/document_tabs.h"
#include "platform/ui/message_box.h"
#include "platform/ui/modal_watcher.h"
#include "platform/ui/ribbon.h"
#include "platform/ui/visual_styles.h"
#include "platform/ui/wait_cursor.h"
#include "tests/platform/ui/ui_test_support.h"
#include "tests/support/test_scale.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <stdexcept>

namespace platform {
namespace window_test {

using testing::ShowActive;
using testing::WhenModalOpens;

// A main window with one ribbon page: a direct button and a drop-down of two actions, with shortcuts.
struct RibbonWindow {
  // Declared first because the action list and the ribbon are built with its address; it is also
  // destroyed last.
  QMainWindow window;
  TActionList actions{&window};
  TRibbon* ribbon = new TRibbon(&window);
  QAction* backup = actions.Add("FER_Backup", "Realiza Cópia de Segurança (Backup)", "18 Ferramentas",
                                QKeySequence("Ctrl+B"));
  QAction* include =
      actions.Add("CAD_Material_Inc", "Inclusão de Materiais", "01 Cadastros", QKeySequence("Ctrl+I"));
  QAction* remove =
      actions.Add("CAD_Material_Exc", "Exclusão de Materiais", "01 Cadastros", QKeySequence("Ctrl+E"));
  QToolButton* backupButton;
  QToolButton* materials;
  std::map<QString, int> runs;

  RibbonWindow() {
    window.setCentralWidget(ribbon);
    QWidget* page = ribbon->AddPage("AdvToolBarPager12", "Ferramentas");
    QGroupBox* group = ribbon->AddGroup(page, "Cadastros Gerais");
    backupButton = ribbon->AddActionButton(group, "BotaoBackup", backup);
    // The null entry becomes a separator, so the menu holds include at 0, the separator at 1 and
    // remove at 2.
    materials = ribbon->AddMenuButton(group, "BotaoMateriais", "Materiais", {include, nullptr, remove});
    // Counts the runs of each action under its object name, which is the first argument given to
    // Add. Clicks, menu items and shortcuts all end in the same signal, so one counter covers the
    // three ways.
    for (QAction* a : actions.Actions())
      QObject::connect(a, &QAction::triggered, [this, a] { ++runs[a->objectName()]; });
  }
};

TEST(Ribbon, ActionsDisabledByCaptionRunNeitherFromClicksNorShortcuts) {
  RibbonWindow w;
  ASSERT_TRUE(ShowActive(w.window));
  EXPECT_EQ(w.actions.Find("CAD_Material_Exc"), w.remove);
  EXPECT_EQ(w.actions.Find("Nada"), nullptr);
  QMenu* menu = w.materials->menu();
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->actions().size(), 3);
  EXPECT_TRUE(menu->actions()[1]->isSeparator());

  // enabled: a click, a menu item and a shortcut each run their action
  QTest::mouseClick(w.backupButton, Qt::LeftButton);
  // The shortcut is sent to the window itself, which must be active for Qt to match it.
  QTest::keyClick(&w.window, Qt::Key_I, Qt::ControlModifier);
  menu->actions()[2]->trigger();
  EXPECT_EQ(w.runs["FER_Backup"], 1);
  EXPECT_EQ(w.runs["CAD_Material_Inc"], 1);
  EXPECT_EQ(w.runs["CAD_Material_Exc"], 1);

  // a caption that differs in one blank disables nothing; the exact caption disables its action
  EXPECT_EQ(w.actions.DisableByCaption("Exclusão de  Materiais"), 0);
  // The return value is the number of actions disabled: the caption with two blanks gave 0, this
  // one gives 1.
  EXPECT_EQ(w.actions.DisableByCaption("Exclusão de Materiais"), 1);
  EXPECT_EQ(w.actions.DisableByCaption("Realiza Cópia de Segurança (Backup)"), 1);
  EXPECT_FALSE(w.backupButton->isEnabled());
  QTest::mouseClick(w.backupButton, Qt::LeftButton);
  QTest::keyClick(&w.window, Qt::Key_B, Qt::ControlModifier);
  QTest::keyClick(&w.window, Qt::Key_E, Qt::ControlModifier);
  // The menu is really opened here, because the click below needs an item with a place on the
  // screen. The earlier trigger() call needed no visible menu.
  menu->popup(w.materials->mapToGlobal(QPoint(0, w.materials->height())));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(menu, qorvan::test::HangGuardMs()));
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(w.remove).center());
  menu->hide();
  EXPECT_EQ(w.runs["FER_Backup"], 1);
  EXPECT_EQ(w.runs["CAD_Material_Exc"], 1);
  // the neighbour still runs
  QTest::keyClick(&w.window, Qt::Key_I, Qt::ControlModifier);
  EXPECT_EQ(w.runs["CAD_Material_Inc"], 2);
}

TEST(Ribbon, PagesAreFoundByName) {
  RibbonWindow w;
  // The fixture has already added a page at index 0, so this one gets index 1.
  QWidget* principal = w.ribbon->AddPage("AdvToolBarPager11", "Principal");
  w.ribbon->SetActivePage("AdvToolBarPager11");
  EXPECT_EQ(w.ribbon->currentWidget(), principal);
  EXPECT_EQ(w.ribbon->tabText(1), "Principal");
  // An unknown page name is ignored and the current page stays.
  w.ribbon->SetActivePage("Inexistente");
  EXPECT_EQ(w.ribbon->currentWidget(), principal);
}

// One case of the message box test: the button set asked for, the key pressed in the box and the
// result code expected.
struct Answer {
  const char* buttons;
  int key;
  int expected;
};

TEST(MessageBox, PortugueseButtonsDefaultAndEscapeAnswers) {
  QWidget owner;
  // Return gives the default button, Yes or OK. Escape gives No when there is a choice and OK when
  // OK is the only button. An empty button set acts as Yes/No, and "ok" in lower case works like
  // "OK".
  const Answer answers[] = {
      {"YesNo", Qt::Key_Return, kResultYes}, {"YesNo", Qt::Key_Escape, kResultNo},
      {"", Qt::Key_Escape, kResultNo},       {"ok", Qt::Key_Return, kResultOK},
      {"OK", Qt::Key_Escape, kResultOK},
  };
  for (const Answer& a : answers) {
    SCOPED_TRACE(std::string(a.buttons) + " " + std::to_string(a.key));
    QString title, text;
    QStringList buttons;
    // Registered before MessageDialog is called, since that call blocks until the key sent here
    // closes the box. The texts are copied out while the box still exists.
    WhenModalOpens([&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      ASSERT_NE(box, nullptr);
      title = box->windowTitle();
      text = box->text();
      for (QAbstractButton* b : box->buttons())
        buttons << b->text();
      QTest::keyClick(box, static_cast<Qt::Key>(a.key));
    });
    // The carriage return in the message must reach the box as a line feed, as the text check
    // below expects.
    const int result = MessageDialog(&owner, "Linha um\rLinha dois", a.buttons, TDialogType::Confirmation);
    EXPECT_EQ(result, a.expected);
    EXPECT_EQ(title, "Atenção");
    EXPECT_EQ(text, "Linha um\nLinha dois");
    // Sorted because the order of the buttons in a box depends on the platform's style.
    buttons.sort();
    EXPECT_EQ(buttons, a.expected == kResultOK ? QStringList({"OK"}) : QStringList({"&Não", "&Sim"}));
  }
}

TEST(MessageBox, ClickingNoAnswersSeven) {
  WhenModalOpens([](QWidget* modal) {
    auto* box = static_cast<QMessageBox*>(modal);
    // Finds the button by its standard role, so the translated caption does not matter.
    box->button(QMessageBox::No)->click();
  });
  EXPECT_EQ(MessageDialog(nullptr, "Deseja prosseguir ?", "YesNo", TDialogType::Error), kResultNo);
}

// The object name is what the tests later use to tell which form was activated. The caller
// receives ownership, as OpenInTab expects of a creation function.
std::unique_ptr<QWidget> NewForm(const QString& name) {
  auto form = std::make_unique<QWidget>();
  form->setObjectName(name);
  return form;
}

TEST(DocumentTabs, OneTabPerCaptionAndClosingFreesTheForm) {
  QMainWindow window;
  auto* tabs = new TDocumentTabs(&window);
  window.setCentralWidget(tabs);
  ASSERT_TRUE(ShowActive(window));
  std::vector<QString> activated;
  QObject::connect(tabs, &TDocumentTabs::DocumentActivated,
                   [&](QWidget* form) { activated.push_back(form->objectName()); });
  int created = 0;
  // Returns a creation function for a form of the given name and counts how often one is run. The
  // name is captured by copy because the inner function outlives this call's parameter.
  auto make = [&](const QString& name) {
    return [&, name] {
      ++created;
      return NewForm(name);
    };
  };
  QWidget* groups = tabs->OpenInTab("Inclusão do Grupo de Materiais", make("TForm100"));
  QWidget* materials = tabs->OpenInTab("Inclusão de Materiais", make("TForm120"));
  // The caption is already open, so the existing form comes to the front and the creation function
  // is not run: created stays at 2. The activation is still reported, which gives the third entry
  // in the list.
  QWidget* again = tabs->OpenInTab("Inclusão do Grupo de Materiais", make("TForm100"));
  EXPECT_EQ(created, 2);
  EXPECT_EQ(again, groups);
  EXPECT_EQ(tabs->ActiveDocument(), groups);
  EXPECT_EQ(tabs->Captions(), QStringList({"Inclusão do Grupo de Materiais", "Inclusão de Materiais"}));
  EXPECT_EQ(activated, (std::vector<QString>{"TForm100", "TForm120", "TForm100"}));

  // a modal window over the main window: its closing activates the current document again
  activated.clear();
  WhenModalOpens([](QWidget* modal) { static_cast<QDialog*>(modal)->accept(); });
  QDialog dialog(&window);
  dialog.exec();
  window.activateWindow(); // what the window manager does when the dialog goes
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window, qorvan::test::HangGuardMs()));
  window.activateWindow(); // activating an active window is no new activation
  // Gives a second, unwanted activation time to arrive before the list is compared.
  QTest::qWait(20);
  EXPECT_EQ(activated, std::vector<QString>{"TForm100"});

  // the form closing itself closes its tab and is freed
  QPointer<QWidget> watch = materials;
  materials->close();
  EXPECT_TRUE(QTest::qWaitFor([&] { return watch.isNull(); }, qorvan::test::HangGuardMs()));
  EXPECT_EQ(tabs->Captions(), QStringList({"Inclusão do Grupo de Materiais"}));

  // a creation that fails opens nothing
  EXPECT_THROW(tabs->OpenInTab("Erro", []() -> std::unique_ptr<QWidget> { throw std::runtime_error("x"); }),
               std::runtime_error);
  EXPECT_EQ(tabs->Captions().size(), 1);

  watch = groups;
  // True means that every form agreed to close; the refusing form in the next test makes the same
  // call return false.
  EXPECT_TRUE(tabs->CloseAll());
  EXPECT_TRUE(QTest::qWaitFor([&] { return watch.isNull(); }, qorvan::test::HangGuardMs()));
  EXPECT_TRUE(tabs->Captions().isEmpty());
}

// A form that refuses to close while it has unsaved input.
class TRefusingForm : public QWidget {
public:
  bool Refuse = true;

protected:
  // A close event starts out accepted, so doing nothing here lets the form close. Only ignore()
  // keeps it open.
  void closeEvent(QCloseEvent* event) override {
    if (Refuse)
      event->ignore();
  }
};

TEST(DocumentTabs, AFormThatRefusesKeepsItsTab) {
  QMainWindow window;
  auto* tabs = new TDocumentTabs(&window);
  window.setCentralWidget(tabs);
  ASSERT_TRUE(ShowActive(window));
  auto* form = static_cast<TRefusingForm*>(
      tabs->OpenInTab("Alteração de Materiais", [] { return std::unique_ptr<QWidget>(new TRefusingForm); }));
  QPointer<QWidget> watch = form;
  EXPECT_FALSE(tabs->CloseAll());
  // Lets the event loop run, so that a deletion merely put off would show in the checks below.
  QTest::qWait(20);
  EXPECT_FALSE(watch.isNull());
  EXPECT_EQ(tabs->Captions(), QStringList({"Alteração de Materiais"}));
  // The same form now accepts, which proves that the refused attempt left its tab in working
  // order.
  form->Refuse = false;
  EXPECT_TRUE(tabs->CloseAll());
  EXPECT_TRUE(QTest::qWaitFor([&] { return watch.isNull(); }, qorvan::test::HangGuardMs()));
  EXPECT_TRUE(tabs->Captions().isEmpty());
}

TEST(DocumentTabs, TabButtonsMoveBetweenAndCloseTabs) {
  QMainWindow window;
  auto* tabs = new TDocumentTabs(&window);
  window.setCentralWidget(tabs);
  QWidget* strip = tabs->CreateTabButtons(&window);
  ASSERT_TRUE(ShowActive(window));
  for (const char* caption : {"A", "B", "C"})
    tabs->OpenInTab(caption, [caption] { return NewForm(caption); });
  // The buttons are found by object name, so these names are part of what the test fixes.
  auto button = [&](const char* name) { return strip->findChild<QToolButton*>(name); };
  QStringList hints;
  for (const char* name :
       {"BotaoFechar", "BotaoFecharAbas", "BotaoProximo", "BotaoAnterior", "BotaoPrimeiro", "BotaoUltimo"})
    hints << button(name)->toolTip();
  EXPECT_EQ(hints, QStringList({"Fechar", "Fechar Abas", "Próximo", "Anterior", "Primeiro", "Último"}));
  auto active = [&] { return tabs->ActiveDocument()->objectName(); };
  // The tab opened last is the active one, and the moves below start from it.
  EXPECT_EQ(active(), "C");
  // From C, the last tab, next goes to A; previous then goes from A back to C.
  button("BotaoProximo")->click(); // wraps round
  EXPECT_EQ(active(), "A");
  button("BotaoAnterior")->click();
  EXPECT_EQ(active(), "C");
  button("BotaoPrimeiro")->click();
  EXPECT_EQ(active(), "A");
  button("BotaoUltimo")->click();
  EXPECT_EQ(active(), "C");
  // Closes only the active tab, C, and leaves A and B in their order.
  button("BotaoFechar")->click();
  EXPECT_TRUE(QTest::qWaitFor([&] { return tabs->Captions().size() == 2; }, qorvan::test::HangGuardMs()));
  EXPECT_EQ(tabs->Captions(), QStringList({"A", "B"}));
  button("BotaoFecharAbas")->click();
  EXPECT_TRUE(QTest::qWaitFor([&] { return tabs->Captions().isEmpty(); }, qorvan::test::HangGuardMs()));
}

TEST(ModalWatcher, ReportsBeginAndEndOfEveryModalWindow) {
  TModalWatcher watcher;
  QStringList events;
  QObject::connect(&watcher, &TModalWatcher::ModalBegin,
                   [&](QWidget* w) { events << "begin " + w->objectName(); });
  QObject::connect(&watcher, &TModalWatcher::ModalEnd,
                   [&](QWidget* w) { events << "end " + w->objectName(); });
  // A window that is not modal is shown and hidden first; the event list below must hold no trace
  // of it.
  QDialog modeless;
  modeless.setObjectName("Solto");
  modeless.show();
  modeless.hide();
  int depthInside = -1;
  WhenModalOpens([&](QWidget* modal) {
    // The depth is read while the box is open, where it must be 1; after the box has closed it is
    // 0 again.
    depthInside = watcher.Depth();
    static_cast<QMessageBox*>(modal)->button(QMessageBox::Ok)->click();
  });
  MessageDialog(nullptr, "Aviso", "OK", TDialogType::Information);
  EXPECT_EQ(events, QStringList({"begin MensagemDialogo", "end MensagemDialogo"}));
  EXPECT_EQ(depthInside, 1);
  EXPECT_EQ(watcher.Depth(), 0);
}

TEST(WaitCursor, ShownForTheScopeAndTakenBackOnException) {
  ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
  try {
    TWaitCursor wait;
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    { TWaitCursor nested; }
    // The end of the nested scope takes back only its own cursor, so the outer one is still set.
    EXPECT_NE(QGuiApplication::overrideCursor(), nullptr);
    // Leaving the try block by exception destroys the outer TWaitCursor, and the check after the
    // catch finds no override cursor left.
    throw std::runtime_error("falha");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(Application, AnExceptionInAHandlerIsShownAndTheLoopGoesOn) {
  QString shown, title;
  WhenModalOpens([&](QWidget* modal) {
    auto* box = static_cast<QMessageBox*>(modal);
    shown = box->text();
    title = box->windowTitle();
    box->button(QMessageBox::Ok)->click();
  });
  bool after = false;
  // The exception leaves a timer handler, so it rises into the event loop and not into this test.
  // It has to come back as a message box with its text.
  QTimer::singleShot(0, [] { throw std::runtime_error("Falha ao gravar: disco cheio"); });
  QTimer::singleShot(50, [&] { after = true; });
  // Waits for both effects, because the second timer may fire while the box is still open or after
  // it has closed.
  EXPECT_TRUE(QTest::qWaitFor([&] { return after && !shown.isEmpty(); }, qorvan::test::HangGuardMs()));
  EXPECT_EQ(shown, "Falha ao gravar: disco cheio");
  EXPECT_EQ(title, "Atenção");
  EXPECT_TRUE(after);
}

TEST(VisualStyles, FixedListByPosition) {
  const QStringList& names = VisualStyleNames();
  // Nine names give the positions 0 to 8. The calls with 9 and -1 below are refused and leave
  // style 4 in force.
  ASSERT_EQ(names.size(), 9);
  EXPECT_EQ(names[0], "Padrão");
  EXPECT_EQ(names[1], "Amakrits");
  EXPECT_EQ(names[8], "Turquoise Gray");
  EXPECT_TRUE(ApplyVisualStyle(4));
  EXPECT_EQ(CurrentVisualStyle(), 4);
  EXPECT_EQ(qApp->styleSheet(), VisualStyleSheet(4));
  EXPECT_TRUE(qApp->styleSheet().contains("#1fa3c4"));
  EXPECT_FALSE(ApplyVisualStyle(9));
  EXPECT_FALSE(ApplyVisualStyle(-1));
  EXPECT_EQ(CurrentVisualStyle(), 4);
  // Style 0 empties the application's style sheet, which also leaves the shared application
  // unstyled for the tests that follow.
  EXPECT_TRUE(ApplyVisualStyle(0));
  EXPECT_TRUE(qApp->styleSheet().isEmpty());
}

} // namespace window_test
} // namespace platform
