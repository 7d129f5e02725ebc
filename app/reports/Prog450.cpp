/*
 * Uses the TForm960 window for the criteria and the query but prints through a second report of
 * its own, built once in the constructor. Either button first calls Validacao and then
 * GenerateLabels, which lends the loaded rows to that report. Blank rows are put into the dataset
 * when it loads, so the report needs no knowledge of the start position.
 */
#include "app/reports/Prog450.h"

#include "app/core/form_registry.h"
#include "platform/report/report_dataset_pipeline.h"
#include "platform/report/report_engine.h"
#include "platform/report/report_preview.h"
#include "platform/report/report_print.h"
#include "platform/ui/spin_edit.h"

namespace quendor {

namespace {

// With two columns this gives 16 labels on a sheet.
constexpr int kSupplierLabelLines = 8;

// A line of a supplier's label: Arial 9, 6.6 mm from the label's left edge.
TElementSpec SupplierLabelLine(TElementSpec spec) {
  spec.Font = {"Arial", 9};
  return spec;
}

} // namespace

TReportDescription TForm450::Description() {
  TReportDescription report;
  report.Caption = "Etiquetas dos fornecedores";
  report.Criteria = {LookupCriterion("frNumFornec", "Nome do Fornecedor (opcional)", "IncluiFornec"),
                     NoteCriterion("Label3", "etiqueta Pimaco A4 262 - 33,9 X 99,0 mm (16 por folha)")};
  // The supplier condition is added only when one is chosen; its value is bound to the parameter
  // and not written into the SQL.
  report.Statement = {
      Line("Select * From T08_FORN Where T08_Exclusao is Null and T08_Desativado = False"),
      LineIf("frNumFornec", "and T08_NumFornec = :pNumFornec").Bind("pNumFornec", "frNumFornec"),
      Line("Order By T08_Fornecedor")};
  report.NotFound = "Fornecedor(es) não encontrado(s).";
  // Position_ does not exist yet when the description is built, so the hook reaches it through the
  // form as the rows arrive. The cast holds because only TForm450 uses this description.
  report.Hooks.RowsLoaded = [](TForm960& form) {
    auto& labels = static_cast<TForm450&>(form);
    InsertBlankLabels(labels.ClientDS1(), labels.Position_.BlankLabels());
  };
  return report;
}

TForm450::TForm450(QWidget* parent) : TForm960(Description(), parent) {
  setObjectName("Form450");
  Position_ = AddStartPosition(*this, " Posição inicial da etiqueta ", kSupplierLabelLines, 2);
  frLinha = Position_.frLinha;
  frColuna = Position_.frColuna;

  // Two columns 100 mm wide at 5 and 107 mm from the page's left edge.
  ppReport2_.DocumentName = "Etiquetas dos fornecedores";
  // Eight labels fill 8 x 33.9 = 271.2 mm; with the margins of 12.9 and 12 that makes 296.1 mm of
  // A4's 297.
  ppReport2_.MarginTop = 12.9;
  ppReport2_.MarginBottom = 12;
  ppReport2_.MarginLeft = ppReport2_.MarginRight = 5;
  ppReport2_.Columns = 2;
  ppReport2_.ColumnWidth = 102;
  ppReport2_.Header.Visible = false;
  ppReport2_.Footer.Visible = false;
  TLayoutSpec layout;
  layout.Detail.Height = 33.9;
  // The text ends at 6.6 + 93.4 = 100, inside the column width of 102.
  constexpr double left = 6.6, width = 100 - left;
  layout.Detail.Elements = {
      SupplierLabelLine(FieldAt("T08_Fornecedor", left, 6.35, width)).Bold(),
      SupplierLabelLine(FieldAt("T08_ENDERECO", left, 11.6, width)),
      SupplierLabelLine(FieldAt("T08_BAIRRO", left, 15.9, width)),
      SupplierLabelLine(LabelAt("", left, 20.1, width).Named("ppCidade")),
      SupplierLabelLine(FieldAt("T08_CEP", left, 24.3, width)),
  };
  BuildLayout(layout, ppReport2_);
  // The label exists only once BuildLayout has run, so the look-up must come after it. The static
  // cast relies on "ppCidade" being made with LabelAt.
  ppCidade_ = static_cast<platform::TReportLabel*>(ppReport2_.Detail.Find("ppCidade"));
  ppReport2_.Detail.BeforePrint = [this] { ppDetailBand1BeforePrint(); };
}

platform::TDisplayList TForm450::GenerateLabels() {
  // The pipeline lives only for this call. Declared after it, unbind is destroyed first, so the
  // report drops its pointer before the pipeline goes, even when an exception is thrown.
  platform::TDataSetPipeline pipeline(DataSource1());
  ppReport2_.Pipeline = &pipeline;
  struct TUnbind {
    platform::TReport& Report;
    ~TUnbind() { Report.Pipeline = nullptr; }
  } unbind{ppReport2_};
  return platform::GenerateReport(ppReport2_);
}

void TForm450::BotaoVisualizaClick() {
  if (!Validacao())
    return;
  {
    // The inner block destroys the preview before FormActivate runs.
    platform::TReportPreview preview(GenerateLabels(), this);
    preview.SetZoom(100);
    preview.setWindowState(Qt::WindowMaximized);
    preview.exec();
  }
  FormActivate();
}

void TForm450::BotaoImprimeClick() {
  if (Validacao())
    platform::PrintReportWithDialog(GenerateLabels(), this);
}

void TForm450::ppDetailBand1BeforePrint() {
  const platform::TClientDataSet& suppliers = ClientDS1();
  // Gives "Santos - SP". With neither value the text is " - ", which trims to "-" and is replaced
  // by nothing, so no stray dash is printed.
  const QString city = QString::fromStdString(suppliers.FieldByName("T08_Cidade").AsString()) + " - " +
                       QString::fromStdString(suppliers.FieldByName("T08_Estado").AsString());
  ppCidade_->Caption = city.trimmed() == "-" ? std::string() : city.toStdString();
}

QUENDOR_REGISTER_FORM("REL_FornecedoresEtiqueta", Modal, TForm450);

} // namespace quendor
