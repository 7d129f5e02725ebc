#pragma once

// TForm015, "Realiza Cópia de Segurança (Backup)": writes one compressed backup file of every table of
// the data folder through the engine and keeps it in the destination folder (by default Backup/ of the
// data folder), with a copy in the alternative backup folder of the settings.
//
// Two runs: by hand (the main window shows it modally with today's file name in frArquivo) and the
// silent daily run (the main window creates it unseen, sets vBackupAutomatico and calls BotaoOKClick),
// which does nothing when today's file is already in the destination. Creating the window closes and
// reopens the data module's database, which closes every dataset open on it. UI thread only; engine
// failures of the creation reach the caller, those of the backup become the window's message.

#include "platform/ui/path_edit.h"
#include "platform/ui/text_edit.h"

#include <QDate>
#include <QDialog>
#include <QString>
#include <QStringList>

class QPushButton;

namespace quendor {

class TForm015 : public QDialog {
  Q_OBJECT
public:
  explicit TForm015(QWidget* parent);

  // "b9QN-" + yyyy + "-" + MM + "-" + dd + ".bkp", e.g. b9QN-2024-03-05.bkp.
  static QString BackupFileName(const QDate& day);

  platform::TTextEdit* frOrigem1;
  platform::TFolderEdit* frDestino1;
  platform::TFolderEdit* frDestino3;
  platform::TTextEdit* frArquivo;
  QPushButton* BotaoOK;
  QPushButton* BotaoFechar;

  // True for the silent daily run: an existing file of today ends it without a word.
  bool vBackupAutomatico = false;

  // Checks the inputs, writes the backup into the data folder, places it in the destination (and the
  // alternative folder) and tells the user how it went.
  void BotaoOKClick();

private:
  // The names (no folder) of the data folder's table files, "T*.dat" without regard to case.
  QStringList TableFiles() const;
};

} // namespace quendor
