/*
 * Builds two report definitions as plain data: each function fills a fresh TReportDescription with
 * its criteria, SQL lines, layout and export columns and returns it, running no query itself. The
 * parts are tied together by strings and positions. A criterion's name decides which SQL lines
 * apply and supplies their parameters, the selected field names feed the layout and the export,
 * and an index into the column table places each value under its heading. A renamed field or
 * criterion, or a moved column, therefore has to be followed through the whole function.
 */
#include "tests/app/reports/demo_reports.h"

namespace quendor::testing {

using platform::TTextAlignment;

TReportDescription ReceiptsByGroup() {
  // Detail fields, sums and labels below address these columns by position, 0 for "Data" to 6 for
  // "Total". A column inserted in the middle shifts every later index.
  const TColumns columns({{"Data", 10},
                          {"Número", 7, TTextAlignment::Right},
                          {"Material", 26},
                          {"Unid.", 5},
                          {"Quantidade", 13, TTextAlignment::Right},
                          {"Unitário", 11, TTextAlignment::Right},
                          {"Total", 14, TTextAlignment::Right}});
  TReportDescription report;
  report.Caption = "Entradas no período - por grupo";
  // The trailing space separates the title from the period that TitleWithPeriod asks for.
  report.Title = "Entradas de Materiais por Grupo no Período de ";
  report.TitleWithPeriod = true;
  report.Criteria = {
      PeriodCriterion(15), LookupCriterion("frNumGrupo", " Informe o Grupo (opcional) ", "IncluiGrupo"),
      MaterialNumberCriterion(), TextCriterion("frNF", " No. do Documento (opcional) ", 40, true),
      CheckBoxCriterion("CheckBox1", "Imprimir observações", false)};
  report.FirstFocus = "frNumGrupo";
  // The fixed lines join each item to its receipt, material and group; each optional line brings
  // its own parameter. With only a group given, the statement uses P0, P1 and P2, and the lines
  // with P3 and P4 stay out. The Order By has to remain last, since the optional lines extend the
  // Where clause.
  report.Statement = {
      Line(
          "Select T18.*, T17.*, T06_NomeGrupo, T04_NomeMaterial, T04_Unidade, T04_CodBarra, T04_NumOriginal"),
      Line("From T18_ENT2 T18, T17_ENT1 T17, T04_MATE T04, T06_GRUP T06"),
      Line("Where T17_Entrada = True and T17_Exclusao is Null and T18_NumEntrada = T17_NumEntrada and"),
      Line("T18_NumMaterial = T04_NumMaterial and T04_NumGrupo = T06_NumGrupo"),
      Line("and T17_Data >= :P0 and T17_Data <= :P1").Bind("P0", "frData1").Bind("P1", "frData2"),
      LineIf("frNumGrupo", "and T04_NumGrupo = :P2").Bind("P2", "frNumGrupo"),
      LineIf("frNumMaterial", "and T04_NumMaterial = :P3").Bind("P3", "frNumMaterial"),
      LineIf("frNF", "and T17_NF = :P4").Bind("P4", "frNF"),
      Line("Order By T06_NomeGrupo, T04_NomeMaterial, T18_NumMaterial, T17_Data")};
  report.NotFound = "Entradas de materiais não encontradas.";

  // A reference, so the settings below land in the returned report; a copy would be lost.
  TLayoutSpec& layout = report.Layout;
  layout.PageHeading = {columns.Heading(15.5), columns.Dashes(19.5)};
  TGroupSpec group;
  // The Order By starts with this same field, so the rows of a group arrive together and its total
  // covers them all.
  group.BreakField = "T06_NomeGrupo";
  group.Header.Height = 5;
  group.Header.Elements = {FieldAt("T06_NomeGrupo", 0, 0.5, 120).Bold()};
  group.Footer.Height = 7;
  // The sums use the same indexes as the detail, 4 and 6, to stand under the figures they add.
  // Column 5 has no sum because adding unit prices gives no meaningful figure.
  group.Footer.Elements = {LabelAt("Total do Grupo:", columns.Left(2), 1, columns.Width(2)),
                           columns.Sum(4, "T18_Qtd", 1).Quantity(), columns.Sum(6, "T18_Total", 1).Value()};
  layout.Groups = {group};
  layout.Detail.Height = kLineHeight;
  layout.Detail.Elements = {columns.Field(0, "T17_Data"),           columns.Field(1, "T17_NumEntrada"),
                            columns.Field(2, "T04_NomeMaterial"),   columns.Field(3, "T04_Unidade"),
                            columns.Field(4, "T18_Qtd").Quantity(), columns.Field(5, "T18_Valor").Value(),
                            columns.Field(6, "T18_Total").Value()};
  // Both texts belong to the receipt, not to the item, so items of one receipt carry the same
  // pair. They reach the rows through T17.* in the Select.
  layout.Observations = {"T17_Obs1", "T17_Obs2", kLineHeight};
  layout.Summary.Height = 7;
  // The total sits at 1.5 rather than the group footer's 1, leaving room for the rule at 0.5.
  layout.Summary.Elements = {RuleAt(0.5), LabelAt("Total Geral:", columns.Left(2), 1.5, columns.Width(2)),
                             columns.Sum(4, "T18_Qtd", 1.5).Quantity(),
                             columns.Sum(6, "T18_Total", 1.5).Value()};

  report.OffersExport = true;
  // Each pair is a query field and its column title. The note and material numbers are exported
  // although the detail band does not print them.
  report.ExportColumns = {{"T06_NomeGrupo", "NOMEGRUPO"},
                          {"T17_Data", "DATA"},
                          {"T17_NumEntrada", "NUMENTRADA"},
                          {"T17_NF", "NUMNOTA"},
                          {"T04_NomeMaterial", "NOMEMATERIAL"},
                          {"T18_NumMaterial", "NUMMATERIAL"},
                          {"T04_Unidade", "UNIDADE"},
                          {"T18_Qtd", "QTD"},
                          {"T18_Valor", "VALOR"},
                          {"T18_Total", "TOTAL"},
                          {"T17_Obs1", "OBS1"},
                          {"T17_Obs2", "OBS2"}};
  return report;
}

TReportDescription MaterialsByGroup() {
  const TColumns columns({{"Nome do Material", 30},
                          {"No.Item", 7, TTextAlignment::Right},
                          {"Local", 5},
                          {"Cód.Barras", 13},
                          {"Und.", 4},
                          {"Custo", 12, TTextAlignment::Right},
                          {"Estoq. Atual", 14, TTextAlignment::Right}});
  TReportDescription report;
  report.Caption = "Relação de Materiais - Simplificado";
  report.Title = "Relação de Materiais - Simplificado";
  report.Criteria = {LookupCriterion("frNumGrupo", " Informe o Grupo (opcional) ", "IncluiGrupo"),
                     CheckBoxCriterion("CheckBox1", "Separar os itens por grupo.", true),
                     ChoiceCriterion("RadioGroup1", " Classificar o relatório por: ",
                                     {{"Nome do material", "T04_NomeMaterial"},
                                      {"Número do material", "T04_NumMaterial"},
                                      {"Código de barras", "T04_CodBarra"},
                                      {"Local", "T04_Local"}},
                                     2)};
  // CheckBox1 selects exactly one of the two Order By openings, and the chosen field completes it,
  // so ChosenLine must come last. With "Local" chosen, the ticked box gives "Order By
  // T06_NomeGrupo, T04_Local" and the cleared one "Order By T04_Local".
  report.Statement = {
      Line("Select T06_NOMEGRUPO, T04_NOMEMATERIAL, T04_NUMMATERIAL , T04_UNIDADE , T04_CODBARRA , T04_LOCAL "
           ","),
      Line("T04_CUSTO , T04_ESTQATUAL From T04_MATE, T06_GRUP"),
      Line("Where T04_Exclusao is Null and T06_Exclusao is Null and T04_Desativado = False and"),
      Line("T06_Desativado = False and T04_NumGrupo = T06_NumGrupo"),
      LineIf("frNumGrupo", "and T04_NumGrupo = :P0").Bind("P0", "frNumGrupo"),
      LineIf("CheckBox1", "Order By T06_NomeGrupo, "),
      LineUnless("CheckBox1", "Order By "),
      ChosenLine("RadioGroup1")};
  report.NotFound = "Materiais não encontrados.";

  TLayoutSpec& layout = report.Layout;
  layout.PageHeading = {columns.Heading(15.5), columns.Dashes(19.5)};
  TGroupSpec group;
  group.BreakField = "T06_NOMEGRUPO";
  // The same check box puts the group name first in the Order By. Tying the bands to another
  // control could show them over rows not sorted by group, splitting one group into several.
  group.ShownWith = "CheckBox1";
  group.Header.Height = 5;
  group.Header.Elements = {FieldAt("T06_NOMEGRUPO", 0, 0.5, 120).Bold()};
  group.Footer.Height = 6;
  group.Footer.Elements = {LabelAt("Total do Grupo:", 0, 1, columns.Width(0)),
                           columns.Sum(6, "T04_ESTQATUAL", 1).Quantity()};
  layout.Groups = {group};
  layout.Detail.Height = kLineHeight;
  layout.Detail.Elements = {columns.Field(0, "T04_NOMEMATERIAL"),
                            columns.Field(1, "T04_NUMMATERIAL"),
                            columns.Field(2, "T04_LOCAL"),
                            columns.Field(3, "T04_CODBARRA"),
                            columns.Field(4, "T04_UNIDADE"),
                            columns.Field(5, "T04_CUSTO").Value(),
                            columns.Field(6, "T04_ESTQATUAL").Quantity()};
  // The summary lies outside the group, so ShownWith does not govern it and the grand total does
  // not depend on CheckBox1.
  layout.Summary.Height = 6;
  layout.Summary.Elements = {LabelAt("Total Geral:", 0, 1, columns.Width(0)),
                             columns.Sum(6, "T04_ESTQATUAL", 1).Quantity()};

  report.OffersExport = true;
  report.ExportColumns = {{"T06_NOMEGRUPO", "NOMEGRUPO"},     {"T04_NOMEMATERIAL", "NOMEMATERIAL"},
                          {"T04_NUMMATERIAL", "NUMMATERIAL"}, {"T04_LOCAL", "LOCAL"},
                          {"T04_CODBARRA", "CODBARRA"},       {"T04_UNIDADE", "UNIDADE"},
                          {"T04_ESTQATUAL", "ESTQATUAL"}};
  return report;
}

} // namespace quendor::testing
