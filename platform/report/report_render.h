#pragma once

// The outputs of a generated report: pages drawn with a painter (the preview, images, the printer) and
// a PDF file. Positions and fonts come from the display list only, so every output shows the same
// pages. UI thread only (Qt painting).

#include "platform/report/display_list.h"

#include <QImage>

#include <string>

class QPainter;
class QPrinter;

namespace platform {

// Draws `page` with its top left corner at the painter's origin, `dotsPerMillimetre` device units to the
// millimetre. Fonts take their size from the device's resolution, which must match.
void PaintReportPage(QPainter& painter, const TDisplayPage& page, double dotsPerMillimetre);

// The page as a white image of `dotsPerInch`.
QImage RenderReportPage(const TDisplayPage& page, int dotsPerInch);

// Writes every page to the PDF file `fileName` (the document title is the list's name). Raises
// std::runtime_error when the file cannot be written.
void WriteReportPdf(const TDisplayList& list, const std::string& fileName);

// Prints the pages the printer's range selects (all by default) on `printer`, which may print to a PDF
// file. Raises std::runtime_error when the printer cannot be started.
void PrintReport(const TDisplayList& list, QPrinter& printer);

} // namespace platform
