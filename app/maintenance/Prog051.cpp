/*
 * Runs RecalculaEstoque behind a small window that the calculation itself keeps up to date. The
 * first show queues FormActivate, which passes this object as the progress receiver; Phase, Start
 * and Row then change the caption and the bar. The work holds the UI thread, so the window paints
 * only when Repaint runs the event loop.
 */
#include "app/maintenance/Prog051.h"

#include "app/core/data_module.h"
#include "app/core/template_support.h"
#include "platform/ui/wait_cursor.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace quendor {

namespace {

// One paint per 40 ms gives at most 25 a second (1000 / 40), besides the forced ones.
constexpr int kPaintIntervalMs = 40;

} // namespace

TForm051::TForm051(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
  setObjectName("Form051");
  setFixedSize(440, 121);
  Label1 = new QLabel(this);
  Label1->setObjectName("Label1");
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName("ProgressBar1");
  // Qt draws a range of 0 to 0 as a busy bar, which suits the time before Start brings a row
  // count.
  ProgressBar1->setRange(0, 0);
  ProgressBar1->setValue(0);
  auto* layout = new QVBoxLayout(this);
  layout->addStretch();
  layout->addWidget(Label1);
  layout->addWidget(ProgressBar1);
  layout->addStretch();
}

void TForm051::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  CentreOnMainWindow(this);
  // A later show event must not queue a second recalculation.
  if (Activated_)
    return;
  Activated_ = true;
  // The work starts once the window is on the screen, from the event loop of its modal run.
  QMetaObject::invokeMethod(this, &TForm051::FormActivate, Qt::QueuedConnection);
}

void TForm051::FormActivate() {
  TRecalculationResult result = TRecalculationResult::Done;
  {
    platform::TWaitCursor hourglass;
    try {
      result = RecalculaEstoque(*this);
    } catch (const std::exception&) {
      // The transaction could not even start.
      result = TRecalculationResult::BalanceFailed;
    }
  }
  if (result == TRecalculationResult::BalanceFailed)
    DM().MyMessage(QString::fromUtf8("Ocorreu um erro no recálculo do estoque. Tente novamente."), "OK",
                   platform::TDialogType::Error, this);
  else if (result == TRecalculationResult::AverageCostFailed)
    DM().MyMessage(QString::fromUtf8("Ocorreu um erro na gravação do custo médio do material."), "OK",
                   platform::TDialogType::Error, this);
  // Queued so that the window closes from its modal loop after this method has returned; failures
  // come through here too.
  QMetaObject::invokeMethod(this, &QDialog::accept, Qt::QueuedConnection);
}

void TForm051::Phase(const QString& label) {
  Label1->setText(label);
  Repaint(true);
}

void TForm051::Start(int rows) {
  ProgressBar1->setRange(0, rows);
  ProgressBar1->setValue(0);
  Repaint(true);
}

void TForm051::Row(int row) {
  ProgressBar1->setValue(row);
  // The last row is painted regardless of the interval: with 500 rows, row 500 is forced and the
  // bar is seen full.
  Repaint(row == ProgressBar1->maximum());
}

void TForm051::Repaint(bool now) {
  // The timer is not valid before the first paint, so that one is never held back.
  if (!now && SincePaint_.isValid() && SincePaint_.elapsed() < kPaintIntervalMs)
    return;
  SincePaint_.start();
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace quendor
