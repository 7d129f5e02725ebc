#pragma once

// TForm016, "Restaura Cópia de Segurança (Restore)": puts the tables of a backup file made by TForm015
// back into the data folder through the engine, then ends the program so the next start opens the
// restored data. The caller gives the table files to restore in vListaTabelas ("T01_USUA.dat", ...);
// the engine restores those the backup holds and builds every file name from these names.
//
// The file is typed, chosen with the file dialog, or clicked in the file list of the folder chosen in
// the folder list (both start in Backup/ of the data folder). Closing the window disconnects and
// reconnects the data module's database. UI thread only.

#include "platform/ui/path_edit.h"

#include <QDialog>
#include <QStringList>

class QFileSystemModel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTreeView;

namespace quendor {

class TForm016 : public QDialog {
  Q_OBJECT
public:
  explicit TForm016(QWidget* parent);

  // The table files to restore; the same list serves every attempt.
  QStringList vListaTabelas;

  platform::TFileEdit* frOrigem;
  QTreeView* JvDirectoryListBox1;
  QListWidget* JvFileListBox1;
  QLineEdit* frDestino;
  QPushButton* BotaoOK;
  QPushButton* BotaoCancela;

  // Restores the chosen file; on success tells the user and ends the program, else the window stays.
  void BotaoOKClick();

  // Closing, however it happens, gives the database a fresh connection.
  void done(int result) override;

private:
  // Lists the "*.bkp" files of `folder` in JvFileListBox1.
  void ShowFolder(const QString& folder);
  void JvFileListBox1Click(QListWidgetItem* item);

  QFileSystemModel* Folders_;
};

} // namespace quendor
