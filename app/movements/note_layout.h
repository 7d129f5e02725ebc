#pragma once

// The printed layout of the notes of issues and requisitions: under the page header's rules the
// document's header lines (a label and a field each) and the column heading with its dashes; the
// document's date at the top right, where the template prints the printing date; one line per item
// (material name, material number, unit, quantity, unit value, total); for the kit notes a group per
// kit, kept on one page, headed by the kit's name; and the summary with the sums of quantities and
// totals and the observation lines under them.

#include "app/reports/report_layout.h"

#include <string>
#include <utility>
#include <vector>

namespace quendor {

struct TNoteLayoutSpec {
  std::string DateField;
  std::vector<std::pair<std::string, std::string>> HeaderLines; // label, field
  std::string Heading;
  std::string NumberField; // the material number printed
  // Not empty: the items are grouped by this field (the kit's number), headed by KitNameField.
  std::string KitField;
  std::string KitNameField;
  std::string TotalLabel;
  std::vector<std::string> ObservationFields;
};

TLayoutSpec NoteLayout(const TNoteLayoutSpec& spec);
// The height the page header needs for the layout's lines.
double NoteHeaderHeight(const TNoteLayoutSpec& spec);

} // namespace quendor
