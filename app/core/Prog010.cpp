/*
 * Edits the program's stored settings in a modal dialog. Each showing reloads the fields from the
 * settings table and queues the picture preview. A newly chosen picture is copied into the data
 * folder, and only its file name is kept. OK writes all fields in one transaction and, once that
 * is committed, passes the values on to the data module, where the running program reads them.
 */
#include "app/core/Prog010.h"

#include "app/core/data_module.h"
#include "app/core/form_registry.h"
#include "app/core/form_widgets.h"
#include "app/core/scratch_query.h"
#include "app/core/shared_routines.h"
#include "app/core/template_support.h"
#include "app/core/transaction_guard.h"
#include "platform/ui/enter_as_tab.h"
#include "platform/ui/path_edit.h"
#include "platform/ui/spin_edit.h"
#include "platform/ui/text_edit.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QVBoxLayout>

namespace quendor {

// The main window finds the form under this action name and opens it as a modal window, which
// requires the class to be a QDialog.
QUENDOR_REGISTER_FORM("SIS_Configura", Modal, TForm010);

namespace {

// The preview label has this fixed size, and ShowPicture scales each picture to fit inside it.
constexpr int kPictureWidth = 240;
constexpr int kPictureHeight = 160;

QCheckBox* MakeCheckBox(QWidget* parent, const QString& name, const QString& caption) {
  auto* box = new QCheckBox(caption, parent);
  box->setObjectName(name);
  return box;
}

// The file-name part of a path, with either separator.
QString FileNamePart(const QString& path) {
  // Section -1 is the text after the last separator: "fotos\casa.jpg" gives "casa.jpg", and a name
  // without a separator comes back whole.
  return path.section(QRegularExpression("[/\\\\]"), -1);
}

} // namespace

TForm010::TForm010(QWidget* parent) : QDialog(parent) {
  setObjectName("Form010");
  setWindowTitle("Configuração do Sistema");

  auto* pages = new QTabWidget(this);
  pages->setObjectName("PageControl1");
  auto* page = new QWidget(pages);
  page->setObjectName("TabSheet1");
  pages->addTab(page, "Principal");

  frRodape_ = new platform::TTextEdit(page, "frRodape", 60);
  frMargem_ = new platform::TSpinEdit(page, "frMargem", 10, 90, 10);
  frDecimaisVal_ = new platform::TSpinEdit(page, "frDecimaisVal", 0, 5, 2);
  frDecimaisQtd_ = new platform::TSpinEdit(page, "frDecimaisQtd", 0, 5, 2);
  frIcone_ = MakeCheckBox(page, "frIcone", "Criar ícone do programa na área de trabalho");
  frAvisoEstq_ = MakeCheckBox(page, "frAvisoEstq",
                              "Avisar se o material atingiu o estoque mínimo após realizar\numa saída.");
  frCheckRelat_ =
      MakeCheckBox(page, "frCheckRelat", "Exibir os relatórios com o mesmo tamanho da tela principal.");
  frArquivo_ = new platform::TFileEdit(page, "frArquivo", "JPG (*.jpg *.jpeg)");
  // The file dialog starts in the data folder, where the picture has to end up anyway.
  frArquivo_->SetInitialDir(DM().ProgramFolderQ());
  frDestino3_ = new platform::TFolderEdit(page, "frDestino3");
  frDestino3_->setToolTip("O caminho da pasta de destino não pode conter espaços ou caracteres especiais.");
  Image1_ = NamedLabel(page, "Image1", QString());
  Image1_->setFixedSize(kPictureWidth, kPictureHeight);
  Image1_->setAlignment(Qt::AlignCenter);
  // Hidden until ShowPicture has loaded a file.
  Image1_->setVisible(false);

  auto* reports = new QGroupBox(" Dados para Emissão de Relatórios ", page);
  reports->setObjectName("GroupBox1");
  auto* reportsLayout = new QGridLayout(reports);
  reportsLayout->addWidget(NamedLabel(reports, "Label1", "Rodapé"), 0, 0);
  reportsLayout->addWidget(frRodape_, 0, 1, 1, 3);
  reportsLayout->addWidget(NamedLabel(reports, "Label2", "Margem Superior nos relatórios"), 1, 0);
  reportsLayout->addWidget(frMargem_, 1, 1);
  reportsLayout->addWidget(NamedLabel(reports, "Label3", "Casas decimais para os valores"), 2, 0);
  reportsLayout->addWidget(frDecimaisVal_, 2, 1);
  reportsLayout->addWidget(NamedLabel(reports, "Label4", "Casas decimais para as quantidades"), 3, 0);
  reportsLayout->addWidget(frDecimaisQtd_, 3, 1);
  reportsLayout->addWidget(frCheckRelat_, 4, 0, 1, 4);

  auto* picture = new QGroupBox(" Nome  do arquivo com exibição da  foto da paisagem ", page);
  picture->setObjectName("GroupBox2");
  auto* pictureLayout = new QGridLayout(picture);
  pictureLayout->addWidget(frArquivo_, 0, 0);
  pictureLayout->addWidget(
      NamedLabel(picture, "Label5", "Observações: O arquivo deve estar no formato JPG. "), 1, 0);
  pictureLayout->addWidget(
      NamedLabel(picture, "Label6",
                 " A alteração só terá efeito na próxima vez que o programa for iniciado."),
      2, 0);
  pictureLayout->addWidget(Image1_, 0, 1, 3, 1);

  auto* folder = new QGroupBox(" Nome da pasta alternativa aonde serão gravados os backups ", page);
  folder->setObjectName("GroupBox3");
  auto* folderLayout = new QVBoxLayout(folder);
  folderLayout->addWidget(frDestino3_);
  folderLayout->addWidget(
      NamedLabel(folder, "Label7", "Observações:  A pasta não pode ser na pasta Users do usuário"));
  folderLayout->addWidget(
      NamedLabel(folder, "Label8", "e o caminho até a pasta não pode conter espaços em branco."));

  auto* pageLayout = new QVBoxLayout(page);
  pageLayout->addWidget(reports);
  pageLayout->addWidget(frIcone_);
  pageLayout->addWidget(frAvisoEstq_);
  pageLayout->addWidget(picture);
  pageLayout->addWidget(folder);

  auto* botaoOK = new QPushButton("OK", this);
  botaoOK->setObjectName("BotaoOK");
  botaoOK->setToolTip("Efetiva a gravação do registro.");
  auto* buttons = RightButtonRow({botaoOK});

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pages);
  layout->addLayout(buttons);

  // The path fields join the chain through their inner edit boxes, which are what takes the
  // typing.
  QWidget* order[] = {frRodape_, frMargem_,    frDecimaisVal_,     frDecimaisQtd_,      frCheckRelat_,
                      frIcone_,  frAvisoEstq_, frArquivo_->Edit(), frDestino3_->Edit(), botaoOK};
  // Links each widget to the one before it, ten widgets giving nine links. Enter acts as Tab in
  // this window, so this order is also the path that Enter takes.
  for (std::size_t i = 1; i < std::size(order); ++i)
    setTabOrder(order[i - 1], order[i]);
  new platform::TEnterAsTab(this, true);

  connect(frArquivo_, &platform::TPathEdit::PathChosen, this, &TForm010::frArquivoAfterDialog);
  connect(botaoOK, &QPushButton::clicked, this, &TForm010::BotaoOKClick);
}

// Reloading at each showing drops whatever an earlier showing left unsaved in the fields.
void TForm010::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  LoadSettings();
}

void TForm010::LoadSettings() {
  qorvan::TQORVANTable& table = DM().T03_CONFIG();
  table.Open();
  frArquivo_->SetText(QString::fromStdString(table.FieldByName("T03_ArqFoto").AsString()));
  frRodape_->setText(QString::fromStdString(table.FieldByName("T03_Rodape").AsString()));
  frMargem_->setValue(table.FieldByName("T03_MarSup").AsInteger());
  frIcone_->setChecked(table.FieldByName("T03_CriarIcone").AsBoolean());
  frDecimaisVal_->setValue(table.FieldByName("T03_CasasDecV").AsInteger());
  frDecimaisQtd_->setValue(table.FieldByName("T03_CasasDecQ").AsInteger());
  frAvisoEstq_->setChecked(table.FieldByName("T03_AvisoEstMin").AsBoolean());
  frDestino3_->SetText(QString::fromStdString(table.FieldByName("T03_PastaBackup").AsString()));
  frCheckRelat_->setChecked(table.FieldByName("T03_Relatorio").AsBoolean());
  // When the data module holds no picture name, a default one is proposed. The flag travels with
  // the queued preview, so that the absence of that file is not reported as an error.
  const bool proposed = DM().vArqFoto.trimmed().isEmpty();
  if (proposed)
    frArquivo_->SetText("foto1.jpg");
  frRodape_->setFocus();
  // The preview works from the field's text alone, so the table need not stay open for it.
  table.Close();
  // After the window is on screen, so a failure's message does not stand before an empty desktop.
  QMetaObject::invokeMethod(
      this, [this, proposed] { ShowPicture(proposed); }, Qt::QueuedConnection);
}

// Loads the picture named in the field from the data folder. The message is left out only when the
// name was proposed and no such file exists; a proposed file that exists but cannot be read is
// still reported.
void TForm010::ShowPicture(bool proposed) {
  QPixmap pixmap;
  const QString path = DM().ProgramFolderQ() + frArquivo_->Text();
  if (!pixmap.load(path)) {
    // The previous preview is removed first, so it does not stand beside a name it does not belong
    // to.
    Image1_->clear();
    Image1_->setVisible(false);
    // A new folder has no picture yet: the name proposed for it is no failure of the user's.
    if (proposed && !QFileInfo::exists(path))
      return;
    DM().MyMessage("Não foi possível exibir a foto selecionada. É possível que o arquivo não exista.\r"
                   "ou não esteja no formato válido(JPG). Verifique e tente novamente. ",
                   "OK", platform::TDialogType::Error, this);
    return;
  }
  // The proportions are kept: a 1200 x 600 picture is scaled by 0.2 to 240 x 120, since the width
  // reaches its limit before the height.
  Image1_->setPixmap(pixmap.scaled(Image1_->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
  Image1_->setVisible(true);
}

// An empty choice leaves the field and the preview as they were.
void TForm010::frArquivoAfterDialog(const QString& chosen) {
  if (chosen.isEmpty())
    return;
  // The copy comes first because ShowPicture looks for the bare name in the data folder, not at
  // the place the file was chosen from.
  CopyFileToFolder(chosen, DM().ProgramFolderQ());
  frArquivo_->SetText(FileNamePart(chosen));
  ShowPicture();
}

// Most fields are read into locals first, so the same values go to the table and, after the
// commit, to the data module.
void TForm010::BotaoOKClick() {
  const QString footer = frRodape_->text();
  const int margin = frMargem_->value();
  const int valueDecimals = frDecimaisVal_->value();
  const int quantityDecimals = frDecimaisQtd_->value();
  const QString backupFolder = frDestino3_->Text();
  const bool reportSize = frCheckRelat_->isChecked();
  const bool minimumStock = frAvisoEstq_->isChecked();
  try {
    TTransactionGuard guard(DM().Database1());
    qorvan::TQORVANQuery& query = DM().Query0();
    // There is no Where clause: the settings are treated as a single record, and the statement
    // changes whatever rows the table holds.
    FillQuery(query, {"Update T03_Conf ", "Set   ",
                      "T03_Rodape        = :p00 , T03_MarSup        = :p01 , T03_CriarIcone    = :p02 , "
                      "T03_CasasDecV     = :P03 , T03_CasasDecQ     = :P04 , T03_ArqFoto       = :p05 , "
                      "T03_PastaBackup   = :P06 , T03_Relatorio     = :p07 , T03_AvisoEstMin   = :P08   "});
    // Parameters are set by position, 0 to 8, in the order in which p00 to P08 stand in the
    // statement. A new column needs its place in both.
    Param(query, 0).SetAsString(footer.toStdString());
    Param(query, 1).SetAsInteger(margin);
    Param(query, 2).SetAsBoolean(frIcone_->isChecked());
    Param(query, 3).SetAsInteger(valueDecimals);
    Param(query, 4).SetAsInteger(quantityDecimals);
    // The field can also be typed into, so any folder part is cut off again before the name is
    // stored.
    Param(query, 5).SetAsString(FileNamePart(frArquivo_->Text()).toStdString());
    Param(query, 6).SetAsString(backupFolder.toStdString());
    Param(query, 7).SetAsBoolean(reportSize);
    Param(query, 8).SetAsBoolean(minimumStock);
    query.ExecSQL();
    // The last step of the block: an exception from a parameter or from the statement skips it,
    // and the handler below takes over.
    guard.Commit();
  } catch (const std::exception& error) {
    // The dialog stays open with its entries, so the user can try again.
    DM().MyMessage(DatabaseAccessMessage(error), "OK", platform::TDialogType::Error, this);
    return;
  }
  // Only committed values reach the mirrors: a failed save leaves the program on the stored ones.
  DM().vMargemSuperior = margin;
  DM().vRodape = footer;
  DM().vCasasDecVal = valueDecimals;
  DM().vCasasDecQtd = quantityDecimals;
  DM().vPastaAlternat = backupFolder;
  DM().vCheckRelat = reportSize;
  // The picture name is not passed on, so the main window keeps its present picture until the next
  // start reads the stored name.
  DM().vAvisoEstMin = minimumStock;
  accept();
}

// Accepting and rejecting both end here, so the query is closed whichever way the dialog is left.
void TForm010::done(int result) {
  DM().Query0().Close();
  QDialog::done(result);
}

} // namespace quendor
