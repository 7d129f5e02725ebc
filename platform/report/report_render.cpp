/*
 * Draws the items of a page in list order and uses that one routine for images, PDF files and
 * printers. Positions are in millimetres, and each output derives its scale from its own
 * resolution as dots per inch / 25.4. Font sizes are not scaled here: Qt turns points into dots by
 * the device's resolution, so both must come from the same figure or text and boxes drift apart.
 */
#include "platform/report/report_render.h"

#include "platform/report/report_text_metrics.h"

#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

#include <cmath>
#include <stdexcept>

namespace platform {

namespace {

QRectF DeviceRect(const TReportRect& box, double scale) {
  return QRectF(box.Left * scale, box.Top * scale, box.Width * scale, box.Height * scale);
}

Qt::Alignment TextFlags(const TDrawItem& item) {
  Qt::Alignment flags = Qt::AlignTop;
  switch (item.Alignment()) {
  case TTextAlignment::Left:
    flags |= Qt::AlignLeft;
    break;
  case TTextAlignment::Center:
    flags |= Qt::AlignHCenter;
    break;
  case TTextAlignment::Right:
    flags |= Qt::AlignRight;
    break;
  }
  return flags;
}

QPageLayout PageLayoutOf(const TDisplayPage& page) {
  return QPageLayout(QPageSize(QSizeF(page.Width, page.Height), QPageSize::Millimeter),
                     page.Width > page.Height ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF());
}

} // namespace

// Later items paint over earlier ones. The painter's state is saved and restored, so the caller's
// pen, font and hints survive.
void PaintReportPage(QPainter& painter, const TDisplayPage& page, double scale) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  for (const TDrawItem& item : page.Items) {
    const TReportRect itemBox = item.Box();
    QPen pen(Qt::black);
    // A width of 0 gives Qt's cosmetic pen, one device pixel at any scale; negative widths are
    // raised to that. At 600 dpi a 0.25 mm line is about 5.9 dots.
    pen.setWidthF(std::max(0.0, item.PenWidth() * scale));
    painter.setPen(pen);
    // Without a brush, rectangles and check boxes are outlines only.
    painter.setBrush(Qt::NoBrush);
    switch (item.Kind()) {
    case TDrawItem::TKind::Text: {
      painter.setFont(ReportQFont(ReportFontOf(item.Font())));
      const QRectF box = DeviceRect(itemBox, scale);
      int flags = static_cast<int>(TextFlags(item));
      if (item.WordWrap())
        flags |= Qt::TextWordWrap;
      // Text may run past its box, as printed reports allow; it is never cut.
      const std::string_view text = item.Text();
      // The text is a view, so its length is passed rather than relying on a terminating zero.
      painter.drawText(box, flags | Qt::TextDontClip,
                       QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
      break;
    }
    // A line runs from the box's top left to its bottom right corner; a height of 0 makes it
    // horizontal.
    case TDrawItem::TKind::Line:
      painter.drawLine(QPointF(itemBox.Left * scale, itemBox.Top * scale),
                       QPointF(itemBox.Right() * scale, itemBox.Bottom() * scale));
      break;
    case TDrawItem::TKind::Rect:
      painter.drawRect(DeviceRect(itemBox, scale));
      break;
    case TDrawItem::TKind::Fill:
      painter.fillRect(DeviceRect(itemBox, scale), Qt::black);
      break;
    case TDrawItem::TKind::CheckBox: {
      const QRectF box = DeviceRect(itemBox, scale);
      painter.drawRect(box);
      // A checked box is crossed by both diagonals.
      if (item.Checked()) {
        painter.drawLine(box.topLeft(), box.bottomRight());
        painter.drawLine(box.topRight(), box.bottomLeft());
      }
      break;
    }
    }
  }
  painter.restore();
}

QImage RenderReportPage(const TDisplayPage& page, int dotsPerInch) {
  const double scale = dotsPerInch / 25.4;
  QImage image(static_cast<int>(std::lround(page.Width * scale)),
               static_cast<int>(std::lround(page.Height * scale)), QImage::Format_RGB32);
  // The resolution has to be set before the painter starts, since fonts are sized by it. 96 dpi
  // becomes 3780 dots per metre.
  const int dotsPerMetre = static_cast<int>(std::lround(dotsPerInch / 0.0254));
  image.setDotsPerMeterX(dotsPerMetre);
  image.setDotsPerMeterY(dotsPerMetre);
  // A new QImage holds uninitialised pixels.
  image.fill(Qt::white);
  QPainter painter(&image);
  PaintReportPage(painter, page, scale);
  return image;
}

void WriteReportPdf(const TDisplayList& list, const std::string& fileName) {
  constexpr int kResolution = 600;
  QPdfWriter writer(QString::fromStdString(fileName));
  writer.setResolution(kResolution);
  writer.setTitle(QString::fromStdString(list.DocumentName));
  writer.setCreator("Quendor");
  // The layout is set before begin(), which opens the first page itself. That is why the loop
  // calls newPage() only from the second page on, after setting the layout that page is to have.
  if (!list.Pages.empty())
    writer.setPageLayout(PageLayoutOf(list.Pages.front()));
  QPainter painter;
  if (!painter.begin(&writer))
    throw std::runtime_error("the PDF file '" + fileName + "' cannot be written");
  for (size_t i = 0; i < list.Pages.size(); ++i) {
    if (i > 0) {
      writer.setPageLayout(PageLayoutOf(list.Pages[i]));
      writer.newPage();
    }
    PaintReportPage(painter, list.Pages[i], kResolution / 25.4);
  }
  if (!painter.end())
    throw std::runtime_error("the PDF file '" + fileName + "' cannot be written");
  // Also raises when no file stands at that path after the painter has ended without an error.
  if (!QFileInfo(QString::fromStdString(fileName)).exists())
    throw std::runtime_error("the PDF file '" + fileName + "' cannot be written");
}

void PrintReport(const TDisplayList& list, QPrinter& printer) {
  // Returns before the painter begins, so an empty report starts no print job.
  if (list.Pages.empty())
    return;
  printer.setDocName(QString::fromStdString(list.DocumentName));
  // Puts the origin at the corner of the paper instead of the printable area, as the item
  // positions need.
  printer.setFullPage(true);
  printer.setPageLayout(PageLayoutOf(list.Pages.front()));
  int first = 1, last = static_cast<int>(list.Pages.size());
  // A fromPage of 0 means no range was set. With 10 pages, a range of 8 to 20 prints 8 to 10, and
  // a reversed 5 to 3 prints page 5 alone.
  if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
    first = std::max(1, printer.fromPage());
    last = std::min(last, std::max(first, printer.toPage()));
  }
  QPainter painter;
  if (!painter.begin(&printer))
    throw std::runtime_error("the printer cannot be started");
  // Read after the dialog, as the chosen printer decides the resolution.
  const double scale = printer.resolution() / 25.4;
  for (int number = first; number <= last; ++number) {
    if (number > first)
      printer.newPage();
    PaintReportPage(painter, list.Pages[static_cast<size_t>(number - 1)], scale);
  }
  painter.end();
}

} // namespace platform
