#pragma once

// What the period reports of receipts, issues and loans share: the window of a report over a period
// (caption, title followed by the period, the default start, the "not found" text, the export offered),
// the check box that prints the observation lines, and listings whose heading is an exact line of
// titles over a line of dashes, with fields and sums placed under the dashes.

#include "app/reports/report_description.h"

#include <string>
#include <utility>
#include <vector>

namespace quendor {

// The columns of a fixed-pitch listing read from a line of dashes: each run of dashes is a column. The
// heading prints as given; `placement`, when given, places the fields instead of `dashes` (a heading
// whose line of dashes leaves a column out).
class TDashColumns {
public:
  TDashColumns(std::string heading, std::string dashes, const std::string& placement = {});

  double Left(size_t column) const;
  double Width(size_t column) const;
  // The columns from `first` to `last`, both included, as one width.
  double Span(size_t first, size_t last) const;
  TElementSpec Heading(double top) const;
  TElementSpec Dashes(double top) const;
  // A text field, left in its column; a number, right in its column; a sum, right in its column.
  TElementSpec Field(size_t column, std::string field, double top = 0) const;
  TElementSpec Number(size_t column, std::string field, double top = 0) const;
  TElementSpec Sum(size_t column, std::string field, double top = 0) const;

private:
  std::string Heading_;
  std::string Dashes_;
  std::vector<std::pair<int, int>> Runs_; // first character and width
};

// The top of line `n` (0 first) of a listing's band.
inline double ListingLine(int n) {
  return 0.5 + n * kLineHeight;
}

// A report over the period frData1..frData2 (the start `daysBack` days before today), whose title goes on
// with the period, with the spreadsheet export; `firstFocus` empty focuses frData1.
TReportDescription PeriodReport(const QString& caption, const QString& title, const QString& notFound,
                                int daysBack = 15, const QString& firstFocus = {});

// The check box CheckBox1 "Imprimir observações", unticked, and the observation lines `obs1` and
// `obs2` at `top` in the detail, printed while it is ticked and `obs1` holds more than blanks.
void PrintObservations(TReportDescription& report, std::string obs1, std::string obs2, double top);

// The optional line "and <column> = :P2" given `criterion`, bound to it.
TSqlLine OptionalEquals(const QString& criterion, const std::string& column);

// The header of a material's group: its name in bold, then "Número:" the number, "No. Fabricante:" the
// manufacturer's number and "Cód. Barras:" the bar code, then the heading over its dashes.
TBandSpec MaterialHeader(const std::string& number, const std::string& original, const std::string& barCode,
                         TElementSpec heading, TElementSpec dashes);
// A group on the date `field`: the date in bold, then the heading over its dashes.
TGroupSpec DateGroup(const std::string& field, TElementSpec heading, TElementSpec dashes);

// Sets the caption of the report's label `name` (a hook's step); nothing when there is none.
void SetLabelCaption(TForm960& form, const std::string& name, const std::string& caption);
// Shows or hides the report's element `name`.
void ShowElement(TForm960& form, const std::string& name, bool visible);

} // namespace quendor
