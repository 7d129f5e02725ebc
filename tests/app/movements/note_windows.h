#pragma once

// The main window over a folder of stored documents, for the tests of the printed notes: the ribbon's
// action opens a note, the number is typed or picked with the look-up (F3), and the preview is read
// back through note_capture.h. Each suite's SetUp writes its documents through the controllers, then
// calls StartActive().

#include "app/core/Prog945.h"
#include "app/reports/Prog960.h"
#include "platform/report/report_definition.h"
#include "platform/ui/button_edit.h"
#include "tests/app/main_window_fixture.h"
#include "tests/app/movements/note_capture.h"

#include <QAction>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace quendor::testing {

class NoteWindows : public MainWindowFixture {
protected:
  // Triggers the ribbon's `action` and hands its modal window (named `formName`) to `act`, then
  // closes it if `act` left it open.
  void WithNote(const QString& action, const QString& formName, std::function<void(TForm960&)> act) {
    Through({Window(formName,
                    [act](QWidget* modal) {
                      auto* form = qobject_cast<TForm960*>(modal);
                      ASSERT_NE(form, nullptr);
                      act(*form);
                      if (form->isVisible())
                        form->close();
                    })},
            [this, action] { window->Action(action)->trigger(); });
  }

  static platform::TButtonEdit* NumberEdit(TForm960& form, const QString& name) {
    auto* edit = form.findChild<platform::TButtonEdit*>(name);
    EXPECT_NE(edit, nullptr) << name.toStdString();
    return edit;
  }

  // Types `number` into the number edit and clicks BotaoVisualiza.
  static TPreviewCapture Preview(TForm960& form, const QString& name, const QString& number) {
    platform::TButtonEdit* edit = NumberEdit(form, name);
    edit->setFocus();
    edit->clear();
    TypeText(edit, number);
    return CapturePreview([&form] { QTest::mouseClick(form.BotaoVisualiza, Qt::LeftButton); });
  }

  // Presses F3 in the number edit; `pick` gets the look-up dialog (and must close it). Gives what the
  // preview that follows showed, if any.
  static TPreviewCapture PickWithLookup(TForm960& form, const QString& name,
                                        std::function<void(QWidget*)> pick) {
    platform::TButtonEdit* edit = NumberEdit(form, name);
    return CapturePreview([&] {
      WhenModalOpens(std::move(pick));
      edit->setFocus();
      QTest::keyClick(edit, Qt::Key_F3);
    });
  }

  // Opens the note of `action`, types `typed` into its number field `field` and asks for the preview:
  // the note must answer `message`, show no preview and put the focus back in the field.
  void ExpectRefused(const QString& action, const QString& formName, const QString& field,
                     const QString& typed, const QString& message) {
    SCOPED_TRACE((formName + " '" + typed + "'").toStdString());
    WithNote(action, formName, [&](TForm960& form) {
      platform::TButtonEdit* edit = NumberEdit(form, field);
      const TPreviewCapture capture = Preview(form, field, typed);
      EXPECT_FALSE(capture.Shown);
      EXPECT_EQ(capture.Boxes, std::vector<QString>{message});
      QApplication::processEvents();
      EXPECT_EQ(form.focusWidget(), edit);
    });
  }

  // Shows the look-up dialog `lookup` (not modally), types `typed` and clicks BotaoFiltrar. With a
  // `message`, the search must answer it and leave the list hidden; without, it must show the list.
  // Gives the `field` of every row listed.
  static std::vector<std::string> Search(TForm945& lookup, const QString& typed, const std::string& field,
                                         const QString& message) {
    lookup.show();
    TypeText(lookup.frNome, typed);
    TBoxLog log;
    if (!message.isEmpty())
      AnswerNextBox(log, QMessageBox::Ok);
    QTest::mouseClick(lookup.BotaoFiltrar, Qt::LeftButton);
    EXPECT_EQ(log.Texts, message.isEmpty() ? std::vector<QString>{} : std::vector<QString>{message});
    EXPECT_EQ(lookup.Panel2->isVisible(), message.isEmpty());
    std::vector<std::string> rows;
    if (!lookup.MemTable1.Active())
      return rows;
    for (lookup.MemTable1.First(); !lookup.MemTable1.Eof(); lookup.MemTable1.Next())
      rows.push_back(lookup.MemTable1.FieldByName(field).AsString());
    lookup.MemTable1.First();
    return rows;
  }

  // Esc on `window`, sent to it directly: an offscreen window that holds no focus would lose a key
  // routed through the window system.
  static void PressEscape(QWidget* window) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(window, &press);
  }

  static std::string Title(TForm960& form) {
    auto* title = dynamic_cast<platform::TReportLabel*>(form.ReportElement("ppRelator"));
    return title == nullptr ? std::string() : title->Caption;
  }

  // The text of each page (pdftotext parts pages with a form feed).
  static std::vector<std::string> PageTexts(const std::string& text) {
    std::vector<std::string> pages;
    std::istringstream in(text);
    std::string page;
    while (std::getline(in, page, '\f'))
      if (page.find_first_not_of(" \n") != std::string::npos)
        pages.push_back(page);
    return pages;
  }
};

} // namespace quendor::testing
