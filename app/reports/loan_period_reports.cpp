/*
 * Builds the description of one of six loan reports, chosen by LoanPeriodReport; the statements
 * are only put together here, not run. Each builder starts from PeriodReport and then fills in the
 * statement, the layout and the export columns. The bands take their positions from a local
 * TDashColumns, so the column indexes have to follow the order of its dashes. Each statement binds
 * the two period edits through PeriodLine, and its Order By starts with the field of the outermost
 * group, because a band breaks whenever that field changes. KitLabel is the piece meant for print
 * time, as the detail hook of three of the reports.
 */
#include "app/reports/loan_period_reports.h"

#include "app/reports/Prog960.h"
#include "app/reports/period_reports.h"

namespace quendor {

namespace loan_period_reports {

using platform::TExportCell;
using platform::TExportColumn;

const QString kNotFoundMasculine = "Empréstimos de materiais não encontrados.";
const QString kNotFoundFeminine = "Empréstimos de materiais não encontradas.";
// Shared by the reports by date, by material and by employee. T21.* and T22.* bring in the loan's
// and the item's columns, so fields such as T22_NumKit or T21_Obs1 need no mention of their own,
// while a further material or employee column has to be added here before a band can print it.
const char* const kSelect =
    "Select T21.*, T22.*, T04_NomeMaterial, T04_Unidade, T04_CodBarra, T04_NumOriginal, T16_Funcionario";
const char* const kFrom = "From T21_EMP1 T21, T22_EMP2 T22, T04_MATE, T16_FUNC";
// Both ends of the period are included. The joins are inner, so an item whose material row is
// missing, or a loan whose employee row is missing, drops out of the report.
const char* const kWhere =
    "Where T21_Exclusao is Null and T21_NumEmprest = T22_NumEmprest and T22_NumMaterial = "
    "T04_NumMaterial and T21_NumFunc = T16_NumFunc and T21_Data >= :P0 and T21_Data <= :P1";
// Heads the six columns that ItemDetail fills, in the reports by material and by group. Each of
// the two passes its own dashes with it, so a change of spacing here has to be carried into both.
const char* const kItemHeading = "   Data    Emprést. Unid.      Quantidade  Devolução Funcionário";

TSqlLine PeriodLine(std::string text) {
  // The text passed in has to contain both :P0 and :P1, the first and last day of the period,
  // since both are bound here whatever the text says.
  return Line(std::move(text)).Bind("P0", "frData1").Bind("P1", "frData2");
}

// The kit label under a row lent as part of a kit: "Kit " and its number; empty under a single item.
void KitLabel(TForm960& form) {
  // A missing field, a null and a number of zero or less are all taken as "no kit". The caption is
  // set in that case too, to an empty string, because one label serves all the rows and would
  // otherwise go on showing the kit of an earlier one. Kit 12 gives "Kit 12".
  const platform::TField* kit = form.ClientDS1().FindField("T22_NumKit");
  const int number = kit == nullptr || kit->IsNull() ? 0 : kit->AsInteger();
  SetLabelCaption(form, "ppNumKit", number > 0 ? "Kit " + std::to_string(number) : std::string());
}

TElementSpec KitLabelAt(const TDashColumns& columns, size_t column, double top) {
  // ppNumKit is the name under which KitLabel finds this label, so the two must change together.
  // The label starts out empty and is four characters wider than its column, which is the length
  // of "Kit ".
  return LabelAt("", columns.Left(column), top, columns.Width(column) + 4 * kCourier9Char).Named("ppNumKit");
}

// A total of the quantities with its label; `ruleAbove` puts it between two rules, else a rule follows.
TBandSpec Total(const TDashColumns& columns, const std::string& label, size_t qtd, bool ruleAbove) {
  // With the rule above, the text sits at 1.5 between rules at 0.5 and kLineHeight + 2, in a band
  // of kLineHeight + 3. Without it, the text moves up to 1, the single rule lies at kLineHeight +
  // 1.5 and the band shrinks to kLineHeight + 2.5. The label may run as far as the left edge of
  // the quantity column.
  const double top = ruleAbove ? 1.5 : 1;
  TBandSpec band{top + kLineHeight + 1.5,
                 {LabelAt(label, 0, top, columns.Left(qtd)), columns.Sum(qtd, "T22_Qtd", top).Quantity(),
                  RuleAt(top + kLineHeight + 0.5)}};
  if (ruleAbove)
    band.Elements.push_back(RuleAt(0.5));
  return band;
}

TBandSpec GrandTotal(const TDashColumns& columns, size_t qtd) {
  // `qtd` is the index of the quantity in the report's own columns: 4 by date and in the summary,
  // 3 by material and by group, 5 by employee. Adding a column before the quantity shifts it, here
  // as well as in the call to Total.
  return {7, {RuleAt(0.5), LabelAt("Total Geral:", 0, 1.5, 40), columns.Sum(qtd, "T22_Qtd", 1.5).Quantity()}};
}

TReportDescription ByDate() {
  TReportDescription report = PeriodReport("Empréstimos no período - por data",
                                           "Empréstimos de Materiais no Período de ", kNotFoundMasculine);
  // The lines form one statement in this order, so a further condition can stand only between the
  // Where line and the Order By, where the other reports put their optional criterion.
  report.Statement = {Line(kSelect), Line(kFrom), PeriodLine(kWhere),
                      Line("Order By T21_Data, T04_NomeMaterial")};
  // The line of dashes runs the name and the number together; the fields take their own columns.
  const TDashColumns columns(
      "Nome do Material / Funcionário             Número Unid. Emprést  Quantidade  Devolução",
      "------------------------------------------------- ----- ------- ------------ ----------",
      "------------------------------------------ ------ ----- ------- ------------ ----------");
  TGroupSpec date = DateGroup("T21_Data", columns.Heading(0), columns.Dashes(0));
  date.Footer = Total(columns, "Total:", 4, false);
  report.Layout.Groups = {date};
  report.Layout.Detail.Height = 2 * kLineHeight;
  // Columns 0 to 5 are the six runs of dashes in the last string above: 42, 6, 5, 7, 12 and 10
  // characters wide. The employee goes back to column 0 one line lower, and the kit label stands
  // under the loan's number.
  report.Layout.Detail.Elements = {columns.Field(0, "T04_NomeMaterial"),
                                   columns.Number(1, "T22_NumMaterial"),
                                   columns.Field(2, "T04_Unidade"),
                                   columns.Number(3, "T21_NumEmprest"),
                                   columns.Number(4, "T22_Qtd").Quantity(),
                                   columns.Field(5, "T22_Devolucao"),
                                   columns.Field(0, "T16_Funcionario", kLineHeight),
                                   KitLabelAt(columns, 3, kLineHeight)};
  // The observations start where the two lines of the detail end; a third line in the detail would
  // have to move this position down as well.
  PrintObservations(report, "T21_OBS1", "T21_OBS2", 2 * kLineHeight);
  report.Layout.Summary = GrandTotal(columns, 4);
  // Dates and numbers as the spreadsheet computes with them: the return a date, the quantity to five places.
  report.ExportColumns = {{"T21_Data", "Data"},
                          {"T22_Devolucao", "Devolução", TExportCell::RealDate},
                          {"T16_Funcionario", "Funcionario"},
                          {"T21_NumEmprest", "NumEmprest"},
                          {"T04_NomeMaterial", "NomeMaterial"},
                          {"T22_NumMaterial", "NumMaterial"},
                          {"T22_NumKit", "NumKit"},
                          {"T04_Unidade", "Unidade"},
                          {"T22_Qtd", "Qtd", TExportCell::Decimals, 5},
                          {"T21_Obs1", "Obs1"},
                          {"T21_Obs2", "Obs2"}};
  // The hook fills the ppNumKit label that KitLabelAt placed in the detail. The reports without
  // that label leave the hook out, so the two are added or removed together.
  report.Hooks.Detail = KitLabel;
  return report;
}

// The items under a material: date, loan, unit, quantity, return, employee.
void ItemDetail(TReportDescription& report, const TDashColumns& columns) {
  // Height and elements are assigned outright, so whatever a caller adds must come after this
  // call, as the second line of ByGroup does. `columns` needs six columns in the order of
  // kItemHeading.
  report.Layout.Detail.Height = kLineHeight;
  report.Layout.Detail.Elements = {columns.Field(0, "T21_Data"),      columns.Number(1, "T21_NumEmprest"),
                                   columns.Field(2, "T04_Unidade"),   columns.Number(3, "T22_Qtd").Quantity(),
                                   columns.Field(4, "T22_Devolucao"), columns.Field(5, "T16_Funcionario")};
}

TReportDescription ByMaterial() {
  TReportDescription report = PeriodReport("Empréstimos no período - por material",
                                           "Empréstimos de Materiais por Material no Período de ",
                                           kNotFoundFeminine, 15, "frNumMaterial");
  report.Criteria.push_back(MaterialNumberCriterion());
  // Rows are ordered by name, then number, then date, so the loans under a material's header run
  // from the oldest to the newest.
  report.Statement = {Line(kSelect), Line(kFrom), PeriodLine(kWhere),
                      OptionalEquals("frNumMaterial", "T04_NumMaterial"),
                      Line("Order By T04_NomeMaterial, T22_NumMaterial, T21_Data")};
  const TDashColumns columns(
      kItemHeading, "---------- -------- ----- --------------- ---------- --------------------------------");
  TGroupSpec material;
  material.BreakField = "T04_NomeMaterial";
  material.Header = MaterialHeader("T22_NumMaterial", "T04_NUMORIGINAL", "T04_CODBARRA", columns.Heading(0),
                                   columns.Dashes(0));
  material.Footer = Total(columns, "Total:", 3, false);
  report.Layout.Groups = {material};
  ItemDetail(report, columns);
  PrintObservations(report, "T21_OBS1", "T21_OBS2", kLineHeight);
  report.Layout.Summary = GrandTotal(columns, 3);
  report.ExportColumns = {{"T04_NomeMaterial", "NomeMaterial"},
                          {"T22_NumMaterial", "NumMaterial"},
                          {"T04_NumOriginal", "NumFabricante"},
                          {"T04_CodBarra", "CodBarrras"},
                          {"T21_DATA", "DATA"},
                          {"T21_NUMEMPREST", "NUMEMPREST"},
                          {"T04_UNIDADE", "UNIDADE"},
                          {"T22_QTD", "QTD"},
                          {"T22_DEVOLUCAO", "DEVOLUÇÃO"},
                          {"T16_FUNCIONARIO", "FUNCIONARIO"},
                          {"T21_OBS1", "OBS1"},
                          {"T21_OBS2", "OBS2"}};
  return report;
}

// The columns of the reports by group and by employee: `first`, the item's from NOMEMATERIAL to DEVOLUÇÃO,
// `more`, and the observations.
std::vector<TExportColumn> GroupItemColumns(TExportColumn first, std::vector<TExportColumn> more) {
  std::vector<TExportColumn> columns = {std::move(first),
                                        {"T04_NOMEMATERIAL", "NOMEMATERIAL"},
                                        {"T22_NumMaterial", "NumMaterial"},
                                        {"T22_NUMKIT", "NUMKIT"},
                                        {"T21_DATA", "DATA"},
                                        {"T21_NUMEMPREST", "NUMEMPREST"},
                                        {"T04_UNIDADE", "UNIDADE"},
                                        {"T22_QTD", "QTD"},
                                        {"T22_DEVOLUCAO", "DEVOLUÇÃO"}};
  // `more` lands between the return date and the observations. ByGroup passes the employee here;
  // ByEmployee passes nothing, since the employee is already its `first`.
  columns.insert(columns.end(), more.begin(), more.end());
  columns.insert(columns.end(), {{"T21_OBS1", "OBS1"}, {"T21_OBS2", "OBS2"}});
  return columns;
}

TReportDescription ByGroup() {
  TReportDescription report =
      PeriodReport("Empréstimos no período - por grupo", "Empréstimos de Materiais por Grupos no Período de ",
                   kNotFoundFeminine, 15, "frNumGrupo");
  report.Criteria.push_back(LookupCriterion("frNumGrupo", " Informe o Grupo (opcional) ", "IncluiGrupo"));
  // Written out instead of using kSelect, kFrom and kWhere, because the group's name has to be
  // selected and its table joined in. A change to those constants, such as a new condition on the
  // loans, has to be repeated here. The added join is inner too: an item whose material has no
  // matching group row is left out.
  report.Statement = {
      Line(
          "Select T21.*, T22.*, T04_NomeMaterial, T04_Unidade, T04_CodBarra, T04_NumOriginal, T06_NomeGrupo, "
          "T16_Funcionario"),
      Line("From T21_EMP1 T21, T22_EMP2 T22, T04_MATE, T06_GRUP, T16_FUNC"),
      PeriodLine(
          "Where T21_Exclusao is Null and T21_NumEmprest = T22_NumEmprest and T22_NumMaterial = "
          "T04_NumMaterial and T04_NumGrupo = T06_NumGrupo and T21_NumFunc = T16_NumFunc and T21_Data >= :P0 "
          "and T21_Data <= :P1"),
      OptionalEquals("frNumGrupo", "T04_NumGrupo"),
      Line("Order By T06_NomeGrupo, T04_NomeMaterial, T22_NumMaterial, T21_Data")};
  const TDashColumns columns(
      kItemHeading, "---------- -------- ----- --------------- ---------- ---------------------------------");
  TGroupSpec group;
  group.BreakField = "T06_NomeGrupo";
  group.Header.Height = 1 + kLineHeight + 1;
  group.Header.Elements = {FieldAt("T06_NomeGrupo", 0, ListingLine(0), 120).Bold()};
  group.Header.Elements.back().Font.Size = 11;
  group.Footer = Total(columns, "Total do Grupo:", 3, true);
  TGroupSpec material;
  // The break is on the number and not on the name, so two materials with the same name get
  // separate headers and totals. Their rows stay contiguous because the Order By has the number
  // right after the name.
  material.BreakField = "T22_NumMaterial";
  material.ReprintOnSubsequentPage = false;
  // Three lines: the name with its number, the column heading and the dashes.
  material.Header.Height = 1 + 3 * kLineHeight;
  material.Header.Elements = {FieldAt("T04_NomeMaterial", 0, ListingLine(0), 100).Bold(),
                              LabelAt("No.:", 102, ListingLine(0), 10),
                              FieldAt("T22_NumMaterial", 112, ListingLine(0), 20),
                              columns.Heading(ListingLine(1)), columns.Dashes(ListingLine(2))};
  material.Footer = Total(columns, "Total do Item:", 3, false);
  // The outer group comes first. The nesting has to match the Order By, group name before
  // material, or a group's total would print more than once.
  report.Layout.Groups = {group, material};
  ItemDetail(report, columns);
  // Replaces the one-line height ItemDetail has just set, making room for the kit label on a
  // second line, under the employee's column.
  report.Layout.Detail.Height = 2 * kLineHeight;
  report.Layout.Detail.Elements.push_back(KitLabelAt(columns, 5, kLineHeight));
  PrintObservations(report, "T21_OBS1", "T21_OBS2", kLineHeight);
  report.Layout.Summary = GrandTotal(columns, 3);
  report.ExportColumns =
      GroupItemColumns({"T06_NOMEGRUPO", "NOMEGRUPO"}, {{"T16_FUNCIONARIO", "FUNCIONARIO"}});
  report.Hooks.Detail = KitLabel;
  return report;
}

TReportDescription ByEmployee() {
  TReportDescription report =
      PeriodReport("Empréstimos no período - por funcionário", "Empréstimos de Materiais no Período de ",
                   kNotFoundFeminine, 15, "frNumFunc");
  report.Criteria.push_back(
      LookupCriterion("frNumFunc", " Informe o Funcionário (opcional) ", "IncluiFuncionario"));
  report.Statement = {Line(kSelect), Line(kFrom), PeriodLine(kWhere),
                      OptionalEquals("frNumFunc", "T21_NumFunc"),
                      Line("Order By T16_Funcionario, T21_Data, T04_NomeMaterial")};
  // The line of dashes leaves the number's column out; the fields take their own columns.
  const TDashColumns columns(
      "Data/Dev.  Nome do Material                           Número Unid. Emprést   Quantidade",
      "---------- ------------------------------------------------- ----- ------- -------------",
      "---------- ------------------------------------------ ------ ----- ------- -------------");
  TGroupSpec employee;
  employee.BreakField = "T16_Funcionario";
  employee.Header.Height = 1 + 3 * kLineHeight;
  employee.Header.Elements = {FieldAt("T16_Funcionario", 0, ListingLine(0), 120).Bold(),
                              columns.Heading(ListingLine(1)), columns.Dashes(ListingLine(2))};
  employee.Footer = Total(columns, "Total:", 5, false);
  report.Layout.Groups = {employee};
  report.Layout.Detail.Height = 2 * kLineHeight;
  // The first column serves two dates, the loan's on the first line and the return's beneath it,
  // as the heading "Data/Dev." announces. The kit label again stands under the loan's number, on
  // the second line.
  report.Layout.Detail.Elements = {columns.Field(0, "T21_Data"),
                                   columns.Field(1, "T04_NomeMaterial"),
                                   columns.Number(2, "T22_NumMaterial"),
                                   columns.Field(3, "T04_Unidade"),
                                   columns.Number(4, "T21_NumEmprest"),
                                   columns.Number(5, "T22_Qtd").Quantity(),
                                   columns.Field(0, "T22_Devolucao", kLineHeight),
                                   KitLabelAt(columns, 4, kLineHeight)};
  PrintObservations(report, "T21_OBS1", "T21_OBS2", 2 * kLineHeight);
  report.Layout.Summary = GrandTotal(columns, 5);
  report.ExportColumns = GroupItemColumns({"T16_FUNCIONARIO", "FUNCIONARIO"}, {});
  report.Hooks.Detail = KitLabel;
  return report;
}

TReportDescription Summary() {
  TReportDescription report =
      PeriodReport("Resumo dos Empréstimos", "Resumo dos Empréstimos de Materiais no Período de ",
                   kNotFoundMasculine, 30, "frNumMaterial");
  report.Criteria.push_back(MaterialNumberCriterion());
  // No employee is selected or joined here, so in this report a loan counts even if its employee
  // row is missing. T04_EstqAtual is selected in exchange, for the balance column.
  report.Statement = {
      Line("Select T21.*, T22.*, T04_NomeMaterial, T04_Unidade, T04_EstqAtual"),
      Line("From T21_EMP1 T21, T22_EMP2 T22, T04_MATE"),
      PeriodLine("Where T21_Exclusao is Null and T21_NumEmprest = T22_NumEmprest and T22_NumMaterial "
                 "= T04_NumMaterial and T21_Data >= :P0 and T21_Data <= :P1"),
      OptionalEquals("frNumMaterial", "T04_NumMaterial"), Line("Order By T04_NomeMaterial, T21_Data")};
  const TDashColumns columns(
      "Material                                            No.  Unid. Saldo Atual  Qtd.Emprést.",
      "-------------------------------------------------- ----- ----- ------------ ------------");
  // The column heading belongs to the page and not to a group, because each material takes up a
  // single line and has no header of its own.
  report.Layout.PageHeading = {columns.Heading(15), columns.Dashes(19)};
  // The statement returns one row per item lent, but no detail elements are laid out: the rows
  // only feed the sum, and the footer prints the material's one line. Items of 2, 3 and 5 of the
  // same material come out as one line with 10. The balance is printed as a plain field and not
  // summed, since it belongs to the material and repeats on each of its rows.
  TGroupSpec material;
  material.BreakField = "T04_NomeMaterial";
  material.Footer.Height = kLineHeight + 1.5;
  material.Footer.Elements = {
      columns.Field(0, "T04_NomeMaterial"), columns.Number(1, "T22_NumMaterial"),
      columns.Field(2, "T04_Unidade"),      columns.Number(3, "T04_EstqAtual").Quantity(),
      columns.Sum(4, "T22_Qtd").Quantity(), RuleAt(kLineHeight + 0.5)};
  report.Layout.Groups = {material};
  report.Layout.Summary = GrandTotal(columns, 4);
  report.ExportColumns = {{"T04_NOMEMATERIAL", "NOMEMATERIAL"},
                          {"T22_NumMaterial", "NumMaterial"},
                          {"T04_UNIDADE", "UNIDADE"},
                          {"T04_ESTQATUAL", "ESTQATUAL"},
                          {"T22_QTD", "QTD"}};
  return report;
}

TReportDescription Kits() {
  TReportDescription report = PeriodReport("Empréstimos no período - Kit´s de materiais",
                                           "Empréstimos de Kits de Materiais no Período de ",
                                           "Empréstimos de kits de materiais não encontradas.");
  // Each material of a lent kit has its own item row carrying the kit's number and quantity, and
  // Distinct folds these into one line per loan and kit. The return date is among the selected
  // columns, so a kit of four materials gives one line while all four dates agree, and two lines
  // once three are returned on one day and the fourth is still out. Adding a column that differs
  // by material would split the lines again. Items lent singly with a null kit number drop out, as
  // null matches nothing in the join.
  report.Statement = {
      Line("Select Distinct T21_Data, T21_Obs1, T21_Obs2, T22_NumKit, T22_QtdKit, T21_NumEmprest, "
           "T11_NomeKit, "
           "T16_Funcionario, T22_Devolucao"),
      Line("From T21_EMP1, T22_EMP2, T11_KIT1, T16_FUNC"),
      PeriodLine(
          "Where T21_Exclusao is Null and T21_NumEmprest = T22_NumEmprest and T21_NumFunc = T16_NumFunc and "
          "T22_NumKit = T11_NumKit and T21_Data >= :P0 and T21_Data <= :P1"),
      Line("Order By T21_Data, T11_NomeKit")};
  // One string of dashes is enough here, as each field has its own run: 40, 6, 8 and 10
  // characters.
  const TDashColumns columns("Descrição do Kit / Funcionário           No.Kit Quantid. Devolução",
                             "---------------------------------------- ------ -------- ----------");
  TGroupSpec date = DateGroup("T21_Data", columns.Heading(0), columns.Dashes(0));
  // The group is used as DateGroup returns it: no total of the quantities is added by date, and no
  // summary at the end.
  report.Layout.Groups = {date};
  report.Layout.Detail.Height = 2 * kLineHeight;
  report.Layout.Detail.Elements = {columns.Field(0, "T11_NomeKit"), columns.Number(1, "T22_NumKit"),
                                   columns.Number(2, "T22_QtdKit").Format("###,###,##0.###"),
                                   columns.Field(3, "T22_Devolucao"),
                                   columns.Field(0, "T16_Funcionario", kLineHeight)};
  PrintObservations(report, "T21_OBS1", "T21_OBS2", 2 * kLineHeight);
  report.ExportColumns = {{"T21_DATA", "DATA"},           {"T11_NOMEKIT", "NOMEKIT"},
                          {"T22_NUMKIT", "NUMKIT"},       {"T22_QTDKIT", "QTDKIT"},
                          {"T22_DEVOLUCAO", "DEVOLUÇÃO"}, {"T16_FUNCIONARIO", "FUNCIONARIO"},
                          {"T21_OBS1", "OBS1"},           {"T21_OBS2", "OBS2"}};
  return report;
}

} // namespace loan_period_reports

TReportDescription LoanPeriodReport(TLoanReport kind) {
  using namespace loan_period_reports;
  // Kits leaves through the break, so the return after the switch gives the function a result on
  // every path. A value outside the enumerators would also end in Kits().
  switch (kind) {
  case TLoanReport::ByDate:
    return ByDate();
  case TLoanReport::ByMaterial:
    return ByMaterial();
  case TLoanReport::ByGroup:
    return ByGroup();
  case TLoanReport::ByEmployee:
    return ByEmployee();
  case TLoanReport::Summary:
    return Summary();
  case TLoanReport::Kits:
    break;
  }
  return Kits();
}

} // namespace quendor
