/*
 * Joins a masked text edit and a calendar button into one date field. The text is the single store
 * of the date: reading parses it, setting rewrites it, and the calendar dialog starts from it and
 * writes its choice back through the same setter. The exit check tells an empty field, which may
 * be left, from one with digits that form no date, which may not.
 */
#include "platform/ui/date_edit.h"

#include "platform/ui/exit_hook.h"
#include "platform/ui/message_box.h"
#include "platform/ui/text_room.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QToolButton>
#include <QVBoxLayout>

namespace platform {
namespace {
// Has to agree with the input mask: two digits, two digits, four digits. Capital MM is the month;
// mm would mean minutes to Qt.
const QString kDateFormat = "dd/MM/yyyy";
}

TDateEdit::TDateEdit(QWidget* parent, const QString& name, const QString& calendarTitle)
    : QWidget(parent), FEdit(new QLineEdit(this)), FButton(new QToolButton(this)),
      FCalendarTitle(calendarTitle) {
  setObjectName(name);
  FEdit->setObjectName(name + "_Texto");
  FEdit->setInputMask("99/99/9999; ");
  FButton->setObjectName(name + "_Calendario");
  FButton->setText("...");
  // Clicking the button does not pull the focus out of the text edit.
  FButton->setFocusPolicy(Qt::NoFocus);
  ReserveText(FEdit, kWidestDate);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(FEdit);
  layout->addWidget(FButton);
  setFocusProxy(FEdit);
  connect(FButton, &QToolButton::clicked, this, &TDateEdit::OpenCalendar);
  // textChanged also fires for changes made in code and for half-typed text, so a listener may
  // find Date() null.
  connect(FEdit, &QLineEdit::textChanged, this, &TDateEdit::DateChanged);
  AddExitHandler(this, [this] { return CheckDate(); });
}

bool TDateEdit::CheckDate() {
  if (IsEmpty() || Date().isValid())
    return true;
  MessageDialog(this, kInvalidDateText, "OK", TDialogType::Error);
  return false;
}

// The text of a masked edit keeps its separators, so an untouched field reads "//" and not an
// empty string; hence the search for a digit.
bool TDateEdit::IsEmpty() const {
  for (QChar c : FEdit->text())
    if (c.isDigit())
      return false;
  return true;
}

QDate TDateEdit::Date() const {
  // Each 9 in the mask demands a digit, so a date typed in part stops here, before parsing.
  if (!FEdit->hasAcceptableInput())
    return QDate();
  return QDate::fromString(FEdit->text(), kDateFormat);
}

void TDateEdit::SetDate(const QDate& date) {
  if (!date.isValid()) {
    Clear();
    return;
  }
  FEdit->setText(date.toString(kDateFormat));
}

void TDateEdit::Clear() {
  FEdit->setText(QString());
  FEdit->setCursorPosition(0); // typing starts at the day again
}

QString TDateEdit::DisplayText() const {
  return FEdit->displayText();
}

void TDateEdit::OpenCalendar() {
  QDialog dialog(this);
  dialog.setObjectName(objectName() + "_Dialogo");
  dialog.setWindowTitle(FCalendarTitle);
  auto* calendar = new QCalendarWidget(&dialog);
  calendar->setObjectName("Calendario");
  calendar->setLocale(QLocale(QLocale::Portuguese, QLocale::Brazil));
  calendar->setGridVisible(true);
  const QDate current = Date();
  calendar->setSelectedDate(current.isValid() ? current : QDate::currentDate());
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(calendar);
  connect(calendar, &QCalendarWidget::activated, &dialog, &QDialog::accept);
  connect(calendar, &QCalendarWidget::clicked, &dialog, &QDialog::accept);
  // Points at a local object, so it is valid just while exec() runs its nested event loop and is
  // reset before the dialog is destroyed.
  FDialog = &dialog;
  const int result = dialog.exec();
  FDialog = nullptr;
  if (result == QDialog::Accepted)
    SetDate(calendar->selectedDate());
  FEdit->setFocus();
}

} // namespace platform
