/*
 * Describes a report that lets the database total the stock per material group and hands that
 * description to the template window. The cost basis is chosen by swapping one line of the Select;
 * both choices name their result vCusto, so layout, totals and export stay the same for either.
 */
#include "app/reports/Prog570.h"

#include "app/core/form_registry.h"
#include "app/reports/stock_cost_reports.h"

namespace quendor {

namespace {

using platform::TTextAlignment;

TReportDescription StockCostByGroup() {
  const TColumns columns({{"Nome do Grupo", 30},
                          {"Qtd. de Itens", 13, TTextAlignment::Right},
                          {"Total Materiais", 16, TTextAlignment::Right},
                          {"Custo - Total", 16, TTextAlignment::Right}});
  TReportDescription report;
  report.Caption = "Custo Total do Estoque - Mod. 1";
  report.Title = "Custo Total do Estoque - Mod. 1";
  // Each option's text goes into the middle of the Select list, so it must keep its trailing comma
  // and the alias vCusto.
  report.Criteria = {ChoiceCriterion("RadioGroup1", " Calcular o total do item através do: ",
                                     {{"Custo médio", "Sum(T04_EstqAtual * T04_CustoMedio) as vCusto,"},
                                      {"Valor de Custo", "Sum(T04_EstqAtual * T04_Custo ) as vCusto,"}},
                                     2),
                     StockCostNote()};
  // Materials of 10 at 2.50 and 4 at 5.00 in one group give vItens 2, vEstoque 14 and vCusto 45. A
  // material with zero or negative stock is not counted, and a group with no other kind gets no
  // line.
  report.Statement = {Line("Select Count(T04_NumMaterial) as vItens, Sum(T04_EstqAtual) as vEstoque,"),
                      ChosenLine("RadioGroup1"),
                      Line("Sum(T04_EstqAtual * T04_Venda) as vVenda, T04_NumGrupo, T06_NomeGrupo From "
                           "T04_MATE, T06_GRUP Where "
                           "T04_Exclusao is Null and T04_Desativado = False and T04_NumGrupo = T06_NumGrupo "
                           "and T04_EstqAtual > "
                           "0 Group By T06_NomeGrupo, T04_NumGrupo Order By T06_NomeGrupo, T04_NumGrupo")};
  report.NotFound = kStockCostNotFound;

  TLayoutSpec& layout = report.Layout;
  layout.PageHeading = {columns.Heading(15.5), columns.Dashes(19.5)};
  layout.Detail.Height = kLineHeight;
  layout.Detail.Elements = {columns.Field(0, "T06_NomeGrupo"), columns.Field(1, "vItens").Format("###,##0"),
                            columns.Field(2, "vEstoque").Quantity(), columns.Field(3, "vCusto").Value()};
  layout.Summary.Height = 8;
  // The totals add up the group lines. A material has a single T04_NumGrupo, so none is counted in
  // two groups.
  layout.Summary.Elements = {RuleAt(0.5), LabelAt("Total ...:", 0, 2, columns.Width(0)),
                             columns.Sum(1, "vItens", 2).Format("###,##0"),
                             columns.Sum(2, "vEstoque", 2).Quantity(), columns.Sum(3, "vCusto", 2).Value()};

  report.OffersExport = true;
  // The first name of each pair must be a column or alias of the statement above.
  report.ExportColumns = {
      {"T06_NomeGrupo", "NOMEGRUPO"}, {"vItens", "ITENS"}, {"vEstoque", "ESTOQUE"}, {"vCusto", "CUSTO"}};
  return report;
}

} // namespace

TForm570::TForm570(QWidget* parent) : TForm960(StockCostByGroup(), parent) {
  setObjectName("Form570");
}

QUENDOR_REGISTER_FORM("REL5_CustoEstoque1", Modal, TForm570);

} // namespace quendor
