/*
 * Describes the report that lists the materials of each kit with weight, quantity and cost, and
 * the kit's totals. One function fills the criteria, the statement, a group per kit and the
 * spreadsheet columns; the statement's aliases qValor and qTotal link the cost computed in SQL to
 * the layout and the spreadsheet.
 */
#include "app/reports/kit_composition.h"

namespace quendor {

TReportDescription KitComposition() {
  using platform::TTextAlignment;
  const TColumns columns({{"Nome do Material", 40},
                          {"No.Item", 7, TTextAlignment::Right},
                          {"Unid.", 5},
                          {"Peso (kg)", 15, TTextAlignment::Right},
                          {"Quantidade", 14, TTextAlignment::Right},
                          {"Custo Total", 14, TTextAlignment::Right}});
  TReportDescription report;
  report.Caption = "Relatório de composição do kit";
  report.Title = "Relatório de composição do kit";
  // The choice carries whole Order By clauses, which ChosenLine puts into the statement. Both
  // contain T11_NumKit, the break field, so kits that share a name remain separate groups.
  report.Criteria = {
      DocumentNumberCriterion("T13_NUMKIT", " Informe o número do kit (opcional) ", "Consulta Kit´s."),
      ChoiceCriterion("RadioGroup1", " Classificar o relatório por: ",
                      {{"Nome do kit", "Order By T11_NomeKit , T11_NumKit , T04_NomeMaterial"},
                       {"Número do kit", "Order By T11_NumKit , T04_NomeMaterial"}},
                      2)};
  // The line total is worked out per row: a cost of 2.50 and a quantity of 4 give a qTotal of
  // 10.00. Excluded and deactivated kits are left out even when their number is typed. The chosen
  // order must stay last, after the optional condition.
  report.Statement = {
      Line("Select T11_NumKit, T11_NomeKit, T12_NumMaterial, T12_Qtd, T04_Unidade, T04_Peso, T04_Custo as "
           "qValor,"),
      Line("T04_NomeMaterial, (T04_Custo * T12_Qtd) as qTotal From T11_KIT1, T12_KIT2, T04_MATE"),
      Line("Where T11_Exclusao is Null and T11_Desativado = False and T11_NumKit = T12_NumKit and"),
      Line("T12_NumMaterial = T04_NumMaterial"),
      LineIf("T13_NUMKIT", "and T11_NumKit = :P0").Bind("P0", "T13_NUMKIT"),
      ChosenLine("RadioGroup1")};
  report.NotFound = "kits não encontrados.";

  TLayoutSpec& layout = report.Layout;
  TGroupSpec kit;
  kit.BreakField = "T11_NumKit";
  kit.Header.Height = 17;
  // The "Custo Unit." label stands over the heading of column 5, because that column prints two
  // values per material.
  kit.Header.Elements = {
      LabelAt("Número/Descrição do Kit:", 0, 1, 46).Bold(),
      FieldAt("T11_NumKit", 47, 1, 14).Bold(),
      FieldAt("T11_NomeKit", 62, 1, 124).Bold(),
      LabelAt("Custo Unit.", columns.Left(5), 6, columns.Width(5)).Named("ppLabelValor").Right(),
      columns.Heading(9.5),
      columns.Dashes(13)};
  kit.Footer.Height = 7;
  kit.Footer.Elements = {columns.Sum(3, "T04_Peso", 1).Format("###,###,##0.000").BlankZero(),
                         columns.Sum(5, "qTotal", 1).Value()};
  layout.Groups = {kit};
  layout.Detail.Height = 2 * kLineHeight;
  // The unit cost is on the first line and the total below it, in the same column; the footer adds
  // up only qTotal.
  layout.Detail.Elements = {columns.Field(0, "T04_NomeMaterial"),
                            columns.Field(1, "T12_NumMaterial"),
                            columns.Field(2, "T04_Unidade"),
                            columns.Field(3, "T04_Peso").Format("###,##0.000").BlankZero(),
                            columns.Field(4, "T12_Qtd").Quantity(),
                            columns.Field(5, "qValor").Value(),
                            columns.Field(5, "qTotal", kLineHeight).Value()};

  report.OffersExport = true;
  report.ExportColumns = {{"T11_NumKit", "NUMKIT"},
                          {"T11_NomeKit", "NOMEKIT"},
                          {"T04_NomeMaterial", "NOMEMATERIAL"},
                          {"T12_NumMaterial", "NUMMATERIAL"},
                          {"T04_Unidade", "UNIDADE"},
                          {"T04_Peso", "PESO"},
                          {"T12_Qtd", "QTD"},
                          {"qValor", "VALOR"},
                          {"qTotal", "TOTAL"}};
  return report;
}

} // namespace quendor
