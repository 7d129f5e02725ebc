#pragma once

// TForm052, the weekly reorganisation: a borderless window of 440 by 121 pixels with the label
// "Reordenando as tabelas do banco de dados, aguarde ...". The main window creates it at its first
// showing and calls FormCreate, which shows it modally only when the weekly run is due; showing it runs
// the reorganisation over every table (TForm050::ReordenaSemanal), stamps T03_UltReordena with today's
// date (also when tables ended with "Erro", so the run is not repeated within the week) and closes;
// FormCreate then checks silently for a newer release (TForm005), once the window is gone, so the
// check's wait shows no window that is no longer working. Nothing happens in a folder without
// "T03_CONF.DAT".
// UI thread only; no exception leaves it.

#include <QDate>
#include <QDialog>

class QLabel;

namespace quendor {

// Due when the last run's date is empty or today is more than 7 days after it (on the 8th day).
bool WeeklyReorganisationDue(const QDate& last, const QDate& today);

class TForm052 : public QDialog {
  Q_OBJECT
public:
  explicit TForm052(QWidget* parent);

  QLabel* Label1;

  // Decides whether the weekly run is due and, when it is, shows the window modally (which runs it).
  void FormCreate();

protected:
  void showEvent(QShowEvent* event) override;

private:
  // The weekly run, once, after the window is on the screen; the window closes itself at the end.
  void FormActivate();
  // The update window, unseen: a word only when a newer release exists.
  void CheckForUpdateSilently();

  bool Activated_ = false;
  bool Reorganised_ = false;
};

} // namespace quendor
