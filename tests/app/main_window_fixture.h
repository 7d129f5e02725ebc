#pragma once

// The real main window over a new data folder, for tests that drive a window as a user reaches it: the
// ribbon's action opens the form, and the next start (login, denied functions) reads what it wrote.
// Start() creates and shows TForm000 and waits until its first showing and activation have run, the
// modal windows of the start-up (presentation, login, daily backup box) being handled by the steps
// given. The program's end is only recorded (ProgramEndRequested), never carried out.

#include "app/core/Prog000.h"
#include "app/core/Prog070.h"
#include "app/core/data_tables.h"
#include "app/core/program_end.h"
#include "app/core/scratch_query.h"
#include "platform/ui/date_convert.h"
#include "platform/ui/document_tabs.h"
#include "tests/app/app_test_support.h"
#include "tests/support/test_scale.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quendor::testing {

class MainWindowFixture : public ::testing::Test {
protected:
  void SetUp() override {
    SetProgramEndAction([] {});
    ResetLoginFailures();
    dm = std::make_unique<TDM>(folder.Path().string());
    dm->Session1().SetLockRetryCount(2);
    dm->Session1().SetLockWaitTime(1);
  }
  void TearDown() override {
    window.reset();
    dm.reset();
    SetProgramEndAction(nullptr);
  }

  QString Folder() const { return QString::fromStdString(folder.Path().string()) + "/"; }

  // A new folder's first start runs the weekly reorganisation before anything else. Unless a test sets
  // FreshFolder to meet that start as a user would, Start gives a folder that has no tables yet the
  // program's tables with this week's reorganisation done, so the test meets the windows of its own
  // subject.
  bool FreshFolder = false;
  void MakeFolderRunThisWeek() {
    dm->OpenDataFolder();
    CreateMissingTables(*dm);
    qorvan::TQORVANQuery query;
    query.SetSessionName(dm->Session1().SessionName());
    query.SetDatabaseName("Database1");
    query.SQL().Add("Update T03_CONF Set T03_UltReordena = :p00");
    Param(query, 0).SetAsDate(platform::ToDateTime(QDate::currentDate()));
    query.ExecSQL();
  }

  // Creates and shows the main window and waits for the end of its start-up, handling the modal
  // windows it opens with `steps` in order.
  void Start(std::vector<TModalScript::TStep> steps) {
    if (!FreshFolder && !QFileInfo::exists(Folder() + "T03_CONF.dat"))
      MakeFolderRunThisWeek();
    TModalScript script(std::move(steps));
    window = std::make_unique<TForm000>();
    ASSERT_TRUE(window->Created());
    QSignalSpy done(window.get(), &TForm000::StartUpDone);
    window->show();
    ASSERT_TRUE(done.wait(20000)) << "the start-up did not finish";
    EXPECT_EQ(script.Remaining(), 0u) << "a modal window the test expected did not open";
  }

  // Closes the main window, as the next start of the program begins from nothing.
  void Stop() {
    window.reset();
    ResetLoginFailures();
  }

  // Closes the presentation window shown at start when no login is asked for.
  static TModalScript::TStep Presentation() {
    return Window("Form080", [](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
  }

  // Types `name` and `password` into the login window and presses OK once the step has returned, so
  // that a refusal's box is the next step's window (the script does not run while a step is running).
  static TModalScript::TStep Login(const QString& name, const QString& password) {
    return Window("Form070", [name, password](QWidget* modal) {
      auto* frNome = modal->findChild<QLineEdit*>("frNome");
      auto* frSenha = modal->findChild<QLineEdit*>("frSenha");
      frNome->clear();
      TypeText(frNome, name);
      frSenha->clear();
      TypeText(frSenha, password);
      QMetaObject::invokeMethod(modal->findChild<QPushButton*>("BotaoOK"), &QPushButton::click,
                                Qt::QueuedConnection);
    });
  }

  // Starts once on the new folder (presentation and daily backup) and closes the window again, so a
  // test can change the folder's data before its own start; the day's backup is removed, so the next
  // start makes it again and shows its box.
  void PrepareFolder() {
    TBoxLog log;
    Start({Presentation(), Box(log)});
    Stop();
    QDir(Folder() + "Backup").removeRecursively();
  }

  // Starts on the folder (presentation and daily backup box) and brings the main window to the front,
  // where the forms' focus rules show.
  void StartActive() {
    TBoxLog log;
    Start({Presentation(), Box(log)});
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), qorvan::test::HangGuardMs()));
  }

  // The ribbon's `action` opens its tab; the tab's form as `TForm`, expected to be named `formName`.
  template <class TForm> TForm* OpenTab(const QString& action, const QString& formName) {
    window->Action(action)->trigger();
    TForm* form = ActiveForm<TForm>();
    EXPECT_NE(form, nullptr) << action.toStdString();
    if (form != nullptr) {
      EXPECT_EQ(form->objectName(), formName);
    }
    return form;
  }

  // Runs `act` while `steps` answer the modal windows it opens; every step must run. The main window
  // then takes the front again, as the window system gives it back after a box.
  void Through(std::vector<TModalScript::TStep> steps, const std::function<void()>& act) {
    TModalScript script(std::move(steps));
    act();
    EXPECT_EQ(script.Remaining(), 0u);
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.get(), qorvan::test::HangGuardMs()));
  }

  // The active tab's form, as the class the test expects (null when it is another).
  template <class TForm> TForm* ActiveForm() const {
    return qobject_cast<TForm*>(window->AdvOfficeMDITabSet1()->ActiveDocument());
  }

  // Runs `sql` with a query of the test's own on the data folder.
  void Exec(const std::string& sql) { ExecSql(*dm, sql); }
  // The rows of `sql`, each as its fields' display texts joined by "|".
  std::vector<std::string> Rows(const std::string& sql) { return SqlRows(*dm, sql); }

  qorvan::test::TempDir folder;
  std::unique_ptr<TDM> dm;
  std::unique_ptr<TForm000> window;
};

} // namespace quendor::testing
