#pragma once

// The printed layout of a report, as its description declares it on top of the template's page frame:
// a column heading under the page header's rules, groups that break on a field with their header and
// footer bands, the detail band, the observation lines, and the summary. Elements are placed in
// millimetres from their band's top left corner; the listings use Courier New 9 pt, whose characters
// are 1.905 mm wide, so headings and fields line up by character columns (TColumns).
//
// Money and quantity elements carry no format of their own: they are marked Value or Quantity and take
// ",0." and the configured decimals each time the report's data is loaded.

#include "platform/report/report_definition.h"

#include <QString>
#include <string>
#include <utility>
#include <vector>

namespace quendor {

// The width of one Courier New 9 pt character, in millimetres.
inline constexpr double kCourier9Char = 9.0 * 0.6 * 25.4 / 72.0;
// The height the listings give one line of Courier New 9 pt.
inline constexpr double kLineHeight = 4.0;

enum class TNumberKind { Design, Quantity, Value };

struct TElementSpec {
  enum class TKind { Label, Field, Sum, Count, Line, CheckBox, BarCode, PrintDate };
  TKind Kind = TKind::Label;
  std::string Name; // so a hook can find it
  std::string Text; // a label's caption
  std::string Field;
  platform::TReportRect Bounds;
  platform::TTextAlignment Alignment = platform::TTextAlignment::Left;
  platform::TReportFont Font{"Courier New", 9};
  TNumberKind Number = TNumberKind::Design;
  std::string DisplayFormat; // the design's format, kept when Number is Design
  bool BlankWhenZero = false;
  bool Visible = true;
  double BarWidth = 0; // a bar code's narrowest bar in millimetres; 0: stretched over its bounds

  TElementSpec& Named(std::string name) {
    Name = std::move(name);
    return *this;
  }
  TElementSpec& Bold() {
    Font.Bold = true;
    return *this;
  }
  TElementSpec& Right() {
    Alignment = platform::TTextAlignment::Right;
    return *this;
  }
  TElementSpec& Quantity() {
    Number = TNumberKind::Quantity;
    return *this;
  }
  TElementSpec& Value() {
    Number = TNumberKind::Value;
    return *this;
  }
  TElementSpec& Format(std::string displayFormat) {
    Number = TNumberKind::Design;
    DisplayFormat = std::move(displayFormat);
    return *this;
  }
  TElementSpec& BlankZero() {
    BlankWhenZero = true;
    return *this;
  }
};

TElementSpec LabelAt(std::string text, double left, double top, double width);
TElementSpec FieldAt(std::string field, double left, double top, double width);
// A sum over the rows of the band's group (the whole report in the summary).
TElementSpec SumAt(std::string field, double left, double top, double width);
TElementSpec CountAt(double left, double top, double width);
TElementSpec RuleAt(double top, double left = 0, double width = 186);

// Columns of a fixed-pitch listing, each so many characters wide with one blank between them: the
// heading line and its dashes, and the fields and sums placed under their column's title.
struct TColumn {
  QString Title;
  int Width = 0; // characters
  platform::TTextAlignment Alignment = platform::TTextAlignment::Left;
};

class TColumns {
public:
  explicit TColumns(std::vector<TColumn> columns);

  double Left(size_t column) const;
  double Width(size_t column) const;
  // The titles (left or right in their columns, as the column aligns) and the line of dashes.
  std::string HeadingText() const;
  std::string DashesText() const;
  TElementSpec Heading(double top) const;
  TElementSpec Dashes(double top) const;
  // The field, or the sum of the field, aligned as its column.
  TElementSpec Field(size_t column, std::string field, double top = 0) const;
  TElementSpec Sum(size_t column, std::string field, double top = 0) const;

private:
  std::vector<TColumn> Columns_;
};

struct TBandSpec {
  double Height = 0;
  std::vector<TElementSpec> Elements;
};

struct TGroupSpec {
  std::string BreakField;
  TBandSpec Header;
  TBandSpec Footer;
  // Not empty: header and footer are printed only while this check box is ticked.
  QString ShownWith;
  bool KeepTogether = false;
  bool ReprintOnSubsequentPage = true;
};

// The observation lines under a detail: the label "Obs.:" and the two observation fields, printed only
// when "Imprimir observações" (CheckBox1) is ticked and the first field holds more than blanks.
struct TObservationsSpec {
  std::string Field1;
  std::string Field2;
  double Top = 0; // in the detail band
};

struct TLayoutSpec {
  // Under the page header's second rule (the band is 25.1 mm high; 15 and 19 mm suit two lines).
  std::vector<TElementSpec> PageHeading;
  std::vector<TGroupSpec> Groups; // outermost first
  TBandSpec Detail;
  TObservationsSpec Observations; // none when Field1 is empty
  TBandSpec Summary;
};

// What a layout leaves the window to do at run time: the number elements, the groups shown with a
// check box, the observation elements.
struct TBuiltLayout {
  std::vector<std::pair<std::string*, TNumberKind>> NumberFormats;
  std::vector<std::pair<platform::TReportGroup*, QString>> GroupSwitches;
  std::vector<platform::TReportElement*> Observations;
  std::string ObservationField;
};

// Adds the layout's bands and elements to `report`, whose page header and footer are the template's.
TBuiltLayout BuildLayout(const TLayoutSpec& spec, platform::TReport& report);

// Gives every Quantity element ",0." and `quantityDecimals` zeros and every Value element ",0." and
// `valueDecimals` zeros.
void ApplyNumberFormats(const TBuiltLayout& layout, int quantityDecimals, int valueDecimals);

} // namespace quendor
