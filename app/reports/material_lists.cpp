/*
 * Builds the one-line material listing whose third column is chosen by the caller, together with
 * the group criterion and the conditions that go with it. SimplifiedMaterialList puts the caller's
 * select line, which must end in "Where", before the shared conditions, then adds the optional
 * group filter and the order. CheckBox1 controls both the leading order and the group bands, which
 * keeps a group's rows together whenever its bands are shown.
 */
#include "app/reports/material_lists.h"

namespace quendor {

using platform::TTextAlignment;

TCriterion MaterialGroupCriterion() {
  return LookupCriterion("frNumGrupo", " Informe o Grupo (opcional) ", "IncluiGrupo");
}

std::string LiveMaterialConditions() {
  // The last condition joins the two tables, so the From that comes before must name both; without
  // it each material would be paired with every live group.
  return "T04_Exclusao is Null and T06_Exclusao is Null and T04_Desativado = False and T06_Desativado = "
         "False and T04_NumGrupo = T06_NumGrupo";
}

TSqlLine MaterialGroupLine() {
  // The parameter is called P0, so a statement that already binds P0 to something else, such as a
  // period, needs a different name for the group.
  return LineIf("frNumGrupo", "and T04_NumGrupo = :P0").Bind("P0", "frNumGrupo");
}

TReportDescription SimplifiedMaterialList(const TSimplifiedListSpec& spec) {
  std::vector<TColumn> headings = {{"Nome do Material", 40},
                                   {"No.Item", 7, TTextAlignment::Right},
                                   {"Local", 5},
                                   {spec.ThirdHeading, spec.ThirdWidth}};
  if (spec.WithUnit)
    headings.push_back({"Und.", 5});
  headings.push_back({"Estoq. Atual", 16, TTextAlignment::Right});
  const TColumns columns(headings);
  // The stock is the last heading: index 5 with the unit column, 4 without it.
  const size_t stock = headings.size() - 1;

  TReportDescription report;
  report.Caption = spec.Caption;
  report.Title = spec.Title;
  report.Criteria = {MaterialGroupCriterion(),
                     CheckBoxCriterion("CheckBox1", "Separar os itens por grupo.", true),
                     ChoiceCriterion("RadioGroup1", " Classificar o relatório por: ",
                                     {{"Nome do material", "T04_NomeMaterial"},
                                      {"Número do material", "T04_NumMaterial"},
                                      {spec.ThirdChoice, spec.ThirdColumn},
                                      {"Local", "T04_Local"}},
                                     2)};
  // Just one of the two "Order By" lines goes in, and the chosen column completes it: "Order By
  // T06_NomeGrupo, T04_Local" with the box ticked, "Order By T04_Local" without.
  report.Statement = {Line(spec.SelectLine),
                      Line(LiveMaterialConditions()),
                      MaterialGroupLine(),
                      LineIf("CheckBox1", "Order By T06_NomeGrupo, "),
                      LineUnless("CheckBox1", "Order By "),
                      ChosenLine("RadioGroup1")};
  report.NotFound = "Materiais não encontrados.";

  TLayoutSpec& layout = report.Layout;
  layout.PageHeading = {columns.Heading(15.5), columns.Dashes(19.5)};
  TGroupSpec group;
  group.BreakField = "T06_NOMEGRUPO";
  group.ShownWith = "CheckBox1";
  group.Header.Height = 5;
  group.Header.Elements = {FieldAt("T06_NOMEGRUPO", 0, 0.5, 120).Bold()};
  group.Footer.Height = 6;
  group.Footer.Elements = {LabelAt("Total do Grupo:", 0, 1, columns.Width(0)),
                           columns.Sum(stock, "T04_ESTQATUAL", 1).Quantity()};
  layout.Groups = {group};
  layout.Detail.Height = kLineHeight;
  // The third column is read by the name in the spec, so SelectLine has to return it along with
  // the fields named here.
  layout.Detail.Elements = {columns.Field(0, "T04_NOMEMATERIAL"), columns.Field(1, "T04_NUMMATERIAL"),
                            columns.Field(2, "T04_LOCAL"), columns.Field(3, spec.ThirdColumn)};
  if (spec.WithUnit)
    layout.Detail.Elements.push_back(columns.Field(4, "T04_UNIDADE"));
  layout.Detail.Elements.push_back(columns.Field(stock, "T04_ESTQATUAL").Quantity());
  layout.Summary.Height = 7;
  layout.Summary.Elements = {RuleAt(0.5), LabelAt("Total Geral:", 0, 2, columns.Width(0)),
                             columns.Sum(stock, "T04_ESTQATUAL", 2).Quantity()};

  report.OffersExport = true;
  report.ExportColumns = {{"T06_NOMEGRUPO", "NOMEGRUPO"},
                          {"T04_NOMEMATERIAL", "NOMEMATERIAL"},
                          {"T04_NUMMATERIAL", "NUMMATERIAL"},
                          {"T04_LOCAL", "LOCAL"},
                          {spec.ThirdColumn, spec.ExportTitle}};
  if (spec.WithUnit)
    report.ExportColumns.push_back({"T04_UNIDADE", "UNIDADE"});
  report.ExportColumns.push_back({"T04_ESTQATUAL", "ESTQATUAL"});
  return report;
}

} // namespace quendor
