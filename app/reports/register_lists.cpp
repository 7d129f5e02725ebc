/*
 * Puts together the parts of a report description that the register lists have in common.
 * SimpleRegisterList fills a whole description from a small spec and takes its closing count from
 * CountSummary. The supplier lists pair SupplierStatusCriterion with SupplierStatement, and the
 * two must agree on the name RadioGroup2.
 */
#include "app/reports/register_lists.h"

namespace quendor {

namespace {

constexpr double kListLeft = 50;

} // namespace

TReportDescription SimpleRegisterList(const TSimpleListSpec& spec) {
  const TColumns columns({{spec.Heading, 40}});
  const double width = columns.Width(0);
  TReportDescription report;
  report.Caption = spec.Caption;
  report.Title = spec.Caption;
  report.Criteria = {NoteCriterion("Label1", spec.Note)};
  // The spec's names go into the text as they stand, so they must be constants of the program.
  // Prefix "T07" gives the conditions T07_Exclusao is Null and T07_Desativado = False.
  report.Statement = {Line("Select * From " + spec.Table + " Where " + spec.Prefix +
                           "_Exclusao is Null and " + spec.Prefix + "_Desativado = False Order By " +
                           spec.NameColumn)};
  report.NotFound = spec.NotFound;

  TLayoutSpec& layout = report.Layout;
  layout.PageHeading = {LabelAt(columns.HeadingText(), kListLeft, 15.5, width),
                        LabelAt(columns.DashesText(), kListLeft, 19.5, width)};
  layout.Detail.Height = kLineHeight;
  layout.Detail.Elements = {FieldAt(spec.NameColumn, kListLeft, 0, width)};
  layout.Summary = CountSummary(kListLeft);

  report.OffersExport = true;
  report.ExportColumns = {{spec.NameColumn, spec.ExportTitle}};
  return report;
}

TBandSpec CountSummary(double left) {
  TBandSpec summary;
  summary.Height = 7;
  // The count starts where the label's 12 characters end, so both elements must keep the same
  // multiple of kCourier9Char.
  summary.Elements = {LabelAt("Total ...:", left, 2, 12 * kCourier9Char),
                      CountAt(left + 12 * kCourier9Char, 2, 8 * kCourier9Char)};
  return summary;
}

TCriterion SupplierStatusCriterion() {
  // "Todos" adds no condition: its line is blank.
  return ChoiceCriterion("RadioGroup2", " Imprimir Somente ",
                         {{"Os Ativos", "and T08_Desativado = False"},
                          {"Os Desativados", "and T08_Desativado = True"},
                          {"Todos", ""}},
                         3);
}

std::vector<TSqlLine> SupplierStatement() {
  // The chosen line sits between Where and Order By because the choices begin with "and" and so
  // need a condition before them.
  return {Line("Select * From T08_FORN Where T08_Exclusao is Null"), ChosenLine("RadioGroup2"),
          Line("Order By T08_Fornecedor")};
}

} // namespace quendor
