/*
 * Describes the reports of material receipts in a period: by date, material, group, supplier,
 * document or note, and as a summary. ReceiptPeriodReport picks a builder, which takes the common
 * window from PeriodReport and fills in the statement, columns, groups, totals and export columns.
 * Every statement keeps only rows with T17_Entrada true and T17_Exclusao null, and binds the
 * period through PeriodLine. The sort order and the groups depend on each other: the fields the
 * groups break on must lead the Order By in the same nesting, or one group would be split into
 * several with partial totals.
 */
#include "app/reports/receipt_period_reports.h"

#include "app/reports/Prog960.h"
#include "app/reports/period_reports.h"

namespace quendor {

namespace receipt_period_reports {

using platform::TExportColumn;
using platform::TTextAlignment;

// Starts with "and", so it can only follow a condition already in the Where line.
const char* const kPeriod = "and T17_Data >= :P0 and T17_Data <= :P1";
// The select list and joins with the supplier, as the list, the supplier and the document reports share.
const char* const kWithSupplier =
    "Select T18.*, T17.*, T08_Fornecedor, T04_NomeMaterial, T04_Unidade, T04_CodBarra, T04_NumOriginal";
// The joins are inner, so an item whose receipt, material or supplier has no matching row drops
// out of the report and its totals.
const char* const kSupplierJoins =
    "From T18_ENT2 T18 Inner Join T17_ENT1 T17 on T18_NumEntrada = T17_NumEntrada Inner Join T04_MATE T04 on "
    "T18_NumMaterial = T04_NumMaterial Inner Join T08_FORN T08 on T17_NumFornec = T08_NumFornec";

// Binds both ends of the period to the two date criteria. The text must therefore contain :P0 and
// :P1, either written out or through kPeriod. Both ends are inclusive in the conditions used here.
TSqlLine PeriodLine(std::string text) {
  return Line(std::move(text)).Bind("P0", "frData1").Bind("P1", "frData2");
}

// The spreadsheet columns of the report by material, which the others extend.
std::vector<TExportColumn> MaterialColumns() {
  // The order matters beyond the look of the spreadsheet: ByDocument drops the first three entries
  // by position when it puts the receipt's own columns in front. Inserting or moving a column
  // among those three means changing the offset there.
  return {{"T17_Data", "DATA"},
          {"T17_NumEntrada", "NUMENTRADA"},
          {"T17_NF", "NUMNOTA"},
          {"T04_NomeMaterial", "NOMEMATERIAL"},
          {"T18_NumMaterial", "NUMMATERIAL"},
          {"T04_NumOriginal", "NUMORIGINAL"},
          {"T04_CodBarra", "CODBARRA"},
          {"T04_Unidade", "UNIDADE"},
          {"T18_Qtd", "QTD"},
          {"T18_Valor", "VALOR"},
          {"T18_Total", "TOTAL"},
          {"T17_Obs1", "OBS1"},
          {"T17_Obs2", "OBS2"}};
}

// Puts one column before the others. `rest` is taken by value, so the caller's list is not
// changed.
std::vector<TExportColumn> After(TExportColumn first, std::vector<TExportColumn> rest) {
  rest.insert(rest.begin(), std::move(first));
  return rest;
}

// The grand totals every report ends with, under the quantity and total columns.
TBandSpec GrandTotal(double qtdLeft, double qtdWidth, double totalLeft, double totalWidth) {
  // Positions are passed as numbers instead of a TColumns, since the quantity and total sit at
  // different indexes from report to report. The sums use the fields T18_Qtd and T18_Total, which
  // the statement must therefore select.
  return {7,
          {RuleAt(0.5), LabelAt("Total Geral:", 0, 1.5, 40),
           SumAt("T18_Qtd", qtdLeft, 1.5, qtdWidth).Quantity(),
           SumAt("T18_Total", totalLeft, 1.5, totalWidth).Value()}};
}

// `qtd` and `total` are column indexes, counted from 0, in the caller's own layout. The label runs
// from the left edge up to the start of the quantity column, so it cannot run into the sum however
// the columns are laid out.
TBandSpec Totals(const TColumns& columns, const std::string& label, size_t qtd, size_t total) {
  return {6,
          {LabelAt(label, 0, 1, columns.Left(qtd)), columns.Sum(qtd, "T18_Qtd", 1).Quantity(),
           columns.Sum(total, "T18_Total", 1).Value()}};
}

// The material's heading of the reports grouped by group or supplier (inner group on the material).
TGroupSpec MaterialGroup(const TColumns& columns) {
  // Breaks on the number and not on the name, so two materials with the same name keep separate
  // headings and totals. The statements of these reports sort by name and then by number for that
  // reason; without the number in the sort, rows of such materials could alternate by date and
  // break the group again and again.
  TGroupSpec material;
  material.BreakField = "T18_NumMaterial";
  material.ReprintOnSubsequentPage = false;
  // Room for four lines: name and numbers, bar code, heading and dashes.
  material.Header.Height = 1 + 4 * kLineHeight;
  material.Header.Elements = {FieldAt("T04_NomeMaterial", 0, ListingLine(0), 80).Bold(),
                              LabelAt("Número:", 82, ListingLine(0), 15),
                              FieldAt("T18_NumMaterial", 97, ListingLine(0), 15),
                              LabelAt("No. Fabric.:", 113, ListingLine(0), 24),
                              FieldAt("T04_NumOriginal", 137, ListingLine(0), 49),
                              LabelAt("Cód. Barras:", 82, ListingLine(1), 24),
                              FieldAt("T04_CodBarra", 106, ListingLine(1), 40),
                              columns.Heading(ListingLine(2)),
                              columns.Dashes(ListingLine(3))};
  // 3 and 5 are the quantity and total in ItemColumns, the layout this group is used with.
  material.Footer = Totals(columns, "Total do Item:", 3, 5);
  return material;
}

// One group per receipt date, with the materials in order of name inside it. The tables are joined
// in the Where clause, and the supplier is not read at all.
TReportDescription ByDate() {
  TReportDescription report =
      PeriodReport("Entradas no período - por data", "Entradas de Materiais no Período de ",
                   "Entradas de materiais não encontradas.");
  report.Statement = {
      Line("Select T18.*, T17.*, T04_Unidade, T04_NomeMaterial"),
      Line("From T18_ENT2 T18, T17_ENT1 T17, T04_MATE"),
      PeriodLine("Where T17_Exclusao is Null and T17_Entrada = True and T18_NumEntrada = "
                 "T17_NumEntrada and T18_NumMaterial = T04_NumMaterial and T17_Data >= :P0 and "
                 "T17_Data <= :P1"),
      Line("Order By T17_Data, T04_NomeMaterial")};
  const TColumns columns({{"Nome do Material", 34},
                          {"No.", 6, TTextAlignment::Right},
                          {"Unid.", 5},
                          {"No./Nota", 12},
                          {"Quantidade", 12, TTextAlignment::Right},
                          {"Unitário", 10, TTextAlignment::Right},
                          {"Total", 12, TTextAlignment::Right}});
  // A reference into the report, so what is set through `layout` and what PrintObservations sets
  // through `report` end up in the same layout.
  TLayoutSpec& layout = report.Layout;
  // The tops given as 0 are placeholders; DateGroup moves the heading and the dashes below the
  // date.
  TGroupSpec date = DateGroup("T17_Data", columns.Heading(0), columns.Dashes(0));
  date.Footer = Totals(columns, "Total:", 4, 6);
  layout.Groups = {date};
  layout.Detail.Height = 2 * kLineHeight;
  // Column 3 is used twice: the receipt number on the first line and the note number beneath it on
  // the second, hence a detail two lines high. The observations start right after, at 2 *
  // kLineHeight.
  layout.Detail.Elements = {columns.Field(0, "T04_NomeMaterial"),    columns.Field(1, "T18_NumMaterial"),
                            columns.Field(2, "T04_Unidade"),         columns.Field(3, "T17_NumEntrada"),
                            columns.Field(3, "T17_NF", kLineHeight), columns.Field(4, "T18_Qtd").Quantity(),
                            columns.Field(5, "T18_Valor").Value(),   columns.Field(6, "T18_Total").Value()};
  PrintObservations(report, "T17_OBS1", "T17_OBS2", 2 * kLineHeight);
  layout.Summary = GrandTotal(columns.Left(4), columns.Width(4), columns.Left(6), columns.Width(6));
  report.ExportColumns = {{"T17_Data", "DATA"},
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

// Lists the receipts of each material by date, with the supplier on each line. The optional
// material criterion narrows the statement to one number.
TReportDescription ByMaterial() {
  // The focus names frNumMaterial before that criterion is in the list; it is appended just below.
  TReportDescription report =
      PeriodReport("Entradas no período - por material", "Entradas de Materiais por Material no Período de ",
                   "Entradas de materiais não encontradas.", 15, "frNumMaterial");
  report.Criteria.push_back(MaterialNumberCriterion());
  // OptionalEquals must stand between the Where line and the Order By, because it contributes
  // another "and" condition.
  report.Statement = {Line(kWithSupplier), Line(kSupplierJoins),
                      PeriodLine(std::string("Where T17_Exclusao is Null and T17_Entrada = True ") + kPeriod),
                      OptionalEquals("frNumMaterial", "T04_NumMaterial"),
                      Line("Order By T04_NomeMaterial, T17_Data")};
  const TColumns columns({{"Fornecedor", 34},
                          {"Data", 10},
                          {"Unid.", 5},
                          {"Quantidade", 14, TTextAlignment::Right},
                          {"Unitário", 12, TTextAlignment::Right},
                          {"Total", 14, TTextAlignment::Right}});
  TLayoutSpec& layout = report.Layout;
  TGroupSpec material;
  material.BreakField = "T04_NomeMaterial";
  // MaterialHeader sets the tops of the heading and dashes itself, so 0 is passed for both.
  material.Header = MaterialHeader("T18_NumMaterial", "T04_NumOriginal", "T04_CodBarra", columns.Heading(0),
                                   columns.Dashes(0));
  material.Footer = Totals(columns, "Total:", 3, 5);
  layout.Groups = {material};
  layout.Detail.Height = kLineHeight;
  layout.Detail.Elements = {columns.Field(0, "T08_Fornecedor"),    columns.Field(1, "T17_Data"),
                            columns.Field(2, "T04_Unidade"),       columns.Field(3, "T18_Qtd").Quantity(),
                            columns.Field(4, "T18_Valor").Value(), columns.Field(5, "T18_Total").Value()};
  PrintObservations(report, "T17_OBS1", "T17_OBS2", kLineHeight);
  layout.Summary = GrandTotal(columns.Left(3), columns.Width(3), columns.Left(5), columns.Width(5));
  report.ExportColumns = MaterialColumns();
  return report;
}

// The columns under a material of the reports by group and by supplier.
TColumns ItemColumns(const char* numberTitle) {
  // Shared by the outer and the material group, whose footers both address the quantity as column
  // 3 and the total as column 5. Adding or moving a column here means adjusting those indexes, the
  // detail fields and the grand total together.
  return TColumns({{"Data", 10},
                   {numberTitle, 12},
                   {"Unid.", 5},
                   {"Quantidade", 14, TTextAlignment::Right},
                   {"Unitário", 12, TTextAlignment::Right},
                   {"Total", 14, TTextAlignment::Right}});
}

// The reports by group and by supplier: an outer group, then the material, then the items.
TReportDescription ByOuterGroup(bool byGroup) {
  // `byGroup` selects the material's group, otherwise the supplier. The choice changes the
  // criterion, the statement, the outer break field, the labels and the first export column; the
  // layout below is common to both.
  TReportDescription report =
      byGroup
          ? PeriodReport("Entradas no período - por grupo", "Entradas de Materiais por Grupo no Período de ",
                         "Entradas de materiais não encontradas.", 15, "frNumGrupo")
          : PeriodReport("Entradas no período - por fornecedor",
                         "Entradas de Materiais por Fornecedor no Período de ",
                         "Entradas de materiais não encontradas.", 15, "frNumFornec");
  if (byGroup) {
    report.Criteria.push_back(LookupCriterion("frNumGrupo", " Informe o Grupo (opcional) ", "IncluiGrupo"));
    // The group's name comes from T06_GRUP through the material's T04_NumGrupo, so a material
    // without a matching group is left out. The supplier is not joined here.
    report.Statement = {
        Line("Select T18.*, T17.*, T06_NomeGrupo, T04_NomeMaterial, T04_Unidade, T04_CodBarra, "
             "T04_NumOriginal"),
        Line("From T18_ENT2 T18, T17_ENT1 T17, T04_MATE T04, T06_GRUP T06"),
        PeriodLine(
            "Where T17_Entrada = True and T17_Exclusao is Null and T18_NumEntrada = T17_NumEntrada and "
            "T18_NumMaterial = T04_NumMaterial and T04_NumGrupo = T06_NumGrupo and T17_Data >= :P0 and "
            "T17_Data <= :P1"),
        OptionalEquals("frNumGrupo", "T04_NumGrupo"),
        Line("Order By T06_NomeGrupo, T04_NomeMaterial, T18_NumMaterial, T17_Data")};
  } else {
    report.Criteria.push_back(
        LookupCriterion("frNumFornec", " Informe o nome do fornecedor  (opcional) ", "IncluiFornec"));
    // Sorting starts with the supplier's name, the outer break field, and goes on to the
    // material's name and number for the inner group. The date comes last and only orders the
    // lines within a material.
    report.Statement = {
        Line(kWithSupplier), Line(kSupplierJoins),
        PeriodLine(std::string("Where T17_Exclusao is Null and T17_Entrada = True ") + kPeriod),
        OptionalEquals("frNumFornec", "T17_NumFornec"),
        Line("Order By T08_Fornecedor, T04_NomeMaterial, T18_NumMaterial, T17_Data")};
  }
  // Must be both a selected field and the first one in the Order By of the branch taken above.
  const std::string outerField = byGroup ? "T06_NomeGrupo" : "T08_Fornecedor";
  const TColumns columns = ItemColumns(byGroup ? "No. /No.Nota" : "No./No.Nota");
  TLayoutSpec& layout = report.Layout;
  TGroupSpec outer;
  outer.BreakField = outerField;
  outer.Header.Height = 1 + kLineHeight;
  outer.Header.Elements = {FieldAt(outerField, 0, ListingLine(0), 120).Bold()};
  outer.Footer = Totals(columns, byGroup ? "Total do Grupo:" : "Total do Fornecedor:", 3, 5);
  // Totals returns a band of height 6 without a rule. The rule is put in front at the top, and the
  // height is raised to 8 to set the outer total apart from the material's total printed just
  // before it.
  outer.Footer.Elements.insert(outer.Footer.Elements.begin(), RuleAt(0.3));
  outer.Footer.Height = 8;
  // Outermost first: the material group is nested inside the group or supplier, so a change of the
  // outer field also closes the current material.
  layout.Groups = {outer, MaterialGroup(columns)};
  layout.Detail.Height = 2 * kLineHeight;
  layout.Detail.Elements = {columns.Field(0, "T17_Data"),
                            columns.Field(1, "T17_NumEntrada"),
                            columns.Field(1, "T17_NF", kLineHeight),
                            columns.Field(2, "T04_Unidade"),
                            columns.Field(3, "T18_Qtd").Quantity(),
                            columns.Field(4, "T18_Valor").Value(),
                            columns.Field(5, "T18_Total").Value()};
  PrintObservations(report, "T17_OBS1", "T17_OBS2", 2 * kLineHeight);
  layout.Summary = GrandTotal(columns.Left(3), columns.Width(3), columns.Left(5), columns.Width(5));
  // The outer name goes in front of the common columns, giving 14 columns in either case.
  report.ExportColumns = After(byGroup ? TExportColumn{"T06_NomeGrupo", "NOMEGRUPO"}
                                       : TExportColumn{"T08_Fornecedor", "T08_FORNECEDOR"},
                               MaterialColumns());
  return report;
}

// The list by document and the report by note number: one group per document (or note) with its total,
// the supplier's heading, and the manufacturer's number under the material only when observations print.
TReportDescription ByDocument(bool byNote) {
  // With `byNote` the receipts are grouped by note number, T17_NF; without it, by receipt number,
  // T17_NumEntrada. The criterion, the filter and the export columns follow from that choice.
  TReportDescription report =
      byNote ? PeriodReport("Entradas no período - por doc. de entrada",
                            "Entradas de Materiais por Doc. de Entrada no Período de ",
                            "Entradas de materiais não encontradas.")
             : PeriodReport("Relação das Entradas", "Relação das Entradas no Período de ",
                            "Entradas de materiais não encontradas.");
  report.Statement = {Line(kWithSupplier), Line(kSupplierJoins)};
  if (byNote) {
    report.Criteria.push_back(TextCriterion("frNF", " No. do Documento (opcional) ", 40, true));
    // Receipts without a note number are excluded, since T17_NF is the field this variant groups
    // on. Its period is written out in the text, so kPeriod must not be added as well.
    report.Statement.push_back(PeriodLine(
        "Where T17_Exclusao is Null and T17_NF is not Null and T17_Entrada = True and T17_Data >= :P0 "
        "and T17_Data <= :P1"));
    report.Statement.push_back(OptionalEquals("frNF", "T17_NF"));
    // The note number leads and the supplier follows, matching the nesting of the groups below. A
    // note number used by two suppliers thus gives two supplier headings under one note total.
    report.Statement.push_back(Line("Order By T17_NF, T08_Fornecedor, T04_NomeMaterial"));
  } else {
    report.Statement.push_back(
        PeriodLine(std::string("Where T17_Exclusao is Null and T17_Entrada = True ") + kPeriod));
    report.Statement.push_back(Line("Order By T17_NumEntrada, T08_Fornecedor, T04_NomeMaterial"));
  }
  const TColumns columns({{"Material", 34},
                          {"Data", 10},
                          {"Unid.", 5},
                          {"Quantidade", 14, TTextAlignment::Right},
                          {"Unitário", 12, TTextAlignment::Right},
                          {"Total", 14, TTextAlignment::Right}});
  TLayoutSpec& layout = report.Layout;
  // The two groups share the work: the outer one has only a footer with the total, the inner one
  // only a header. The document number is therefore printed in the supplier's header, next to the
  // supplier's name, and is repeated there if the supplier changes within a document.
  TGroupSpec document;
  document.BreakField = byNote ? "T17_NF" : "T17_NumEntrada";
  document.Footer = Totals(columns, "Total da Nota:", 3, 5);
  TGroupSpec supplier;
  supplier.BreakField = "T08_Fornecedor";
  // Three lines: document and supplier, heading, dashes.
  supplier.Header.Height = 1 + 3 * kLineHeight;
  supplier.Header.Elements = {FieldAt(byNote ? "T17_NF" : "T17_NumEntrada", 0, ListingLine(0), 60).Bold(),
                              FieldAt("T08_Fornecedor", 62, ListingLine(0), 124).Bold(),
                              columns.Heading(ListingLine(1)), columns.Dashes(ListingLine(2))};
  layout.Groups = {document, supplier};
  layout.Detail.Height = 2 * kLineHeight;
  // The second line splits the 34 characters of the Material column: 8 for the material's number,
  // a gap of 1, and 25 for the manufacturer's number starting at character 9 (9 + 25 = 34). The
  // name ppNumOriginal is what the hook below uses to find that field, so the two must stay equal.
  layout.Detail.Elements = {
      columns.Field(0, "T04_NomeMaterial"),
      columns.Field(1, "T17_Data"),
      columns.Field(2, "T04_Unidade"),
      columns.Field(3, "T18_Qtd").Quantity(),
      columns.Field(4, "T18_Valor").Value(),
      columns.Field(5, "T18_Total").Value(),
      FieldAt("T18_NumMaterial", 0, kLineHeight, 8 * kCourier9Char),
      FieldAt("T04_NumOriginal", 9 * kCourier9Char, kLineHeight, 25 * kCourier9Char).Named("ppNumOriginal")};
  PrintObservations(report, "T17_OBS1", "T17_OBS2", 2 * kLineHeight);
  // Sets the visibility in both directions from CheckBox1, the check box added by
  // PrintObservations. The lambda captures nothing and reads the criteria from the form, because
  // it runs long after this function has returned.
  report.Hooks.Detail = [](TForm960& form) {
    ShowElement(form, "ppNumOriginal", form.Criteria().Checked("CheckBox1"));
  };
  layout.Summary = GrandTotal(columns.Left(3), columns.Width(3), columns.Left(5), columns.Width(5));
  if (byNote) {
    // The note number comes first here, followed by the receipt, the supplier and the date.
    report.ExportColumns = {{"T17_NF", "NUMNOTA"},
                            {"T17_NumEntrada", "NUMENTRADA"},
                            {"T08_Fornecedor", "FORNECEDOR"},
                            {"T17_Data", "DATA"}};
    // Skips the date, receipt and note columns at the start of MaterialColumns, which are already
    // listed above: 4 + (13 - 3) = 14 columns. The list is kept in a variable because both
    // iterators must come from the same vector.
    const std::vector<TExportColumn> rest = MaterialColumns();
    report.ExportColumns.insert(report.ExportColumns.end(), rest.begin() + 3, rest.end());
  } else {
    report.ExportColumns = After({"T08_Fornecedor", "FORNECEDOR"}, MaterialColumns());
  }
  return report;
}

// One line per material with its current balance, quantity received and value. The default period
// is 30 days back, twice that of the other reports, and there is no observations check box.
TReportDescription Summary() {
  TReportDescription report =
      PeriodReport("Resumo das Entradas", "Resumo das Entradas de Materiais no Período de ",
                   "Entradas de materiais não encontradas.", 30, "frNumMaterial");
  report.Criteria.push_back(MaterialNumberCriterion());
  // T04_EstqAtual is selected in addition to the usual material fields. It belongs to the material
  // and not to the receipt, so the same value comes back on each of the material's rows.
  report.Statement = {
      Line(
          "Select T18.*, T17.*, T04_NomeMaterial, T04_Unidade, T04_CodBarra, T04_NumOriginal, T04_EstqAtual"),
      Line("From T18_ENT2 T18 Inner Join T17_ENT1 T17 on T18_NumEntrada = T17_NumEntrada Inner Join T04_MATE "
           "T04 "
           "on T18_NumMaterial = T04_NumMaterial"),
      PeriodLine(std::string("Where T17_Exclusao is Null and T17_Entrada = True ") + kPeriod),
      OptionalEquals("frNumMaterial", "T04_NumMaterial"), Line("Order By T04_NomeMaterial, T17_Data")};
  const TColumns columns({{"Material", 34},
                          {"No.", 6, TTextAlignment::Right},
                          {"Unid.", 5},
                          {"Saldo Atual", 13, TTextAlignment::Right},
                          {"Qtd.Comprada", 13, TTextAlignment::Right},
                          {"Total", 14, TTextAlignment::Right}});
  TLayoutSpec& layout = report.Layout;
  // The heading sits in the page heading, since the material group has no header that could carry
  // it.
  layout.PageHeading = {columns.Heading(15), columns.Dashes(19)};
  TGroupSpec material;
  material.BreakField = "T04_NomeMaterial";
  material.Footer.Height = kLineHeight;
  // The line of each material is the group's footer, where the sums over its receipts are
  // complete. The balance is a plain field and not a sum: with three receipts and a balance of 10,
  // summing would show 30.
  material.Footer.Elements = {
      columns.Field(0, "T04_NomeMaterial"), columns.Field(1, "T18_NumMaterial"),
      columns.Field(2, "T04_Unidade"),      columns.Field(3, "T04_EstqAtual").Quantity(),
      columns.Sum(4, "T18_Qtd").Quantity(), columns.Sum(5, "T18_Total").Value()};
  layout.Groups = {material};
  // No line is printed per receipt; the rows are still needed, as the quantity and total are
  // summed from them.
  layout.Detail.Height = 0;
  layout.Summary = GrandTotal(columns.Left(4), columns.Width(4), columns.Left(5), columns.Width(5));
  // Also carries the unit value, T18_Valor, which the printed summary does not show.
  report.ExportColumns = {{"T04_NomeMaterial", "NOMEMATERIAL"},
                          {"T18_NumMaterial", "NUMMATERIAL"},
                          {"T04_Unidade", "UNIDADE"},
                          {"T04_EstqAtual", "ESTQATUAL"},
                          {"T18_Qtd", "QTD"},
                          {"T18_Valor", "VALOR"},
                          {"T18_Total", "TOTAL"}};
  return report;
}

} // namespace receipt_period_reports

// Two of the builders serve two kinds each, told apart by their flag: ByOuterGroup takes true for
// the group and false for the supplier, ByDocument true for the note and false for the plain list.
TReportDescription ReceiptPeriodReport(TReceiptReport kind) {
  using namespace receipt_period_reports;
  switch (kind) {
  case TReceiptReport::ByDate:
    return ByDate();
  case TReceiptReport::ByMaterial:
    return ByMaterial();
  case TReceiptReport::ByGroup:
    return ByOuterGroup(true);
  case TReceiptReport::List:
    return ByDocument(false);
  case TReceiptReport::BySupplier:
    return ByOuterGroup(false);
  case TReceiptReport::ByDocument:
    return ByDocument(true);
  // Leaves the switch for the return below it, so every path returns a description; a value
  // outside the enumeration would get the summary as well.
  case TReceiptReport::Summary:
    break;
  }
  return Summary();
}

} // namespace quendor
