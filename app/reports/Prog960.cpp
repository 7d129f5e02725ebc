#include "app/reports/Prog960.h"

#include "app/core/data_module.h"
#include "app/core/shared_routines.h"
#include "app/core/template_support.h"
#include "app/registers/Prog126.h"
#include "platform/report/report_dataset_pipeline.h"
#include "platform/report/report_engine.h"
#include "platform/report/report_preview.h"
#include "platform/report/report_print.h"
#include "platform/report/spreadsheet_export.h"
#include "platform/ui/application.h"
#include "platform/ui/button_edit.h"
#include "platform/ui/enter_as_tab.h"
#include "platform/ui/wait_cursor.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

namespace quendor {

namespace {

constexpr int kButtonBarHeight = 60;

// The export writes an Office Open XML workbook: the dialog offers that kind of file.
const char* const kExportFilter = "Pasta de Trabalho do Excel (*.xlsx)";
const char* const kExportFileName = "Relatorio.xlsx";

// The material search dialog TForm126: the number of the row it was left on, 0 when it found nothing.
int SearchMaterial(QWidget* parent) {
  TForm126 dialog(parent);
  dialog.exec();
  if (!dialog.ClientDS1.Active() || dialog.ClientDS1.Eof())
    return 0;
  return dialog.ClientDS1.FieldByName("T04_NumMaterial").AsInteger();
}

TForm960::TMaterialSearch& MaterialSearch() {
  static TForm960::TMaterialSearch search = SearchMaterial;
  return search;
}

// The export's file dialog: it proposes a workbook in the user's documents folder and leaves an
// existing name to the export's own check, which refuses it (one question, not the dialog's too).
QString ChooseSaveFile(QWidget* parent, const QString& title, const QString& filter) {
  return QFileDialog::getSaveFileName(parent, title,
                                      QDir(platform::DocumentsFolder()).filePath(kExportFileName), filter,
                                      nullptr, QFileDialog::DontConfirmOverwrite);
}

// The criteria's box: as large as the criteria ask for, so the window opens showing them whole; it
// scrolls only on a screen too small for them (less the button bar and the window's frame).
class TCriteriaBox : public QScrollArea {
public:
  using QScrollArea::QScrollArea;
  QSize sizeHint() const override {
    if (widget() == nullptr)
      return QScrollArea::sizeHint();
    const int frame = 2 * frameWidth();
    QSize wanted = widget()->sizeHint() + QSize(frame, frame);
    if (const QScreen* screen = this->screen()) {
      const QSize room =
          screen->availableGeometry().size() - QSize(kFrameRoom, kButtonBarHeight + kFrameRoom);
      if (wanted.height() > room.height())
        wanted.rwidth() += verticalScrollBar()->sizeHint().width();
      wanted = wanted.boundedTo(room);
    }
    return wanted;
  }

private:
  // The title bar and borders the window system adds, and the dialog's own margins.
  static constexpr int kFrameRoom = 80;
};

// Back to the default cursor, whatever was left showing.
void RestoreCursor() {
  while (QGuiApplication::overrideCursor() != nullptr)
    QGuiApplication::restoreOverrideCursor();
}

platform::TReportLabel& HeaderText(platform::TReportBand& band, const std::string& name,
                                   const std::string& caption, double top, double width) {
  auto& label = band.Add<platform::TReportLabel>();
  label.Name = name;
  label.Caption = caption;
  label.Font = {"Courier New", 9};
  label.Bounds = {0, top, width, kLineHeight};
  return label;
}

void AddRule(platform::TReportBand& band, double top) {
  auto& rule = band.Add<platform::TReportLine>();
  rule.Bounds = {0, top, 186, 0};
}

} // namespace

TForm960::TForm960(TReportDescription description, QWidget* parent)
    : QDialog(parent), Description_(std::move(description)) {
  CheckDescription(Description_);
  setObjectName("Form960");
  setWindowTitle(Description_.Caption);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  SaveChooser_ = ChooseSaveFile;
  BuildWindow();
  BuildPageFrame();
  Layout_ = BuildLayout(Description_.Layout, ppReport1_);

  DSprovider1_.SetName("DSprovider1");
  DSprovider1_.Options.insert(platform::TProviderOption::poRetainServerOrder);
  ClientDS1_.SetName("ClientDS1");
  ClientDS1_.SetProvider(&DSprovider1_);
  DataSource1_.SetName("DataSource1");
  DataSource1_.SetDataSet(&ClientDS1_);
}

TForm960::~TForm960() = default;

void TForm960::SetMaterialSearch(TMaterialSearch search) {
  MaterialSearch() = search ? std::move(search) : TMaterialSearch(SearchMaterial);
}

void TForm960::BuildWindow() {
  auto* panel2 = new QFrame(this);
  panel2->setObjectName("Panel2");
  panel2->setFrameShape(QFrame::StyledPanel);
  panel2->setFrameShadow(QFrame::Sunken);
  auto* scrollBox = new TCriteriaBox(panel2);
  scrollBox->setObjectName("ScrollBox");
  scrollBox->setFrameShape(QFrame::NoFrame);
  scrollBox->setWidgetResizable(true);
  auto* area = new QWidget(scrollBox);
  area->setObjectName("ScrollBoxArea");
  new QVBoxLayout(area);
  Criteria_ = std::make_unique<TReportCriteria>(Description_.Criteria, area);
  static_cast<QVBoxLayout*>(area->layout())->addStretch();
  scrollBox->setWidget(area);
  auto* panel2Layout = new QVBoxLayout(panel2);
  panel2Layout->setContentsMargins(0, 0, 0, 0);
  panel2Layout->addWidget(scrollBox);
  // A look-up's names arrive when its list is read (at activation, and again after a dialog of the
  // window's own): the window then grows to show them whole.
  for (QComboBox* combo : area->findChildren<QComboBox*>())
    connect(combo->model(), &QAbstractItemModel::rowsInserted, this, &TForm960::GrowToCriteria,
            Qt::QueuedConnection);
  Criteria_->OnMaterialSearch = [this](platform::TButtonEdit& edit) {
    Guarded([this, &edit] { frNumMaterialButtonClick(edit); });
  };

  auto* panel1 = new QFrame(this);
  panel1->setObjectName("Panel1");
  panel1->setFixedHeight(kButtonBarHeight);
  BotaoVisualiza = TemplateButton(panel1, "BotaoVisualiza", "Visualizar");
  QFont bold("Arial");
  bold.setBold(true);
  BotaoVisualiza->setFont(bold);
  BotaoImprime = TemplateButton(panel1, "BotaoImprime", "Imprimir");
  BotaoExcel =
      TemplateButton(panel1, "BotaoExcel", "Excel", "Grava relatório em um arquivo no formato do Excel");
  BotaoExcel->setVisible(Description_.OffersExport);
  BotaoFechar = TemplateButton(panel1, "BotaoFechar", "Fechar", "Fechar");
  auto* bar = new QHBoxLayout(panel1);
  bar->addWidget(BotaoVisualiza);
  bar->addWidget(BotaoImprime);
  bar->addWidget(BotaoExcel);
  bar->addStretch();
  bar->addWidget(BotaoFechar);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(panel2, 1);
  layout->addWidget(panel1);

  connect(BotaoVisualiza, &QPushButton::clicked, this, [this] { Guarded(&TForm960::BotaoVisualizaClick); });
  connect(BotaoImprime, &QPushButton::clicked, this, [this] { Guarded(&TForm960::BotaoImprimeClick); });
  connect(BotaoExcel, &QPushButton::clicked, this, [this] { Guarded(&TForm960::BotaoExcelClick); });
  connect(BotaoFechar, &QPushButton::clicked, this, &TForm960::BotaoFecharClick);

  new platform::TEnterAsTab(this); // JvEnterAsTab1
  PreviewKeys(this, [this](QKeyEvent& key) {
    if (key.key() != Qt::Key_Escape || key.modifiers() != Qt::NoModifier)
      return false;
    close();
    return true;
  });
}

void TForm960::BuildPageFrame() {
  ppReport1_.PageWidth = 210;
  ppReport1_.PageHeight = 297;
  ppReport1_.MarginTop = 12;
  ppReport1_.MarginLeft = 12;
  ppReport1_.MarginRight = 12;
  ppReport1_.MarginBottom = 15;

  platform::TReportBand& header = ppReport1_.Header;
  header.Height = 25.1;
  AddRule(header, 0);
  AddRule(header, 14.0);
  ppCliente_ = &HeaderText(header, "ppCliente", "Cliente", 1.0, 150);
  ppSistema_ = &HeaderText(header, "ppSistema", "Sistema", 4.8, 150);
  ppRelator_ = &HeaderText(header, "ppRelator", "Relator", 8.6, 160);
  ppRelator_->Font.Bold = true;
  for (auto [variable, top] : {std::pair{platform::TReportSystemVariable::TVariable::PrintDate, 1.0},
                               std::pair{platform::TReportSystemVariable::TVariable::PageNoDesc, 5.5}}) {
    auto& system = header.Add<platform::TReportSystemVariable>();
    system.Variable = variable;
    system.Font = {"Courier New", 10};
    system.Bounds = {164.3, top, 186 - 164.3, 4.5};
  }
  header.BeforePrint = [this] { ppReport1HeaderBand1BeforePrint(); };

  ppReport1_.Detail.Height = 6.1;
  ppReport1_.Detail.BeforePrint = [this] { ppReport1DetailBand1BeforePrint(); };

  platform::TReportBand& footer = ppReport1_.Footer;
  footer.Height = 5.3;
  AddRule(footer, 0);
  ppRodape_ = &HeaderText(footer, "ppRodape", "", 0.8, 186);
  ppRodape_->Alignment = platform::TTextAlignment::Center;
  footer.BeforePrint = [this] { ppRodape_->Caption = DM().vRodape.toStdString(); };
}

platform::TReportElement* TForm960::ReportElement(const std::string& name) const {
  std::vector<const platform::TReportBand*> bands{&ppReport1_.Title, &ppReport1_.Header, &ppReport1_.Detail,
                                                  &ppReport1_.Footer, &ppReport1_.Summary};
  for (const auto& group : ppReport1_.Groups()) {
    bands.push_back(&group->Header);
    bands.push_back(&group->Footer);
  }
  for (const platform::TReportBand* band : bands)
    if (platform::TReportElement* element = band->Find(name))
      return element;
  return nullptr;
}

void TForm960::Guarded(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    // Qt's own frames have no exception cleanups, so nothing may cross them: the handler's failure
    // goes to the application's report of unhandled errors from here, with the cursor back.
    RestoreCursor();
    platform::TApplication::ShowException(error);
  }
}

void TForm960::Guarded(void (TForm960::*handler)()) {
  Guarded([this, handler] { (this->*handler)(); });
}

// ---- Activation and closing ----

void TForm960::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!FirstShow_)
    return;
  FirstShow_ = false;
  FocusControl(Description_.FirstFocus.isEmpty() ? QString("BotaoVisualiza") : Description_.FirstFocus);
}

bool TForm960::event(QEvent* event) {
  // The first activation is the window's showing; later ones come from the dialogs it opens itself
  // (ShowPreview, the material search), which run it when they return. Message boxes, calendars, file
  // and print dialogs and other applications give the activation back without a new one.
  if (event->type() == QEvent::WindowActivate && !ActivatedOnce_) {
    ActivatedOnce_ = true;
    Guarded([this] { FormActivate(); });
  }
  return QDialog::event(event);
}

void TForm960::FormActivate() {
  // The print dialog offers PDF as its only file format: there is nothing to withdraw.
  RestoreCursor();
  try {
    DM().T03_CONFIG().Open();
  } catch (const std::exception&) {
    DM().MyMessage("Não foi possível acessar os arquivos de dados. Tente novamente.", "OK",
                   platform::TDialogType::Error, this);
    QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
    return;
  }
  Criteria_->SetDefaults();
  if (Description_.Hooks.Activate)
    Description_.Hooks.Activate(*this);
  GrowToCriteria();
}

void TForm960::GrowToCriteria() {
  // The look-ups filled at activation may hold names wider than the window was opened for: it grows
  // about its centre, as far as the screen allows, so they show whole.
  // The criteria box stands between the criteria's layout and the window's: the sizes cached on the way
  // up go.
  for (QWidget* widget : {findChild<QWidget*>("ScrollBoxArea"), findChild<QWidget*>("ScrollBox"),
                          findChild<QWidget*>("Panel2")})
    if (widget != nullptr) {
      if (widget->layout() != nullptr)
        widget->layout()->invalidate();
      widget->updateGeometry();
    }
  if (layout() != nullptr)
    layout()->invalidate();
  const QSize before = size();
  const QSize wanted = before.expandedTo(sizeHint());
  if (wanted == before)
    return;
  const QRect was = geometry();
  resize(wanted);
  if (!isVisible())
    return;
  QRect frame = frameGeometry();
  frame.moveCenter(was.center());
  if (const QScreen* screen = this->screen()) {
    const QRect room = screen->availableGeometry();
    frame.moveLeft(std::max(room.left(), std::min(frame.left(), room.right() - frame.width() + 1)));
    frame.moveTop(std::max(room.top(), std::min(frame.top(), room.bottom() - frame.height() + 1)));
  }
  move(frame.topLeft());
}

void TForm960::done(int result) {
  // Leaving the control that has the focus runs its exit checks (a date edit refuses a bad date).
  if (BotaoVisualiza->isVisible())
    BotaoVisualiza->setFocus();
  RestoreCursor();
  try {
    DM().T03_CONFIG().Close();
    DM().Query1().Close();
  } catch (const std::exception&) {
    // Closing what is already gone has nothing left to do.
  }
  QDialog::done(result);
}

void TForm960::FocusControl(const QString& name) {
  if (auto* control = findChild<QWidget*>(name))
    control->setFocus();
}

// ---- The buttons ----

void TForm960::BotaoVisualizaClick() {
  if (Validacao())
    ShowPreview();
}

void TForm960::BotaoImprimeClick() {
  if (Validacao())
    PrintPages();
}

void TForm960::BotaoExcelClick() {
  if (Validacao())
    ExportSpreadsheet();
}

bool TForm960::Validacao() {
  PipelineBound_ = false;
  if (Criteria_->HasPeriod() && !CheckDateRange(this, "frData1", "frData2"))
    return false;
  if (Description_.Hooks.Check && !Description_.Hooks.Check(*this))
    return false;
  {
    platform::TWaitCursor wait;
    qorvan::TQORVANQuery& query = DM().Query0();
    FillStatement(query, Description_.Statement, *Criteria_);
    ClientDS1_.SetIndexName("");
    ClientDS1_.Close();
    DSprovider1_.SetDataSet(&query);
    ClientDS1_.Open();
    if (Description_.Hooks.Opened && !Description_.Hooks.Opened(*this))
      return false;
  }
  if (ClientDS1_.Eof()) {
    DM().MyMessage(NotFoundText(Description_, *Criteria_), "OK", platform::TDialogType::Error, this);
    FocusControl(Description_.NotFoundFocus);
    return false;
  }
  if (Description_.Hooks.RowsLoaded)
    Description_.Hooks.RowsLoaded(*this);
  ApplyNumberFormats(Layout_, DM().vCasasDecQtd, DM().vCasasDecVal);
  for (const auto& [group, checkBox] : Layout_.GroupSwitches) {
    group->Header.Visible = Criteria_->Checked(checkBox);
    group->Footer.Visible = group->Header.Visible;
  }
  PipelineBound_ = true;
  return true;
}

platform::TDisplayList TForm960::GenerateReport() {
  if (!PipelineBound_)
    throw std::logic_error("the report has no data: Validacao did not succeed");
  // ppReport1BeforePrint: A4 portrait, the configured top margin.
  ppReport1_.PageHeight = 297;
  ppReport1_.PageWidth = 210;
  ppReport1_.MarginTop = DM().vMargemSuperior;
  ObservationsAsked_ = !Layout_.Observations.empty() && Criteria_->Checked("CheckBox1");
  platform::TDataSetPipeline pipeline(DataSource1_);
  ppReport1_.Pipeline = &pipeline;
  struct TUnbind {
    platform::TReport& Report;
    ~TUnbind() { Report.Pipeline = nullptr; }
  } unbind{ppReport1_};
  return platform::GenerateReport(ppReport1_);
}

void TForm960::ShowPreview() {
  platform::TReportPreview preview(GenerateReport(), this);
  ppReport1PreviewFormCreate(preview);
  Preview_ = &preview;
  preview.exec();
  FormActivate();
}

void TForm960::PrintPages() {
  const platform::TDisplayList pages = GenerateReport();
  try {
    platform::PrintReportWithDialog(pages, this);
  } catch (...) {
    close();
    throw;
  }
  // Printed or not, the window has done its work.
  close();
}

void TForm960::ExportSpreadsheet() {
  const QString name = SaveChooser_(this, "Gravar em formato XLS", kExportFilter);
  if (name.isEmpty())
    return;
  try {
    if (QFileInfo::exists(name) || QFileInfo::exists(name + ".xls")) {
      DM().MyMessage("Já existe um arquivo com este nome. Operação cancelada.", "OK",
                     platform::TDialogType::Information, this);
      return;
    }
    platform::ExportDataSetToSpreadsheet(ClientDS1_, name.toStdString(), Description_.ExportColumns);
    DM().MyMessage("Arquivo gerado com sucesso.\rQuando for o caso, será necessário formatar as colunas\r"
                   "numéricas que sejam data para o formato numérico de data.",
                   "OK", platform::TDialogType::Information, this);
  } catch (const std::exception& error) {
    DM().MyMessage("Ocorreu um erro gerar ao gerar o relatório no excel.\r" + QString::fromUtf8(error.what()),
                   "OK", platform::TDialogType::Error, this);
  }
}

// ---- The preview window ----

platform::TReportPreview* TForm960::Preview() const {
  return Preview_.data();
}

void TForm960::ppReport1PreviewFormCreate(platform::TReportPreview& preview) {
  preview.setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
  preview.SetZoom(100);
  PosicionaPreview(preview);
}

void TForm960::PosicionaPreview(platform::TReportPreview& preview) {
  QWidget* mainWindow = DM().MainWindow();
  if (!DM().vCheckRelat || mainWindow == nullptr) {
    preview.setWindowState(Qt::WindowMaximized);
    return;
  }
  preview.setWindowState(Qt::WindowNoState);
  preview.setGeometry(mainWindow->geometry());
}

// ---- The report's bands ----

void TForm960::ppReport1HeaderBand1BeforePrint() {
  // The title of the previous header names the job: after the first pass it is the report's own.
  ppReport1_.DocumentName = ppRelator_->Caption;
  ppCliente_->Caption = DM().vCliente.toStdString();
  ppSistema_->Caption = DM().vCabecalho.toStdString();
  const QString title =
      Description_.Hooks.Title ? Description_.Hooks.Title(*this) : StandardTitle(Description_, *Criteria_);
  ppRelator_->Caption = title.toStdString();
  if (Description_.Hooks.Header)
    Description_.Hooks.Header(*this);
}

void TForm960::ppReport1DetailBand1BeforePrint() {
  if (!Layout_.Observations.empty()) {
    bool shown = ObservationsAsked_;
    if (shown) {
      const platform::TField* field = ClientDS1_.FindField(Layout_.ObservationField);
      shown = field != nullptr && !QString::fromStdString(field->AsString()).trimmed().isEmpty();
    }
    for (platform::TReportElement* element : Layout_.Observations)
      element->Visible = shown;
  }
  if (Description_.Hooks.Detail)
    Description_.Hooks.Detail(*this);
}

// ---- The material number's search ----

void TForm960::frNumMaterialButtonClick(platform::TButtonEdit& edit) {
  if (!MaterialSearch()) {
    edit.setFocus();
    return;
  }
  const int chosen = MaterialSearch()(this);
  FormActivate();
  if (chosen <= 0) {
    edit.setFocus();
    return;
  }
  edit.setText(QString::number(chosen));
  if (Criteria_->Has("frData1"))
    FocusControl("frData1");
  else
    edit.setFocus();
}

} // namespace quendor
