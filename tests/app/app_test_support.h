#pragma once

// Helpers of the application suite: a data folder with the program's tables and the data module on it,
// answering the message boxes a window shows, and reading rows back with a query of the test's own.

#include "app/core/data_module.h"
#include "app/core/data_tables.h"
#include "engine/components/database.h"
#include "engine/components/query.h"
#include "engine/components/session.h"
#include "tests/platform/ui/ui_test_support.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_scale.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace quendor::testing {

using platform::testing::ShowActive;
using platform::testing::TypeText;
using platform::testing::WhenModalOpens;

// The texts of the message boxes answered so far, with "\r" line breaks as the program wrote them.
struct TBoxLog {
  std::vector<QString> Texts;
};

// Handles the modal windows that open one after another (dialogs and message boxes), each with the next
// step, polling the event loop; a step gets the modal window and must close it. Steps left when no
// further window opens before the hang guard are failures the test sees through `Remaining()`.
class TModalScript {
public:
  using TStep = std::function<void(QWidget*)>;
  explicit TModalScript(std::vector<TStep> steps) : State_(std::make_shared<TState>()) {
    State_->Steps = std::move(steps);
    State_->SinceLast.start();
    auto state = State_;
    auto* timer = new QTimer;
    state->Timer = timer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [state, timer] {
      if (state->Next >= state->Steps.size() || state->SinceLast.hasExpired(qorvan::test::HangGuardMs())) {
        timer->stop();
        timer->deleteLater();
        state->Timer = nullptr;
        return;
      }
      QWidget* modal = QApplication::activeModalWidget();
      if (modal == nullptr || modal == state->Last.data())
        return;
      state->Last = modal;
      state->SinceLast.start();
      state->Steps[state->Next++](modal);
    });
    timer->start();
  }
  ~TModalScript() {
    if (State_->Timer != nullptr) {
      State_->Timer->stop();
      State_->Timer->deleteLater();
      State_->Timer = nullptr;
    }
  }
  size_t Remaining() const { return State_->Steps.size() - State_->Next; }

private:
  struct TState {
    std::vector<TStep> Steps;
    size_t Next = 0;
    QElapsedTimer SinceLast;
    QPointer<QWidget> Last;
    QTimer* Timer = nullptr;
  };
  std::shared_ptr<TState> State_;
};

// A step that answers a message box (platform::MessageDialog) by pressing `button` (QMessageBox::Ok,
// Yes or No) and records its text in `log`. Any other window, or a box without that button, is a
// failure.
inline TModalScript::TStep Box(TBoxLog& log, QMessageBox::StandardButton button = QMessageBox::Ok) {
  return [&log, button](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (box == nullptr) {
      ADD_FAILURE() << "expected a message box, got " << modal->metaObject()->className() << " "
                    << modal->objectName().toStdString();
      modal->close();
      return;
    }
    QString text = box->text();
    text.replace('\n', '\r');
    log.Texts.push_back(text);
    if (QAbstractButton* pressed = box->button(button))
      pressed->click();
    else {
      ADD_FAILURE() << "the box has no such button: " << text.toStdString();
      box->reject();
    }
  };
}

// Answers the next message box with the step above, outside any script.
inline void AnswerNextBox(TBoxLog& log, QMessageBox::StandardButton button) {
  WhenModalOpens(Box(log, button));
}

// A step that expects the modal window named `objectName` and hands it to `act` (which closes it).
inline TModalScript::TStep Window(const QString& objectName, std::function<void(QWidget*)> act) {
  return [objectName, act](QWidget* modal) {
    EXPECT_EQ(modal->objectName(), objectName);
    act(modal);
  };
}

// Runs `sql` (one statement) on a query of the test's own over the database of `dm`.
inline void ExecSql(TDM& dm, const std::string& sql) {
  qorvan::TQORVANQuery query;
  query.SetSessionName(dm.Session1().SessionName());
  query.SetDatabaseName("Database1");
  query.SQL().Add(sql);
  query.ExecSQL();
}

// The rows of `sql` on database `databaseName` of session `sessionName`, each as its fields' display
// texts joined by "|".
inline std::vector<std::string> SqlRows(const std::string& sessionName, const std::string& databaseName,
                                        const std::string& sql) {
  qorvan::TQORVANQuery query;
  query.SetSessionName(sessionName);
  query.SetDatabaseName(databaseName);
  query.SQL().Add(sql);
  query.Open();
  std::vector<std::string> rows;
  for (query.First(); !query.Eof(); query.Next()) {
    std::string row;
    for (int i = 0; i < query.Fields().Count(); ++i) {
      if (i > 0)
        row += "|";
      row += query.Fields()[i].AsString();
    }
    rows.push_back(row);
  }
  return rows;
}

// The rows of `sql` as a new session of its own on `folder` reads them (what another workstation would
// see), each as its fields' display texts joined by "|".
inline std::vector<std::string> FreshSessionRows(const std::string& folder, const std::string& sql) {
  static int serial = 0;
  const std::string name = "Leitor" + std::to_string(++serial);
  qorvan::TQORVANSession session;
  session.SetSessionName(name);
  session.SetPrivateDir(folder);
  session.Open();
  std::vector<std::string> rows;
  {
    qorvan::TQORVANDatabase database;
    database.SetSessionName(name);
    database.SetDatabaseName("Leitura");
    database.SetDirectory(folder);
    database.Open();
    rows = SqlRows(name, "Leitura", sql);
    database.Close();
  }
  session.Close();
  return rows;
}

// The rows of `sql` on the database of `dm`, each as its fields' display texts joined by "|".
inline std::vector<std::string> SqlRows(TDM& dm, const std::string& sql) {
  return SqlRows(dm.Session1().SessionName(), "Database1", sql);
}

// A data folder in a temporary directory with the program's tables, and the data module open on it.
class AppFolderTest : public ::testing::Test {
protected:
  void SetUp() override {
    OpenFolder();
    CreateMissingTables(*dm);
  }
  void TearDown() override { dm.reset(); }

  std::string Folder() const { return folder.Path().string() + "/"; }

  // The data module open on the folder, with short lock waits; no table is created.
  void OpenFolder() {
    dm = std::make_unique<TDM>(folder.Path().string());
    dm->OpenDataFolder();
    dm->Session1().SetLockRetryCount(2);
    dm->Session1().SetLockWaitTime(1);
  }

  // Runs `sql` (one statement) on a query of the test's own over the data module's database.
  void Exec(const std::string& sql) { ExecSql(*dm, sql); }

  // The rows of `sql`, each as its fields' display texts joined by "|".
  std::vector<std::string> Rows(const std::string& sql) { return SqlRows(*dm, sql); }

  qorvan::test::TempDir folder;
  std::unique_ptr<TDM> dm;
};

} // namespace quendor::testing
