#pragma once

// What a generated report is: its pages, each a list of things to draw at positions in millimetres from
// the page's top left corner. The layout writes it once (in its second pass); the PDF writer, the
// printer, the page images and the preview all draw the same list, so every output shows the same
// pages.

#include <string>
#include <vector>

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

enum class TTextAlignment { Left, Center, Right };

// A rectangle in millimetres.
struct TReportRect {
  double Left = 0, Top = 0, Width = 0, Height = 0;
  double Right() const { return Left + Width; }
  double Bottom() const { return Top + Height; }
};

struct TDrawItem {
  enum class TKind {
    Text,     // Text in Font, aligned inside Box, wrapped at its width when WordWrap
    Line,     // from (Box.Left, Box.Top) to (Box.Right(), Box.Bottom()), PenWidth wide
    Rect,     // Box outlined with PenWidth
    Fill,     // Box filled black (the bars of a bar code)
    CheckBox, // a box, crossed when Checked
  };
  TKind Kind = TKind::Text;
  TReportRect Box;
  std::string Text; // UTF-8
  TReportFont Font;
  TTextAlignment Alignment = TTextAlignment::Left;
  bool WordWrap = false;
  double PenWidth = 0.2; // millimetres
  bool Checked = false;
};

struct TDisplayPage {
  double Width = 210, Height = 297; // millimetres
  std::vector<TDrawItem> Items;
};

struct TDisplayList {
  std::string DocumentName;
  std::vector<TDisplayPage> Pages;
};

} // namespace platform
