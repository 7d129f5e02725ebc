#pragma once

// What the tests of the stock documents' entry tabs share: the main window's fixture with the steps a
// user takes on such a tab (text typed and left with Tab, buttons clicked, a look-up chosen with the
// keyboard, a material picked in the search dialog), each answering the boxes it opens with the
// steps given, the texts of a grid column, and a watch that fails a box no step answers.

#include "app/registers/Prog126.h"
#include "platform/ui/db_grid.h"
#include "platform/ui/db_lookup_combo.h"
#include "tests/app/main_window_fixture.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <memory>
#include <utility>
#include <vector>

namespace quendor::testing {

class EntryWindowFixture : public MainWindowFixture {
protected:
  using TSteps = std::vector<TModalScript::TStep>;

  void TearDown() override {
    watchdog.reset();
    MainWindowFixture::TearDown();
  }

  // A message box that no step of the test answers would wait for ever: after 30 s (steps run late on a
  // loaded machine) it is a failure, and its first button is pressed.
  void WatchForUnansweredBoxes() {
    watchdog = std::make_unique<QTimer>();
    watchdog->setInterval(100);
    QObject::connect(watchdog.get(), &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || box != unanswered) {
        unanswered = box;
        waited = 0;
      } else if (++waited > 300 && !box->buttons().isEmpty()) {
        ADD_FAILURE() << "a box nobody answered: " << box->text().toStdString();
        box->buttons().first()->click();
      }
    });
    watchdog->start();
  }

  // Clicks `widget` while `steps` answer the windows it opens.
  void Click(QWidget* widget, TSteps steps = {}) {
    Through(std::move(steps), [widget] { QTest::mouseClick(widget, Qt::LeftButton); });
  }
  // Presses `key` in `widget` while `steps` answer the windows it opens.
  void Press(QWidget* widget, Qt::Key key, TSteps steps = {}) {
    Through(std::move(steps), [widget, key] { QTest::keyClick(widget, key); });
  }
  // Replaces the text of `edit` with `text`, typed.
  static void Type(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    TypeText(edit, text);
  }
  // Types `text` into `edit` and leaves it with Tab; `steps` answer the boxes its exit opens.
  void TypeAndLeave(QLineEdit* edit, const QString& text, TSteps steps = {}) {
    Type(edit, text);
    Press(edit, Qt::Key_Tab, std::move(steps));
  }
  // Names the material by `key` in `keyInput`, types `qty` into `qtd` and clicks `add`; `steps` answer
  // the boxes of the click.
  void AddItem(QLineEdit* keyInput, QLineEdit* qtd, QWidget* add, const QString& key, const QString& qty,
               TSteps steps = {}) {
    TypeAndLeave(keyInput, key);
    Type(qtd, qty);
    Click(add, std::move(steps));
  }
  // Chooses `name` in `combo` with the keyboard, as a user does.
  static void Choose(platform::TDBLookupComboBox* combo, const QString& name) {
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Home);
    for (int i = 0; i < combo->count() && combo->currentText() != name; ++i)
      QTest::keyClick(combo, Qt::Key_Down);
    ASSERT_EQ(combo->currentText(), name);
  }
  // F3 in `input` opens the material search dialog, which finds `name` by its initials; the first
  // material found is taken.
  void PickMaterial(QWidget* input, const QString& name) {
    Press(input, Qt::Key_F3, {Window("Form126", [name](QWidget* modal) {
            auto* dialog = qobject_cast<TForm126*>(modal);
            TypeText(dialog->frNome, name);
            QTest::mouseClick(dialog->BotaoFiltrar, Qt::LeftButton);
            QTest::keyClick(dialog, Qt::Key_Escape);
          })});
  }
  // The texts column `column` of `grid` shows, top to bottom.
  static QStringList Column(const platform::TDBGrid* grid, int column) {
    QStringList values;
    for (int row = 0; row < grid->model()->rowCount(); ++row)
      values << grid->model()->index(row, column).data().toString();
    return values;
  }

private:
  std::unique_ptr<QTimer> watchdog;
  QPointer<QMessageBox> unanswered;
  int waited = 0;
};

} // namespace quendor::testing
