#pragma once

// Fonts and text measures of the report engine, shared by the layout and every output so that a text
// wrapped by the layout fits where it is drawn. "Courier New" is drawn with Liberation Mono and
// "Arial" with Liberation Sans (same widths), so fixed-pitch column headings stay aligned.

#include "platform/report/display_list.h"

#include <QFont>

#include <string>

namespace platform {

QFont ReportQFont(const TReportFont& font);

// The height in millimetres of `text` in `font` wrapped at `width` millimetres (one line at least).
double ReportTextHeight(const std::string& text, const TReportFont& font, double width);

inline constexpr double kPointsPerMillimetre = 72.0 / 25.4;

} // namespace platform
