/*
 * Turns a TNoteLayoutSpec into the page layout of an item note. NoteLayout works downwards with a
 * running position, so header lines and observation lines can vary in number, and the item fields,
 * dashes and sums take their places from one shared column table. NoteHeaderHeight repeats the
 * header's arithmetic and has to change along with it.
 */
#include "app/movements/note_layout.h"

namespace quendor {

namespace {

using platform::TTextAlignment;

// The columns the headings' dashes draw.
const TColumns& NoteColumns() {
  // The titles are empty because the heading is printed as one text from spec.Heading, which must
  // be spaced to these widths: 37, 6, 5, 12, 8 and 15 characters.
  static const TColumns columns({{"", 37},
                                 {"", 6, TTextAlignment::Right},
                                 {"", 5},
                                 {"", 12, TTextAlignment::Right},
                                 {"", 8, TTextAlignment::Right},
                                 {"", 15, TTextAlignment::Right}});
  return columns;
}

// Where the page header's own lines end (its second rule).
constexpr double kUnderRule = 15.0;

} // namespace

TLayoutSpec NoteLayout(const TNoteLayoutSpec& spec) {
  const TColumns& columns = NoteColumns();
  TLayoutSpec layout;
  TElementSpec date = FieldAt(spec.DateField, 164.3, 1.0, 186 - 164.3);
  date.Font.Size = 10;
  layout.PageHeading.push_back(date);
  double top = kUnderRule;
  for (const auto& [label, field] : spec.HeaderLines) {
    // The length is taken from a QString because it counts characters: "Funcionário:" is 12
    // characters but 13 bytes in UTF-8, and a byte count would push the field too far right.
    const double labelWidth = static_cast<double>(QString::fromStdString(label).size()) * kCourier9Char;
    layout.PageHeading.push_back(LabelAt(label, 0, top, labelWidth));
    layout.PageHeading.push_back(FieldAt(field, labelWidth + kCourier9Char, top, 150));
    top += kLineHeight;
  }
  layout.PageHeading.push_back(LabelAt(spec.Heading, 0, top, 186));
  layout.PageHeading.push_back(LabelAt(columns.DashesText(), 0, top + kLineHeight, 186));

  // Without a KitField the layout has no group. With one, the rows should arrive sorted so that a
  // kit's items are adjacent.
  if (!spec.KitField.empty()) {
    TGroupSpec kit;
    kit.BreakField = spec.KitField;
    kit.KeepTogether = true;
    kit.Header.Height = 5;
    kit.Header.Elements = {FieldAt(spec.KitNameField, 0, 0.5, 150).Bold()};
    layout.Groups = {kit};
  }

  layout.Detail.Height = kLineHeight;
  layout.Detail.Elements = {columns.Field(0, "T04_NOMEMATERIAL"),  columns.Field(1, spec.NumberField),
                            columns.Field(2, "T04_UNIDADE"),       columns.Field(3, "T20_QTD").Quantity(),
                            columns.Field(4, "T20_VALOR").Value(), columns.Field(5, "T20_TOTAL").Value()};

  layout.Summary.Elements = {LabelAt(spec.TotalLabel, 0, 1.5, columns.Width(0)),
                             columns.Sum(3, "T20_QTD", 1.5).Quantity(),
                             columns.Sum(5, "T20_TOTAL", 1.5).Value()};
  double obsTop = 1.5 + kLineHeight + 1;
  for (const std::string& field : spec.ObservationFields) {
    layout.Summary.Elements.push_back(FieldAt(field, 0, obsTop, 186));
    obsTop += kLineHeight;
  }
  // The height follows the loop's last position: two observation lines give 1.5 + 1 + 1 plus three
  // line heights.
  layout.Summary.Height = obsTop + 1;
  return layout;
}

// The 2 stands for the heading and the dashes, so two header lines make four line heights in all.
double NoteHeaderHeight(const TNoteLayoutSpec& spec) {
  // The header lines, the heading and its dashes, and a little room under them.
  return kUnderRule + static_cast<double>(spec.HeaderLines.size() + 2) * kLineHeight + 1;
}

} // namespace quendor
