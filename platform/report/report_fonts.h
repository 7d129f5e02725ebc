#pragma once

// The fonts a report names, and one number per distinct font: a draw item holds its font's number, so
// the millions of items of a long report do not each carry a font name.

#include <cstdint>
#include <string>

namespace platform {

// A font as a report names it: "Courier New" and "Arial" are drawn with metric-compatible faces.
struct TReportFont {
  std::string Name = "Arial";
  double Size = 10; // points
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  bool operator==(const TReportFont&) const = default;
};

using TReportFontId = uint32_t;

// The number of `font`: equal fonts have the same number for the life of the program, and 0 is the
// default font (TReportFont{}). The fonts a program uses are few; they are kept until it ends.
// Thread-safe.
TReportFontId ReportFontId(const TReportFont& font);

// The font of a number ReportFontId gave; raises std::out_of_range for any other number. The reference
// stays valid until the program ends. Thread-safe.
const TReportFont& ReportFontOf(TReportFontId id);

} // namespace platform
