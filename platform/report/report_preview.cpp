/*
 * Shows a generated report on screen and hands it on to the printer or a PDF file. The dialog owns
 * the display list and the pages widget reads it by reference, so the list has to be in place
 * before that widget is built. A zoom choice goes from the combo box through SetZoom to the
 * widget, which resizes itself and repaints; a click on a thumbnail goes through ShowPage to the
 * scroll bar. Printing and saving work from the list itself, so the zoom does not affect them.
 */
#include "platform/report/report_preview.h"

#include "platform/report/report_print.h"
#include "platform/report/report_render.h"

#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMessageBox>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>
#include <stdexcept>

namespace platform {

namespace {

constexpr int kPageGap = 12; // pixels between pages

} // namespace

// The pages one under the other at the current zoom.
class TReportPagesView : public QWidget {
public:
  // Holds a reference, not a copy: `list` must outlive every paint and relayout. Relayout already
  // reads it here.
  TReportPagesView(const TDisplayList& list, QWidget* parent) : QWidget(parent), FList(list) {
    setObjectName("ReportPages");
    Relayout();
  }
  void SetZoom(int percent) {
    FZoom = percent;
    Relayout();
    update();
  }
  int Zoom() const { return FZoom; }
  // Adds up the heights of the pages before `index`, with a gap above each. At 96 dpi and 100 %,
  // 297 mm pages are 1123 pixels high, so the tops are 12, 1147, 2282. `index` may equal the page
  // count, which gives the full height of the view.
  int PageTop(int index) const {
    int top = kPageGap;
    for (int i = 0; i < index; ++i)
      top += PagePixels(FList.Pages[static_cast<size_t>(i)]).height() + kPageGap;
    return top;
  }

protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter painter(this);
    painter.fillRect(event->rect(), QColor(128, 128, 128));
    for (size_t i = 0; i < FList.Pages.size(); ++i) {
      const TDisplayPage& page = FList.Pages[i];
      const QSize size = PagePixels(page);
      const int left = (width() - size.width()) / 2;
      const int top = PageTop(static_cast<int>(i));
      // Rendering a page is the costly step, so pages outside the exposed area are skipped.
      if (!event->rect().intersects(QRect(left, top, size.width(), size.height())))
        continue;
      painter.fillRect(QRect(left, top, size.width(), size.height()), Qt::white);
      // Pages are drawn through an image of the screen's resolution, so fonts keep their point sizes.
      const int dpi = std::max(24, static_cast<int>(std::lround(logicalDpiX() * FZoom / 100.0)));
      // Nothing is cached: each paint renders its visible pages again. At 96 dpi and 150 %, `dpi`
      // is 144 and a 210 mm page gives an image 1191 pixels wide, as PagePixels does.
      painter.drawImage(QPoint(left, top), RenderReportPage(page, dpi));
    }
  }

private:
  // Layout, painting and PageTop share this rounding, so they agree to the pixel.
  QSize PagePixels(const TDisplayPage& page) const {
    const double scale = logicalDpiX() * FZoom / 100.0 / 25.4;
    return QSize(static_cast<int>(std::lround(page.Width * scale)),
                 static_cast<int>(std::lround(page.Height * scale)));
  }
  // Must run after every change of FZoom. The explicit resize is what lets the widget shrink on
  // zooming out, as a smaller minimum size alone would leave it large.
  void Relayout() {
    int width = 0;
    for (const TDisplayPage& page : FList.Pages)
      width = std::max(width, PagePixels(page).width());
    setMinimumSize(width + 2 * kPageGap, PageTop(static_cast<int>(FList.Pages.size())));
    resize(minimumSize());
  }

  const TDisplayList& FList;
  int FZoom = 100;
};

// `list` is moved from here, so the body reads FList only.
TReportPreview::TReportPreview(TDisplayList list, QWidget* parent) : QDialog(parent), FList(std::move(list)) {
  setObjectName("ReportPreview");
  setWindowTitle(QString::fromStdString(FList.DocumentName));
  setModal(true);

  auto* printButton = new QPushButton("Imprimir", this);
  printButton->setObjectName("BotaoImprimir");
  auto* saveButton = new QPushButton("Salvar PDF", this);
  saveButton->setObjectName("BotaoSalvarPdf");
  FZoomBox = new QComboBox(this);
  FZoomBox->setObjectName("Zoom");
  // The percentage travels as item data, so neither SetZoom nor the change handler parses the
  // label.
  for (int percent : {50, 75, 100, 150, 200})
    FZoomBox->addItem(QString::number(percent) + " %", percent);
  // Index 2 is 100 %, the view's starting zoom. It is set before the signal is connected, while
  // FPages is still null.
  FZoomBox->setCurrentIndex(2);
  auto* closeButton = new QPushButton("Fechar", this);
  closeButton->setObjectName("BotaoFechar");

  auto* bar = new QHBoxLayout;
  bar->addWidget(printButton);
  bar->addWidget(saveButton);
  bar->addWidget(FZoomBox);
  bar->addStretch();
  bar->addWidget(closeButton);

  FThumbnails = new QListWidget(this);
  FThumbnails->setObjectName("Miniaturas");
  FThumbnails->setViewMode(QListView::IconMode);
  FThumbnails->setFlow(QListView::TopToBottom);
  FThumbnails->setIconSize(QSize(105, 149));
  // Narrow enough that a page at 100 % fits beside the thumbnails on a 1024-pixel screen.
  FThumbnails->setFixedWidth(128);
  // At 12 dpi a 210 x 297 mm page becomes 99 x 140 pixels, which fits the 105 x 149 icon.
  for (size_t i = 0; i < FList.Pages.size(); ++i) {
    auto* item = new QListWidgetItem(QIcon(QPixmap::fromImage(RenderReportPage(FList.Pages[i], 12))),
                                     QString::number(i + 1), FThumbnails);
    // Stored 1-based, as ShowPage expects.
    item->setData(Qt::UserRole, static_cast<int>(i + 1));
  }

  FPages = new TReportPagesView(FList, this);
  FScroll = new QScrollArea(this);
  FScroll->setObjectName("Paginas");
  FScroll->setWidget(FPages);
  FScroll->setAlignment(Qt::AlignHCenter);

  auto* body = new QHBoxLayout;
  body->addWidget(FThumbnails);
  body->addWidget(FScroll, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(bar);
  layout->addLayout(body, 1);

  connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
  connect(printButton, &QPushButton::clicked, this, &TReportPreview::PrintPages);
  connect(saveButton, &QPushButton::clicked, this, &TReportPreview::SavePdf);
  connect(FZoomBox, &QComboBox::currentIndexChanged, this,
          [this](int index) { SetZoom(FZoomBox->itemData(index).toInt()); });
  connect(FThumbnails, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* item) { ShowPage(item->data(Qt::UserRole).toInt()); });
}

TReportPreview::~TReportPreview() = default;

// Changing the combo box calls back into this method with the same percentage; by then the index
// matches, so the recursion ends after one extra pass. A percentage that is not in the box still
// zooms the view and leaves the box as it was.
void TReportPreview::SetZoom(int percent) {
  FPages->SetZoom(percent);
  const int index = FZoomBox->findData(percent);
  if (index >= 0 && index != FZoomBox->currentIndex())
    FZoomBox->setCurrentIndex(index);
}

int TReportPreview::Zoom() const {
  return FPages->Zoom();
}

void TReportPreview::ShowPage(int number) {
  if (number < 1 || number > PageCount())
    return;
  // The scroll bar limits the value to its range, so a short last page may stop below the top of
  // the view.
  FScroll->verticalScrollBar()->setValue(FPages->PageTop(number - 1));
}

// Errors end in a message box here, because an exception must not leave a slot into Qt's event
// loop.
void TReportPreview::PrintPages() {
  try {
    PrintReportWithDialog(FList, this);
  } catch (const std::exception& error) {
    QMessageBox::critical(this, "Atenção", QString::fromStdString(error.what()));
  }
}

void TReportPreview::SavePdf() {
  const QString name = QFileDialog::getSaveFileName(this, "Salvar PDF", DefaultPrintFileName(), "*.pdf");
  // An empty name means the user cancelled.
  if (name.isEmpty())
    return;
  try {
    WriteReportPdf(FList, name.toStdString());
  } catch (const std::exception& error) {
    QMessageBox::critical(this, "Atenção", QString::fromStdString(error.what()));
  }
}

} // namespace platform
