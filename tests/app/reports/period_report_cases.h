#pragma once

// The period reports through the real main window over the shared folder of stock movements
// (stock_movements_fixture.h): each case opens a report from its ribbon action, sets the period and its
// criteria as a user does (dates, a material number typed, a look-up chosen, a text typed, check boxes
// clicked), asks for the preview and reads its pages back from a PDF with pdftotext; or expects the
// report's refusal and the focus it leaves.

#include "app/reports/Prog960.h"
#include "platform/ui/date_edit.h"
#include "platform/ui/db_lookup_combo.h"
#include "tests/app/reports/stock_movements_fixture.h"
#include "tests/support/command_output.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_scale.h"

#include <QCheckBox>
#include <functional>
#include <string>
#include <vector>

namespace quendor::testing {

struct TPeriodCase {
  const char* Action;
  const char* Form;
  QDate Start = kMovementsStart, End = kMovementsEnd;
  // The criteria besides the period, set on the window (Type, Choose, Tick below).
  std::function<void(TForm960&)> Criteria;
  std::vector<std::string> Printed; // in this order; empty: refused with Message
  std::vector<std::string> Absent;
  QString Message;
};

class PeriodReports : public StockMovements {
protected:
  // The window's activation sets its defaults (the period, the look-ups): criteria are set after it.
  static void WaitActivated(TForm960& form) {
    EXPECT_TRUE(QTest::qWaitForWindowActive(&form, qorvan::test::HangGuardMs()));
    QApplication::processEvents();
  }
  static void SetPeriod(TForm960& form, const QDate& start, const QDate& end) {
    form.findChild<platform::TDateEdit*>("frData1")->SetDate(start);
    form.findChild<platform::TDateEdit*>("frData2")->SetDate(end);
  }
  // Replaces the text of the edit `name` with `text`, typed.
  static void Type(TForm960& form, const QString& name, const QString& text) {
    auto* edit = form.findChild<QLineEdit*>(name);
    ASSERT_NE(edit, nullptr) << name.toStdString();
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    TypeText(edit, text);
  }
  // Chooses `text` in the look-up combo box `name` with the arrow keys.
  static void Choose(TForm960& form, const QString& name, const QString& text) {
    auto* combo = form.findChild<platform::TDBLookupComboBox*>(name);
    ASSERT_NE(combo, nullptr) << name.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([combo] { return combo->count() > 0; }, qorvan::test::HangGuardMs()))
        << name.toStdString();
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Home);
    for (int i = 0; i < combo->count() && combo->currentText() != text; ++i)
      QTest::keyClick(combo, Qt::Key_Down);
    ASSERT_EQ(combo->currentText(), text) << combo->count() << " items, enabled " << combo->isEnabled();
  }
  static void Tick(TForm960& form, const QString& name) {
    auto* check = form.findChild<QCheckBox*>(name);
    ASSERT_NE(check, nullptr) << name.toStdString();
    QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(4, check->height() / 2));
    ASSERT_TRUE(check->isChecked());
  }

  void RunCases(const std::vector<TPeriodCase>& cases) {
    for (size_t i = 0; i < cases.size(); ++i) {
      const TPeriodCase& c = cases[i];
      SCOPED_TRACE(std::string(c.Form) + " case " + std::to_string(i));
      WithNote(c.Action, c.Form, [&](TForm960& form) {
        WaitActivated(form);
        SetPeriod(form, c.Start, c.End);
        if (c.Criteria)
          c.Criteria(form);
        const TPreviewCapture capture =
            CapturePreview([&form] { QTest::mouseClick(form.BotaoVisualiza, Qt::LeftButton); });
        if (c.Printed.empty()) {
          EXPECT_FALSE(capture.Shown);
          EXPECT_EQ(capture.Boxes, std::vector<QString>{c.Message});
          QApplication::processEvents();
          EXPECT_EQ(form.focusWidget(), form.BotaoVisualiza);
          return;
        }
        ASSERT_TRUE(capture.Shown) << (capture.Boxes.empty() ? "" : capture.Boxes[0].toStdString());
        ExpectTextsInOrder(capture.Text, c.Printed);
        for (const std::string& absent : c.Absent)
          EXPECT_EQ(capture.Text.find(absent), std::string::npos) << absent << " in:\n" << capture.Text;
      });
    }
  }

  // Exports the report of `action` over the fixture's period to a file and gives the file's shared
  // strings (the titles first, in the columns' order, then the texts of the rows) and its first data
  // row's cells.
  struct TExported {
    std::string Strings;
    std::string Sheet;
  };
  TExported Export(const char* action, const char* form) {
    qorvan::test::TempDir target;
    WithNote(action, form, [&](TForm960& window) {
      WaitActivated(window);
      SetPeriod(window, kMovementsStart, kMovementsEnd);
      window.SetSaveChooser([&](QWidget*, const QString&, const QString&) {
        return QString::fromStdString(target.File("rel"));
      });
      TBoxLog log;
      AnswerNextBox(log, QMessageBox::Ok);
      QTest::mouseClick(window.BotaoExcel, Qt::LeftButton);
      ASSERT_EQ(log.Texts.size(), 1u);
      EXPECT_TRUE(log.Texts[0].startsWith("Arquivo gerado com sucesso.")) << log.Texts[0].toStdString();
    });
    return {qorvan::test::CommandOutput("unzip -p '" + target.File("rel") + "' xl/sharedStrings.xml"),
            qorvan::test::CommandOutput("unzip -p '" + target.File("rel") + "' xl/worksheets/sheet1.xml")};
  }
  // The titles, each as it stands in the strings (">TITLE<"), for ExpectTextsInOrder.
  static std::vector<std::string> Titles(std::vector<std::string> titles) {
    for (std::string& title : titles)
      title = ">" + title + "<";
    return titles;
  }
  // The number of data rows of an exported sheet (the titles are row 1, row 2 is blank).
  static int DataRows(const std::string& sheet) {
    int rows = 0;
    for (size_t at = sheet.find("<row r=\""); at != std::string::npos; at = sheet.find("<row r=\"", at + 1))
      ++rows;
    return rows - 1;
  }
};

} // namespace quendor::testing
