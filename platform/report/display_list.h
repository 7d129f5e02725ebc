#pragma once

// What a generated report is: its pages, each a list of things to draw at positions in millimetres from
// the page's top left corner. The layout writes it once (in its second pass); the PDF writer, the
// printer, the page images and the preview all draw the same list, so every output shows the same
// pages.

#include "platform/report/report_fonts.h"

#include <cstdint>
#include <memory>
#include <memory_resource>
#include <string>
#include <vector>

namespace platform {

enum class TTextAlignment : uint8_t { Left, Center, Right };

// A rectangle in millimetres.
struct TReportRect {
  double Left = 0, Top = 0, Width = 0, Height = 0;
  double Right() const { return Left + Width; }
  double Bottom() const { return Top + Height; }
};

// An item is kept small (its font a number, its flags bytes): a report of thousands of pages holds
// millions of them.
struct TDrawItem {
  enum class TKind : uint8_t {
    Text,     // Text in Font, aligned inside Box, wrapped at its width when WordWrap
    Line,     // from (Box.Left, Box.Top) to (Box.Right(), Box.Bottom()), PenWidth wide
    Rect,     // Box outlined with PenWidth
    Fill,     // Box filled black (the bars of a bar code)
    CheckBox, // a box, crossed when Checked
  };
  TKind Kind = TKind::Text;
  TTextAlignment Alignment = TTextAlignment::Left;
  bool WordWrap = false;
  bool Checked = false;
  TReportFontId Font = 0; // ReportFontOf(Font) is the font
  TReportRect Box;
  double PenWidth = 0.2; // millimetres
  std::string Text;      // UTF-8
};

// A page's items, in the memory of its report (page_memory.h) or of the heap.
using TDrawItems = std::pmr::vector<TDrawItem>;

struct TDisplayPage {
  double Width = 210, Height = 297; // millimetres
  // What Items was taken from, when not the heap (page_memory.h): kept as long as the page is, and
  // declared first so that it goes after the items.
  std::shared_ptr<std::pmr::memory_resource> Memory;
  TDrawItems Items;
};

struct TDisplayList {
  std::string DocumentName;
  std::vector<TDisplayPage> Pages;
};

} // namespace platform
