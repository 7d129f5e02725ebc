#pragma once

// The type of the printed notes: Courier New, 10 pt unless an element says otherwise (the layouts'
// elements start at 9 pt).

#include "app/reports/report_layout.h"

namespace quendor {

inline TElementSpec Pt10(TElementSpec spec) {
  spec.Font.Size = 10;
  return spec;
}

inline TElementSpec BoldItalic(TElementSpec spec) {
  spec.Font.Bold = true;
  spec.Font.Italic = true;
  return spec;
}

inline TElementSpec BoldUnderlined(TElementSpec spec) {
  spec.Font.Bold = true;
  spec.Font.Underline = true;
  return spec;
}

} // namespace quendor
