#pragma once

// A date edit that may be empty: the text is typed as dd/mm/yyyy over the mask "  /  /    " (what an
// empty date shows), and a button beside it opens a calendar in Brazilian Portuguese whose choice
// becomes the date. Leaving the edit (exit_hook.h) with a date typed in part, or naming no real day
// (31/02/2024), shows kInvalidDateText as an error and keeps the focus; the form's own exit handlers
// run after that check. UI thread only.

#include <QDate>
#include <QWidget>

class QLineEdit;
class QToolButton;
class QCalendarWidget;
class QDialog;

namespace platform {

class TDateEdit : public QWidget {
  Q_OBJECT
public:
  static inline const QString kInvalidDateText = QStringLiteral("Data inválida.");

  TDateEdit(QWidget* parent, const QString& name, const QString& calendarTitle = "Selecione a Data");

  // True when no digit has been typed.
  bool IsEmpty() const;
  // The date typed, or a null QDate when the edit is empty, incomplete or names no real day.
  QDate Date() const;
  // A null or invalid date empties the edit.
  void SetDate(const QDate& date);
  void Clear();

  QString DisplayText() const;
  QLineEdit* Edit() const { return FEdit; }
  QToolButton* CalendarButton() const { return FButton; }
  // The calendar dialog while it is open, else null.
  QDialog* CalendarDialog() const { return FDialog; }

signals:
  void DateChanged();

private:
  void OpenCalendar();
  bool CheckDate();

  QLineEdit* FEdit;
  QToolButton* FButton;
  QString FCalendarTitle;
  QDialog* FDialog = nullptr;
};

} // namespace platform
