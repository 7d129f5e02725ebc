#pragma once

// What the tests of the movement, stock-cost and inventory reports do to a report window as a user
// does: dates typed into the date edits, a group chosen in its look-up by keys, a material picked in
// the material search (F4), check boxes and choices clicked, the export written and read back.

#include "app/registers/Prog126.h"
#include "app/reports/Prog960.h"
#include "platform/ui/button_edit.h"
#include "platform/ui/date_edit.h"
#include "platform/ui/db_lookup_combo.h"
#include "tests/app/app_test_support.h"
#include "tests/app/movements/note_capture.h"
#include "tests/support/command_output.h"
#include "tests/support/test_scale.h"

#include <QCheckBox>
#include <QDate>
#include <QRadioButton>
#include <string>

namespace quendor::testing {

// Waits for the window's first activation, which sets the criteria's defaults (the dates among them)
// and would overwrite what a test typed before it.
inline bool Activated(TForm960& form) {
  auto* day = form.findChild<platform::TDateEdit*>("frData1");
  if (day == nullptr)
    return QTest::qWaitForWindowActive(&form, qorvan::test::HangGuardMs());
  return QTest::qWaitFor([day] { return day->Date().isValid(); }, qorvan::test::HangGuardMs());
}

// Clears the date edit `name` and types `date` (none: leaves it empty) digit by digit.
inline void TypeDate(TForm960& form, const QString& name, const QDate& date) {
  auto* edit = form.findChild<platform::TDateEdit*>(name);
  ASSERT_NE(edit, nullptr) << name.toStdString();
  edit->Clear();
  edit->Edit()->setFocus();
  if (date.isValid())
    TypeText(edit->Edit(), date.toString("ddMMyyyy"));
  ASSERT_EQ(edit->Date(), date);
}

inline void TypePeriod(TForm960& form, const QDate& start, const QDate& end) {
  TypeDate(form, "frData1", start);
  TypeDate(form, "frData2", end);
}

// Sets the check box `name` as a user clicks it.
inline void Tick(TForm960& form, const QString& name, bool ticked) {
  auto* check = form.findChild<QCheckBox*>(name);
  ASSERT_NE(check, nullptr) << name.toStdString();
  if (check->isChecked() != ticked)
    QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(4, check->height() / 2));
  ASSERT_EQ(check->isChecked(), ticked) << name.toStdString();
}

inline void Choose(TForm960& form, const QString& group, int index) {
  auto* radio = form.findChild<QRadioButton*>(group + "_" + QString::number(index));
  ASSERT_NE(radio, nullptr);
  QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(4, radio->height() / 2));
  ASSERT_TRUE(radio->isChecked());
}

// Moves the look-up `name` by keys to the entry `text` (empty: no choice).
inline void ChooseInLookup(TForm960& form, const QString& name, const QString& text) {
  auto* combo = form.findChild<platform::TDBLookupComboBox*>(name);
  ASSERT_NE(combo, nullptr);
  if (text.isEmpty()) {
    combo->SetKeyValue(platform::TDBLookupComboBox::kNoKey);
    return;
  }
  // The list is filled when the window is first activated.
  ASSERT_TRUE(QTest::qWaitFor([combo] { return combo->count() > 0; }, qorvan::test::HangGuardMs()));
  combo->setFocus();
  QTest::keyClick(combo, Qt::Key_Home);
  for (int i = 0; i < combo->count() && combo->currentText() != text; ++i)
    QTest::keyClick(combo, Qt::Key_Down);
  ASSERT_EQ(combo->currentText(), text);
}

// Types `typed` into the material edit `name`; with `searched`, F4 opens the material search instead,
// which finds the material by its initials and takes the first one found.
inline void EnterMaterial(TForm960& form, const QString& name, const QString& typed,
                          const QString& searched = {}) {
  auto* edit = form.findChild<platform::TButtonEdit*>(name);
  ASSERT_NE(edit, nullptr) << name.toStdString();
  edit->setFocus();
  edit->clear();
  if (searched.isEmpty()) {
    TypeText(edit, typed);
    return;
  }
  TModalScript script({[searched](QWidget* modal) {
    auto* dialog = qobject_cast<TForm126*>(modal);
    ASSERT_NE(dialog, nullptr) << modal->metaObject()->className();
    TypeText(dialog->frNome, searched);
    QTest::mouseClick(dialog->BotaoFiltrar, Qt::LeftButton);
    QTest::keyClick(dialog, Qt::Key_Escape);
  }});
  QTest::keyClick(edit, Qt::Key_F4);
  EXPECT_EQ(script.Remaining(), 0u);
  EXPECT_EQ(edit->text(), typed);
}

// Clicks BotaoVisualiza. With `printed` empty the report must refuse with `message` alone and leave the
// focus on `focus`; else its pages must show `printed` in order and none of `absent`. Gives what the
// preview showed.
inline TPreviewCapture PreviewExpecting(TForm960& form, const std::vector<std::string>& printed,
                                        const std::vector<std::string>& absent, const QString& message,
                                        const QString& focus) {
  const TPreviewCapture capture =
      CapturePreview([&form] { QTest::mouseClick(form.BotaoVisualiza, Qt::LeftButton); });
  if (printed.empty()) {
    EXPECT_FALSE(capture.Shown);
    EXPECT_EQ(capture.Boxes, std::vector<QString>{message});
    QApplication::processEvents();
    QWidget* expected = form.findChild<QWidget*>(focus);
    EXPECT_NE(expected, nullptr) << focus.toStdString();
    QWidget* focused = form.focusWidget();
    EXPECT_TRUE(expected != nullptr && (focused == expected || expected->isAncestorOf(focused)))
        << (focused ? focused->objectName().toStdString() : "no focus");
    return capture;
  }
  EXPECT_TRUE(capture.Shown) << (capture.Boxes.empty() ? "" : capture.Boxes[0].toStdString());
  ExpectTextsInOrder(capture.Text, printed);
  for (const std::string& part : absent)
    EXPECT_EQ(capture.Text.find(part), std::string::npos) << part << " in:\n" << capture.Text;
  return capture;
}

// BotaoExcel into `file`: the success message, then the file's strings and numbers as the sheet
// holds them (shared strings first, then the sheet's cells).
inline std::string ExportAndRead(TForm960& form, const std::string& file) {
  form.SetSaveChooser(
      [file](QWidget*, const QString&, const QString&) { return QString::fromStdString(file); });
  TBoxLog log;
  AnswerNextBox(log, QMessageBox::Ok);
  QTest::mouseClick(form.BotaoExcel, Qt::LeftButton);
  EXPECT_EQ(log.Texts.size(), 1u);
  if (log.Texts.empty() || !log.Texts[0].startsWith("Arquivo gerado com sucesso."))
    return {};
  return qorvan::test::CommandOutput("unzip -p '" + file + "' xl/sharedStrings.xml") +
         qorvan::test::CommandOutput("unzip -p '" + file + "' xl/worksheets/sheet1.xml");
}

} // namespace quendor::testing
