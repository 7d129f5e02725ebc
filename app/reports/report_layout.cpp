/*
 * Turns a declarative report layout into elements on a platform report's bands. The placement
 * functions and TColumns make TElementSpec values, BuildLayout walks them band by band, and
 * AddElement creates the matching report element for each. Along the way TBuiltLayout collects
 * pointers to created elements, groups and format strings. ApplyNumberFormats writes through those
 * pointers later, so it needs a layout that BuildLayout has filled and a report that is still
 * alive.
 */
#include "app/reports/report_layout.h"

#include "platform/data/number_format.h"

#include <QList>
#include <stdexcept>

namespace quendor {

namespace {

using platform::TReportBand;
using platform::TReportGroup;

TElementSpec Spec(TElementSpec::TKind kind, double left, double top, double width) {
  TElementSpec spec;
  spec.Kind = kind;
  spec.Bounds = {left, top, width, kLineHeight};
  return spec;
}

template <typename TText> TText& AddText(TReportBand& band, const TElementSpec& spec) {
  auto& text = band.Add<TText>();
  text.Font = spec.Font;
  text.Alignment = spec.Alignment;
  return text;
}

// A field or a sum: its data field and format; a Quantity or Value one is noted for the run-time format.
template <typename TText>
TText& AddNumberText(TReportBand& band, const TElementSpec& spec, TBuiltLayout& built) {
  auto& text = AddText<TText>(band, spec);
  text.DataField = spec.Field;
  text.DisplayFormat = spec.DisplayFormat;
  text.BlankWhenZero = spec.BlankWhenZero;
  // The pointer leads to the element's own string, not to the spec's copy, so the element must
  // keep its address for as long as the TBuiltLayout is used.
  if (spec.Number != TNumberKind::Design)
    built.NumberFormats.emplace_back(&text.DisplayFormat, spec.Number);
  return text;
}

// Adds one element to `band`; sums and counts start again with `group` (none: the whole report).
platform::TReportElement& AddElement(TReportBand& band, const TElementSpec& spec, TReportGroup* group,
                                     TBuiltLayout& built) {
  platform::TReportElement* element = nullptr;
  switch (spec.Kind) {
  case TElementSpec::TKind::Label: {
    auto& label = AddText<platform::TReportLabel>(band, spec);
    label.Caption = spec.Text;
    element = &label;
    break;
  }
  case TElementSpec::TKind::Field:
    element = &AddNumberText<platform::TReportDBText>(band, spec, built);
    break;
  case TElementSpec::TKind::Sum:
  case TElementSpec::TKind::Count: {
    auto& calc = AddNumberText<platform::TReportDBCalc>(band, spec, built);
    calc.Calc = spec.Kind == TElementSpec::TKind::Sum ? platform::TReportDBCalc::TCalc::Sum
                                                      : platform::TReportDBCalc::TCalc::Count;
    calc.ResetGroup = group;
    element = &calc;
    break;
  }
  case TElementSpec::TKind::Line:
    element = &band.Add<platform::TReportLine>();
    break;
  case TElementSpec::TKind::CheckBox: {
    auto& check = band.Add<platform::TReportDBCheckBox>();
    check.DataField = spec.Field;
    element = &check;
    break;
  }
  case TElementSpec::TKind::BarCode: {
    auto& code = band.Add<platform::TReportBarCode>();
    code.DataField = spec.Field;
    code.ModuleWidth = spec.BarWidth;
    element = &code;
    break;
  }
  case TElementSpec::TKind::PrintDate: {
    auto& date = AddText<platform::TReportSystemVariable>(band, spec);
    date.Variable = platform::TReportSystemVariable::TVariable::PrintDate;
    element = &date;
    break;
  }
  }
  // Each case has set `element` by now; a new TKind needs its own case, or this would dereference
  // null.
  element->Name = spec.Name;
  element->Bounds = spec.Bounds;
  element->Visible = spec.Visible;
  return *element;
}

void AddBand(TReportBand& band, const TBandSpec& spec, TReportGroup* group, TBuiltLayout& built) {
  band.Height = spec.Height;
  for (const TElementSpec& element : spec.Elements)
    AddElement(band, element, group, built);
}

// Counts code points rather than bytes or UTF-16 units, so "Descrição" is 9 although its UTF-8
// form takes 11 bytes.
int Characters(const QString& text) {
  return static_cast<int>(text.toUcs4().size());
}

} // namespace

TElementSpec LabelAt(std::string text, double left, double top, double width) {
  TElementSpec spec = Spec(TElementSpec::TKind::Label, left, top, width);
  spec.Text = std::move(text);
  return spec;
}

TElementSpec FieldAt(std::string field, double left, double top, double width) {
  TElementSpec spec = Spec(TElementSpec::TKind::Field, left, top, width);
  spec.Field = std::move(field);
  return spec;
}

TElementSpec SumAt(std::string field, double left, double top, double width) {
  TElementSpec spec = Spec(TElementSpec::TKind::Sum, left, top, width);
  spec.Field = std::move(field);
  spec.Alignment = platform::TTextAlignment::Right;
  return spec;
}

TElementSpec CountAt(double left, double top, double width) {
  TElementSpec spec = Spec(TElementSpec::TKind::Count, left, top, width);
  spec.Alignment = platform::TTextAlignment::Right;
  // Number stays Design, so AddNumberText does not register the element and ApplyNumberFormats
  // leaves this format alone.
  spec.DisplayFormat = "###,###";
  return spec;
}

TElementSpec RuleAt(double top, double left, double width) {
  TElementSpec spec = Spec(TElementSpec::TKind::Line, left, top, width);
  spec.Bounds.Height = 0;
  return spec;
}

// The loop reads Columns_ because `columns` has been moved from. A title may fill its column: six
// characters pass at Width 6 and throw at Width 5. HeadingText relies on this for padding that is
// never negative.
TColumns::TColumns(std::vector<TColumn> columns) : Columns_(std::move(columns)) {
  for (const TColumn& column : Columns_)
    if (column.Width <= 0 || Characters(column.Title) > column.Width)
      throw std::logic_error("the column '" + column.Title.toStdString() + "' is narrower than its title");
}

// Adds each earlier column's width and its one-character gap. With widths 6 and 30, Left(1) is 7
// characters or 13.335 mm, and Left(2) is 38 characters or 72.39 mm. An index equal to the column
// count gives the width of the whole listing, trailing gap included; a larger one makes at()
// throw.
double TColumns::Left(size_t column) const {
  int characters = 0;
  for (size_t i = 0; i < column; ++i)
    characters += Columns_.at(i).Width + 1;
  return characters * kCourier9Char;
}

double TColumns::Width(size_t column) const {
  return Columns_.at(column).Width * kCourier9Char;
}

std::string TColumns::HeadingText() const {
  QString text;
  for (size_t i = 0; i < Columns_.size(); ++i) {
    const TColumn& column = Columns_[i];
    if (i > 0)
      text += ' ';
    // A 4-character title in a column of Width 8 gets four blanks, before it when right-aligned
    // and after it otherwise.
    const QString padding(column.Width - Characters(column.Title), ' ');
    text +=
        column.Alignment == platform::TTextAlignment::Right ? padding + column.Title : column.Title + padding;
  }
  return text.toStdString();
}

std::string TColumns::DashesText() const {
  std::string text;
  for (size_t i = 0; i < Columns_.size(); ++i) {
    if (i > 0)
      text += ' ';
    text.append(static_cast<size_t>(Columns_[i].Width), '-');
  }
  return text;
}

TElementSpec TColumns::Heading(double top) const {
  return LabelAt(HeadingText(), 0, top, Left(Columns_.size()));
}

TElementSpec TColumns::Dashes(double top) const {
  return LabelAt(DashesText(), 0, top, Left(Columns_.size()));
}

TElementSpec TColumns::Field(size_t column, std::string field, double top) const {
  TElementSpec spec = FieldAt(std::move(field), Left(column), top, Width(column));
  spec.Alignment = Columns_.at(column).Alignment;
  return spec;
}

TElementSpec TColumns::Sum(size_t column, std::string field, double top) const {
  TElementSpec spec = SumAt(std::move(field), Left(column), top, Width(column));
  // Replaces the right alignment from SumAt, so a total lines up with the column's fields.
  spec.Alignment = Columns_.at(column).Alignment;
  return spec;
}

TBuiltLayout BuildLayout(const TLayoutSpec& spec, platform::TReport& report) {
  TBuiltLayout built;
  // The header band belongs to the template, so its height is not set here as AddBand would do.
  for (const TElementSpec& element : spec.PageHeading)
    AddElement(report.Header, element, nullptr, built);
  for (const TGroupSpec& groupSpec : spec.Groups) {
    // Sums and GroupSwitches keep the address of this group, so it has to stay put while later
    // groups are added.
    TReportGroup& group = report.AddGroup(groupSpec.BreakField);
    group.KeepTogether = groupSpec.KeepTogether;
    group.ReprintOnSubsequentPage = groupSpec.ReprintOnSubsequentPage;
    AddBand(group.Header, groupSpec.Header, &group, built);
    AddBand(group.Footer, groupSpec.Footer, &group, built);
    if (!groupSpec.ShownWith.isEmpty())
      built.GroupSwitches.emplace_back(&group, groupSpec.ShownWith);
  }
  AddBand(report.Detail, spec.Detail, nullptr, built);
  // These lines join the detail band after its own elements and Height is not raised for them
  // here, so spec.Detail.Height has to leave them room.
  if (!spec.Observations.Field1.empty()) {
    const TObservationsSpec& obs = spec.Observations;
    // Seven characters, 13.335 mm, hold the label "Obs.:"; the fields take the remaining 172.665
    // mm of the 186 mm line.
    const double left = 7 * kCourier9Char;
    const double width = 186 - left;
    built.Observations = {
        &AddElement(report.Detail, LabelAt("Obs.:", 0, obs.Top, left).Named("ppObs"), nullptr, built),
        &AddElement(report.Detail, FieldAt(obs.Field1, left, obs.Top, width).Named("ppDBobs1"), nullptr,
                    built)};
    if (!obs.Field2.empty())
      built.Observations.push_back(&AddElement(
          report.Detail, FieldAt(obs.Field2, left, obs.Top + kLineHeight, width).Named("ppDBobs2"), nullptr,
          built));
    built.ObservationField = obs.Field1;
  }
  AddBand(report.Summary, spec.Summary, nullptr, built);
  return built;
}

// Replaces each whole format string, so it can run again whenever the decimals change. The layout
// is const, but the strings it points to are not. With 3 and 2, a Quantity element gets
// DecimalsFormat(3) and a Value one DecimalsFormat(2).
void ApplyNumberFormats(const TBuiltLayout& layout, int quantityDecimals, int valueDecimals) {
  for (const auto& [format, kind] : layout.NumberFormats)
    *format = platform::DecimalsFormat(kind == TNumberKind::Quantity ? quantityDecimals : valueDecimals);
}

} // namespace quendor
