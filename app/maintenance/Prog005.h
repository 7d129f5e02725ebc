#pragma once

// TForm005, "Atualização do Software": tells whether a newer release of the program exists
// (update_check.h). Shown by the main window, OK reports a newer release, none, or a server out of
// reach, and closes. Created unseen by the weekly reorganisation, BotaoOKClick checks silently and
// speaks only when a newer release exists. It never downloads, installs or restarts anything.
// UI thread only.

#include <QDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>

namespace quendor {

class TForm005 : public QDialog {
  Q_OBJECT
public:
  explicit TForm005(QWidget* parent);

  QPlainTextEdit* Memo1;
  QPushButton* BotaoOK;
  QPushButton* BotaoFechar;

  // The address read; the settings' one unless changed before the check.
  QUrl vEndereco;

  void BotaoOKClick();
};

} // namespace quendor
