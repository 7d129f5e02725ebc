/*
 * Builds the descriptions of the reports on materials issued in a period: criteria, statement
 * lines, bands, spreadsheet columns and, for two of them, hooks. IssuePeriodReport picks one
 * builder, which starts from PeriodReport, adds its own criteria and statement, and fills the
 * layout with bands from the shared helpers. Columns are addressed by their index in a dashed
 * line, so a heading, its dashes and the indices given to Totals, GrandTotal and ItemDetail have
 * to change together. Statements and hooks reach controls and printed elements by name, so a
 * renamed control or element must be renamed in both places. Each statement sorts by the group's
 * break field first, which keeps the rows of a group together.
 */
#include "app/reports/issue_period_reports.h"

#include "app/reports/Prog960.h"
#include "app/reports/period_reports.h"
#include "platform/ui/date_edit.h"
#include "platform/ui/db_lookup_combo.h"

#include <memory>

namespace quendor {

namespace issue_period_reports {

using platform::TExportColumn;

// Shared by the seven reports that list or sum materials; the kits report passes its own text.
const QString kNotFound = "Saídas de materiais não encontradas.";
// Serves the reports by date, material and document. A report that also prints a group, cost
// centre or employee name writes its own list, because that name comes from a further table in its
// From line.
const char* const kSelect =
    "Select T19.*, T20.*, T04_NomeMaterial, T04_Unidade, T04_CodBarra, T04_NumOriginal";
const char* const kPeriod = "and T19_Data >= :P0 and T19_Data <= :P1";

// The columns of the items under a material (by material, group, cost centre and employee).
const char* const kItemHeading345 =
    "   Data     No.Saída  No.Nota     Unid.       Quantidade      Unitário           Total";
// Seven runs of dashes give the column indices 0 to 6 used by ItemDetail: date, issue, note, unit,
// quantity, unit value, total. Quantity is therefore 4 and total 6 wherever Totals and GrandTotal
// are called with these columns. Adding or removing a run shifts those numbers.
const char* const kItemDashes345 =
    "----------  --------  ----------  -----  ---------------  ------------ ---------------";
const char* const kItemHeading350 =
    "   Data     No.Saída No.Nota     Unid.       Quantidade      Unitário            Total";
const char* const kItemDashes350 =
    "----------  -------- ----------  -----  ---------------  ------------  ---------------";
const char* const kItemHeading355 =
    "   Data     No.Saída  No. Nota    Unid.      Quantidade      Unitário            Total";
// Used with two headings, that of the report by cost centre and that of the report by employee, so
// a change of widths here moves the columns of both.
const char* const kItemDashes355 =
    "----------  --------  ----------  -----  ---------------  ------------  ---------------";
const char* const kItemHeading360 =
    "   Data     No.Saída  No.Nota     Unid.       Quantidade      Unitário            Total";
// The summary headings of the report by cost centre.
const char* const kMaterialSumHeading =
    "                                    Quantidade                          Total";
// Put into ppTitulo2 as a caption only. The sums printed below it take their places from the item
// columns, so editing this text does not move them.
const char* const kMaterialSumDashes =
    "                               ---------------                ---------------";
const char* const kCentreSumHeading = "Quantidade                          Total";
// Matches the item dashes from the quantity column on: 15 dashes for the quantity, then 16 blanks
// (2 + 12 + 2, the skipped unit value column with its gaps), then 15 dashes for the total.
// ByCostCentre moves the line to the left edge of the quantity column to make the two agree.
const char* const kCentreSumDashes = "---------------                ---------------";

// Ties the two date parameters to the period's date controls, so the text handed in must contain
// both :P0 and :P1. The callers compare with >= and <=, which keeps issues dated on the first or
// on the last day of the period.
TSqlLine PeriodLine(std::string text) {
  return Line(std::move(text)).Bind("P0", "frData1").Bind("P1", "frData2");
}

// Pairs a field of the statement with its title in the spreadsheet. The order is the column order,
// and DateColumnsWith searches by title, so renaming a title here also affects the callers that
// insert after it.
std::vector<TExportColumn> DateColumns() {
  return {{"T19_DATA", "DATA"},
          {"T19_NumSaida", "NUMSAIDA"},
          {"T19_NF", "NUMNOTA"},
          {"T04_NOMEMATERIAL", "NOMEMATERIAL"},
          {"T20_NumMaterial", "NUMMATERIAL"},
          {"T04_Unidade", "UNIDADE"},
          {"T20_Qtd", "QTD"},
          {"T20_Valor", "VALOR"},
          {"T20_TOTAL", "TOTAL"},
          {"T19_Obs1", "OBS1"},
          {"T19_Obs2", "OBS2"}};
}

// The date report's columns with `inserted` placed after the column titled `after`.
std::vector<TExportColumn> DateColumnsWith(const std::string& after, std::vector<TExportColumn> inserted) {
  // Works on a fresh copy, so an insertion for one report never reaches another.
  std::vector<TExportColumn> columns = DateColumns();
  for (size_t i = 0; i < columns.size(); ++i)
    if (columns[i].Title == after) {
      // The + 1 places the new columns behind the match: UNIDADE stands at index 5, so the
      // original number and bar code go in at 6 and 7 and QTD moves to 8. Leaving the loop at once
      // keeps the insertion single.
      columns.insert(columns.begin() + static_cast<std::ptrdiff_t>(i) + 1, inserted.begin(), inserted.end());
      break;
    }
  // A title that is not found gives the date columns back unchanged, without any error, so a
  // misspelt `after` shows only as missing columns.
  return columns;
}

// For the reports with an outer group: the group's name becomes the first spreadsheet column, in
// front of the date.
std::vector<TExportColumn> AfterFirst(TExportColumn first) {
  std::vector<TExportColumn> columns = DateColumns();
  columns.insert(columns.begin(), std::move(first));
  return columns;
}

// Builds a group's footer with its label, quantity sum and value sum. `qtd` and `total` are
// indices into `columns`, and the label is as wide as the space left of the quantity column, so it
// ends where the first sum begins. With `betweenRules` the line is framed by two rules, as the
// outer groups use it.
TBandSpec Totals(const TDashColumns& columns, const std::string& label, size_t qtd, size_t total,
                 bool betweenRules = false) {
  // The framed form starts half a unit lower to leave room for the rule above it at 0.5.
  const double top = betweenRules ? 1.5 : 1;
  // Only the label "Total do Item:" gets the element name ppTotItem, which CostCentreSwitches uses
  // to hide it. The comparison is on the text itself, so rewording the label in MaterialGroup
  // without changing it here would leave that switch without its element.
  TBandSpec band{
      betweenRules ? 2 + kLineHeight + 1.5 : 6,
      {LabelAt(label, 0, top, columns.Left(qtd)).Named(label == "Total do Item:" ? "ppTotItem" : ""),
       columns.Sum(qtd, "T20_Qtd", top).Quantity(), columns.Sum(total, "T20_Total", top).Value()}};
  if (betweenRules) {
    band.Elements.push_back(RuleAt(0.5));
    // The lower rule falls at kLineHeight + 2 (1.5 + 0.5 plus the line), while the band is
    // kLineHeight + 3.5 high, so 1.5 remains below it before the next group.
    band.Elements.push_back(RuleAt(top + kLineHeight + 0.5));
  }
  return band;
}

// Closes the whole report, with the same column indices as the group totals so that the sums stand
// under each other.
TBandSpec GrandTotal(const TDashColumns& columns, size_t qtd, size_t total) {
  return {7,
          {RuleAt(0.5), LabelAt("Total Geral:", 0, 1.5, 40), columns.Sum(qtd, "T20_Qtd", 1.5).Quantity(),
           columns.Sum(total, "T20_Total", 1.5).Value()}};
}

// The items under a material: date, issue, note, unit, quantity, unit value, total; observations.
void ItemDetail(TReportDescription& report, const TDashColumns& columns) {
  // One line per item. The observations are placed at an offset equal to this height, directly
  // under the item's line; the two values must stay equal if the detail gains a line. The column
  // numbers fit only the seven-column dashes.
  report.Layout.Detail.Height = kLineHeight;
  report.Layout.Detail.Elements = {columns.Field(0, "T19_Data"),
                                   columns.Number(1, "T19_NumSaida"),
                                   columns.Field(2, "T19_NF"),
                                   columns.Field(3, "T04_Unidade"),
                                   columns.Number(4, "T20_Qtd").Quantity(),
                                   columns.Number(5, "T20_Valor").Value(),
                                   columns.Number(6, "T20_Total").Value()};
  PrintObservations(report, "T19_OBS1", "T19_OBS2", kLineHeight);
}

// The material's header inside an outer group: name, "No.:" number, the heading (named so the report by
// cost centre can change it); not repeated on a continuation page.
TGroupSpec MaterialGroup(const TDashColumns& columns) {
  TGroupSpec material;
  // Breaks on the number and not on the name. The statements that use this group sort by name and
  // then by number, so two materials with the same name still get separate headers and totals.
  material.BreakField = "T20_NumMaterial";
  material.ReprintOnSubsequentPage = false;
  material.Header.Height = 1 + 3 * kLineHeight;
  // Three listing lines: name and number on the first, then heading and dashes. The names
  // ppTitulo1 and ppTitulo2 are what CostCentreSwitches looks up to change the captions.
  material.Header.Elements = {
      FieldAt("T04_NomeMaterial", 0, ListingLine(0), 100).Bold(), LabelAt("No.:", 102, ListingLine(0), 10),
      FieldAt("T20_NumMaterial", 112, ListingLine(0), 20), columns.Heading(ListingLine(1)).Named("ppTitulo1"),
      columns.Dashes(ListingLine(2)).Named("ppTitulo2")};
  material.Footer = Totals(columns, "Total do Item:", 4, 6);
  return material;
}

// Groups the items by day and prints two lines for each. Its six narrower columns differ from
// those of the other item listings, so quantity and total are indices 3 and 5 here.
TReportDescription ByDate() {
  TReportDescription report =
      PeriodReport("Saídas no período - por data", "Saída de Materiais no Período de ", kNotFound);
  report.Statement = {
      Line(kSelect), Line("From T19_SAI1 T19, T20_SAI2 T20, T04_MATE"),
      PeriodLine("Where T19_Exclusao is Null and T19_Saida = True and T19_NumSaida = T20_NumSaida and "
                 "T20_NumMaterial = T04_NumMaterial and T19_Data >= :P0 and T19_Data <= :P1"),
      Line("Order By T19_Data, T04_NomeMaterial")};
  const TDashColumns columns(
      "Nome do Material                         Unid. No./Nota   Quantidade Unitário      Total",
      "---------------------------------------- ----- --------- ----------- -------- ----------");
  TLayoutSpec& layout = report.Layout;
  TGroupSpec date = DateGroup("T19_Data", columns.Heading(0), columns.Dashes(0));
  date.Footer = Totals(columns, "Total:", 3, 5);
  layout.Groups = {date};
  layout.Detail.Height = 2 * kLineHeight;
  // Column 2 is shared: the issue number on the first line and the note number below it, as its
  // heading "No./Nota" announces. The material number likewise stands under the material's name.
  layout.Detail.Elements = {columns.Field(0, "T04_NomeMaterial"),
                            columns.Field(1, "T04_Unidade"),
                            columns.Field(2, "T19_NUMSAIDA"),
                            columns.Field(2, "T19_NF", kLineHeight),
                            columns.Field(0, "T20_NumMaterial", kLineHeight),
                            columns.Number(3, "T20_Qtd").Quantity(),
                            columns.Number(4, "T20_Valor").Value(),
                            columns.Number(5, "T20_Total").Value()};
  PrintObservations(report, "T19_OBS1", "T19_OBS2", 2 * kLineHeight);
  layout.Summary = GrandTotal(columns, 3, 5);
  report.ExportColumns = DateColumns();
  // The period is set once, when the window is made: the dates typed stay after a preview.
  auto typed = std::make_shared<std::pair<QDate, QDate>>();
  // Check stores the dates typed and Activate puts them back. Both lambdas hold the same shared
  // pair, which lives as long as either of them, so copying the hooks does not separate the two.
  // The controls are used without a null test, so frData1 and frData2 must exist on the form.
  report.Hooks.Check = [typed](TForm960& form) {
    *typed = {form.findChild<platform::TDateEdit*>("frData1")->Date(),
              form.findChild<platform::TDateEdit*>("frData2")->Date()};
    // Nothing is refused here; the hook is used only to keep the dates.
    return true;
  };
  report.Hooks.Activate = [typed](TForm960& form) {
    // A default QDate is null, so before the first Check there is nothing to restore and the dates
    // the window opened with stay.
    if (typed->first.isNull())
      return;
    form.findChild<platform::TDateEdit*>("frData1")->SetDate(typed->first);
    form.findChild<platform::TDateEdit*>("frData2")->SetDate(typed->second);
  };
  return report;
}

// A single group level, with the material's numbers in the header and the seven item columns
// below. The criterion for one material is optional; without it the report covers every material
// issued in the period.
TReportDescription ByMaterial() {
  TReportDescription report =
      PeriodReport("Saídas no período - por material", "Saídas de Materiais por Material no Período de ",
                   kNotFound, 15, "frNumMaterial");
  report.Criteria.push_back(MaterialNumberCriterion());
  report.Statement = {
      Line(kSelect), Line("From T19_SAI1 T19, T20_SAI2 T20, T04_MATE"),
      PeriodLine("Where T19_Exclusao is Null and T19_Saida = True and T19_NumSaida = T20_NumSaida and "
                 "T20_NumMaterial = T04_NumMaterial and T19_Data >= :P0 and T19_Data <= :P1"),
      OptionalEquals("frNumMaterial", "T04_NumMaterial"),
      Line("Order By T04_NomeMaterial, T20_NumMaterial, T19_Data")};
  const TDashColumns columns(kItemHeading345, kItemDashes345);
  TGroupSpec material;
  material.BreakField = "T04_NomeMaterial";
  material.Header = MaterialHeader("T20_NumMaterial", "T04_NUMORIGINAL", "T04_CODBARRA", columns.Heading(0),
                                   columns.Dashes(0));
  material.Footer = Totals(columns, "Total:", 4, 6);
  report.Layout.Groups = {material};
  ItemDetail(report, columns);
  report.Layout.Summary = GrandTotal(columns, 4, 6);
  // The two numbers come after UNIDADE and before QTD in the spreadsheet, though on paper they
  // stand in the material's header.
  report.ExportColumns =
      DateColumnsWith("UNIDADE", {{"T04_NUMORIGINAL", "NUMORIGINAL"}, {"T04_CODBARRA", "CODBARRA"}});
  return report;
}

// The reports by group, cost centre and employee: an outer group with its total between two rules, the
// material, the items.
struct TOuter {
  std::string Field;
  std::string TotalLabel;
  bool CostCentreLabel = false; // "CC:" before the name
};

// The header shows the name of the group, cost centre or employee, and the footer its total
// between rules. The total uses indices 4 and 6, so `columns` must be one of the seven-column
// sets. ByCostCentre adds further elements to the header it gets back.
TGroupSpec OuterGroup(const TDashColumns& columns, const TOuter& outer) {
  TGroupSpec group;
  group.BreakField = outer.Field;
  group.Header.Height = 1 + kLineHeight;
  if (outer.CostCentreLabel) {
    group.Header.Elements = {LabelAt("CC:", 0, ListingLine(0), 8).Bold(),
                             FieldAt(outer.Field, 8, ListingLine(0), 120).Bold()};
  } else {
    group.Header.Elements = {FieldAt(outer.Field, 0, ListingLine(0), 120).Bold()};
  }
  group.Footer = Totals(columns, outer.TotalLabel, 4, 6, true);
  return group;
}

TReportDescription ByGroup() {
  TReportDescription report =
      PeriodReport("Saídas no período - por grupo", "Saídas de Materiais por Grupos no Período de ",
                   kNotFound, 15, "frNumGrupo");
  report.Criteria.push_back(LookupCriterion("frNumGrupo", " Informe o Grupo (opcional) ", "IncluiGrupo"));
  // The group's name comes from T06_GRUP through an equality join, so a material whose group
  // number has no row there does not appear in this report.
  report.Statement = {
      Line(
          "Select T19.*, T20.*, T04_NomeMaterial, T04_Unidade, T04_CodBarra, T04_NumOriginal, T06_NomeGrupo"),
      Line("From T19_SAI1 T19, T20_SAI2 T20, T04_MATE, T06_GRUP"),
      PeriodLine("Where T19_Exclusao is Null and T19_Saida = True and T19_NumSaida = T20_NumSaida and "
                 "T20_NumMaterial = T04_NumMaterial and T04_NumGrupo = T06_NumGrupo and T19_Data >= :P0 and "
                 "T19_Data <= :P1"),
      OptionalEquals("frNumGrupo", "T04_NumGrupo"),
      Line("Order By T06_NomeGrupo, T04_NomeMaterial, T20_NumMaterial, T19_Data")};
  const TDashColumns columns(kItemHeading350, kItemDashes350);
  // The outer group has to come first in the list and its field first in the Order By; the
  // material then restarts within each group.
  report.Layout.Groups = {OuterGroup(columns, {"T06_NomeGrupo", "Total do Grupo:"}), MaterialGroup(columns)};
  ItemDetail(report, columns);
  report.Layout.Summary = GrandTotal(columns, 4, 6);
  report.ExportColumns = AfterFirst({"T06_NOMEGRUPO", "NOMEGRUPO"});
  return report;
}

// The switches of the report by cost centre: the group named in every page header, and the summaries by
// material (CheckBox3) and by cost centre (CheckBox4), all on the one layout.
bool CostCentreGroupLabel(TForm960& form) {
  // Hidden first on each run, so a name shown for an earlier choice does not stay when the report
  // is run again without a group.
  ShowElement(form, "ppGrupo", false);
  if (form.Criteria().Given("frNumGrupo")) {
    auto* combo = form.findChild<platform::TDBLookupComboBox*>("frNumGrupo");
    // The text displayed in the combo is printed, not the group's number. A combo that is not
    // found gives an empty label instead of a crash.
    SetLabelCaption(form, "ppGrupo", combo == nullptr ? std::string() : combo->Text().toStdString());
    ShowElement(form, "ppGrupo", true);
  }
  return true;
}

// Sets every caption and visibility in both directions, so clearing a box and running again brings
// the full listing back. By material, the items and the label of the item total go, while the
// material's name and sums stay. By cost centre, the material bands go too and only the centre's
// header and total remain. With both boxes checked the cost centre summary prevails, since it
// hides the material bands.
void CostCentreSwitches(TForm960& form) {
  const bool byMaterial = form.Criteria().Checked("CheckBox3");
  const bool byCentre = form.Criteria().Checked("CheckBox4");
  SetLabelCaption(form, "ppTitulo1", byMaterial ? kMaterialSumHeading : kItemHeading355);
  SetLabelCaption(form, "ppTitulo2", byMaterial ? kMaterialSumDashes : kItemDashes355);
  ShowElement(form, "ppTotItem", !byMaterial);
  ShowElement(form, "ppTitCC1", byCentre);
  ShowElement(form, "ppTitCC2", byCentre);
  // Index 1 is the material because ByCostCentre lists the centre first and the material second.
  // Another group placed before it would make this switch hide the wrong bands.
  platform::TReportGroup& material = *form.ppReport1().Groups().at(1);
  material.Header.Visible = !byCentre;
  material.Footer.Visible = !byCentre;
  form.ppReport1().Detail.Visible = !byMaterial && !byCentre;
}

TReportDescription ByCostCentre() {
  TReportDescription report =
      PeriodReport("Saídas no período - por centro de custo",
                   "Saídas de Materiais por Centro de Custo no Período de ", kNotFound, 15, "frNumCC");
  report.Criteria.push_back(LookupCriterion("frNumCC", " Informe o Centro de Custo (opcional) ", "IncluiCC"));
  report.Criteria.push_back(LookupCriterion("frNumGrupo", " Informe o Grupo (opcional) ", "IncluiGrupo"));
  report.Criteria.push_back(CheckBoxCriterion("CheckBox3", "Relatório sumarizado por material", false));
  report.Criteria.push_back(CheckBoxCriterion("CheckBox4", "Relatório sumarizado por c.custo", false));
  // Each optional criterion adds its own condition and binds its own parameter, so cost centre and
  // group can be given together or separately. They stand before the Order By, where the Where
  // clause still continues.
  report.Statement = {
      Line(
          "Select T19.*, T20.*, T04_NomeMaterial, T04_Unidade, T04_CodBarra, T04_NumOriginal, T06_NomeGrupo, "
          "T07_CentroCusto"),
      Line("From T19_SAI1 T19, T20_SAI2 T20, T04_MATE, T06_GRUP, T07_CC"),
      PeriodLine(
          "Where T19_Exclusao is Null and T19_Saida = True and T19_NumSaida = T20_NumSaida and "
          "T20_NumMaterial = T04_NumMaterial and T19_NumCC = T07_NumCC and T04_NumGrupo = T06_NumGrupo and "
          "T19_Data >= :P0 and T19_Data <= :P1"),
      LineIf("frNumCC", "and T19_NumCC = :pNumCC").Bind("pNumCC", "frNumCC"),
      LineIf("frNumGrupo", "and T04_NumGrupo = :pNumGrupo").Bind("pNumGrupo", "frNumGrupo"),
      Line("Order By T07_CentroCusto, T04_NomeMaterial, T20_NumMaterial, T19_Data")};
  const TDashColumns columns(kItemHeading355, kItemDashes355);
  // Created empty and hidden; CostCentreGroupLabel fills and shows it when a group is chosen.
  report.Layout.PageHeading = {LabelAt("", 0, 15, 186).Bold().Named("ppGrupo")};
  report.Layout.PageHeading.back().Visible = false;
  TGroupSpec centre = OuterGroup(columns, {"T07_CentroCusto", "Total do Centro de Custo:", true});
  const TDashColumns centreSums(kCentreSumHeading, kCentreSumDashes);
  // The summary's heading stands over the sums of the totals' columns.
  const double sumsLeft = columns.Left(4);
  TElementSpec heading = centreSums.Heading(ListingLine(1)).Named("ppTitCC1");
  TElementSpec dashes = centreSums.Dashes(ListingLine(2)).Named("ppTitCC2");
  // Left edge and width change together: the width is what remains of 186 from the quantity column
  // on, so the right edge stays at 186.
  heading.Bounds.Left = dashes.Bounds.Left = sumsLeft;
  heading.Bounds.Width = dashes.Bounds.Width = 186 - sumsLeft;
  // Hidden from the start, as the plain listing does not need them; CostCentreSwitches shows them
  // for the summary by cost centre.
  heading.Visible = dashes.Visible = false;
  centre.Header.Elements.push_back(heading);
  centre.Header.Elements.push_back(dashes);
  centre.Header.Height = 1 + kLineHeight;
  report.Layout.Groups = {centre, MaterialGroup(columns)};
  ItemDetail(report, columns);
  report.Layout.Summary = GrandTotal(columns, 4, 6);
  report.ExportColumns = AfterFirst({"T07_CENTROCUSTO", "CENTROCUSTO"});
  // The two hooks act at different moments: the label depends only on the criteria, while the
  // switches run from RowsLoaded and touch the groups of the form's report.
  report.Hooks.Check = CostCentreGroupLabel;
  report.Hooks.RowsLoaded = CostCentreSwitches;
  return report;
}

TReportDescription ByEmployee() {
  TReportDescription report =
      PeriodReport("Saídas no período - por funcionário",
                   "Saídas de Materiais por Funcionários no Período de ", kNotFound, 15, "frNumFunc");
  report.Criteria.push_back(
      LookupCriterion("frNumFunc", " Informe o Funcionário (opcional) ", "IncluiFuncionario"));
  report.Statement = {
      Line("Select T19.*, T20.*, T04_NomeMaterial, T04_Unidade, T04_CodBarra, T04_NumOriginal, "
           "T16_Funcionario"),
      Line("From T19_SAI1 T19, T20_SAI2 T20, T04_MATE, T16_FUNC"),
      PeriodLine(
          "Where T19_Exclusao is Null and T19_NumSaida = T20_NumSaida and T20_NumMaterial = T04_NumMaterial "
          "and T19_NumFunc = T16_NumFunc and T19_Data >= :P0 and T19_Data <= :P1"),
      OptionalEquals("frNumFunc", "T19_NumFunc"),
      Line("Order By T16_Funcionario, T04_NomeMaterial, T20_NumMaterial, T19_Data")};
  const TDashColumns columns(kItemHeading360, kItemDashes355);
  // Same structure as the report by group, with the employee's name as the outer level.
  report.Layout.Groups = {OuterGroup(columns, {"T16_Funcionario", "Total do Funcionário:"}),
                          MaterialGroup(columns)};
  ItemDetail(report, columns);
  report.Layout.Summary = GrandTotal(columns, 4, 6);
  report.ExportColumns = AfterFirst({"T16_FUNCIONARIO", "T16_FUNCIONARIO"});
  return report;
}

TReportDescription ByDocument() {
  TReportDescription report = PeriodReport("Saídas no período - por doc. de saída",
                                           "Saídas de Materiais por Doc. de Saída no Período de ", kNotFound);
  report.Criteria.push_back(TextCriterion("frNF", " No. do Documento (opcional) ", 40, true));
  // Issues without a note number are left out, since the number is the break field and the whole
  // report is arranged by it.
  report.Statement = {
      Line(kSelect), Line("From T19_SAI1 T19, T20_SAI2 T20, T04_MATE"),
      PeriodLine("Where T19_Exclusao is Null and T19_NumSaida = T20_NumSaida and T19_NF is not Null "
                 "and T20_NumMaterial = T04_NumMaterial and T19_Data >= :P0 and T19_Data <= :P1"),
      OptionalEquals("frNF", "T19_NF"), Line("Order By T19_NF, T04_NomeMaterial")};
  const TDashColumns columns(
      "Material                              Data    Unid.  Quantidade  Unitário          Total",
      "---------------------------------- ---------- ----- ----------- --------- --------------");
  // The note's total closes its items; its header starts them again with every note.
  TGroupSpec note;
  note.BreakField = "T19_NF";
  note.Header.Height = 1 + 3 * kLineHeight;
  note.Header.Elements = {LabelAt("Nota de Saída:", 0, ListingLine(0), 28),
                          FieldAt("T19_NF", 28, ListingLine(0), 60).Bold(),
                          LabelAt("No. Saída ...:", 92, ListingLine(0), 28),
                          FieldAt("T19_NumSaida", 120, ListingLine(0), 30).Bold(),
                          columns.Heading(ListingLine(1)),
                          columns.Dashes(ListingLine(2))};
  note.Footer = Totals(columns, "Total da Nota:", 3, 5);
  report.Layout.Groups = {note};
  report.Layout.Detail.Height = 2 * kLineHeight;
  // The second line fits two numbers under the name: 8 characters for the material, one blank,
  // then 25 for the original number, together the 34 characters of the first column.
  report.Layout.Detail.Elements = {
      columns.Field(0, "T04_NomeMaterial"),
      columns.Field(1, "T19_Data"),
      columns.Field(2, "T04_Unidade"),
      columns.Number(3, "T20_Qtd").Quantity(),
      columns.Number(4, "T20_Valor").Value(),
      columns.Number(5, "T20_Total").Value(),
      FieldAt("T20_NumMaterial", 0, kLineHeight, 8 * kCourier9Char),
      FieldAt("T04_NumOriginal", 9 * kCourier9Char, kLineHeight, 25 * kCourier9Char)};
  PrintObservations(report, "T19_OBS1", "T19_OBS2", 2 * kLineHeight);
  report.Layout.Summary = GrandTotal(columns, 3, 5);
  report.ExportColumns = DateColumnsWith("NUMMATERIAL", {{"T04_NUMORIGINAL", "NUMORIGINAL"}});
  return report;
}

TReportDescription Summary() {
  TReportDescription report = PeriodReport(
      "Resumo das Saídas", "Resumo das Saídas de Materiais no Período de ", kNotFound, 30, "frNumMaterial");
  report.Criteria.push_back(MaterialNumberCriterion());
  report.Statement = {
      Line("Select T19.*, T20.*, T04_NomeMaterial, T04_Unidade, T04_EstqAtual"),
      Line("From T19_SAI1 T19, T20_SAI2 T20, T04_MATE"),
      PeriodLine("Where T19_Exclusao is Null and T19_NumSaida = T20_NumSaida and T20_NumMaterial = "
                 "T04_NumMaterial and T19_Data >= :P0 and T19_Data <= :P1"),
      OptionalEquals("frNumMaterial", "T04_NumMaterial"), Line("Order By T04_NomeMaterial, T19_Data")};
  const TDashColumns columns(
      "Material                              No.  Unid. Saldo Atual   Qtd. Saídas         Total",
      "----------------------------------- -----  ----- ----------- ------------- -------------");
  report.Layout.PageHeading = {columns.Heading(15), columns.Dashes(19)};
  // One line per material, printed by the group's footer and without detail elements. The rows
  // behind it are still single items, so quantity and value are sums, whereas the current stock is
  // repeated on each row and must be printed as a plain field; summing it would multiply it by the
  // number of issues.
  TGroupSpec material;
  material.BreakField = "T04_NomeMaterial";
  material.Footer.Height = kLineHeight;
  material.Footer.Elements = {
      columns.Field(0, "T04_NomeMaterial"), columns.Number(1, "T20_NumMaterial"),
      columns.Field(2, "T04_Unidade"),      columns.Number(3, "T04_EstqAtual").Quantity(),
      columns.Sum(4, "T20_Qtd").Quantity(), columns.Sum(5, "T20_Total").Value()};
  report.Layout.Groups = {material};
  report.Layout.Summary = GrandTotal(columns, 4, 5);
  report.ExportColumns = {{"T04_NOMEMATERIAL", "NOMEMATERIAL"},
                          {"T20_NumMaterial", "NUMMATERIAL"},
                          {"T04_Unidade", "UNIDADE"},
                          {"T04_ESTQATUAL", "ESTQATUAL"},
                          {"T20_Qtd", "QTD"},
                          {"T20_Valor", "VALOR"},
                          {"T20_TOTAL", "TOTAL"}};
  return report;
}

TReportDescription Kits() {
  TReportDescription report =
      PeriodReport("Saídas no período - Kit´s de materiais", "Saída de Kits de Materiais no Período de ",
                   "Saídas de kits de materiais não encontradas.");
  // Distinct folds the item rows of a kit into one: three materials issued under the same kit
  // number and kit quantity differ only in columns not selected here, so they give one line.
  // Selecting a material or item quantity would bring the repetition back. Both sort fields are in
  // the list, as Distinct requires in standard SQL.
  report.Statement = {
      Line("Select Distinct T19_Data, T19_NF, T19_Obs1, T19_Obs2, T20_NumKit, T20_QtdKit, T19_NumSaida, "
           "T11_NomeKit, "
           "T07_CentroCusto, T16_Funcionario"),
      Line("From T19_SAI1, T20_SAI2, T11_KIT1, T07_CC, T16_FUNC"),
      PeriodLine(
          "Where T19_Exclusao is Null and T19_Saida = True and T19_NumSaida = T20_NumSaida and T19_NumCC = "
          "T07_NumCC and T19_NumFunc = T16_NumFunc and T20_NumKit = T11_NumKit and T19_Data >= :P0 and "
          "T19_Data <= :P1"),
      Line("Order By T19_Data, T11_NomeKit")};
  const TDashColumns columns("Descrição do Kit / C.Custo / Funcionário No.Kit No.Saída No.Nota    Quantid.",
                             "---------------------------------------- ------ -------- ---------- --------");
  TGroupSpec date = DateGroup("T19_Data", columns.Heading(0), columns.Dashes(0));
  report.Layout.Groups = {date};
  // Three lines share column 0: the kit's name, the cost centre and the employee. The observations
  // start below them, at the same height. There are no total bands in this report.
  report.Layout.Detail.Height = 3 * kLineHeight;
  report.Layout.Detail.Elements = {columns.Field(0, "T11_NomeKit"),
                                   columns.Number(1, "T20_NumKit"),
                                   columns.Number(2, "T19_NumSaida"),
                                   columns.Field(3, "T19_NF"),
                                   columns.Number(4, "T20_QtdKit").Format("###,###,##0.###"),
                                   columns.Field(0, "T07_CentroCusto", kLineHeight),
                                   columns.Field(0, "T16_Funcionario", 2 * kLineHeight)};
  PrintObservations(report, "T19_OBS1", "T19_OBS2", 3 * kLineHeight);
  report.ExportColumns = {{"T19_DATA", "DATA"},
                          {"T11_NOMEKIT", "NOMEKIT"},
                          {"T20_NUMKIT", "NUMKIT"},
                          {"T19_NumSaida", "NUMSAIDA"},
                          {"T19_NF", "NUMNOTA"},
                          {"T07_CENTROCUSTO", "CENTROCUSTO"},
                          {"T16_FUNCIONARIO", "FUNCIONARIO"},
                          {"T19_Obs1", "OBS1"},
                          {"T19_Obs2", "OBS2"}};
  return report;
}

} // namespace issue_period_reports

TReportDescription IssuePeriodReport(TIssueReport kind) {
  using namespace issue_period_reports;
  // There is no default, so a compiler that checks switches over enumerations can point out a new
  // kind without a case. Kits leaves through the break, which gives the function a return on every
  // path; a value with no case would also end there and produce the kits report.
  switch (kind) {
  case TIssueReport::ByDate:
    return ByDate();
  case TIssueReport::ByMaterial:
    return ByMaterial();
  case TIssueReport::ByGroup:
    return ByGroup();
  case TIssueReport::ByCostCentre:
    return ByCostCentre();
  case TIssueReport::ByEmployee:
    return ByEmployee();
  case TIssueReport::ByDocument:
    return ByDocument();
  case TIssueReport::Summary:
    return Summary();
  case TIssueReport::Kits:
    break;
  }
  return Kits();
}

} // namespace quendor
