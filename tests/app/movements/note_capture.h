#pragma once

// Reading a printed note (or any report window's preview) in the application tests: the preview's
// pages are written to a PDF and read back with pdftotext, as a user would see them printed.
//
// - CapturePreview(act): runs `act` (a click on BotaoVisualiza, a look-up chosen, or nothing when the
//   preview is already on its way), waits for the preview, reads its pages and closes it with Esc. A
//   message box that opens instead is answered OK and its text kept.
// - NoteStep("Form370", text): a TModalScript step for the note that an entry form opens modally after
//   a save; it waits for the note's preview, reads it, closes the preview and then the note, and puts
//   the text into `text`.
//
// The text is pdftotext's layout text with every run of blanks made one blank.

#include "platform/report/report_preview.h"
#include "platform/report/report_render.h"
#include "tests/app/app_test_support.h"
#include "tests/support/command_output.h"
#include "tests/support/test_scale.h"

#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <regex>
#include <string>
#include <vector>

namespace quendor::testing {

// The pages as pdftotext reads them from a PDF, runs of blanks collapsed.
inline std::string PagesText(const platform::TDisplayList& pages) {
  QTemporaryDir dir;
  const std::string pdf = dir.filePath("note.pdf").toStdString();
  platform::WriteReportPdf(pages, pdf);
  return std::regex_replace(qorvan::test::CommandOutput("pdftotext -layout '" + pdf + "' -"),
                            std::regex(" +"), " ");
}

struct TPreviewCapture {
  bool Shown = false;          // a preview opened
  std::string Text;            // its pages' text
  int Pages = 0;               // its page count
  platform::TDisplayList List; // its pages as drawn
  std::vector<QString> Boxes;  // message boxes answered while waiting, "\r" line breaks
};

// Runs `act` and handles the preview it opens (see above); gives up after `waitMs` without one, or
// after the first message box.
inline TPreviewCapture CapturePreview(const std::function<void()>& act,
                                      int waitMs = qorvan::test::HangGuardMs()) {
  TPreviewCapture capture;
  platform::TDisplayList pages;
  bool done = false;
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (done)
      return;
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* preview = qobject_cast<platform::TReportPreview*>(modal)) {
      done = true;
      capture.Shown = true;
      pages = preview->List();
      QTest::keyClick(preview, Qt::Key_Escape);
    } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      done = true;
      QString text = box->text();
      text.replace('\n', '\r');
      capture.Boxes.push_back(text);
      box->button(QMessageBox::Ok) != nullptr ? box->button(QMessageBox::Ok)->click() : box->reject();
    }
  });
  poll.start();
  act();
  // A step that shows nothing is a result too: the caller reads capture.Shown and the boxes.
  (void)QTest::qWaitFor([&] { return done; }, waitMs);
  poll.stop();
  if (capture.Shown) {
    capture.Pages = static_cast<int>(pages.Pages.size());
    capture.Text = PagesText(pages);
    capture.List = std::move(pages);
  }
  return capture;
}

// Checks that `expected` appear in `text` in this order.
inline void ExpectTextsInOrder(const std::string& text, const std::vector<std::string>& expected) {
  size_t at = 0;
  for (const std::string& part : expected) {
    const size_t found = text.find(part, at);
    ASSERT_NE(found, std::string::npos) << "'" << part << "' missing (in order) from:\n" << text;
    at = found + part.size();
  }
}

// A TModalScript step for the note window `formName`, handed to `act` (which closes it). A note that
// previews itself (or refuses its number) at once may show its preview (or message box) before the
// script sees the note: the step then gets that window, and hands `act` the note under it (the window
// stays open for `act` to capture or answer).
inline TModalScript::TStep NoteWindow(const QString& formName, std::function<void(QWidget*)> act) {
  return [formName, act](QWidget* modal) {
    QWidget* note = modal;
    while (note != nullptr && note->objectName() != formName)
      note = note->parentWidget();
    if (note == nullptr) {
      ADD_FAILURE() << "expected the note " << formName.toStdString() << ", got "
                    << modal->metaObject()->className() << " " << modal->objectName().toStdString();
      modal->close();
      return;
    }
    act(note);
  };
}

// The step for a note `formName` opened modally after a save (see above). A note that shows a message
// box instead of its preview is a failure that names the box's text.
inline TModalScript::TStep NoteStep(const QString& formName, std::string& text) {
  return NoteWindow(formName, [&text](QWidget* note) {
    const TPreviewCapture capture = CapturePreview([] {});
    EXPECT_TRUE(capture.Shown) << "no preview; boxes: "
                               << (capture.Boxes.empty() ? std::string() : capture.Boxes[0].toStdString());
    text = capture.Text;
    note->close();
  });
}

} // namespace quendor::testing
