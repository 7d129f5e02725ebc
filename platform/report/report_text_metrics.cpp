/*
 * Turns a report font into a Qt font and measures wrapped text with it in millimetres. Page
 * drawing takes its fonts from the same function, so text is measured and drawn in the same face.
 */
#include "platform/report/report_text_metrics.h"

#include <QFontMetricsF>
#include <QImage>
#include <QString>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// A device of 72 dots per inch: one device unit is one point at any screen's resolution, so measures
// do not depend on the display the program runs on.
const QImage& PointDevice() {
  // Only the resolution of this image matters, so one pixel is enough; 72 dpi is 2835 dots per
  // metre.
  static const QImage device = [] {
    QImage image(1, 1, QImage::Format_RGB32);
    const int dotsPerMetre = static_cast<int>(std::lround(72.0 / 0.0254));
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);
    return image;
  }();
  return device;
}

} // namespace

QFont ReportQFont(const TReportFont& font) {
  QString family = QString::fromStdString(font.Name);
  if (family.compare("Courier New", Qt::CaseInsensitive) == 0)
    family = "Liberation Mono";
  else if (family.compare("Arial", Qt::CaseInsensitive) == 0)
    family = "Liberation Sans";
  QFont qfont(family);
  qfont.setPointSizeF(font.Size);
  qfont.setBold(font.Bold);
  qfont.setItalic(font.Italic);
  qfont.setUnderline(font.Underline);
  // Without kerning each letter keeps its own advance, whatever its neighbour.
  qfont.setKerning(false);
  // Guides Qt's fallback when the family is not installed; it tests the name after the replacement
  // above.
  qfont.setStyleHint(family == "Liberation Mono" ? QFont::TypeWriter : QFont::SansSerif);
  return qfont;
}

double ReportTextHeight(const std::string& text, const TReportFont& font, double width) {
  const QFontMetricsF metrics(ReportQFont(font), const_cast<QImage*>(&PointDevice()));
  // A zero or negative width is measured as one point.
  const double widthPoints = std::max(1.0, width * kPointsPerMillimetre);
  // The huge height leaves the text unbounded downwards. Empty text is measured as a space, so it
  // still takes one line.
  const QRectF bounds = metrics.boundingRect(QRectF(0, 0, widthPoints, 1e6), Qt::TextWordWrap,
                                             QString::fromStdString(text.empty() ? std::string(" ") : text));
  return std::max(bounds.height(), metrics.height()) / kPointsPerMillimetre;
}

} // namespace platform
