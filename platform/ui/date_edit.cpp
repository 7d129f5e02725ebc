#include "platform/ui/date_edit.h"

#include "platform/ui/exit_hook.h"
#include "platform/ui/message_box.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QToolButton>
#include <QVBoxLayout>

namespace platform {
namespace {
const QString kDateFormat = "dd/MM/yyyy";
}

TDateEdit::TDateEdit(QWidget* parent, const QString& name, const QString& calendarTitle)
    : QWidget(parent), Edit_(new QLineEdit(this)), Button_(new QToolButton(this)),
      CalendarTitle_(calendarTitle) {
  setObjectName(name);
  Edit_->setObjectName(name + "_Texto");
  Edit_->setInputMask("99/99/9999; ");
  Button_->setObjectName(name + "_Calendario");
  Button_->setText("...");
  Button_->setFocusPolicy(Qt::NoFocus);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(Edit_);
  layout->addWidget(Button_);
  setFocusProxy(Edit_);
  connect(Button_, &QToolButton::clicked, this, &TDateEdit::OpenCalendar);
  connect(Edit_, &QLineEdit::textChanged, this, &TDateEdit::DateChanged);
  AddExitHandler(this, [this] { return CheckDate(); });
}

bool TDateEdit::CheckDate() {
  if (IsEmpty() || Date().isValid())
    return true;
  MessageDialog(this, kInvalidDateText, "OK", TDialogType::Error);
  return false;
}

bool TDateEdit::IsEmpty() const {
  for (QChar c : Edit_->text())
    if (c.isDigit())
      return false;
  return true;
}

QDate TDateEdit::Date() const {
  if (!Edit_->hasAcceptableInput())
    return QDate();
  return QDate::fromString(Edit_->text(), kDateFormat);
}

void TDateEdit::SetDate(const QDate& date) {
  if (!date.isValid()) {
    Clear();
    return;
  }
  Edit_->setText(date.toString(kDateFormat));
}

void TDateEdit::Clear() {
  Edit_->setText(QString());
  Edit_->setCursorPosition(0); // typing starts at the day again
}

QString TDateEdit::DisplayText() const {
  return Edit_->displayText();
}

void TDateEdit::OpenCalendar() {
  QDialog dialog(this);
  dialog.setObjectName(objectName() + "_Dialogo");
  dialog.setWindowTitle(CalendarTitle_);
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
  Dialog_ = &dialog;
  const int result = dialog.exec();
  Dialog_ = nullptr;
  if (result == QDialog::Accepted)
    SetDate(calendar->selectedDate());
  Edit_->setFocus();
}

} // namespace platform
