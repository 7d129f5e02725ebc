/*
 * Builds the backup window and carries out the backup. Creating the window reconnects the database
 * and proposes the folders, but leaves frArquivo empty, so the caller or the user must fill it
 * before BotaoOKClick can get past its checks. BotaoOKClick validates the inputs, decides what
 * happens to an existing file, and has the engine write into the data folder. The finished file is
 * then copied to the alternative folder and moved to the destination, in that order.
 * vBackupAutomatico changes only how an existing file and a success are handled.
 */
#include "app/core/Prog015.h"

#include "app/core/data_module.h"
#include "app/core/file_placement.h"
#include "app/core/template_support.h"
#include "platform/ui/wait_cursor.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <exception>
#include <string>
#include <vector>

namespace quendor {

namespace {

// A typed backup name is a file name only: nothing that reaches another folder.
bool IsPlainFileName(const QString& name) {
  // The name is joined to both the data folder and the destination, so separators and a drive
  // colon are refused: "b9QN-2024-03-05.bkp" passes, "sub/x.bkp" and "C:x.bkp" do not. Two dots in
  // a row are refused anywhere, even in "a..b.bkp". An empty name would pass, which is why
  // BotaoOKClick tests for that first.
  return !name.contains('/') && !name.contains('\\') && !name.contains(':') && !name.contains(QChar(0)) &&
         !name.contains("..");
}

// QDir::filePath adds the separator only where it is needed, but returns an absolute fileName
// unchanged, ignoring the folder. Callers must therefore have put the name through
// IsPlainFileName.
QString InFolder(const QString& folder, const QString& fileName) {
  return QDir(QDir::fromNativeSeparators(folder)).filePath(fileName);
}

} // namespace

// There is one name per day, so a second backup on the same day meets the existing-file check in
// BotaoOKClick. Year, month and day are zero-padded in that order, which makes sorting by name the
// same as sorting by date.
QString TForm015::BackupFileName(const QDate& day) {
  return "b9QN-" + day.toString("yyyy-MM-dd") + ".bkp";
}

TForm015::TForm015(QWidget* parent) : QDialog(parent) {
  setObjectName("Form015");
  setWindowTitle(QString::fromUtf8("Realiza Cópia de Segurança (Backup)"));

  auto* pages = new QTabWidget(this);
  pages->setObjectName("PageControl1");
  auto* page = new QWidget(pages);
  page->setObjectName("TabSheet1");
  pages->addTab(page, "Backup");

  auto* origin = new QGroupBox(" Origem dos Arquivos ", page);
  frOrigem1 = new platform::TTextEdit(origin, "frOrigem1");
  // The backup always takes the tables of the data folder: the field only shows which files they are.
  frOrigem1->setReadOnly(true);
  auto* originLayout = new QVBoxLayout(origin);
  originLayout->addWidget(frOrigem1);

  auto* target = new QGroupBox(" Destino ", page);
  frDestino1 = new platform::TFolderEdit(target, "frDestino1");
  frDestino3 = new platform::TFolderEdit(target, "frDestino3");
  frDestino3->setToolTip(
      QString::fromUtf8("O caminho da pasta de destino não pode conter espaços ou caracteres "
                        "especiais.\rInformado na tela de configuração do sistema."));
  frArquivo = new platform::TTextEdit(target, "frArquivo");
  auto* targetLayout = new QVBoxLayout(target);
  targetLayout->addWidget(
      new QLabel(QString::fromUtf8("Nome da pasta aonde será gravado o arquivo"), target));
  targetLayout->addWidget(frDestino1);
  targetLayout->addWidget(new QLabel("Pasta alternativa para a gravação do backup", target));
  targetLayout->addWidget(frDestino3);
  targetLayout->addWidget(new QLabel("Nome do arquivo a ser gerado com o backup dos dados", target));
  targetLayout->addWidget(frArquivo);

  auto* notes = new QVBoxLayout;
  notes->addWidget(new QLabel(QString::fromUtf8("Atenção"), page));
  notes->addWidget(new QLabel(
      QString::fromUtf8("Normalmente não é necessário alterar nada nesta tela, bastando o OK."), page));
  notes->addWidget(new QLabel(
      QString::fromUtf8("Após a conclusão do backup, copie o arquivo gerado para um pendrive."), page));

  auto* pageLayout = new QVBoxLayout(page);
  pageLayout->addWidget(origin);
  pageLayout->addWidget(target);
  pageLayout->addLayout(notes);
  pageLayout->addStretch();

  BotaoOK = TemplateButton(this, "BotaoOK", "OK");
  BotaoFechar = TemplateButton(this, "BotaoFechar", "Fechar");
  auto* buttons = RightButtonRow({BotaoOK, BotaoFechar});

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pages);
  layout->addLayout(buttons);

  connect(BotaoOK, &QPushButton::clicked, this, &TForm015::BotaoOKClick);
  connect(BotaoFechar, &QPushButton::clicked, this, &QDialog::reject);

  // The backup reads the table files: nothing of this program may hold them open meanwhile.
  DM().Database1().Close();
  DM().Database1().Open();
  vBackupAutomatico = false;
  const QString folder = QDir::toNativeSeparators(DM().ProgramFolderQ());
  frOrigem1->setText(folder + "T*.dat");
  frDestino1->SetText(folder + "Backup");
  frDestino3->SetText(DM().vPastaAlternat);
}

// Reads the folder again at each call, so a table file added since the last backup is included.
// Symbolic links are left out, and so are hidden files, because QDir::Hidden is not requested.
QStringList TForm015::TableFiles() const {
  QDir folder(DM().ProgramFolderQ());
  folder.setNameFilters({"T*.dat"}); // name filters ignore case unless asked otherwise
  folder.setFilter(QDir::Files | QDir::NoSymLinks);
  folder.setSorting(QDir::Name);
  return folder.entryList();
}

// Each check that fails returns before the engine is called, so nothing but a newly made
// destination folder can be left behind. Errors are shown in the daily run too; only an existing
// file ends that run silently.
void TForm015::BotaoOKClick() {
  const QString destination = frDestino1->Text().trimmed();
  if (destination.isEmpty()) {
    DM().MyMessage(QString::fromUtf8("É necessário informar a pasta de destino para realizar o backup."),
                   "OK", platform::TDialogType::Error, this);
    frDestino1->setFocus();
    return;
  }
  const QString fileName = frArquivo->text().trimmed();
  if (fileName.isEmpty()) {
    DM().MyMessage(
        QString::fromUtf8("É necessário informar o nome do arquivo de destino para realizar o backup."), "OK",
        platform::TDialogType::Error, this);
    frArquivo->setFocus();
    return;
  }
  if (!IsPlainFileName(fileName)) {
    DM().MyMessage(QString::fromUtf8("O nome do arquivo de backup não pode conter pastas."), "OK",
                   platform::TDialogType::Error, this);
    frArquivo->setFocus();
    return;
  }

  const QString destinationFolder = QDir::fromNativeSeparators(destination);
  // QDir::mkdir creates one level only: with C:\App present, C:\App\Backup can be made, but
  // C:\App\Backup\2024 fails while Backup is missing.
  if (!QFileInfo(destinationFolder).isDir() && !QDir().mkdir(destinationFolder)) {
    DM().MyMessage(
        QString::fromUtf8("Não foi possível criar a pasta de destino para realizar o backup.\rVerifique "
                          "se você possui permissões para isso e tente novamente. "),
        "OK", platform::TDialogType::Error, this);
    return;
  }

  // An old backup of the same name is replaced only once the new one is whole (the placing below), so a
  // failed run never costs the user the backup they had.
  const QString target = InFolder(destinationFolder, fileName);
  if (QFileInfo::exists(target)) {
    if (vBackupAutomatico)
      return;
    // Any answer other than Yes, including closing the box, keeps the old file and ends the run.
    if (DM().MyMessage(QString::fromUtf8("Já existe um arquivo de backup com este nome.\rDeseja excluir este "
                                         "arquivo e fazer um novo backup ?"),
                       "YesNo", platform::TDialogType::Confirmation, this) != platform::kResultYes)
      return;
  }

  std::vector<std::string> tables;
  for (const QString& table : TableFiles())
    tables.push_back(table.toStdString());

  // The engine writes the file into the data folder; only a whole backup is then placed.
  const QString written = DM().ProgramFolderQ() + fileName;
  const QString alternative = frDestino3->Text().trimmed();
  const QString alternativeTarget = InFolder(alternative, fileName);
  bool done = false;
  bool placed = false;
  // Starts true so that an empty alternative folder, where no copy is tried, does not raise the
  // warning at the end.
  bool alternativeCopied = true;
  {
    // The enclosing block ends the wait cursor before any of the result messages below is shown.
    platform::TWaitCursor hourglass;
    try {
      const std::string description =
          "Backup do dia " + QDateTime::currentDateTime().toString("dd/MM/yyyy hh:mm:ss").toStdString();
      // The engine can fail by returning false or by throwing; the catch turns both into done ==
      // false, so one message covers them and no exception leaves this slot.
      done = DM().Database1().Backup(written.toStdString(), description, 6, tables);
    } catch (const std::exception&) {
      done = false;
    }
    if (done) {
      // The copy has to come before the move, because the move takes the file away from `written`.
      // A failed copy does not stop the move, so the destination still gets its backup.
      if (!alternative.isEmpty())
        alternativeCopied = CopyFileReplacing(written, alternativeTarget);
      placed = MoveFileReplacing(written, target);
    }
  }

  if (!done) {
    DM().MyMessage(QString::fromUtf8("Não foi possível realizar o backup dos dados."), "OK",
                   platform::TDialogType::Error, this);
    return;
  }
  // From here on the backup itself is complete; what remains is to report where it ended up. The
  // daily run gets a longer text because the user did not start it and has not seen the file name
  // or the folder.
  if (!placed) {
    // The backup exists but not where the user expects it: say where it is instead of claiming success.
    DM().MyMessage(
        QString::fromUtf8("O backup foi gerado, mas não foi possível gravá-lo na pasta de destino.\r") +
            QDir::toNativeSeparators(target) + QString::fromUtf8("\rO arquivo gerado ficou em ") +
            QDir::toNativeSeparators(written),
        "OK", platform::TDialogType::Warning, this);
  } else if (vBackupAutomatico) {
    DM().MyMessage(QString::fromUtf8("Backup diário realizado com sucesso.\r\r") +
                       "O nome do arquivo gerado foi " + fileName + "\r" + "Na pasta " + destination +
                       "\r\r" + "Copie este arquivo para um pendrive para se prevenir" + "\r" +
                       "de qualquer problema que possa ocorrer" + "\r\r" +
                       QString::fromUtf8("É sua responsabilidade manter uma cópia do backup em outro local"),
                   "OK", platform::TDialogType::Information, this);
  } else {
    DM().MyMessage("Backup realizado com sucesso.", "OK", platform::TDialogType::Information, this);
  }
  // Reported apart from the main result, since the two are independent: the user may see a success
  // followed by this warning, or two warnings when neither folder could be written.
  if (!alternativeCopied)
    DM().MyMessage(QString::fromUtf8("Não foi possível gravar a cópia do backup na pasta alternativa.\r") +
                       QDir::toNativeSeparators(alternativeTarget),
                   "OK", platform::TDialogType::Warning, this);
}

} // namespace quendor
