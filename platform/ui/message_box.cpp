/*
 * Shows a modal message box with either one OK button or a Yes and No pair, and turns the way it
 * was closed into a result code.
 */
#include "platform/ui/message_box.h"

#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

namespace platform {

int MessageDialog(QWidget* parent, const QString& text, const QString& buttons, TDialogType type) {
  QMessageBox::Icon icon = QMessageBox::Warning;
  switch (type) {
  case TDialogType::Error:
    icon = QMessageBox::Critical;
    break;
  case TDialogType::Information:
    icon = QMessageBox::Information;
    break;
  case TDialogType::Confirmation:
    icon = QMessageBox::Question;
    break;
  case TDialogType::Warning:
    break;
  }
  QString shown = text;
  // The pairs go first: "a\r\nb" becomes one line break, while replacing each '\r' first would
  // make two.
  shown.replace("\r\n", "\n").replace('\r', '\n');
  QMessageBox box(icon, kMessageTitle, shown, QMessageBox::NoButton,
                  parent != nullptr ? parent->window() : nullptr);
  box.setObjectName("MensagemDialogo");
  // Without this Qt may take text that looks like markup for rich text and not show it as written.
  box.setTextFormat(Qt::PlainText);
  // Upper or lower case does not matter, and any text other than "OK" gives Yes and No.
  const bool okOnly = buttons.toUpper() == "OK";
  if (okOnly) {
    QPushButton* ok = box.addButton(QMessageBox::Ok);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
  } else {
    QPushButton* yes = box.addButton(QMessageBox::Yes);
    QPushButton* no = box.addButton(QMessageBox::No);
    box.setDefaultButton(yes);
    // Esc or closing the box counts as No, while Enter at first means Yes.
    box.setEscapeButton(no);
  }
  box.exec();
  const QMessageBox::StandardButton pressed = box.standardButton(box.clickedButton());
  if (okOnly)
    return kResultOK;
  return pressed == QMessageBox::Yes ? kResultYes : kResultNo;
}

} // namespace platform
