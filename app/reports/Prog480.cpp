/*
 * Collects bar-code labels in a list and prints them one per detail band. BotaoAdicionaClick reads
 * a range of materials through Query1 and appends copies to ClientDS1; Validacao puts the blank
 * labels of the start position in front and binds the list to the report. Query1 has two uses: on
 * a range that matches nothing it gives the list its columns, on a real one it supplies the rows
 * to copy. Impresso_ tells the preview and print handlers that the list went to the report and
 * must be emptied.
 */
#include "app/reports/Prog480.h"

#include "app/core/data_module.h"
#include "app/core/form_registry.h"
#include "app/core/scratch_query.h"
#include "app/core/template_support.h"
#include "app/registers/Prog126.h"
#include "platform/data/number_format.h"
#include "platform/report/report_definition.h"
#include "platform/ui/application.h"
#include "platform/ui/db_grid.h"
#include "platform/ui/exit_hook.h"
#include "platform/ui/spin_edit.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <cmath>

namespace quendor {

namespace {

constexpr int kLabelLines = 13;
// Five columns of 42 mm are exactly A4's 210 mm, which is why the side margins have to be zero.
constexpr int kLabelColumns = 5;

// A label's text line: Arial bold, centred across the label.
TElementSpec Label480Line(TElementSpec spec, double size) {
  spec.Font = {"Arial", size, true};
  spec.Alignment = platform::TTextAlignment::Center;
  return spec;
}

// The six digits of the number, zeros on the left: what the label prints as text and as symbol.
std::string Label480Code(int number) {
  // 42 becomes "000042". A longer number would be kept whole, not cut, but frInicial and frFinal
  // stop at 999999.
  return QString::number(number).rightJustified(6, '0').toStdString();
}

} // namespace

TReportDescription TForm480::Description() {
  TReportDescription report;
  report.Caption = "Etiqueta com código de barras";
  // One label of 21.2 mm in a column 42 mm wide.
  TBandSpec& label = report.Layout.Detail;
  label.Height = 21.2;
  TElementSpec cost = Label480Line(LabelAt("", 0, 1.6, 42).Named("ppCusto"), 7);
  cost.Visible = false;
  TElementSpec code;
  code.Kind = TElementSpec::TKind::BarCode;
  code.Name = "ppBarCode1";
  code.Field = "T04_CodBarra";
  // The symbol starts 4.5 mm down and is 7.4 mm high, so it ends at 11.9 mm, just where the line
  // with the number begins.
  code.Bounds = {11.4, 4.5, 27, 7.4};
  code.BarWidth = 0.254;
  label.Elements = {cost, code, Label480Line(FieldAt("T04_CodBarra", 0, 11.9, 42).Named("ppNumero"), 7),
                    Label480Line(FieldAt("T04_Local", 0, 15.3, 42).Named("ppLocal"), 6)};
  // The casts in these hooks hold because Description() is private and only this class's
  // constructor passes it on.
  report.Hooks.Activate = [](TForm960& form) { static_cast<TForm480&>(form).Activate(); };
  report.Hooks.Title = [](TForm960&) { return QString(); };
  // The title is empty and the header hidden: the job takes the window's name.
  report.Hooks.Header = [](TForm960& form) {
    form.ppReport1().DocumentName = form.windowTitle().toStdString();
  };
  report.Hooks.Detail = [](TForm960& form) { static_cast<TForm480&>(form).ppDetailBand1BeforePrint(); };
  return report;
}

TForm480::TForm480(QWidget* parent) : TForm960(Description(), parent) {
  setObjectName("Form480");
  Query1.SetName("Query1");
  Query1.SetSessionName(DM().Session1().SessionName());
  Query1.SetDatabaseName("Database1");

  // The sheet: five columns of 42 mm across the whole width, no page header or footer.
  platform::TReport& report = ppReport1();
  report.MarginLeft = report.MarginRight = 0;
  report.MarginTop = report.MarginBottom = 10;
  report.Columns = kLabelColumns;
  report.ColumnWidth = 42;
  report.Header.Visible = false;
  report.Footer.Visible = false;
  // The name must stay the one given in Description(): the cast is unchecked, and the pointer is
  // later written through without a test.
  ppCusto_ = static_cast<platform::TReportLabel*>(ReportElement("ppCusto"));

  auto* items = new QGroupBox(" No. dos Itens a serem impressos ");
  auto* grid = new QGridLayout(items);
  frInicial = new platform::TSpinEdit(items, "frInicial", 1, 999999, 1);
  frFinal = new platform::TSpinEdit(items, "frFinal", 1, 999999, 1);
  frQtd = new platform::TSpinEdit(items, "frQtd", 1, 9999, 1);
  BotaoConsulta1 = TemplateButton(items, "BotaoConsulta1", "...", "Consulta itens cadastrados");
  BotaoConsulta2 = TemplateButton(items, "BotaoConsulta2", "...", "Consulta itens cadastrados");
  BotaoAdiciona = TemplateButton(items, "BotaoAdiciona", "&Adicionar");
  grid->addWidget(new QLabel("No. Item Inicial  e Final", items), 0, 0, 1, 4);
  grid->addWidget(new QLabel("Qtd.", items), 0, 4);
  grid->addWidget(frInicial, 1, 0);
  grid->addWidget(BotaoConsulta1, 1, 1);
  grid->addWidget(frFinal, 1, 2);
  grid->addWidget(BotaoConsulta2, 1, 3);
  grid->addWidget(frQtd, 1, 4);
  grid->addWidget(BotaoAdiciona, 1, 5);
  AddToCriteria(*this, items);

  auto* optional = new QGroupBox(" Opcional ");
  auto* optionalRow = new QHBoxLayout(optional);
  CheckBox1 = new QCheckBox("Imprimir o valor do material", optional);
  CheckBox1->setObjectName("CheckBox1");
  // Click focus alone keeps the box out of the Tab order.
  CheckBox1->setFocusPolicy(Qt::ClickFocus);
  optionalRow->addWidget(CheckBox1);
  AddToCriteria(*this, optional);
  AddToCriteria(*this, new QLabel("Etiqueta p/ Laser ou Ink Jet: A4 - 38,2 x 21,2  (5 colunas)"));
  AddToCriteria(*this, new QLabel("Modelo PIMACO A4251 / A4351"));

  DBGrid1 = new platform::TDBGrid(nullptr, "DBGrid1");
  DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  DBGrid1->SetColumns(
      {{"T04_CodBarra", "Número", {}}, {"T04_Local", "Local", {}}, {"T04_NomeMaterial", "Material", {}}});
  DBGrid1->SetDataSource(&DataSource1());
  AddToCriteria(*this, DBGrid1);
  if (auto* enterAsTab = findChild<platform::TEnterAsTab*>())
    EnterAsTabOffWhileFocused(enterAsTab, DBGrid1);

  Position_ = AddStartPosition(*this, " Iniciar a impressão a partir da ", kLabelLines, kLabelColumns);
  frLinha = Position_.frLinha;
  frColuna = Position_.frColuna;

  platform::AddExitHandler(frInicial, [this] { return frInicialExit(); });
  // Qt's frames have no exception cleanups: a handler's failure is shown from here.
  const auto guarded = [this](void (TForm480::*handler)()) {
    return [this, handler] {
      try {
        (this->*handler)();
      } catch (const std::exception& error) {
        platform::TApplication::ShowException(error);
      }
    };
  };
  connect(BotaoConsulta1, &QPushButton::clicked, this, guarded(&TForm480::BotaoConsulta1Click));
  connect(BotaoConsulta2, &QPushButton::clicked, this, guarded(&TForm480::BotaoConsulta2Click));
  connect(BotaoAdiciona, &QPushButton::clicked, this, guarded(&TForm480::BotaoAdicionaClick));
  connect(CheckBox1, &QCheckBox::toggled, this, guarded(&TForm480::CheckBox1Click));
}

TForm480::~TForm480() {
  // The list's provider reads Query1: the list goes first.
  ClientDS1().Close();
  // Query1 is a member of this class and so is destroyed before the base part; the provider must
  // not go on pointing to it.
  DSprovider1().SetDataSet(nullptr);
}

void TForm480::Activate() {
  // Read again at each activation, and needed before the first detail band formats a cost.
  CostFormat_ = platform::DecimalsFormat(DM().vCasasDecVal);
  LimpaEtiquetas();
}

// Only writes the statement and its parameters; opening is left to the caller, or to the list
// through its provider. Both ends of the range are included, so passing one number twice selects
// that single material.
void TForm480::OpenQuery1(int first, int last) {
  FillQuery(Query1, {"Select T04_NumMaterial, T04_Custo, T04_Local, T04_EstqAtual, T04_NomeMaterial, "
                     "T04_CodBarra",
                     "From T04_MATE", "Where T04_NumMaterial >= :P0 and T04_NumMaterial <= :P1",
                     "and T04_Desativado = False and T04_Exclusao is Null"});
  Param(Query1, 0).SetAsInteger(first);
  Param(Query1, 1).SetAsInteger(last);
}

void TForm480::LimpaEtiquetas() {
  Impresso_ = false;
  // The report lets go of the list before its rows and columns are taken away.
  BindPipeline(false);
  // Material numbers start at 1 in this window, so -1 to -1 is a range without rows: the list
  // opens empty but with Query1's columns.
  OpenQuery1(-1, -1);
  platform::TClientDataSet& list = ClientDS1();
  list.SetIndexName("");
  // The list is closed before its provider is pointed at Query1, and takes its columns from there
  // when it opens again.
  list.Close();
  DSprovider1().SetDataSet(&Query1);
  list.Open();
}

bool TForm480::frInicialExit() {
  const int number = frInicial->value();
  if (number <= 0)
    return true;
  OpenQuery1(number, number);
  Query1.Open();
  if (!Query1.Eof()) {
    const double stock = Query1.FieldByName("T04_EstqAtual").AsFloat();
    // The stock is limited before the cast, so it fits both int and frQtd: 12.5 gives 13 labels, 0
    // or a negative stock gives 1, and 20000 gives 9999.
    frQtd->setValue(static_cast<int>(std::clamp(std::round(stock), 1.0, 9999.0)));
    frFinal->setValue(number);
  }
  // Closed at once, because the list and BotaoAdicionaClick use the same query with other
  // parameters.
  Query1.Close();
  return true;
}

void TForm480::SearchInto(platform::TSpinEdit* edit) {
  int chosen = 0;
  {
    TForm126 dialog(this);
    dialog.exec();
    // A dialog closed without a search, or after one that found nothing, has no current row;
    // chosen then stays 0 and the edit keeps its number.
    if (dialog.ClientDS1.Active() && !dialog.ClientDS1.Eof())
      chosen = dialog.ClientDS1.FieldByName("T04_NumMaterial").AsInteger();
  }
  // The window is activated again when the dialog returns, which empties the list.
  FormActivate();
  // The value is set after FormActivate(), from a copy, since the dialog and its list are gone by
  // now.
  if (chosen > 0) {
    edit->setValue(chosen);
    frQtd->setFocus();
  } else {
    edit->setFocus();
  }
}

void TForm480::BotaoConsulta1Click() {
  SearchInto(frInicial);
}

void TForm480::BotaoConsulta2Click() {
  SearchInto(frFinal);
}

bool TForm480::Refuse(const QString& message, QWidget* focus) {
  DM().MyMessage(message, "OK", platform::TDialogType::Error, this);
  focus->setFocus();
  return false;
}

void TForm480::BotaoAdicionaClick() {
  const int first = frInicial->value();
  const int last = frFinal->value();
  if (first <= 0) {
    Refuse("O número do item inicial precisa ser informado.", frInicial);
    return;
  }
  if (last <= 0) {
    Refuse("O número do item final precisa ser informado.", frFinal);
    return;
  }
  // Equal numbers pass and mean a single material.
  if (first > last) {
    Refuse("O número final não pode ser anterior ao inicial.", frFinal);
    return;
  }
  OpenQuery1(first, last);
  Query1.Open();
  // Tested before the list is touched, so labels collected earlier survive a range without live,
  // active materials.
  if (Query1.Eof()) {
    Query1.Close();
    Refuse("Intervalo de itens inexistente.", frInicial);
    return;
  }
  platform::TClientDataSet& list = ClientDS1();
  // Rows are added to those already there: 10 to 12 with 11 deactivated and 3 copies appends six
  // rows, three for 10 and then three for 12. Adding the range again doubles them.
  const int copies = frQtd->value();
  for (; !Query1.Eof(); Query1.Next()) {
    // The list's T04_CodBarra holds the padded material number, not the table's own T04_CodBarra;
    // Query1 selects that column so that the list has a field of this name.
    const std::string code = Label480Code(Query1.FieldByName("T04_NumMaterial").AsInteger());
    for (int i = 0; i < copies; ++i) {
      list.Append();
      list.FieldByName("T04_CodBarra").SetAsString(code);
      for (const char* field : {"T04_NomeMaterial", "T04_Local", "T04_EstqAtual", "T04_Custo"})
        list.FieldByName(field).SetValue(Query1.FieldByName(field).Value());
      list.Post();
    }
  }
  Query1.Close();
  // The range goes back to 1, while frQtd keeps its value for the next range.
  frInicial->setValue(frInicial->minimum());
  frFinal->setValue(frFinal->minimum());
  frInicial->setFocus();
}

void TForm480::CheckBox1Click() {
  ppCusto_->Visible = CheckBox1->isChecked();
}

bool TForm480::Validacao() {
  // Unbound first, so that a refusal leaves no list on the report and the blanks go into a list
  // the report is not reading.
  BindPipeline(false);
  platform::TClientDataSet& list = ClientDS1();
  if (!list.Active() || list.RecordCount() == 0) {
    DM().MyMessage("Não foram escolhidos os itens para a impressão das etiquetas.", "OK",
                   platform::TDialogType::Error, this);
    BotaoVisualiza->setFocus();
    return false;
  }
  InsertBlankLabels(list, Position_.BlankLabels());
  // From here the list holds its blanks. A second pass over the same rows would put more in front,
  // so the list is used once and then emptied.
  Impresso_ = true;
  BindPipeline(true);
  return true;
}

void TForm480::BotaoVisualizaClick() {
  TForm960::BotaoVisualizaClick();
  // Still false when Validacao refused or was not reached; the list is then left alone.
  if (Impresso_)
    LimpaEtiquetas();
}

void TForm480::BotaoImprimeClick() {
  TForm960::BotaoImprimeClick();
  if (Impresso_)
    LimpaEtiquetas();
}

void TForm480::ppDetailBand1BeforePrint() {
  // "$ " and the value with the configured decimals; blank when zero, as on the blank labels.
  const platform::TField& cost = ClientDS1().FieldByName("T04_Custo");
  const double value = cost.IsNull() ? 0 : cost.AsFloat();
  ppCusto_->Caption = value == 0 ? std::string() : "$ " + platform::FormatFloat(CostFormat_, value);
}

QUENDOR_REGISTER_FORM("REL_EtiquetaCodBarras", Modal, TForm480);

} // namespace quendor
