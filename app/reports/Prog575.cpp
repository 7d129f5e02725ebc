/*
 * Describes a report of the materials in stock with quantity, average cost and value, totalled per
 * group and overall. The order option acts twice: its text is the Order By that ends the
 * statement, and its index selects the number shown in the first column through the header hook.
 * Each order begins with the group's name, because the group break needs the rows of a group to
 * arrive together.
 */
#include "app/reports/Prog575.h"

#include "app/core/form_registry.h"
#include "app/reports/stock_cost_reports.h"

namespace quendor {

namespace {

using platform::TTextAlignment;

// ppNumero and the first detail column follow the order: the number for the first two, the maker's
// number for the third, the bar code for the fourth.
void StockCostFirstColumn(TForm960& form) {
  // One entry per option of RadioGroup1, in the same order. The index is not checked, so a new
  // option needs its entry here too.
  static const std::pair<const char*, const char*> kByChoice[] = {{"Número", "T04_NumMaterial"},
                                                                  {"Número", "T04_NumMaterial"},
                                                                  {"No.Fabricante", "T04_NumOriginal"},
                                                                  {"Cód.Barras", "T04_CodBarra"}};
  const auto& [caption, field] = kByChoice[form.Criteria().ChoiceIndex("RadioGroup1")];
  // The dynamic casts give null for a missing element or one of another kind, which is then left
  // as it is.
  if (auto* heading = dynamic_cast<platform::TReportLabel*>(form.ReportElement("ppNumero")))
    heading->Caption = caption;
  if (auto* number = dynamic_cast<platform::TReportDBText*>(form.ReportElement("ppDBNumero")))
    number->DataField = field;
}

TReportDescription StockCostByMaterial() {
  // This first title is blanked out in the group heading below, where 15 characters are replaced;
  // the width here and the numbers there must change together.
  const TColumns columns({{"No.Fabricante", 15},
                          {"Descrição do Material", 35},
                          {"Qtd.Estoque", 14, TTextAlignment::Right},
                          {"Cus.Medio", 12, TTextAlignment::Right},
                          {"Valor Total", 14, TTextAlignment::Right}});
  TReportDescription report;
  report.Caption = "Custo Total do Estoque - Mod. 2";
  report.Title = "Custo Total do Estoque - Mod. 2";
  report.Criteria = {
      ChoiceCriterion("RadioGroup1", " Classificação do relatório ",
                      {{"Pelo nome do material", "Order By T06_NomeGrupo, T04_NomeMaterial"},
                       {"Pelo número do material", "Order By T06_NomeGrupo, T04_NumMaterial"},
                       {"Pelo número do fabricante", "Order By T06_NomeGrupo, T04_NumOriginal"},
                       {"Pelo código de barras", "Order By T06_NomeGrupo, T04_CodBarra"}}),
      StockCostNote()};
  // The database computes vTotal for each material: 10 in stock at an average of 2.50 gives 25.
  // The chosen order has to stay the last line.
  report.Statement = {
      Line(
          "Select T04_NomeMaterial, T04_CustoMedio , T04_EstqAtual , T04_CodBarra , T04_NumOriginal, "
          "T04_NumMaterial, T04_CustoMedio , T06_NomeGrupo , (T04_CustoMedio * T04_EstqAtual) as vTotal From "
          "T04_MATE, T06_GRUP Where T04_Exclusao is Null and T04_Desativado = False and T04_NumGrupo = "
          "T06_NumGrupo and T04_EstqAtual > 0"),
      ChosenLine("RadioGroup1")};
  report.NotFound = kStockCostNotFound;

  TLayoutSpec& layout = report.Layout;
  TGroupSpec group;
  group.BreakField = "T06_NomeGrupo";
  const double line = kLineHeight;
  // Three lines starting at 0.5 mm, for the group's name, the titles and the dashes, leave another
  // 0.5 mm below them.
  group.Header.Height = 1 + 3 * line;
  // The heading's first title is ppNumero, set by the order; the others are one line with it.
  TElementSpec rest = columns.Heading(0.5 + line);
  // Blanks replace the title one for one, so the remaining titles keep their places above their
  // columns and ppNumero can print in the gap.
  rest.Text = std::string(columns.HeadingText()).replace(0, 15, std::string(15, ' '));
  group.Header.Elements = {FieldAt("T06_NomeGrupo", 0, 0.5, 120).Bold(), rest,
                           LabelAt("Número", 0, 0.5 + line, columns.Width(0)).Named("ppNumero"),
                           columns.Dashes(0.5 + 2 * line)};
  const std::string groupRule = "=============           ==============";
  // The rule and the total start at 0.5 mm and take two lines, which leaves 1.5 mm before the next
  // group.
  group.Footer.Height = 2 + 2 * line;
  group.Footer.Elements = {LabelAt(groupRule, columns.Left(2), 0.5, 186 - columns.Left(2)),
                           LabelAt("Total do Grupo ..:", 0, 0.5 + line, columns.Left(2)),
                           columns.Sum(2, "T04_EstqAtual", 0.5 + line).Quantity(),
                           columns.Sum(4, "vTotal", 0.5 + line).Value()};
  layout.Groups = {group};
  layout.Detail.Height = line;
  // T04_NumMaterial is only the starting field; StockCostFirstColumn finds the element by this
  // name and changes its DataField.
  layout.Detail.Elements = {columns.Field(0, "T04_NumMaterial").Named("ppDBNumero"),
                            columns.Field(1, "T04_NomeMaterial"),
                            columns.Field(2, "T04_EstqAtual").Quantity(),
                            columns.Field(3, "T04_CustoMedio").Value(), columns.Field(4, "vTotal").Value()};
  layout.Summary.Height = 2 + 2 * line;
  // This rule has one more sign on the left than the group's, 39 characters against 38, and starts
  // kCourier9Char further left, so that both end at the same place.
  layout.Summary.Elements = {
      LabelAt("==============           ==============", columns.Left(2) - kCourier9Char, 0.5,
              186 - columns.Left(2)),
      LabelAt("Total Geral .....:", 0, 0.5 + line, columns.Left(2)),
      columns.Sum(2, "T04_EstqAtual", 0.5 + line).Quantity(), columns.Sum(4, "vTotal", 0.5 + line).Value()};

  report.OffersExport = true;
  // The export lists T04_NumMaterial whatever the order, even when the printed column shows the
  // maker's number or the bar code.
  report.ExportColumns = {{"T06_NomeGrupo", "NOMEGRUPO"},     {"T04_NomeMaterial", "NOMEMATERIAL"},
                          {"T04_NumMaterial", "NUMMATERIAL"}, {"T04_EstqAtual", "ESTQATUAL"},
                          {"T04_CustoMedio", "CUSTOMEDIO"},   {"vTotal", "TOTAL"}};
  // The hook sets caption and field together from the current choice, so a report run again with
  // another order does not keep the earlier column.
  report.Hooks.Header = StockCostFirstColumn;
  return report;
}

} // namespace

TForm575::TForm575(QWidget* parent) : TForm960(StockCostByMaterial(), parent) {
  setObjectName("Form575");
}

QUENDOR_REGISTER_FORM("REL5_CustoEstoque2", Modal, TForm575);

} // namespace quendor
