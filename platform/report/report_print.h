#pragma once

// Printing a generated report through the print dialog: the dialog offers the printers and printing to
// a PDF file, whose name starts as "Report.pdf" in the user's documents folder; the job is named after
// the list's document name. The dialog can be replaced for the whole process, so a test can answer it
// (choose a file, accept) without a modal system window. UI thread only.

#include "platform/report/display_list.h"

#include <QString>
#include <functional>

class QPrinter;
class QWidget;

namespace platform {

// Shows the print dialog for `printer` (set up with the document name, the default file and every
// page) over `parent`, for a report of `pageCount` pages; returns true when the user accepted, the
// printer then holding the choice (printer, file, page range).
using TPrintDialogRunner = std::function<bool(QPrinter& printer, int pageCount, QWidget* parent)>;

// Replaces the print dialog of every later print (an empty function brings back the platform's
// dialog) and returns the one it replaced.
TPrintDialogRunner SetPrintDialog(TPrintDialogRunner runner);

// The user's documents folder, or the home folder when there is none: where the report's files are
// offered first.
QString DocumentsFolder();
// "Report.pdf" in that folder: the file that
// printing to a file and saving the preview as PDF offer first.
QString DefaultPrintFileName();

// Shows the print dialog for `list` and, when it is accepted, prints the chosen pages. Returns whether
// it was accepted. Raises std::runtime_error when the printer cannot be started.
bool PrintReportWithDialog(const TDisplayList& list, QWidget* parent);

} // namespace platform
