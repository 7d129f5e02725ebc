#pragma once

// The modal screen preview of a generated report: the pages one under the other (continuous), a zoom
// choice, page thumbnails that scroll to their page, print (through the print dialog, which can also
// print to a PDF file) and save as PDF (offered as "Report.pdf" in the user's documents folder); Esc
// closes it. UI thread only.

#include "platform/report/display_list.h"

#include <QDialog>

class QComboBox;
class QListWidget;
class QScrollArea;

namespace platform {

class TReportPagesView;

class TReportPreview : public QDialog {
  Q_OBJECT
public:
  explicit TReportPreview(TDisplayList list, QWidget* parent = nullptr);
  ~TReportPreview() override;

  // 100 is the page at its real size on the screen.
  void SetZoom(int percent);
  int Zoom() const;
  int PageCount() const { return static_cast<int>(FList.Pages.size()); }
  // Scrolls so that page `number` (1-based) starts at the top of the view.
  void ShowPage(int number);
  const TDisplayList& List() const { return FList; }

private:
  void PrintPages();
  void SavePdf();

  TDisplayList FList;
  TReportPagesView* FPages = nullptr;
  QScrollArea* FScroll = nullptr;
  QComboBox* FZoomBox = nullptr;
  QListWidget* FThumbnails = nullptr;
};

} // namespace platform
