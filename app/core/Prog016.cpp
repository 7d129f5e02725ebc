/*
 * Builds the restore window and runs the restore. The folder tree feeds the file list through
 * ShowFolder, and a click in that list puts the full path into frOrigem, the one control
 * BotaoOKClick reads the source from. The caller must fill vListaTabelas before OK is pressed.
 * BotaoOKClick reconnects the database, restores, and on success ends the program; after a failure
 * the window stays open for another try. Closing the window passes through done(), which
 * reconnects again.
 */
#include "app/core/Prog016.h"

#include "app/core/data_module.h"
#include "app/core/program_end.h"
#include "app/core/template_support.h"
#include "platform/ui/wait_cursor.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>
#include <exception>
#include <string>
#include <vector>

namespace quendor {

namespace {

// List items show the bare file name; the full path travels with them under this role, for
// JvFileListBox1Click to read.
constexpr int kFullPathRole = Qt::UserRole;

// Reopens the data module's database; a failure is shown rather than left to the event loop.
void ReconnectDatabase(QWidget* form) {
  try {
    DM().Database1().Close();
    DM().Database1().Open();
  } catch (const std::exception& error) {
    DM().MyMessage(DatabaseAccessMessage(error), "OK", platform::TDialogType::Error, form);
  }
}

} // namespace

TForm016::TForm016(QWidget* parent) : QDialog(parent) {
  setObjectName("Form016");
  setWindowTitle(QString::fromUtf8("Restaura Cópia de Segurança (Restore)"));

  QString backupFolder = DM().ProgramFolderQ() + "Backup/";
  // Without a Backup folder the explorer starts in the data folder, so the tree always has a
  // folder to select.
  const QString startFolder = QFileInfo(backupFolder).isDir() ? backupFolder : DM().ProgramFolderQ();

  auto* pages = new QTabWidget(this);
  pages->setObjectName("PageControl1");
  auto* page = new QWidget(pages);
  page->setObjectName("TabSheet1");
  pages->addTab(page, "Restore");

  auto* source = new QGroupBox(" Selecione o backup a ser restaurado ", page);
  frOrigem = new platform::TFileEdit(source, "frOrigem", "Backup (*.bkp);;All files (*.*)");
  frOrigem->SetInitialDir(QDir::toNativeSeparators(backupFolder));
  auto* sourceLayout = new QVBoxLayout(source);
  sourceLayout->addWidget(frOrigem);
  sourceLayout->addWidget(
      new QLabel("Exemplo de arquivo de backup criado pelo sistema: xxx-2023-01-25.bkp", source));
  sourceLayout->addWidget(new QLabel(
      QString::fromUtf8("Onde 2023 é o ano, 01 o mês e 25 o dia que foi gerado o backup."), source));

  auto* explorer = new QGroupBox("Explorer", page);
  Folders_ = new QFileSystemModel(this);
  // Only folders enter the tree; the files appear in the list beside it. AllDirs lists folders
  // whatever name filters are set.
  Folders_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
  Folders_->setRootPath(QDir::rootPath());
  JvDirectoryListBox1 = new QTreeView(explorer);
  JvDirectoryListBox1->setObjectName("JvDirectoryListBox1");
  JvDirectoryListBox1->setModel(Folders_);
  // Column 0 holds the folder name; size, type and date in the columns after it are of no use in a
  // folder picker.
  for (int column = 1; column < Folders_->columnCount(); ++column)
    JvDirectoryListBox1->hideColumn(column);
  JvDirectoryListBox1->header()->hide();
  JvFileListBox1 = new QListWidget(explorer);
  JvFileListBox1->setObjectName("JvFileListBox1");
  auto* explorerLayout = new QHBoxLayout(explorer);
  explorerLayout->addWidget(JvDirectoryListBox1);
  explorerLayout->addWidget(JvFileListBox1);

  auto* target = new QGroupBox(" Pasta destino aonde o backup vai ser restaurado  ", page);
  frDestino = new QLineEdit(target);
  frDestino->setObjectName("frDestino");
  frDestino->setReadOnly(true);
  // For information only: BotaoOKClick never reads this field, and Restore is given no
  // destination.
  frDestino->setText(QDir::toNativeSeparators(DM().ProgramFolderQ()));
  auto* targetLayout = new QVBoxLayout(target);
  targetLayout->addWidget(frDestino);

  auto* pageLayout = new QVBoxLayout(page);
  pageLayout->addWidget(source);
  pageLayout->addWidget(explorer);
  pageLayout->addWidget(target);
  pageLayout->addWidget(new QLabel(QString::fromUtf8("Atenção"), page));
  pageLayout->addWidget(
      new QLabel("Ao restaurar um backup, o banco de dados retorna ao estado em que", page));
  pageLayout->addWidget(new QLabel("estava no momento em que o backup foi gerado.", page));

  BotaoOK = TemplateButton(this, "BotaoOK", "OK");
  BotaoCancela = TemplateButton(this, "BotaoCancela", "Cancelar");
  auto* buttons = RightButtonRow({BotaoOK, BotaoCancela});

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pages);
  layout->addLayout(buttons);

  connect(BotaoOK, &QPushButton::clicked, this, &TForm016::BotaoOKClick);
  connect(BotaoCancela, &QPushButton::clicked, this, &QDialog::reject);
  // clicked reports mouse clicks, not a current index set by code, so the constructor has to call
  // ShowFolder itself for the starting folder.
  connect(JvDirectoryListBox1, &QTreeView::clicked, this,
          [this](const QModelIndex& index) { ShowFolder(Folders_->filePath(index)); });
  connect(JvFileListBox1, &QListWidget::itemClicked, this, &TForm016::JvFileListBox1Click);

  const QModelIndex start = Folders_->index(startFolder);
  JvDirectoryListBox1->setCurrentIndex(start);
  JvDirectoryListBox1->scrollTo(start);
  ShowFolder(startFolder);
}

// Clearing first means that a folder with no backups, or one that cannot be read, shows an empty
// list and not the files of the previous folder. The list owns its items, and clear() deletes
// them.
void TForm016::ShowFolder(const QString& folder) {
  JvFileListBox1->clear();
  QDir dir(folder);
  dir.setNameFilters({"*.bkp"}); // without regard to case
  dir.setFilter(QDir::Files);
  dir.setSorting(QDir::Name);
  for (const QFileInfo& file : dir.entryInfoList()) {
    auto* item = new QListWidgetItem(file.fileName(), JvFileListBox1);
    item->setData(kFullPathRole, QDir::toNativeSeparators(file.absoluteFilePath()));
  }
}

void TForm016::JvFileListBox1Click(QListWidgetItem* item) {
  if (item != nullptr)
    frOrigem->SetText(item->data(kFullPathRole).toString());
}

void TForm016::BotaoOKClick() {
  QString fileName = frOrigem->Text();
  // Takes the closing quote to be the last character: the 10 characters "C:\x.bkp" become the 8
  // between the quotes.
  if (fileName.startsWith('"'))
    fileName = fileName.mid(1, fileName.size() - 2); // a pasted "quoted path"
  // Also false for an empty field and for a folder, so both get this message before the database
  // is touched.
  if (!QFileInfo(fileName).isFile()) {
    DM().MyMessage(QString::fromUtf8("Arquivo de origem do backup a ser restaurado não foi encontrado."),
                   "OK", platform::TDialogType::Error, this);
    return;
  }

  std::vector<std::string> tables;
  for (const QString& table : vListaTabelas)
    tables.push_back(table.toStdString());
  bool restored = false;
  {
    platform::TWaitCursor hourglass;
    try {
      // Every dataset of the database closes, so no table file is held open while it is rewritten.
      DM().Database1().Close();
      // Restore runs on the database object, so the connection is opened again after the close has
      // dropped the datasets.
      DM().Database1().Open();
      restored = DM().Database1().Restore(QDir::fromNativeSeparators(fileName).toStdString(), tables);
    } catch (const std::exception&) {
      // A thrown engine error and a false result are treated alike: one message, and the window
      // stays open with its inputs kept.
      restored = false;
    }
  }
  if (!restored) {
    DM().MyMessage(QString::fromUtf8("Não foi possível restaurar o backup dos dados."), "OK",
                   platform::TDialogType::Error, this);
    return;
  }
  DM().MyMessage("O backup dos dados foi restaurado com sucesso.", "OK", platform::TDialogType::Information,
                 this);
  DM().MyMessage(
      QString::fromUtf8("A execução será encerrada e será necessário acessar novamente o programa."), "OK",
      platform::TDialogType::Information, this);
  EndProgram();
  // accept() goes through done(), so the database is reconnected here as on any other close.
  accept();
}

// QDialog sends accept, reject, Esc and the title bar's close button through here.
// ReconnectDatabase runs first, while the window can still be the parent of an error message, and
// it catches the engine's exceptions, so a failed connection does not keep the window open.
void TForm016::done(int result) {
  ReconnectDatabase(this);
  QDialog::done(result);
}

} // namespace quendor
