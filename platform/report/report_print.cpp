/*
 * Sets up a printer, lets a dialog change it, then prints with whatever the dialog left in it. The
 * dialog is a replaceable function kept in one process-wide slot, where an empty function stands
 * for the platform's own dialog.
 */
#include "platform/report/report_print.h"

#include "platform/report/report_render.h"

#include <QDir>
#include <QPrintDialog>
#include <QPrinter>
#include <QStandardPaths>

namespace platform {

namespace {

bool RunPlatformDialog(QPrinter& printer, int pageCount, QWidget* parent) {
  QPrintDialog dialog(&printer, parent);
  // An empty report still gets the valid range 1 to 1.
  dialog.setMinMax(1, std::max(1, pageCount));
  return dialog.exec() == QDialog::Accepted;
}

TPrintDialogRunner& Runner() {
  static TPrintDialogRunner runner;
  return runner;
}

} // namespace

QString DocumentsFolder() {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  return folder.isEmpty() ? QDir::homePath() : folder;
}

QString DefaultPrintFileName() {
  return QDir(DocumentsFolder()).filePath("Report.pdf");
}

TPrintDialogRunner SetPrintDialog(TPrintDialogRunner runner) {
  TPrintDialogRunner previous = std::move(Runner());
  // The moved-from slot is assigned at once. Passing the returned function back in restores the
  // earlier dialog.
  Runner() = std::move(runner);
  return previous;
}

bool PrintReportWithDialog(const TDisplayList& list, QWidget* parent) {
  QPrinter printer(QPrinter::HighResolution);
  printer.setDocName(QString::fromStdString(list.DocumentName));
  // These defaults must be set before the dialog runs; set later they would overwrite the user's
  // choice.
  printer.setOutputFileName(DefaultPrintFileName());
  const int pageCount = static_cast<int>(list.Pages.size());
  const bool accepted =
      Runner() ? Runner()(printer, pageCount, parent) : RunPlatformDialog(printer, pageCount, parent);
  if (!accepted)
    return false;
  PrintReport(list, printer);
  return true;
}

} // namespace platform
