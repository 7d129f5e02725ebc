#include "app/maintenance/Prog052.h"

#include "app/core/data_module.h"
#include "app/core/template_support.h"
#include "app/maintenance/Prog005.h"
#include "app/maintenance/Prog050.h"
#include "platform/ui/date_convert.h"
#include "platform/ui/wait_cursor.h"

#include <QDir>
#include <QLabel>
#include <QVBoxLayout>
#include <memory>

namespace quendor {

namespace {

const char* const kLastRun = "T03_UltReordena";

// The engine finds table files without regard to case, and so does this test.
bool SettingsTablePresent() {
  return !QDir(DM().ProgramFolderQ()).entryList({"T03_CONF.DAT"}, QDir::Files | QDir::Hidden).isEmpty();
}

// Closes the settings table however the run ends.
struct TCloseSettings {
  ~TCloseSettings() { DM().T03_CONFIG().Close(); }
};

} // namespace

bool WeeklyReorganisationDue(const QDate& last, const QDate& today) {
  return !last.isValid() || last.daysTo(today) > 7;
}

TForm052::TForm052(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
  setObjectName("Form052");
  setFixedSize(440, 121);
  Label1 = new QLabel("Reordenando as tabelas do banco de dados, aguarde ...", this);
  Label1->setObjectName("Label1");
  Label1->setAlignment(Qt::AlignCenter);
  (new QVBoxLayout(this))->addWidget(Label1);
}

void TForm052::FormCreate() {
  bool due = false;
  if (SettingsTablePresent()) {
    try {
      TCloseSettings closeSettings;
      qorvan::TQORVANTable& config = DM().T03_CONFIG();
      config.Open();
      const platform::TField& last = config.FieldByName(kLastRun);
      due = WeeklyReorganisationDue(last.IsNull() ? QDate() : platform::ToQDate(last.AsDateTime()),
                                    QDate::currentDate());
    } catch (const std::exception&) {
      // An unreadable settings table is no reason to hold up the start.
      due = false;
    }
  }
  if (due) {
    CentreOnMainWindow(this);
    exec();
    if (Reorganised_)
      CheckForUpdateSilently();
  }
  close();
}

void TForm052::CheckForUpdateSilently() {
  try {
    TForm005 update(parentWidget());
    update.BotaoOKClick();
  } catch (const std::exception&) {
    // A failed check says nothing; the start goes on.
  }
}

void TForm052::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  CentreOnMainWindow(this);
  if (Activated_)
    return;
  Activated_ = true;
  QMetaObject::invokeMethod(this, &TForm052::FormActivate, Qt::QueuedConnection);
}

void TForm052::FormActivate() {
  if (SettingsTablePresent()) {
    try {
      TCloseSettings closeSettings;
      platform::TWaitCursor hourglass;
      {
        TForm050 reorganisation(this);
        reorganisation.ReordenaSemanal();
        qorvan::TQORVANTable& config = DM().T03_CONFIG();
        config.Open();
        config.Edit();
        config.FieldByName(kLastRun).SetAsDateTime(platform::ToDateTime(QDate::currentDate()));
        config.Post();
      }
      Reorganised_ = true;
    } catch (const std::exception&) {
      // Whatever failed, the start goes on; the windows and the settings table are closed above.
    }
  }
  close();
}

} // namespace quendor
