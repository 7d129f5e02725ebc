/*
 * Supplies the building blocks from which reports over a period are assembled as plain description
 * data. A caller starts with PeriodReport, which sets the window, title and period criterion, and
 * then adds its own criteria, statement and layout to the returned description. TDashColumns turns
 * character positions in a line of dashes into coordinates, so fields land under a heading printed
 * in the same fixed pitch. The last two functions act later, on a running form, and look elements
 * up by name.
 */
#include "app/reports/period_reports.h"

#include "app/reports/Prog960.h"

#include <stdexcept>

namespace quendor {

namespace {

// Gives (first character, length) for each run: "--- --" yields (0, 3) and (4, 2). Any character
// other than a dash separates columns.
std::vector<std::pair<int, int>> DashRuns(const std::string& dashes) {
  std::vector<std::pair<int, int>> runs;
  for (size_t i = 0; i < dashes.size();) {
    if (dashes[i] != '-') {
      ++i;
      continue;
    }
    const size_t start = i;
    while (i < dashes.size() && dashes[i] == '-')
      ++i;
    runs.emplace_back(static_cast<int>(start), static_cast<int>(i - start));
  }
  return runs;
}

} // namespace

// Runs_ is declared after Dashes_, so the member is already filled when an empty placement falls
// back to it. The parameter `dashes` has been moved from by then and must not be read here.
TDashColumns::TDashColumns(std::string heading, std::string dashes, const std::string& placement)
    : Heading_(std::move(heading)), Dashes_(std::move(dashes)),
      Runs_(DashRuns(placement.empty() ? Dashes_ : placement)) {
  if (Runs_.empty())
    throw std::logic_error("a listing without columns: '" + Dashes_ + "'");
}

double TDashColumns::Left(size_t column) const {
  return Runs_.at(column).first * kCourier9Char;
}

double TDashColumns::Width(size_t column) const {
  return Runs_.at(column).second * kCourier9Char;
}

// The gaps between the columns count too: for runs (0, 3) and (4, 2) the span is 4 + 2 - 0 = 6
// characters.
double TDashColumns::Span(size_t first, size_t last) const {
  return (Runs_.at(last).first + Runs_.at(last).second - Runs_.at(first).first) * kCourier9Char;
}

TElementSpec TDashColumns::Heading(double top) const {
  return LabelAt(Heading_, 0, top, 186);
}

TElementSpec TDashColumns::Dashes(double top) const {
  return LabelAt(Dashes_, 0, top, 186);
}

TElementSpec TDashColumns::Field(size_t column, std::string field, double top) const {
  return FieldAt(std::move(field), Left(column), top, Width(column));
}

TElementSpec TDashColumns::Number(size_t column, std::string field, double top) const {
  return FieldAt(std::move(field), Left(column), top, Width(column)).Right();
}

TElementSpec TDashColumns::Sum(size_t column, std::string field, double top) const {
  return SumAt(std::move(field), Left(column), top, Width(column));
}

TReportDescription PeriodReport(const QString& caption, const QString& title, const QString& notFound,
                                int daysBack, const QString& firstFocus) {
  TReportDescription report;
  report.Caption = caption;
  report.Title = title;
  report.TitleWithPeriod = true;
  // This assigns the whole list, so callers append their own criteria afterwards.
  report.Criteria = {PeriodCriterion(daysBack)};
  report.FirstFocus = firstFocus.isEmpty() ? QString("frData1") : firstFocus;
  report.NotFound = notFound;
  report.OffersExport = true;
  return report;
}

void PrintObservations(TReportDescription& report, std::string obs1, std::string obs2, double top) {
  report.Criteria.push_back(CheckBoxCriterion("CheckBox1", "Imprimir observações", false));
  report.Layout.Observations = {std::move(obs1), std::move(obs2), top};
}

// Only the value is bound; the column name becomes part of the SQL text and must be a fixed name.
// P2 leaves P0 and P1 free for the period.
TSqlLine OptionalEquals(const QString& criterion, const std::string& column) {
  return LineIf(criterion, "and " + column + " = :P2").Bind("P2", criterion);
}

TBandSpec MaterialHeader(const std::string& number, const std::string& original, const std::string& barCode,
                         TElementSpec heading, TElementSpec dashes) {
  // The tops passed in are overwritten, so callers can build both elements at 0.
  heading.Bounds.Top = ListingLine(2);
  dashes.Bounds.Top = ListingLine(3);
  return {1 + 4 * kLineHeight,
          {FieldAt("T04_NomeMaterial", 0, ListingLine(0), 120).Bold(),
           LabelAt("Número:", 0, ListingLine(1), 15), FieldAt(number, 15, ListingLine(1), 15),
           LabelAt("No. Fabricante:", 32, ListingLine(1), 30), FieldAt(original, 62, ListingLine(1), 40),
           LabelAt("Cód. Barras:", 104, ListingLine(1), 24), FieldAt(barCode, 128, ListingLine(1), 40),
           std::move(heading), std::move(dashes)}};
}

TGroupSpec DateGroup(const std::string& field, TElementSpec heading, TElementSpec dashes) {
  TGroupSpec date;
  date.BreakField = field;
  heading.Bounds.Top = ListingLine(1);
  dashes.Bounds.Top = ListingLine(2);
  date.Header.Height = 1 + 3 * kLineHeight;
  date.Header.Elements = {FieldAt(field, 0, ListingLine(0), 40).Bold(), std::move(heading),
                          std::move(dashes)};
  return date;
}

void SetLabelCaption(TForm960& form, const std::string& name, const std::string& caption) {
  // The cast also gives null for an element that is not a label, which is then left alone.
  if (auto* label = dynamic_cast<platform::TReportLabel*>(form.ReportElement(name)))
    label->Caption = caption;
}

void ShowElement(TForm960& form, const std::string& name, bool visible) {
  if (platform::TReportElement* element = form.ReportElement(name))
    element->Visible = visible;
}

} // namespace quendor
