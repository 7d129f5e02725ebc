/*
 * Describes the list of materials to reorder and adds a hook that fills one label while the detail
 * band prints. The suggested quantity is worked out in two places: the SQL column SUGESTAO feeds
 * the spreadsheet, and the hook computes the printed figure from the same two stock fields. A
 * change to the formula must be made in both. The hook finds its label by the name "ppSugestao",
 * which the detail band gives it.
 */
#include "app/reports/Prog420.h"

#include "app/core/data_module.h"
#include "app/core/form_registry.h"
#include "app/reports/material_lists.h"
#include "platform/data/number_format.h"

namespace quendor {

namespace {

using platform::TTextAlignment;

// ppSugestao: the ideal stock minus the current one, computed again for each row (negative when the
// stock is above the ideal).
void ppReport1DetailBand1BeforePrint(TForm960& form) {
  // The cast gives null when the element is absent or is not a label.
  auto* suggestion = dynamic_cast<platform::TReportLabel*>(form.ReportElement("ppSugestao"));
  const platform::TField* ideal = form.ClientDS1().FindField("T04_ESTQIDEAL");
  const platform::TField* current = form.ClientDS1().FindField("T04_ESTQATUAL");
  // Without the label or either field the row prints with the caption the label already has.
  if (suggestion == nullptr || ideal == nullptr || current == nullptr)
    return;
  // An ideal of 50 and a stock of 12 give 38; an ideal of 10 and a stock of 12 give -2. The number
  // of decimals is read from the data module for each row.
  suggestion->Caption = platform::FormatFloat(platform::DecimalsFormat(DM().vCasasDecQtd),
                                              ideal->AsFloat() - current->AsFloat());
}

TReportDescription MinimumStockList() {
  // The titles given here form the second heading line only; the first is placed by hand in the
  // group header.
  const TColumns columns({{"Material", 40},
                          {"Número", 7, TTextAlignment::Right},
                          {"Local", 5},
                          {"Estq. Ideal", 14, TTextAlignment::Right},
                          {"Sugestão", 14, TTextAlignment::Right}});
  auto line = [](int n) { return 0.5 + n * kLineHeight; };
  auto quantity = [&](size_t column, std::string field, int n) {
    return columns.Field(column, std::move(field), line(n)).Quantity();
  };

  TReportDescription report;
  report.Caption = "Materiais com Estoque Mínimo";
  report.Title = "Relação dos Materiais com Estoque Mínimo";
  report.Criteria = {MaterialGroupCriterion()};
  // A minimum of 10 with a stock of 4 is listed, but with a stock of 10 it is not, as the
  // comparison is strict. A minimum of 0 stays out even when the stock is negative. A null minimum
  // or stock fails the comparison, so that material is left out too.
  report.Statement = {
      Line(
          "Select T06_NOMEGRUPO, T04_NOMEMATERIAL, T04_NUMMATERIAL , T04_UNIDADE , T04_CODBARRA , "
          "T04_NUMORIGINAL , T04_CUSTO , T04_PESO , T04_NCM , T04_LOCAL , T04_ESTQMINIMO , T04_ESTQIDEAL , "
          "T04_ESTQATUAL , (T04_EstqIdeal - T04_EstqAtual) as SUGESTAO From T04_MATE T04, T06_GRUP T06 Where "
          "T04_Exclusao is Null and T06_Exclusao is Null and T04_NumGrupo = T06_NumGrupo and T04_Desativado "
          "= "
          "False and T06_Desativado = False and T04_EstqMinimo > T04_EstqAtual and T04_EstqMinimo > 0"),
      MaterialGroupLine(), Line("Order By T06_NomeGrupo, T04_NomeMaterial")};
  report.NotFound = "Materiais não encontrados.";

  TLayoutSpec& layout = report.Layout;
  TGroupSpec group;
  group.BreakField = "T06_NOMEGRUPO";
  group.Header.Height = 2 + 4 * kLineHeight;
  group.Header.Elements = {FieldAt("T06_NOMEGRUPO", 0, line(0), 120).Bold(),
                           LabelAt("Unid.", columns.Left(2), line(1), columns.Width(2)),
                           LabelAt("Estq.Mínimo", columns.Left(3), line(1), columns.Width(3)).Right(),
                           LabelAt("Estq. Atual", columns.Left(4), line(1), columns.Width(4)).Right(),
                           columns.Heading(line(2)),
                           columns.Dashes(line(3))};
  // Shared by the group footer and the summary; the text after the count starts at character 8 + 1
  // = 9 in both.
  const double countWidth = 8 * kCourier9Char;
  group.Footer.Height = 7;
  group.Footer.Elements = {CountAt(0, 1.5, countWidth), LabelAt("Item(s) com estoque mínimo desse grupo.",
                                                                countWidth + kCourier9Char, 1.5, 100)};
  layout.Groups = {group};
  layout.Detail.Height = 1 + 2 * kLineHeight;
  // The last element is a label and not a field, since its text comes from the hook; its name must
  // match the one looked up there.
  layout.Detail.Elements = {
      columns.Field(0, "T04_NOMEMATERIAL", line(0)),
      columns.Field(1, "T04_NUMMATERIAL", line(0)),
      columns.Field(2, "T04_UNIDADE", line(0)),
      quantity(3, "T04_ESTQMINIMO", 0),
      quantity(4, "T04_ESTQATUAL", 0),
      columns.Field(0, "T04_NUMORIGINAL", line(1)),
      columns.Field(2, "T04_LOCAL", line(1)),
      quantity(3, "T04_ESTQIDEAL", 1),
      LabelAt("", columns.Left(4), line(1), columns.Width(4)).Right().Named("ppSugestao")};
  layout.Summary.Height = 8;
  layout.Summary.Elements = {
      RuleAt(0.5), CountAt(0, 2, countWidth),
      LabelAt("Item(s) com estoque mínimo (Geral).", countWidth + kCourier9Char, 2, 100)};

  report.OffersExport = true;
  // Pairs a column of the statement with its name in the spreadsheet, so each first name must be
  // one the Select returns, the computed SUGESTAO included.
  report.ExportColumns = {{"T06_NOMEGRUPO", "NOMEGRUPO"},
                          {"T04_NOMEMATERIAL", "NOMEMATERIAL"},
                          {"T04_NUMMATERIAL", "NUMMATERIAL"},
                          {"T04_UNIDADE", "UNIDADE"},
                          {"T04_LOCAL", "LOCAL"},
                          {"T04_ESTQMINIMO", "ESTQMINIMO"},
                          {"T04_ESTQIDEAL", "ESTQIDEAL"},
                          {"T04_ESTQATUAL", "ESTQATUAL"},
                          {"SUGESTAO", "SUGESTAO"}};
  // Ties the calculation to the detail band; without it the suggestion would not be filled in on
  // paper.
  report.Hooks.Detail = ppReport1DetailBand1BeforePrint;
  return report;
}

} // namespace

TForm420::TForm420(QWidget* parent) : TForm960(MinimumStockList(), parent) {
  setObjectName("Form420");
}

QUENDOR_REGISTER_FORM("REL_EstoqueMinimo", Modal, TForm420);

} // namespace quendor
